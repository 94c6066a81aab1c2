// The quaternion value and the maths library's quaternion functions, slerp among them.
#include "core/Quaternion.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// Compares component by component, so q and -q count as different here. Tests that use it pin the
// sign of the result as well as the rotation; where the sign is free, ExpectSameRotation is the
// one to use.
void ExpectNear(const Quaternion& q, const Quaternion& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& q, const Quaternion& expected)
{
    // A negative four-component dot product means that the two lie in opposite hemispheres, so q
    // is negated before the comparison. For q = (0, 0, 0, -1) against the identity the dot product
    // is -1, and the flipped q matches. A dot product of zero keeps q as it is.
    float sign = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0.0f ? -1.0f : 1.0f;
    ExpectNear(Quaternion(q.x * sign, q.y * sign, q.z * sign, q.w * sign), expected, 1e-5f);
}

}

TEST(Quaternion, UsageExample)
{
    Quaternion facing;  // the identity
    EXPECT_EQ(facing, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));

    Quaternion turn;
    // This overload takes three Euler angles; the one further down takes an axis and an angle.
    // Both work in radians.
    Math::ConstructQuaternion(turn, 0.0f, 0.0f, Math::PI / 2.0f);  // a quarter about z
    // The first argument is the output, then come the left and right factors: this is turn *
    // facing, written back over its own right factor.
    Math::MultiplyQuaternions(facing, turn, facing);

    Vector3<float> ahead;
    // The x axis turned by a positive quarter about z lands on the y axis, which fixes the
    // direction of a positive angle.
    Math::RotateVector(ahead, facing, Vector3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
    EXPECT_NEAR(ahead.y, 1.0f, 1e-6f);

    // Ease a camera halfway back towards the identity.
    Quaternion target;
    Quaternion eased;
    // The arguments are output, start, end and fraction. Half of the way from a quarter turn to
    // the identity leaves an eighth of a turn, which is the angle PI / 4 built below.
    Math::InterpolateQuaternion(eased, facing, target, 0.5f);
    Quaternion eighth;
    Math::ConstructQuaternion(eighth, Vector3<float>(0.0f, 0.0f, 1.0f), Math::PI / 4.0f);
    ExpectNear(eased, eighth);
}

TEST(Quaternion, FromEulerAnglesMatchesTheProductOfAxisTurns)
{
    // Three different angles, one of them negative, make a swapped axis, order or sign show up in
    // the result.
    const float x = 0.4f, y = -1.2f, z = 2.0f;
    Quaternion qx, qy, qz, zy, expected;
    Math::ConstructQuaternion(qx, Vector3<float>(1.0f, 0.0f, 0.0f), x);
    Math::ConstructQuaternion(qy, Vector3<float>(0.0f, 1.0f, 0.0f), y);
    Math::ConstructQuaternion(qz, Vector3<float>(0.0f, 0.0f, 1.0f), z);
    // The product is qz * qy * qx, which turns about x first, then y, then z. Quaternion products
    // do not commute, so another order would give another rotation.
    Math::MultiplyQuaternions(zy, qz, qy);
    Math::MultiplyQuaternions(expected, zy, qx);
    Quaternion q;
    Math::ConstructQuaternion(q, x, y, z);
    ExpectNear(q, expected);

    // Zero angles have to give the identity without a tolerance, since sin(0) is 0 and cos(0) is 1
    // exactly.
    Math::ConstructQuaternion(q, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(q, Quaternion());
}

// The trace of a rotation matrix is 4w² - 1. A half turn has w = 0 and trace -1, so w cannot serve
// as the divisor there and the largest of x, y and z has to take its place. The cases therefore
// make each component dominant in turn, both exactly at a half turn and close to it.
TEST(Quaternion, FromMatrixCoversEveryBranch)
{
    struct Case
    {
        const char* name;
        float x, y, z;  // Euler angles of the rotation
    };
    const Case cases[] = {
        {"positive trace", 0.3f, 0.2f, -0.1f},
        {"half turn about x", Math::PI, 0.0f, 0.0f},
        {"half turn about y", 0.0f, Math::PI, 0.0f},
        {"half turn about z", 0.0f, 0.0f, Math::PI},
        {"mostly x", 2.8f, 0.1f, 0.2f},
        {"mostly y", 0.1f, 2.9f, 0.2f},
        {"mostly z", 0.2f, 0.1f, -2.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion expected;
        Math::ConstructQuaternion(expected, c.x, c.y, c.z);
        Matrix m;
        // The round trip goes from quaternion to matrix and back. Matrix entries are products of
        // two components, so q and -q give the same matrix and the sign is lost on the way; hence
        // the comparison up to sign.
        Math::ConstructRotationMatrix(m, expected);
        Quaternion q;
        Math::ConstructQuaternion(q, m);
        ExpectSameRotation(q, expected);
    }
}

TEST(Quaternion, ProductsAndConjugate)
{
    Quaternion a(1.0f, 2.0f, 3.0f, 4.0f);
    Quaternion b(-2.0f, 0.5f, 1.0f, 3.0f);
    Quaternion out;
    // For example w = 4 * 3 - (1 * -2 + 2 * 0.5 + 3 * 1) = 12 - 2 = 10, and x = 4 * -2 + 1 * 3 +
    // (2 * 1 - 3 * 0.5) = -4.5.
    Math::MultiplyQuaternions(out, a, b);
    // Hamilton product worked by hand.
    EXPECT_EQ(out, Quaternion(-4.5f, 1.0f, 17.5f, 10.0f));

    Math::MultiplyQuaternions(a, a, b);  // the output may be an input
    EXPECT_EQ(a, out);

    Quaternion c(1.0f, 2.0f, 3.0f, 4.0f);
    // Here the output is the right factor, above it was the left one. Each case would break if a
    // component were stored before all the inputs had been read.
    Math::MultiplyQuaternions(b, c, b);
    EXPECT_EQ(b, out);

    const Vector3<float> v(1.0f, -1.0f, 2.0f);
    // A vector in a product stands for a quaternion with w = 0. Both orders are checked, because v
    // * c and c * v differ.
    Math::MultiplyQuaternions(out, v, c);
    Quaternion expected;
    Math::MultiplyQuaternions(expected, Quaternion(1.0f, -1.0f, 2.0f, 0.0f), c);
    EXPECT_EQ(out, expected);
    Math::MultiplyQuaternions(out, c, v);
    Math::MultiplyQuaternions(expected, c, Quaternion(1.0f, -1.0f, 2.0f, 0.0f));
    EXPECT_EQ(out, expected);

    // Only x, y and z change sign; nothing is divided by the squared length, which is 30 for c.
    // The result is the conjugate, and that equals the inverse for unit quaternions only.
    Math::InvertQuaternion(out, c);
    EXPECT_EQ(out, Quaternion(-1.0f, -2.0f, -3.0f, 4.0f));
    EXPECT_EQ(Math::Magnitude(Quaternion(1.0f, 1.0f, 1.0f, 1.0f)), 2.0f);
    // The length is 5, so 3 and 4 become 0.6 and 0.8.
    Math::Normalise(out, Quaternion(0.0f, 0.0f, 3.0f, 4.0f));
    EXPECT_EQ(out, Quaternion(0.0f, 0.0f, 0.6f, 0.8f));
}

TEST(Quaternion, InterpolationEnds)
{
    Quaternion a;
    Math::ConstructQuaternion(a, 0.1f, 0.2f, 0.3f);
    struct Case
    {
        const char* name;
        Quaternion b;
        bool flipped;
    };
    Quaternion near;
    Math::ConstructQuaternion(near, -0.5f, 0.4f, 1.0f);
    const Case cases[] = {
        {"same hemisphere", near, false},
        {"opposite hemisphere", Quaternion(-near.x, -near.y, -near.z, -near.w), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // InterpolateQuaternion may negate its end quaternion in place, so it gets a local copy
        // that can be modified, and c.b stays as the value to compare with.
        Quaternion b = c.b;
        Quaternion out;
        Math::InterpolateQuaternion(out, a, b, 0.0f);
        EXPECT_EQ(out, a);
        EXPECT_EQ(b, c.flipped ? Quaternion(-c.b.x, -c.b.y, -c.b.z, -c.b.w) : c.b);  // flipped in place
        // By now b has been flipped if it needed to be, so the result at 1 is compared with b and
        // not with c.b.
        Math::InterpolateQuaternion(out, a, b, 1.0f);
        EXPECT_EQ(out, b);
    }
}

TEST(Quaternion, InterpolationOfEqualRotationsIsLinear)
{
    // With equal inputs the angle between them is zero, and the slerp weights would divide by its
    // sine. A linear blend has to take over. The expected value is written out as 0.75 of a plus
    // 0.25 of b so that it rounds as such a blend does.
    Quaternion a(0.0f, 0.0f, 0.6f, 0.8f);
    Quaternion b = a;
    Quaternion out;
    Math::InterpolateQuaternion(out, a, b, 0.25f);
    EXPECT_EQ(out, Quaternion(0.0f, 0.0f, 0.75f * 0.6f + 0.25f * 0.6f, 0.75f * 0.8f + 0.25f * 0.8f));
}

TEST(Quaternion, InterpolationTakesTheShorterArc)
{
    Quaternion a;
    Quaternion b;
    // Three quarters about z is also a quarter the other way.
    Math::ConstructQuaternion(b, Vector3<float>(0.0f, 0.0f, 1.0f), 1.5f * Math::PI);
    Quaternion out;
    // The half angle of b is 135 degrees, so its w is about -0.707 and its dot product with the
    // identity is negative. Flipping b makes it a quarter turn backwards, and half of that is the
    // -PI / 4 expected below.
    Math::InterpolateQuaternion(out, a, b, 0.5f);
    Quaternion expected;
    Math::ConstructQuaternion(expected, Vector3<float>(0.0f, 0.0f, 1.0f), -0.25f * Math::PI);
    ExpectNear(out, expected);
}

// The game turns its points in the plane z = 0: a positive angle about z turns counter-
// clockwise, as ConstructQuaternion (0, 0, angle) does, and the 3D form keeps z.
TEST(Quaternion, TurnsInThePlaneAboutZ)
{
    struct Case
    {
        float angle;
        Vector2<float> point;
        Vector2<float> expected;
    };
    // The PI / 6 row turns (0, 2) into (-2 sin 30°, 2 cos 30°) = (-1, 1.732). A full turn gives a
    // quaternion with w near -1, not the identity, yet it must still bring the point back to where
    // it was.
    const Case cases[] = {
        {0.0f, {0.3f, -2.0f}, {0.3f, -2.0f}},
        {Math::PI / 2.0f, {1.0f, 0.0f}, {0.0f, 1.0f}},
        {Math::PI / 2.0f, {0.0f, 1.0f}, {-1.0f, 0.0f}},
        {-Math::PI / 2.0f, {1.0f, 0.0f}, {0.0f, -1.0f}},
        {Math::PI, {2.0f, 3.0f}, {-2.0f, -3.0f}},
        {Math::PI / 6.0f, {0.0f, 2.0f}, {-1.0f, 1.7320508f}},
        {2.0f * Math::PI, {0.5f, 0.25f}, {0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const Quaternion q = Math::RotationAboutZ(c.angle);
        Quaternion built;
        // ConstructQuaternion also returns its result, which lets it stand inside the comparison.
        EXPECT_EQ(q, Math::ConstructQuaternion(built, 0.0f, 0.0f, c.angle));
        const Vector2<float> turned = Math::Rotate(q, c.point);
        EXPECT_NEAR(turned.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(turned.y, c.expected.y, 1e-6f);
        const Vector3<float> turned3 = Math::Rotate(q, Vector3<float>(c.point.x, c.point.y, 4.0f));
        // The flat and the 3D form must agree exactly in x and y; only z, which the flat form
        // lacks, gets a tolerance.
        EXPECT_EQ(turned3.x, turned.x);
        EXPECT_EQ(turned3.y, turned.y);
        EXPECT_NEAR(turned3.z, 4.0f, 1e-6f);
    }
}
