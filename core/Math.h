// The engine's maths library: one static class of functions over the plain value types of
// the core (vectors, the column-major matrix, quaternions, planes). Every function writes its
// result into an output argument and returns a reference to it, so calls chain; none
// allocates. Outputs may be one of the inputs. Angles are radians; all work is single precision,
// but for the two random forms the game's formulas fix in double precision. A few by-value
// helpers for the plane z = 0, where the game turns its points, read better inside expressions.
//
// The one pseudo-random generator of the system lives here: a 15-bit linear congruential
// generator (0 to 32767), seeded with the time when the core loads; the C runtime's generator is never used.
#pragma once

#include "core/Export.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

namespace KIV::Core
{

class KIV_CORE_API Math
{
public:
    // Scalars
    static float SquareRoot(float x);
    static float AbsoluteValue(float x);
    static float ACos(float x);
    static float ASin(float x);
    static float ATan2(float y, float x);
    static float Cos(float x);
    static float Sin(float x);
    static float Tan(float x);
    static float ApproximateATan2(float y, float x);  // the same as ATan2
    static float ApproximateCos(float x);
    static float ApproximateSin(float x);
    static float ApproximateTan(float x);
    static float ToDegrees(float radians);
    static float ToRadians(float degrees);
    static int ToInt(float x);           // truncation toward zero; NaN gives 0, beyond int saturates
    static int Round(float x);           // halves away from zero
    static int ToPOT(int x);             // next power of two (0 stays 0; bit 31 set gives 0x80000000)
    static int HexToDecimal(char digit); // -1 for anything but 0-9, a-f, A-F
    static bool IsZero(float x);         // |x| < 0.0001
    static bool AreEqual(float a, float b);

    // Angles: pi, 2 pi, pi / 2 and pi / 4, each the float nearest its exact value
    static constexpr float PI = 3.1415927f;
    static constexpr float TWO_PI = 6.2831855f;
    static constexpr float HALF_PI = 1.5707964f;
    static constexpr float QUARTER_PI = 0.7853982f;

    // Random numbers, all from the one 15-bit generator
    static constexpr int RANDOM_MAX = 32767;
    static int Rand();                   // 0 to 32767, the runtime-style rand of the system
    static void SeedRandom(unsigned int seed);
    static float Random(float x);        // 0 to x inclusive
    static int RandomInteger(int n);     // 0 to n - 1; 0 when n <= 0
    static bool RandomBool();            // true when the draw is even
    static double RandomFraction();      // the draw / 32767.0 in double precision: 0 to 1 inclusive
    // low + the draw / 32767.0 x (high - low), worked in double and rounded to float once;
    // (high - low) itself is taken in float. One draw even when low equals high.
    static float RandomRange(float low, float high);

    // Vectors
    static float Magnitude(const Vector2<float>& v);
    static float Magnitude(const Vector3<float>& v);  // 0 for a squared length of exactly 0
    static float SquaredMagnitude(const Vector2<float>& v);
    static float SquaredMagnitude(const Vector3<float>& v);
    static Vector2<float>& Normalise(Vector2<float>& out, const Vector2<float>& v);  // a zero vector gives non-finite components
    static Vector3<float>& Normalise(Vector3<float>& out, const Vector3<float>& v);
    static float DotProduct(const Vector2<float>& a, const Vector2<float>& b);
    static float DotProduct(const Vector3<float>& a, const Vector3<float>& b);
    static Vector3<float>& CrossProduct(Vector3<float>& out, const Vector3<float>& a, const Vector3<float>& b);
    static Vector3<float>& TransformVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);  // M (x, y, z, 1)
    static Vector4<float>& TransformVector(Vector4<float>& out, const Matrix& m, const Vector4<float>& v);
    // The transposed rotation, then the translation taken off as it stands: the exact inverse
    // of a rigid placement only where the rotation leaves the translation unchanged. For
    // R^T (v - t) use InverseTranslateVector, then InverseRotateVector.
    static Vector3<float>& InverseTransformVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);
    static Vector4<float>& InverseTransformVector(Vector4<float>& out, const Matrix& m, const Vector4<float>& v);
    static Vector3<float>& RotateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);  // upper 3x3 only
    static Vector3<float>& InverseRotateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);
    static Vector3<float>& RotateVector(Vector3<float>& out, const Quaternion& q, const Vector3<float>& v);
    static Vector3<float>& TranslateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);
    static Vector3<float>& InverseTranslateVector(Vector3<float>& out, const Matrix& m, const Vector3<float>& v);

    // The plane z = 0, by value
    static Quaternion RotationAboutZ(float angle);                                // ConstructQuaternion (0, 0, angle)
    static Vector2<float> Rotate(const Quaternion& q, const Vector2<float>& v);  // (x, y, 0) turned, z dropped
    static Vector3<float> Rotate(const Quaternion& q, const Vector3<float>& v);  // RotateVector, returned

    // Matrices
    static Matrix& ConstructIdentityMatrix(Matrix& m);
    static Matrix& ConstructTranslationMatrix(Matrix& m, const Vector3<float>& t);
    static Matrix& ConstructScalingMatrix(Matrix& m, const Vector3<float>& s);
    static Matrix& SetMatrixTranslation(Matrix& m, const Vector3<float>& t);         // elements 12-14 only
    static Vector3<float>& GetMatrixTranslation(Vector3<float>& t, const Matrix& m);
    static Matrix& SetInverseMatrixTranslation(Matrix& m, const Vector3<float>& t);  // writes -t
    static Matrix& ConstructXRotationMatrix(Matrix& m, float angle);
    static Matrix& ConstructYRotationMatrix(Matrix& m, float angle);
    static Matrix& ConstructZRotationMatrix(Matrix& m, float angle);
    // The axis-angle builders turn the opposite way to ConstructZRotationMatrix and to the
    // quaternion builders: about (0, 0, 1), (1, 0, 0) goes towards (cos, -sin, 0). Callers
    // (the planets' terrain among them) rely on this sense.
    static Matrix& SetMatrixRotation(Matrix& m, const Vector3<float>& axis, float angle);  // upper 3x3 only
    static Matrix& ConstructRotationMatrix(Matrix& m, const Vector3<float>& axis, float angle);
    static Matrix& SetMatrixRotation(Matrix& m, const Quaternion& q);                      // upper 3x3 only
    static Matrix& ConstructRotationMatrix(Matrix& m, const Quaternion& q);
    static Matrix& SetMatrixRotation(Matrix& m, float x, float y, float z);                // Rz Ry Rx, upper 3x3 only
    static Matrix& SetInverseMatrixRotation(Matrix& m, float x, float y, float z);         // its transpose
    static Matrix& ConstructRotationMatrix(Matrix& m, float x, float y, float z);
    static Matrix& MultiplyMatrices(Matrix& out, const Matrix& a, const Matrix& b);        // a b
    static Matrix& MultiplyMatrices3x3(Matrix& out, const Matrix& a, const Matrix& b);     // rest of out zeroed
    static Matrix& TransposeMatrix(Matrix& out, const Matrix& m);
    // Upper 3x3 only; the rest of out is left alone. A determinant of exactly 0 counts as 1.
    static Matrix& InvertMatrix3x3(Matrix& out, const Matrix& m);

    // Quaternions
    static Quaternion& ConstructQuaternion(Quaternion& q, float x, float y, float z);  // qz qy qx
    static Quaternion& ConstructQuaternion(Quaternion& q, const Vector3<float>& axis, float angle);
    static Quaternion& ConstructQuaternion(Quaternion& q, const Matrix& m);           // from the upper 3x3
    static float Magnitude(const Quaternion& q);
    static Quaternion& Normalise(Quaternion& out, const Quaternion& q);
    static Quaternion& InvertQuaternion(Quaternion& out, const Quaternion& q);        // the conjugate
    static Quaternion& MultiplyQuaternions(Quaternion& out, const Quaternion& a, const Quaternion& b);
    static Quaternion& MultiplyQuaternions(Quaternion& out, const Vector3<float>& v, const Quaternion& q);  // (v, 0) q
    static Quaternion& MultiplyQuaternions(Quaternion& out, const Quaternion& q, const Vector3<float>& v);  // q (v, 0)
    // Spherical interpolation along the shorter arc: b is negated in place when that arc
    // needs it, so callers see the flipped b afterwards.
    static Quaternion& InterpolateQuaternion(Quaternion& out, const Quaternion& a, Quaternion& b, float t);

    // Planes and geometry
    static Plane& ConstructPlane(Plane& plane, const Vector3<float>& p1, const Vector3<float>& p2, const Vector3<float>& p3);  // n . p = d
    static Plane& Normalise(Plane& out, const Plane& plane);  // a zero normal gives non-finite components
    static Vector3<float>& ComputePlaneIntersection(Vector3<float>& out, const Plane& p1, const Plane& p2, const Plane& p3);
    // Left, right, top, bottom, near, far; unlike ConstructPlane's, a point is inside these
    // planes when a x + b y + c z + d >= 0.
    static Plane* ComputeFrustumPlanes(Plane planes[6], const Matrix& m);
    // (slope, intercept); a vertical line is (3.4028235e38, its x).
    static Vector2<float>& LineEquation(Vector2<float>& out, const Vector2<float>& p1, const Vector2<float>& p2);
    static float SolveLineEquationForPoint(const Vector2<float>& point, const Vector2<float>& line);  // 0 on the line
    static float ComputePointLineDistance(const Vector2<float>& p, const Vector2<float>& a, const Vector2<float>& b);
    // Distance of p from the segment from a to a + d.
    static float DistanceFromPointToLine(const Vector3<float>& p, const Vector3<float>& a, const Vector3<float>& d);
    // Points on an edge count as inside, for either winding.
    static bool IsPointInsideTriangle(const Vector2<float>& p, const Vector2<float>& a, const Vector2<float>& b, const Vector2<float>& c);
    // Intersection of the infinite lines through a1, a2 and b1, b2; false (out = a1) when parallel.
    static bool ComputeLineIntersection(Vector2<float>& out, const Vector2<float>& a1, const Vector2<float>& a2,
                                        const Vector2<float>& b1, const Vector2<float>& b2);
    // Whether the segments meet (within 0.01 in x and in y); out is the closest point on segment a.
    static bool ComputeLineSegmentIntersection(Vector2<float>& out, const Vector2<float>& a1, const Vector2<float>& a2,
                                               const Vector2<float>& b1, const Vector2<float>& b2);

private:
    friend class CoreLibraryInitialiser;

    Math() = delete;
    static void OnLibraryStartup();  // seeds the generator with the time in whole seconds
};

// --- Inline bodies ---

// Inline so that the build-time tools, which link nothing of the engine, decode with it too.
inline int Math::HexToDecimal(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}
