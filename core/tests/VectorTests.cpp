// The vector value types and the maths library's vector functions.
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using KIV::Core::Vector4;

// Math functions with a vector result write it to their first argument, while scalar results are
// returned.
TEST(Vector, UsageExample)
{
    Vector2<float> position(3.0f, 4.0f);
    Vector3<float> inSpace(position, 2.0f);
    EXPECT_EQ(inSpace, Vector3<float>(3.0f, 4.0f, 2.0f));

    EXPECT_EQ(Math::Magnitude(position), 5.0f);
    Vector2<float> direction;
    Math::Normalise(direction, position);
    // 3/5 and 4/5 have no exact binary form, hence the comparison within a few float steps; the
    // length of 5 above is exact.
    EXPECT_FLOAT_EQ(direction.x, 0.6f);
    EXPECT_FLOAT_EQ(direction.y, 0.8f);

    Vector3<float> up;
    // x cross y gives +z, which fixes the right-handed order of the operands; swapping them would
    // give -z.
    Math::CrossProduct(up, Vector3<float>(1.0f, 0.0f, 0.0f), Vector3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(up, Vector3<float>(0.0f, 0.0f, 1.0f));

    Vector2<int> cell(2, 3);
    EXPECT_EQ(cell + Vector2<int>(1, 1), Vector2<int>(3, 4));
    EXPECT_EQ(position - Vector2<float>(1.0f, 1.0f), Vector2<float>(2.0f, 3.0f));
    EXPECT_EQ(2.0f * position, Vector2<float>(6.0f, 8.0f));
}

// Other tests here rely on this, passing default-made vectors as the zero vector.
TEST(Vector, NewVectorsAreZero)
{
    EXPECT_EQ(Vector2<int>(), Vector2<int>(0, 0));
    EXPECT_EQ(Vector3<float>(), Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector4<float>(), Vector4<float>(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(Vector, EqualityIsExact)
{
    EXPECT_TRUE(Vector2<float>(1.0f, 2.0f) == Vector2<float>(1.0f, 2.0f));
    // nextafter gives the closest float above 2, so even the smallest tolerance in operator==
    // would make this fail.
    EXPECT_FALSE(Vector2<float>(1.0f, 2.0f) == Vector2<float>(1.0f, std::nextafter(2.0f, 3.0f)));
    EXPECT_TRUE(Vector2<float>(1.0f, 2.0f) != Vector2<float>(1.00001f, 2.0f));
}

TEST(Vector, Magnitudes)
{
    EXPECT_EQ(Math::SquaredMagnitude(Vector2<float>(3.0f, 4.0f)), 25.0f);
    EXPECT_EQ(Math::SquaredMagnitude(Vector3<float>(1.0f, 2.0f, 2.0f)), 9.0f);
    EXPECT_EQ(Math::Magnitude(Vector3<float>(1.0f, 2.0f, 2.0f)), 3.0f);
    EXPECT_EQ(Math::Magnitude(Vector3<float>()), 0.0f);
    // Small whole numbers keep the sums exact: 4 - 10 + 18 = 12, and for two components 4 - 10 =
    // -6.
    EXPECT_EQ(Math::DotProduct(Vector3<float>(1.0f, 2.0f, 3.0f), Vector3<float>(4.0f, -5.0f, 6.0f)), 12.0f);
    EXPECT_EQ(Math::DotProduct(Vector2<float>(1.0f, 2.0f), Vector2<float>(4.0f, -5.0f)), -6.0f);
}

// Normalise does not catch a zero length, and the result is NaN or infinite. Callers that may hold
// a zero vector have to test for it first.
TEST(Vector, NormalisingZeroGivesNonFiniteComponents)
{
    Vector2<float> flat;
    Math::Normalise(flat, Vector2<float>());
    EXPECT_FALSE(std::isfinite(flat.x));
    EXPECT_FALSE(std::isfinite(flat.y));
    Vector3<float> solid;
    Math::Normalise(solid, Vector3<float>());
    EXPECT_FALSE(std::isfinite(solid.x));
    EXPECT_FALSE(std::isfinite(solid.z));
}

TEST(Vector, OutputMayBeAnInput)
{
    Vector3<float> a(1.0f, 2.0f, 3.0f);
    // The result is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4). Storing x into a before y is worked out
    // would turn y into 3*4 + 3*6 = 30, so the inputs must be read before the output is written.
    Math::CrossProduct(a, a, Vector3<float>(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(a, Vector3<float>(-3.0f, 6.0f, -3.0f));

    Matrix m;
    Math::ConstructZRotationMatrix(m, 1.5707964f);
    Math::SetMatrixTranslation(m, Vector3<float>(10.0f, 0.0f, 0.0f));
    Vector3<float> v(1.0f, 0.0f, 0.0f);
    Math::TransformVector(v, m, v);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), then the translation adds 10 to x. The float
    // angle is not exactly half of pi, so a tiny cosine remains and the check needs a tolerance.
    EXPECT_NEAR(v.x, 10.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);

    Vector3<float> n(0.0f, 3.0f, 4.0f);
    Math::Normalise(n, n);
    EXPECT_EQ(n, Vector3<float>(0.0f, 0.6f, 0.8f));
}

TEST(Vector, TransformsThroughAMatrix)
{
    // Upper 3x3 a quarter turn about z, translation (1, 2, 3), bottom row (0, 0, 0, 1).
    Matrix m;
    Math::ConstructZRotationMatrix(m, 1.5707964f);
    // Elements 0 and 5 hold the cosine, which comes out near -4e-8 for this angle instead of 0.
    // Clearing them makes the turn exact, so the results below can be compared with ==.
    m[0] = 0.0f;
    m[5] = 0.0f;
    Math::SetMatrixTranslation(m, Vector3<float>(1.0f, 2.0f, 3.0f));
    const Vector3<float> v(1.0f, 1.0f, 1.0f);

    struct Case
    {
        const char* name;
        Vector3<float> result;
        Vector3<float> expected;
    };
    // The functions write through a reference, so the results are gathered here first and then
    // copied into the table.
    Vector3<float> results[6];
    Math::TransformVector(results[0], m, v);
    Math::InverseTransformVector(results[1], m, v);
    Math::RotateVector(results[2], m, v);
    Math::InverseRotateVector(results[3], m, v);
    Math::TranslateVector(results[4], m, v);
    Math::InverseTranslateVector(results[5], m, v);
    // v turns to (-1, 1, 1), and adding (1, 2, 3) gives (0, 3, 4) for the full transform. The
    // Rotate cases ignore the translation and the Translate cases ignore the turn.
    const Case cases[] = {
        {"TransformVector", results[0], Vector3<float>(0.0f, 3.0f, 4.0f)},
        // Rotated back by the transpose, then the translation is taken off as it stands.
        {"InverseTransformVector", results[1], Vector3<float>(0.0f, -3.0f, -2.0f)},
        {"RotateVector", results[2], Vector3<float>(-1.0f, 1.0f, 1.0f)},
        {"InverseRotateVector", results[3], Vector3<float>(1.0f, -1.0f, 1.0f)},
        {"TranslateVector", results[4], Vector3<float>(2.0f, 3.0f, 4.0f)},
        {"InverseTranslateVector", results[5], Vector3<float>(0.0f, -1.0f, -2.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(Vector, FourComponentTransforms)
{
    Matrix m;
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values make a swapped row and column show up in the result. Columns
        // are stored one after another, so row 0 is 1, 5, 9, 13.
        m[i] = static_cast<float>(i + 1);
    }
    Vector4<float> out;
    // The fourth component scales the translation column: with w = 2, x is 1 - 9 + 2*13 = 18. A
    // three-component vector takes the translation once.
    Math::TransformVector(out, m, Vector4<float>(1.0f, 0.0f, -1.0f, 2.0f));
    // Row r of M times v: (r + 1) - (r + 9) + 2 (r + 13)
    EXPECT_EQ(out, Vector4<float>(18.0f, 20.0f, 22.0f, 24.0f));

    // Works out to (-28, -30, -32, -34); the translation is weighted by w here too, but
    // subtracted.
    Math::InverseTransformVector(out, m, Vector4<float>(1.0f, 0.0f, -1.0f, 2.0f));
    // Columns of the 3x3 dotted with (1, 0, -1), less 2 M[12 + i]; w = M[12] - M[14] - 2 M[15].
    EXPECT_EQ(out, Vector4<float>(1.0f - 3.0f - 26.0f, 5.0f - 7.0f - 28.0f, 9.0f - 11.0f - 30.0f,
                                  13.0f - 15.0f - 32.0f));
}

TEST(Vector, RotateByQuaternion)
{
    struct Case
    {
        const char* name;
        Vector3<float> axis;
        float angle;
        Vector3<float> v;
        Vector3<float> expected;
    };
    // Axes have unit length and angles are in radians. A positive angle turns counterclockwise
    // when seen from the tip of the axis, so about z, x goes to y and y goes to -x.
    const Case cases[] = {
        {"quarter about z", {0, 0, 1}, 1.5707964f, {1, 0, 0}, {0, 1, 0}},
        {"quarter about x", {1, 0, 0}, 1.5707964f, {0, 1, 0}, {0, 0, 1}},
        {"half about y", {0, 1, 0}, 3.1415927f, {1, 0, 0}, {-1, 0, 0}},
        {"up on a planet at a quarter turn", {0, 0, 1}, 1.5707964f, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        Math::ConstructQuaternion(q, c.axis, c.angle);
        Vector3<float> out;
        Math::RotateVector(out, q, c.v);
        // The angles are rounded to float, so components that should be 0 come out near 1e-7 and
        // an exact comparison would fail.
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f);
    }
}
