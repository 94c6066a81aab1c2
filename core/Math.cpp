/*
 * Implements scalar conversions, random numbers, vector, matrix, quaternion and plane arithmetic,
 * and distance and intersection tests. Matrices are read by columns: the element at a given row
 * and column has the index row + 4 * column, and the translation sits in elements 12 to 14.
 * Results that mix several input components are worked out in temporaries or locals before the
 * output is written, which is what lets an output double as an input. The one piece of changing
 * shared state is the generator's word, which start-up seeds and every random function advances
 * through Rand.
 */
#include "core/Math.h"

#include <atomic>   // Required for: the generator's state, drawn from any thread
#include <cmath>
#include <cstdint>
#include <ctime>    // Required for: time, the start-up seed

namespace KIV::Core
{

namespace
{

// Until the core's start-up seeds it, the generator runs from the runtime's own default seed
// of 1, so draws made before start-up are still valid and repeatable.
std::atomic<std::uint32_t> randomState{1};

}

float Math::SquareRoot(float x)
{
    return std::sqrt(x);
}

float Math::AbsoluteValue(float x)
{
    return std::fabs(x);
}

float Math::ACos(float x)
{
    return std::acos(x);
}

float Math::ASin(float x)
{
    return std::asin(x);
}

float Math::ATan2(float y, float x)
{
    return std::atan2(y, x);
}

float Math::Cos(float x)
{
    return std::cos(x);
}

float Math::Sin(float x)
{
    return std::sin(x);
}

float Math::Tan(float x)
{
    return std::tan(x);
}

float Math::ApproximateATan2(float y, float x)
{
    return ATan2(y, x);
}

float Math::ApproximateCos(float x)
{
    return Cos(x);
}

float Math::ApproximateSin(float x)
{
    return Sin(x);
}

float Math::ApproximateTan(float x)
{
    return Tan(x);
}

float Math::ToDegrees(float radians)
{
    return radians * 57.295776f;
}

float Math::ToRadians(float degrees)
{
    return degrees * 0.017453292f;
}

// The NaN test has to stand apart from the range tests: comparisons with NaN are false, so NaN
// would pass both of them and reach the conversion.
int Math::ToInt(float x)
{
    // A plain conversion is undefined outside the int range; saturate there instead.
    if (std::isnan(x)) {
        return 0;
    }
    // The bound is 2 to the power 31, the first value too large. The largest int, 2147483647, has
    // no exact float, so the test is written against the next power of two with >=.
    if (x >= 2147483648.0f) {
        return 2147483647;
    }
    // Strictly less, because -2147483648 is itself a valid int and converts normally.
    if (x < -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(x);
}

// Moves the value half a unit away from zero and lets ToInt cut the fraction: 2.5 becomes 3.0 and
// gives 3, -2.5 becomes -3.0 and gives -3. Zero takes the second branch, where -0.5 truncates to
// 0. NaN and huge values follow ToInt's rules.
int Math::Round(float x)
{
    return x > 0.0f ? ToInt(x + 0.5f) : ToInt(x - 0.5f);
}

int Math::ToPOT(int x)
{
    std::uint32_t value = static_cast<std::uint32_t>(x);
    // Has to come before the loop: for a value above 0x80000000 the shifted bit would fall off the
    // top, leaving power at 0 and the loop without an end. Negative arguments have this bit set
    // and leave here too.
    if (value & 0x80000000u) {
        return static_cast<int>(0x80000000u);
    }
    // Removing the lowest set bit leaves nothing for a power of two, and for 0. So 8 & 7 is 0 and
    // 8 returns unchanged, while 5 & 4 is 4 and the loop climbs 1, 2, 4, 8.
    if ((value & (value - 1)) == 0) {
        return x;
    }
    std::uint32_t power = 1;
    while (power < value) {
        power <<= 1;
    }
    return static_cast<int>(power);
}

bool Math::IsZero(float x)
{
    return std::fabs(x) < 0.0001f;
}

// The tolerance is absolute, not relative. From 1024 upwards neighbouring floats lie more than
// 0.0001 apart, so there only identical values compare equal. Two infinities of the same sign give
// NaN and compare unequal.
bool Math::AreEqual(float a, float b)
{
    return std::fabs(a - b) < 0.0001f;
}

// Advances the shared state by one step and returns bits 16 to 30 of it. From the state 1 the next
// state is 214013 + 2531011 = 2745024, and shifting that right by 16 gives 41.
int Math::Rand()
{
    std::uint32_t state = randomState.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
        // When another thread has moved the state, the failed exchange reloads it and the step is
        // worked out again, so two concurrent draws never consume the same step. Relaxed order is
        // enough because the state guards no other data.
        next = state * 214013u + 2531011u;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void Math::SeedRandom(unsigned int seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

// Dividing by the largest draw rather than by the number of draws makes both ends reachable: a
// draw of 0 gives 0 and a draw of 32767 gives x. A negative x gives values from x to 0.
float Math::Random(float x)
{
    return static_cast<float>(Rand()) / 32767.0f * x;
}

int Math::RandomInteger(int n)
{
    // A modulus of zero would trap; a range without values has only 0 to give.
    if (n <= 0) {
        return 0;
    }
    // The 32768 possible draws are folded onto n values, so small results can be slightly more
    // frequent: with n = 10, 0 to 7 each come from 3277 draws, 8 and 9 from 3276. No result
    // exceeds 32767, however large n is.
    return Rand() % n;
}

bool Math::RandomBool()
{
    return Rand() % 2 == 0;
}

double Math::RandomFraction()
{
    return static_cast<double>(Rand()) / 32767.0;
}

// The bounds need no order: with low 5 and high 1 the difference is -4 and the results run from 5
// down to 1.
float Math::RandomRange(float low, float high)
{
    return static_cast<float>(low + RandomFraction() * (high - low));
}

// Overwrites the state, so the sequence starts afresh here whatever was drawn before. Two starts
// within the same second get the same sequence.
void Math::OnLibraryStartup()
{
    SeedRandom(static_cast<unsigned int>(std::time(nullptr)));
}

// Vectors

float Math::Magnitude(const Vector2<float>& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float Math::Magnitude(const Vector3<float>& v)
{
    float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared == 0.0f) {
        return 0.0f;
    }
    return std::sqrt(squared);
}

float Math::SquaredMagnitude(const Vector2<float>& v)
{
    return v.x * v.x + v.y * v.y;
}

float Math::SquaredMagnitude(const Vector3<float>& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vector2<float>& Math::Normalise(Vector2<float>& out, const Vector2<float>& v)
{
    // The length is taken before out is touched, and each component then reads only its own
    // counterpart, so normalising in place works.
    float inverse = 1.0f / Magnitude(v);
    out.x = v.x * inverse;
    out.y = v.y * inverse;
    return out;
}

Vector3<float>& Math::Normalise(Vector3<float>& out, const Vector3<float>& v)
{
    // For a zero vector Magnitude returns 0 and the divisions give NaN, so a caller that may hold
    // one has to test for it first.
    float length = Magnitude(v);
    out.x = v.x / length;
    out.y = v.y / length;
    out.z = v.z / length;
    return out;
}

float Math::DotProduct(const Vector2<float>& a, const Vector2<float>& b)
{
    return a.x * b.x + a.y * b.y;
}

float Math::DotProduct(const Vector3<float>& a, const Vector3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments sets the direction: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
// swapping them gives (0, 0, -1). ConstructPlane takes the facing of its normal from this.
Vector3<float>& Math::CrossProduct(Vector3<float>& out, const Vector3<float>& a, const Vector3<float>& b)
{
    Vector3<float> result(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = result;
    return out;
}

// Treats v as a point, so the translation is added in full. The bottom row is not read and nothing
// is divided by w, which makes this unsuitable for a perspective matrix.
Vector3<float>& Math::TransformVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    Vector3<float> result(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12],
                          m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]);
    out = result;
    return out;
}

// The translation is scaled by w: with w = 1 the vector moves as a point, with w = 0 it is only
// rotated and scaled as a direction. The bottom row is used here, so projected w values come out
// undivided.
Vector4<float>& Math::TransformVector(Vector4<float>& out, const Matrix& m, const Vector4<float>& v)
{
    Vector4<float> result(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                          m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                          m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                          m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
    out = result;
    return out;
}

Vector3<float>& Math::InverseTransformVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    Vector3<float> result(m[0] * v.x + m[1] * v.y + m[2] * v.z - m[12],
                          m[4] * v.x + m[5] * v.y + m[6] * v.z - m[13],
                          m[8] * v.x + m[9] * v.y + m[10] * v.z - m[14]);
    out = result;
    return out;
}

Vector4<float>& Math::InverseTransformVector(Vector4<float>& out, const Matrix& m, const Vector4<float>& v)
{
    Vector4<float> result(m[0] * v.x + m[1] * v.y + m[2] * v.z - m[12] * v.w,
                          m[4] * v.x + m[5] * v.y + m[6] * v.z - m[13] * v.w,
                          m[8] * v.x + m[9] * v.y + m[10] * v.z - m[14] * v.w,
                          m[12] * v.x + m[13] * v.y + m[14] * v.z - m[15] * v.w);
    out = result;
    return out;
}

Vector3<float>& Math::RotateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    Vector3<float> result(m[0] * v.x + m[4] * v.y + m[8] * v.z,
                          m[1] * v.x + m[5] * v.y + m[9] * v.z,
                          m[2] * v.x + m[6] * v.y + m[10] * v.z);
    out = result;
    return out;
}

// Multiplies by the transpose, which is the inverse only while the upper 3x3 is a pure rotation. A
// scale of 2 in the matrix would be applied a second time, not undone.
Vector3<float>& Math::InverseRotateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    Vector3<float> result(m[0] * v.x + m[1] * v.y + m[2] * v.z,
                          m[4] * v.x + m[5] * v.y + m[6] * v.z,
                          m[8] * v.x + m[9] * v.y + m[10] * v.z);
    out = result;
    return out;
}

// Forms q v q*, with v as a quaternion whose w is 0. For a quarter turn about z, q is (0, 0,
// 0.7071, 0.7071): (1, 0, 0) first becomes (0.7071, 0.7071, 0, 0) and then (0, 1, 0). The
// quaternion must have length 1, since the result is scaled by its squared length: a length of 2
// makes the vector four times as long.
Vector3<float>& Math::RotateVector(Vector3<float>& out, const Quaternion& q, const Vector3<float>& v)
{
    Quaternion turned;
    MultiplyQuaternions(turned, q, v);
    Quaternion conjugate;
    InvertQuaternion(conjugate, q);
    MultiplyQuaternions(turned, turned, conjugate);
    out = Vector3<float>(turned.x, turned.y, turned.z);
    return out;
}

Quaternion Math::RotationAboutZ(float angle)
{
    Quaternion q;
    ConstructQuaternion(q, 0.0f, 0.0f, angle);
    return q;
}

// Keeps its length only for turns about z, such as those from RotationAboutZ. Any tilt out of the
// plane moves part of the vector into the z that is dropped.
Vector2<float> Math::Rotate(const Quaternion& q, const Vector2<float>& v)
{
    const Vector3<float> out = Rotate(q, Vector3<float>(v.x, v.y, 0.0f));
    return Vector2<float>(out.x, out.y);
}

Vector3<float> Math::Rotate(const Quaternion& q, const Vector3<float>& v)
{
    Vector3<float> out;
    RotateVector(out, q, v);
    return out;
}

Vector3<float>& Math::TranslateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    out = Vector3<float>(v.x + m[12], v.y + m[13], v.z + m[14]);
    return out;
}

Vector3<float>& Math::InverseTranslateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v)
{
    out = Vector3<float>(v.x - m[12], v.y - m[13], v.z - m[14]);
    return out;
}

// Matrices

Matrix& Math::ConstructIdentityMatrix(Matrix& m)
{
    // The builders that begin with Matrix() write only the elements that differ from the identity,
    // so they depend on the default constructor producing it.
    m = Matrix();
    return m;
}

Matrix& Math::ConstructTranslationMatrix(Matrix& m, const Vector3<float>& t)
{
    m = Matrix();
    return SetMatrixTranslation(m, t);
}

Matrix& Math::ConstructScalingMatrix(Matrix& m, const Vector3<float>& s)
{
    m = Matrix();
    m[0] = s.x;
    m[5] = s.y;
    m[10] = s.z;
    return m;
}

Matrix& Math::SetMatrixTranslation(Matrix& m, const Vector3<float>& t)
{
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    return m;
}

Vector3<float>& Math::GetMatrixTranslation(Vector3<float>& t, const Matrix& m)
{
    t = Vector3<float>(m[12], m[13], m[14]);
    return t;
}

// By itself this undoes a pure translation. For a matrix that rotates and then translates, the
// inverse is the transposed rotation multiplied by this translation, in that order.
Matrix& Math::SetInverseMatrixTranslation(Matrix& m, const Vector3<float>& t)
{
    m[12] = -t.x;
    m[13] = -t.y;
    m[14] = -t.z;
    return m;
}

// A positive angle turns y towards z: at a quarter turn (0, 1, 0) becomes (0, 0, 1).
Matrix& Math::ConstructXRotationMatrix(Matrix& m, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    m = Matrix();
    m[5] = c;
    m[10] = c;
    m[6] = s;
    m[9] = -s;
    return m;
}

// A positive angle turns z towards x, so the negative sine sits in element 2, below the diagonal,
// where the x and z builders have theirs above it. At a quarter turn (0, 0, 1) becomes (1, 0, 0).
Matrix& Math::ConstructYRotationMatrix(Matrix& m, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    m = Matrix();
    m[0] = c;
    m[10] = c;
    m[8] = s;
    m[2] = -s;
    return m;
}

// A positive angle turns x towards y, the sense that RotationAboutZ follows as well: at a quarter
// turn (1, 0, 0) becomes (0, 1, 0).
Matrix& Math::ConstructZRotationMatrix(Matrix& m, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    m = Matrix();
    m[0] = c;
    m[5] = c;
    m[1] = s;
    m[4] = -s;
    return m;
}

// The axis must have length 1, as it is not normalised here. With (0, 0, 1) the diagonal becomes
// c, c and c + (1 - c) = 1, so the axis stays fixed; a longer axis would stretch the result along
// itself.
Matrix& Math::SetMatrixRotation(Matrix& m, const Vector3<float>& axis, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1.0f - c;
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;
    m[0] = c + x * x * t;
    m[5] = c + y * y * t;
    m[10] = c + z * z * t;
    m[4] = x * y * t + z * s;
    m[1] = x * y * t - z * s;
    m[8] = x * z * t - y * s;
    m[2] = x * z * t + y * s;
    m[9] = y * z * t + x * s;
    m[6] = y * z * t - x * s;
    return m;
}

Matrix& Math::ConstructRotationMatrix(Matrix& m, const Vector3<float>& axis, float angle)
{
    m = Matrix();
    return SetMatrixRotation(m, axis, angle);
}

// The diagonal assumes a quaternion of length 1; any other length gives a matrix that is no
// rotation. For (0, 0, 0.7071, 0.7071) element 0 is 1 - 2 * 0.5 = 0 and element 1 is 2 * 0.5 = 1,
// so x turns onto y.
Matrix& Math::SetMatrixRotation(Matrix& m, const Quaternion& q)
{
    float x = q.x;
    float y = q.y;
    float z = q.z;
    float w = q.w;
    m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[1] = 2.0f * x * y + 2.0f * w * z;
    m[2] = 2.0f * x * z - 2.0f * w * y;
    m[4] = 2.0f * x * y - 2.0f * w * z;
    m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[6] = 2.0f * y * z + 2.0f * w * x;
    m[8] = 2.0f * x * z + 2.0f * w * y;
    m[9] = 2.0f * y * z - 2.0f * w * x;
    m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    return m;
}

namespace
{

// The elements outside the upper 3x3 of a pure rotation.
void ClearToRotation(Matrix& m)
{
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

}

Matrix& Math::ConstructRotationMatrix(Matrix& m, const Quaternion& q)
{
    // These seven elements and the nine that SetMatrixRotation writes cover all sixteen, so
    // nothing of the old matrix survives. Calling SetMatrixRotation alone keeps an existing
    // translation.
    ClearToRotation(m);
    return SetMatrixRotation(m, q);
}

// Applied to a vector, the turn about x comes first, then y, then z. ConstructQuaternion with
// three angles composes in the same order, so both describe the same rotation and must change
// together.
Matrix& Math::SetMatrixRotation(Matrix& m, float x, float y, float z)
{
    float cx = std::cos(x);
    float sx = std::sin(x);
    float cy = std::cos(y);
    float sy = std::sin(y);
    float cz = std::cos(z);
    float sz = std::sin(z);
    m[0] = cy * cz;
    m[1] = cy * sz;
    m[2] = -sy;
    m[4] = sx * sy * cz - cx * sz;
    m[5] = sx * sy * sz + cx * cz;
    m[6] = sx * cy;
    m[8] = cx * sy * cz + sx * sz;
    m[9] = cx * sy * sz - sx * cz;
    m[10] = cx * cy;
    return m;
}

// Holds the same nine products as the forward version with rows and columns exchanged: what goes
// to element 1 there goes to element 4 here. A change to one needs the same change in the other,
// or the pair no longer cancels.
Matrix& Math::SetInverseMatrixRotation(Matrix& m, float x, float y, float z)
{
    float cx = std::cos(x);
    float sx = std::sin(x);
    float cy = std::cos(y);
    float sy = std::sin(y);
    float cz = std::cos(z);
    float sz = std::sin(z);
    m[0] = cy * cz;
    m[4] = cy * sz;
    m[8] = -sy;
    m[1] = sx * sy * cz - cx * sz;
    m[5] = sx * sy * sz + cx * cz;
    m[9] = sx * cy;
    m[2] = cx * sy * cz + sx * sz;
    m[6] = cx * sy * sz - sx * cz;
    m[10] = cx * cy;
    return m;
}

Matrix& Math::ConstructRotationMatrix(Matrix& m, float x, float y, float z)
{
    ClearToRotation(m);
    return SetMatrixRotation(m, x, y, z);
}

// The product applied to a vector acts as b first and then a, so the order of the arguments
// matters.
Matrix& Math::MultiplyMatrices(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Into a temporary first: callers pass the output as one of the inputs (m = m x n).
    Matrix result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            result[row + 4 * column] = a[row] * b[4 * column] + a[row + 4] * b[1 + 4 * column] +
                                       a[row + 8] * b[2 + 4 * column] + a[row + 12] * b[3 + 4 * column];
        }
    }
    out = result;
    return out;
}

// Element 15 is zero as well, so the result has to be given a 1 there before it can serve as a
// full placement matrix.
Matrix& Math::MultiplyMatrices3x3(Matrix& out, const Matrix& a, const Matrix& b)
{
    Matrix result;
    for (int i = 0; i < 16; ++i) {
        result[i] = 0.0f;
    }
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            result[row + 4 * column] =
                a[row] * b[4 * column] + a[row + 4] * b[1 + 4 * column] + a[row + 8] * b[2 + 4 * column];
        }
    }
    out = result;
    return out;
}

// Written straight into out, an in-place transpose would overwrite elements that are still to be
// read.
Matrix& Math::TransposeMatrix(Matrix& out, const Matrix& m)
{
    Matrix result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            result[column + 4 * row] = m[row + 4 * column];
        }
    }
    out = result;
    return out;
}

Matrix& Math::InvertMatrix3x3(Matrix& out, const Matrix& m)
{
    // All nine inputs are copied before the first write, so a matrix can be inverted in place. The
    // result is the matrix of cofactors, transposed and divided by the determinant.
    float m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    float m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    float m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
    float determinant = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    // With 1 as the divisor a singular matrix gives finite elements, but they form no inverse.
    // Only an exact zero is caught, so a nearly singular matrix still gives very large elements.
    if (determinant == 0.0f) {
        determinant = 1.0f;
    }
    out(0, 0) = (m11 * m22 - m12 * m21) / determinant;
    out(0, 1) = (m02 * m21 - m01 * m22) / determinant;
    out(0, 2) = (m01 * m12 - m02 * m11) / determinant;
    out(1, 0) = (m12 * m20 - m10 * m22) / determinant;
    out(1, 1) = (m00 * m22 - m02 * m20) / determinant;
    out(1, 2) = (m02 * m10 - m00 * m12) / determinant;
    out(2, 0) = (m10 * m21 - m11 * m20) / determinant;
    out(2, 1) = (m01 * m20 - m00 * m21) / determinant;
    out(2, 2) = (m00 * m11 - m01 * m10) / determinant;
    return out;
}

// Quaternions

Quaternion& Math::ConstructQuaternion(Quaternion& q, float x, float y, float z)
{
    float cx = std::cos(x * 0.5f);
    float sx = std::sin(x * 0.5f);
    float cy = std::cos(y * 0.5f);
    float sy = std::sin(y * 0.5f);
    float cz = std::cos(z * 0.5f);
    float sz = std::sin(z * 0.5f);
    q.x = cz * cy * sx - sz * cx * sy;
    q.y = cz * cx * sy + sz * cy * sx;
    q.z = sz * cy * cx - cz * sy * sx;
    q.w = cz * cy * cx + sz * sy * sx;
    return q;
}

// The axis must have length 1 for the quaternion to have length 1, which RotateVector and
// SetMatrixRotation need.
Quaternion& Math::ConstructQuaternion(Quaternion& q, const Vector3<float>& axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    q = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    return q;
}

Quaternion& Math::ConstructQuaternion(Quaternion& q, const Matrix& m)
{
    float trace = m[0] + m[5] + m[10];
    // For a rotation matrix the trace plus 1 is four times w squared, so r is 2w and s is 1 /
    // (4w). Each difference of mirrored elements is 4w times one component, which s reduces to
    // that component.
    if (trace > 0.0f) {
        float r = std::sqrt(trace + 1.0f);
        float s = 0.5f / r;
        q.w = r / 2.0f;
        q.x = (m[6] - m[9]) * s;
        q.y = (m[8] - m[2]) * s;
        q.z = (m[1] - m[4]) * s;
        return q;
    }
    // With a trace of zero or less w may be close to 0, and dividing by it would lose precision.
    // The largest diagonal element marks the largest of x, y and z, which is used as the divisor
    // instead.
    int i = 0;
    if (m(1, 1) > m(0, 0)) {
        i = 1;
    }
    if (m(2, 2) > m(i, i)) {
        i = 2;
    }
    // j and k follow i cyclically, which keeps the sign of w right for each choice of i. For a
    // half turn about x the diagonal is 1, -1, -1: i is 0, r is the root of 4, and x becomes 1.
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    // Guards the division for matrices that are no rotation; with r at 0 the result is the zero
    // quaternion.
    float s = r != 0.0f ? 0.5f / r : 0.0f;
    float parts[3];
    parts[i] = r / 2.0f;
    parts[j] = (m(i, j) + m(j, i)) * s;
    parts[k] = (m(i, k) + m(k, i)) * s;
    q.w = (m(k, j) - m(j, k)) * s;
    q.x = parts[0];
    q.y = parts[1];
    q.z = parts[2];
    return q;
}

float Math::Magnitude(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

// Repeated multiplication lets the length drift from 1, and the rotation functions need it
// restored. A zero quaternion gives NaN in all components.
Quaternion& Math::Normalise(Quaternion& out, const Quaternion& q)
{
    float length = Magnitude(q);
    out = Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
    return out;
}

// Equals the true inverse only at length 1, because nothing is divided by the squared length.
Quaternion& Math::InvertQuaternion(Quaternion& out, const Quaternion& q)
{
    out = Quaternion(-q.x, -q.y, -q.z, q.w);
    return out;
}

// As rotations, the product turns by b first and then by a, like MultiplyMatrices.
Quaternion& Math::MultiplyQuaternions(Quaternion& out, const Quaternion& a, const Quaternion& b)
{
    Quaternion result(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    out = result;
    return out;
}

// The general product with the first w fixed at 0, its terms left out. The form below does the
// same for a vector on the right, and RotateVector starts with that one.
Quaternion& Math::MultiplyQuaternions(Quaternion& out, const Vector3<float>& v, const Quaternion& q)
{
    Quaternion result(v.x * q.w + v.y * q.z - v.z * q.y,
                      -v.x * q.z + v.y * q.w + v.z * q.x,
                      v.x * q.y - v.y * q.x + v.z * q.w,
                      -v.x * q.x - v.y * q.y - v.z * q.z);
    out = result;
    return out;
}

Quaternion& Math::MultiplyQuaternions(Quaternion& out, const Quaternion& q, const Vector3<float>& v)
{
    Quaternion result(q.w * v.x + q.y * v.z - q.z * v.y,
                      q.w * v.y - q.x * v.z + q.z * v.x,
                      q.w * v.z + q.x * v.y - q.y * v.x,
                      -q.x * v.x - q.y * v.y - q.z * v.z);
    out = result;
    return out;
}

Quaternion& Math::InterpolateQuaternion(Quaternion& out, const Quaternion& a, Quaternion& b, float t)
{
    float sx = a.x + b.x, sy = a.y + b.y, sz = a.z + b.z, sw = a.w + b.w;
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
    // q and -q describe the same rotation. The sum being shorter than the difference means the dot
    // product is negative, so b lies on the far side and its negation is nearer.
    if (sx * sx + sy * sy + sz * sz + sw * sw < dx * dx + dy * dy + dz * dz + dw * dw) {
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    }
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternion result;
    if (1.0f + cosine > 1e-8f) {
        float weightA;
        float weightB;
        // At a cosine of 1 the sine is 0 and the weights would be 0 / 0, and rounding can push the
        // cosine above 1, where acos gives NaN. Both cases take the linear weights.
        if (1.0f - cosine > 1e-8f) {
            float theta = std::acos(cosine);
            float sine = std::sin(theta);
            // These weights keep the turning speed constant. Between no turn and a quarter turn
            // about z, theta is pi / 4, and at t = 0.5 both weights are 0.3827 / 0.7071 = 0.5412.
            weightA = std::sin((1.0f - t) * theta) / sine;
            weightB = std::sin(t * theta) / sine;
        } else {
            weightA = 1.0f - t;
            weightB = t;
        }
        result = Quaternion(weightA * a.x + weightB * b.x, weightA * a.y + weightB * b.y,
                            weightA * a.z + weightB * b.z, weightA * a.w + weightB * b.w);
    } else {
        // Opposite rotations have no shorter arc: turn through a perpendicular one.
        Quaternion perpendicular(-a.y, a.x, -a.w, a.z);
        float weightA = std::sin((1.0f - t) * HALF_PI);
        float weightB = std::sin(t * HALF_PI);
        result = Quaternion(weightA * a.x + weightB * perpendicular.x, weightA * a.y + weightB * perpendicular.y,
                            weightA * a.z + weightB * perpendicular.z, perpendicular.w);
    }
    out = result;
    return out;
}

// Planes and geometry

Plane& Math::ConstructPlane(Plane& plane, const Vector3<float>& p1, const Vector3<float>& p2, const Vector3<float>& p3)
{
    // The winding of the points decides which way the normal faces, and the normal is not brought
    // to length 1. (0, 0, 2), (1, 0, 2), (0, 1, 2) give the normal (0, 0, 1) and d = 2. Points on
    // one line give a zero normal.
    Vector3<float> normal;
    CrossProduct(normal, p2 - p1, p3 - p1);
    plane = Plane(normal.x, normal.y, normal.z, DotProduct(normal, p1));
    return plane;
}

Plane& Math::Normalise(Plane& out, const Plane& plane)
{
    // Only the normal counts for the length, but d is divided by it too; otherwise the plane would
    // move.
    float length = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
    out = Plane(plane.a / length, plane.b / length, plane.c / length, plane.d / length);
    return out;
}

// Solves the three plane equations by Cramer's rule, taking planes in ConstructPlane's form.
// Frustum planes carry the opposite sign of d and would give the negated point. The planes x = 1,
// y = 2 and z = 3 give a denominator of 1 and the point (1, 2, 3). If the normals lie in one plane
// the denominator is 0 and the result is not finite.
Vector3<float>& Math::ComputePlaneIntersection(Vector3<float>& out, const Plane& p1, const Plane& p2, const Plane& p3)
{
    Vector3<float> n1(p1.a, p1.b, p1.c);
    Vector3<float> n2(p2.a, p2.b, p2.c);
    Vector3<float> n3(p3.a, p3.b, p3.c);
    Vector3<float> n23;
    Vector3<float> n31;
    Vector3<float> n12;
    CrossProduct(n23, n2, n3);
    CrossProduct(n31, n3, n1);
    CrossProduct(n12, n1, n2);
    float denominator = DotProduct(n1, n23);
    out = Vector3<float>((p1.d * n23.x + p2.d * n31.x + p3.d * n12.x) / denominator,
                         (p1.d * n23.y + p2.d * n31.y + p3.d * n12.y) / denominator,
                         (p1.d * n23.z + p2.d * n31.z + p3.d * n12.z) / denominator);
    return out;
}

Plane* Math::ComputeFrustumPlanes(Plane planes[6], const Matrix& m)
{
    // Takes a row across the four columns. Applied to a point, row i gives its transformed
    // component i, so a plane built from row 3 plus row 0 tests w + x >= 0, the left clip
    // boundary. The near plane tests w + z >= 0, so m must map depth to -w to w.
    auto row = [&m](int i) { return Plane(m[i], m[4 + i], m[8 + i], m[12 + i]); };
    auto add = [](const Plane& p, const Plane& q) { return Plane(p.a + q.a, p.b + q.b, p.c + q.c, p.d + q.d); };
    auto subtract = [](const Plane& p, const Plane& q) { return Plane(p.a - q.a, p.b - q.b, p.c - q.c, p.d - q.d); };
    Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Normalise(planes[0], add(r3, r0));       // left
    Normalise(planes[1], subtract(r3, r0));  // right
    Normalise(planes[2], subtract(r3, r1));  // top
    Normalise(planes[3], add(r3, r1));       // bottom
    Normalise(planes[4], add(r3, r2));       // near
    Normalise(planes[5], subtract(r3, r2));  // far
    return planes;
}

namespace
{

const float VERTICAL_SLOPE = 3.4028235e38f;  // the largest float

}

Vector2<float>& Math::LineEquation(Vector2<float>& out, const Vector2<float>& p1, const Vector2<float>& p2)
{
    // Steep lines count as vertical by the gap in x alone, before the division could blow up.
    // Otherwise (1, 3) and (3, 7) give the slope 2 and the intercept 3 - 2 * 1 = 1.
    if (std::fabs(p1.x - p2.x) < 0.0001f) {
        out = Vector2<float>(VERTICAL_SLOPE, p1.x);
        return out;
    }
    float slope = (p1.y - p2.y) / (p1.x - p2.x);
    out = Vector2<float>(slope, p1.y - slope * p1.x);
    return out;
}

float Math::SolveLineEquationForPoint(const Vector2<float>& point, const Vector2<float>& line)
{
    // The exact comparison works because LineEquation stores this very constant. The result is the
    // signed gap in x.
    if (line.x == VERTICAL_SLOPE) {
        return point.x - line.y;
    }
    // The signed gap in y, not the perpendicular distance: (2, 6) against the line (2, 1) gives 6
    // - 4 - 1 = 1.
    return (point.y - line.x * point.x) - line.y;
}

float Math::ComputePointLineDistance(const Vector2<float>& p, const Vector2<float>& a, const Vector2<float>& b)
{
    Vector2<float> direction = b - a;
    Vector2<float> offset = p - a;
    float length = Magnitude(direction);
    if (length == 0.0f) {
        // Two equal points give no line; the nearest thing left is the point itself.
        return Magnitude(offset);
    }
    // The cross product is the area of the parallelogram over the direction, and dividing by its
    // base leaves the height. For (1, 3) and the line from (0, 0) to (4, 0) that is 12 / 4 = 3.
    // Unlike DistanceFromPointToLine, the line does not end at a and b.
    return std::fabs(direction.x * offset.y - direction.y * offset.x) / length;
}

float Math::DistanceFromPointToLine(const Vector3<float>& p, const Vector3<float>& a, const Vector3<float>& d)
{
    float lengthSquared = DotProduct(d, d);
    // A segment of length zero is its start point; the division would give NaN.
    float t = lengthSquared == 0.0f ? 0.0f : DotProduct(p - a, d) / lengthSquared;
    // Clamping keeps the nearest point on the segment. With a at the origin, d = (4, 0, 0) and p =
    // (7, 4, 0), t is 28 / 16 = 1.75 and becomes 1; the offset (3, 4, 0) gives 5.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    Vector3<float> offset = p - (a + d * t);
    float squared = DotProduct(offset, offset);
    if (squared == 0.0f) {
        return 0.0f;
    }
    return std::sqrt(squared);
}

bool Math::IsPointInsideTriangle(const Vector2<float>& p, const Vector2<float>& a, const Vector2<float>& b,
                                 const Vector2<float>& c)
{
    const Vector2<float>* corners[3] = {&a, &b, &c};
    bool positive = false;
    bool negative = false;
    for (int i = 0; i < 3; ++i) {
        const Vector2<float>& from = *corners[i];
        const Vector2<float>& to = *corners[(i + 1) % 3];
        // The sign tells on which side of the edge p lies; inside, no two edges disagree. For (0,
        // 0), (4, 0), (0, 4) the point (1, 1) gives 4, 8, 4, while (5, 1) gives 4 and then -8 and
        // is rejected. A zero sets neither flag, which is how edge points pass.
        float cross = (to.x - from.x) * (p.y - from.y) - (to.y - from.y) * (p.x - from.x);
        positive = positive || cross > 0.0f;
        negative = negative || cross < 0.0f;
        if (positive && negative) {
            return false;
        }
    }
    return true;
}

bool Math::ComputeLineIntersection(Vector2<float>& out, const Vector2<float>& a1, const Vector2<float>& a2,
                                   const Vector2<float>& b1, const Vector2<float>& b2)
{
    Vector2<float> d1 = a2 - a1;
    Vector2<float> d2 = b2 - b1;
    Vector2<float> w = a1 - b1;
    float d1d1 = DotProduct(d1, d1);
    float d2d2 = DotProduct(d2, d2);
    float d1d2 = DotProduct(d1, d2);
    float denominator = d1d1 * d2d2 - d1d2 * d1d2;
    // The denominator is the square of the cross product of d1 and d2, so it depends on their
    // lengths as well as on the angle between them, and very short inputs can count as parallel.
    if (std::fabs(denominator) < 0.0001f) {
        out = a1;
        return false;
    }
    // h is the position along the first line, 0 at a1 and 1 at a2, and is not limited to that
    // span. For (0, 0) to (2, 0) and (1, -1) to (1, 1) it is 8 / 16 = 0.5, giving (1, 0).
    float h = (d1d2 * DotProduct(d2, w) - d2d2 * DotProduct(d1, w)) / denominator;
    out = a1 + d1 * h;
    return true;
}

namespace
{

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}

bool Math::ComputeLineSegmentIntersection(Vector2<float>& out, const Vector2<float>& a1, const Vector2<float>& a2,
                                          const Vector2<float>& b1, const Vector2<float>& b2)
{
    // A shared end point answers at once and gives exactly that point, with no rounding from the
    // steps below.
    if (b1 == a1 || b2 == a1) {
        out = a1;
        return true;
    }
    if (b1 == a2 || b2 == a2) {
        out = a2;
        return true;
    }
    Vector2<float> d1 = a2 - a1;
    Vector2<float> d2 = b2 - b1;
    Vector2<float> r = a1 - b1;
    float lengthA = DotProduct(d1, d1);
    float lengthB = DotProduct(d2, d2);
    float f = DotProduct(d2, r);
    float s = 0.0f;
    float t = 0.0f;
    // Segments that are single points would divide by zero below.
    if (lengthA == 0.0f && lengthB == 0.0f) {
        s = 0.0f;
        t = 0.0f;
    } else if (lengthA == 0.0f) {
        // Segment a is a single point, so it is projected onto b and the result kept within b's
        // ends.
        t = Clamp01(f / lengthB);
    } else {
        float c = DotProduct(d1, r);
        if (lengthB == 0.0f) {
            s = Clamp01(-c / lengthA);
        } else {
            float b = DotProduct(d1, d2);
            float denominator = lengthA * lengthB - b * b;
            // s is first found on the infinite line through b and limited to segment a. Parallel
            // segments have no single nearest pair, so the start of a is taken.
            s = IsZero(denominator) ? 0.0f : Clamp01((b * f - c * lengthB) / denominator);
            // The point on b nearest to the chosen point on a. If it falls outside b, t moves to
            // the nearer end and s has to be found again for that end, or the two points would no
            // longer be the closest pair.
            t = (b * s + f) / lengthB;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / lengthA);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / lengthA);
            }
        }
    }
    Vector2<float> onA = a1 + d1 * s;
    Vector2<float> onB = b1 + d2 * t;
    out = onA;
    // Out is set even when the segments miss. For (0, 0) to (4, 0) and (2, 1) to (2, 3), t is -0.5
    // and becomes 0, s is 0.5, and the points (2, 0) and (2, 1) differ by 1 in y: the answer is
    // false with out at (2, 0).
    return std::fabs(onA.x - onB.x) <= 0.01f && std::fabs(onA.y - onB.y) <= 0.01f;
}

}
