// The plane value and the maths library's plane and frustum functions. The frustum case is
// the textbook perspective projection (left -1, right 1, bottom -1, top 1, near 1, far 3),
// whose planes are worked out by hand.
#include "core/Plane.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Plane;
using KIV::Core::Vector3;

namespace
{

// The projection of the textbook frustum, column-major.
Matrix Perspective()
{
    const float n = 1.0f, f = 3.0f;
    Matrix m;
    m[0] = 1.0f;                       // 2n / (r - l)
    m[5] = 1.0f;                       // 2n / (t - b)
    m[10] = -(f + n) / (f - n);        // -2
    // Makes the projected w equal to -z, the distance in front of a viewer who looks along
    // negative z.
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);   // -3
    // The default matrix is the identity, so its 1 here has to be cleared or w would become 1 - z.
    m[15] = 0.0f;
    return m;
}

// Adds d, which fits the frustum planes, where a point inside gives zero or more. ConstructPlane
// stores d with the other sign (n . p = d), so its planes would give a wrong side here.
float Side(const Plane& p, const Vector3<float>& v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

void ExpectNear(const Plane& p, const Plane& expected)
{
    EXPECT_NEAR(p.a, expected.a, 1e-6f);
    EXPECT_NEAR(p.b, expected.b, 1e-6f);
    EXPECT_NEAR(p.c, expected.c, 1e-6f);
    EXPECT_NEAR(p.d, expected.d, 1e-6f);
}

}

TEST(Plane, UsageExample)
{
    // The floor z = 2, wound counter-clockwise seen from above.
    Plane floor;
    // The normal is the cross product of the edges (2, 0, 0) and (0, 2, 0), which is (0, 0, 4),
    // and d is 4 * 2 = 8.
    Math::ConstructPlane(floor, Vector3<float>(0.0f, 0.0f, 2.0f), Vector3<float>(2.0f, 0.0f, 2.0f),
                         Vector3<float>(0.0f, 2.0f, 2.0f));
    EXPECT_EQ(floor, Plane(0.0f, 0.0f, 4.0f, 8.0f));  // n . p = d, n not normalised
    // Input and output may be the same plane. d is divided by the normal's length too, 8 / 4 = 2,
    // so the plane stays where it was.
    Math::Normalise(floor, floor);
    EXPECT_EQ(floor, Plane(0.0f, 0.0f, 1.0f, 2.0f));

    Plane frustum[6];
    Math::ComputeFrustumPlanes(frustum, Perspective());
    const Vector3<float> inView(0.0f, 0.0f, -2.0f);
    for (const Plane& p : frustum) {
        EXPECT_GE(Side(p, inView), 0.0f);
    }
}

TEST(Plane, FrustumPlanesOfTheTextbookProjection)
{
    Plane planes[6];
    Plane* returned = Math::ComputeFrustumPlanes(planes, Perspective());
    EXPECT_EQ(returned, planes);
    const float r = 1.0f / std::sqrt(2.0f);
    // The planes come out normalised. On the left, x + w >= 0 with w = -z gives (1, 0, -1, 0), of
    // length sqrt(2). For near, projected z plus w is (-2z - 3) - z, giving (0, 0, -3, -3) and
    // then (0, 0, -1, -1).
    const Plane expected[6] = {
        {r, 0.0f, -r, 0.0f},   // left: x >= z
        {-r, 0.0f, -r, 0.0f},  // right
        {0.0f, -r, -r, 0.0f},  // top
        {0.0f, r, -r, 0.0f},   // bottom
        {0.0f, 0.0f, -1.0f, -1.0f},  // near: z <= -1
        {0.0f, 0.0f, 1.0f, 3.0f},    // far: z >= -3
    };
    const char* names[6] = {"left", "right", "top", "bottom", "near", "far"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        ExpectNear(planes[i], expected[i]);
    }
}

TEST(Plane, FrustumInsideIsNonNegative)
{
    Plane planes[6];
    Math::ComputeFrustumPlanes(planes, Perspective());
    struct Case
    {
        const char* name;
        Vector3<float> point;
        int outsidePlane;  // -1 when inside every plane
    };
    // The indices follow the output order left, right, top, bottom, near, far. An outside point
    // fails just one plane: (-2.5, 0, -2) breaks x >= z but passes the other five. A point exactly
    // on a plane counts as inside.
    const Case cases[] = {
        {"centre", {0.0f, 0.0f, -2.0f}, -1},
        {"on the near plane", {0.0f, 0.0f, -1.0f}, -1},
        {"before the near plane", {0.0f, 0.0f, -0.5f}, 4},
        {"beyond the far plane", {0.0f, 0.0f, -3.5f}, 5},
        {"left of view", {-2.5f, 0.0f, -2.0f}, 0},
        {"right of view", {2.5f, 0.0f, -2.0f}, 1},
        {"above", {0.0f, 2.5f, -2.0f}, 2},
        {"below", {0.0f, -2.5f, -2.0f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) {
            if (i == c.outsidePlane) {
                EXPECT_LT(Side(planes[i], c.point), 0.0f) << i;
            } else {
                EXPECT_GE(Side(planes[i], c.point), 0.0f) << i;
            }
        }
    }
}

TEST(Plane, IntersectionOfThreePlanes)
{
    Plane x(1.0f, 0.0f, 0.0f, 1.0f);  // x = 1
    // The normal need not have unit length: 2y = 4 is the plane y = 2.
    Plane y(0.0f, 2.0f, 0.0f, 4.0f);  // y = 2
    Plane z(0.0f, 0.0f, 1.0f, 3.0f);  // z = 3
    Vector3<float> out;
    Math::ComputePlaneIntersection(out, x, y, z);
    EXPECT_EQ(out, Vector3<float>(1.0f, 2.0f, 3.0f));

    Plane tilted;  // x + y = 3
    // The edges (-3, 3, 0) and (0, 0, 1) give the normal (3, 3, 0) and d = 9, which is x + y = 3;
    // with y = 2 and z = 3 that leaves x = 1.
    Math::ConstructPlane(tilted, Vector3<float>(3.0f, 0.0f, 0.0f), Vector3<float>(0.0f, 3.0f, 0.0f),
                         Vector3<float>(3.0f, 0.0f, 1.0f));
    Math::ComputePlaneIntersection(out, tilted, y, z);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);
    EXPECT_NEAR(out.z, 3.0f, 1e-6f);
}

TEST(Plane, NormalisingAZeroNormalGivesNonFiniteComponents)
{
    Plane out;
    // The normal's length is 0, so dividing by it turns the zero component into NaN and d into
    // infinity. No error is reported; the only sign is in the values.
    Math::Normalise(out, Plane(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(std::isfinite(out.a));
    EXPECT_FALSE(std::isfinite(out.d));
}
