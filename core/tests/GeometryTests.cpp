// The maths library's 2D line and triangle functions and the 3D point-to-segment distance.
#include "core/Math.h"

#include <gtest/gtest.h>

using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

using V2 = Vector2<float>;

TEST(Geometry, UsageExample)
{
    // Does a walker at (1, 1) stand on the path from (0, 0) to (2, 2)?
    V2 line;
    // The line comes back as (slope, intercept) in a 2D vector, the form SolveLineEquationForPoint
    // takes as its second argument.
    Math::LineEquation(line, V2(0.0f, 0.0f), V2(2.0f, 2.0f));
    EXPECT_EQ(line, V2(1.0f, 0.0f));  // slope 1, intercept 0
    EXPECT_EQ(Math::SolveLineEquationForPoint(V2(1.0f, 1.0f), line), 0.0f);

    EXPECT_TRUE(Math::IsPointInsideTriangle(V2(0.5f, 0.5f), V2(0.0f, 0.0f), V2(2.0f, 0.0f), V2(0.0f, 2.0f)));

    V2 crossing;
    // The two segments are the diagonals of the square from (0, 0) to (2, 2), so they cross at its
    // centre.
    EXPECT_TRUE(Math::ComputeLineSegmentIntersection(crossing, V2(0.0f, 0.0f), V2(2.0f, 2.0f), V2(0.0f, 2.0f),
                                                     V2(2.0f, 0.0f)));
    EXPECT_EQ(crossing, V2(1.0f, 1.0f));
}

TEST(Geometry, LineEquation)
{
    struct Case
    {
        const char* name;
        V2 p1, p2;
        V2 expected;
    };
    // A slope is the rise over the run: for "rising", (7 - 3) / (3 - 1) = 2, with intercept 3 - 2
    // * 1 = 1. A vertical line has no slope, so the largest float marks it and the second
    // component holds x instead of the intercept. A run of only 0.00005 counts as vertical too.
    const Case cases[] = {
        {"rising", {1.0f, 3.0f}, {3.0f, 7.0f}, {2.0f, 1.0f}},
        {"falling", {0.0f, 4.0f}, {2.0f, 0.0f}, {-2.0f, 4.0f}},
        {"horizontal", {-1.0f, 5.0f}, {4.0f, 5.0f}, {0.0f, 5.0f}},
        {"vertical", {2.0f, 0.0f}, {2.0f, 9.0f}, {3.4028235e38f, 2.0f}},
        {"nearly vertical", {2.0f, 0.0f}, {2.00005f, 9.0f}, {3.4028235e38f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V2 out;
        Math::LineEquation(out, c.p1, c.p2);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(Math::SolveLineEquationForPoint(c.p1, out), 0.0f);
    }
    // For a vertical line the result is the horizontal offset, 5 - 2 = 3, and the point's y plays
    // no part.
    EXPECT_EQ(Math::SolveLineEquationForPoint(V2(5.0f, 1.0f), V2(3.4028235e38f, 2.0f)), 3.0f);
    // Otherwise it is the signed height above the line: at x = 1 the line is at 2 * 1 + 1 = 3, and
    // 5 - 3 = 2.
    EXPECT_EQ(Math::SolveLineEquationForPoint(V2(1.0f, 5.0f), V2(2.0f, 1.0f)), 2.0f);
}

TEST(Geometry, PointLineDistances)
{
    EXPECT_EQ(Math::ComputePointLineDistance(V2(3.0f, 4.0f), V2(0.0f, 0.0f), V2(1.0f, 0.0f)), 4.0f);
    // The line is infinite and the distance unsigned: x = -7 lies far outside the two given
    // points, yet only the 2 units below the line count.
    EXPECT_EQ(Math::ComputePointLineDistance(V2(-7.0f, -2.0f), V2(0.0f, 0.0f), V2(1.0f, 0.0f)), 2.0f);
    // Two equal points define no line, so the distance is the one to that point, here the length
    // of (3 - 1, 4 - 1).
    EXPECT_EQ(Math::ComputePointLineDistance(V2(3.0f, 4.0f), V2(1.0f, 1.0f), V2(1.0f, 1.0f)),
              Math::Magnitude(V2(2.0f, 3.0f)));

    struct Case
    {
        const char* name;
        Vector3<float> p;
        float expected;
    };
    const Vector3<float> a(1.0f, 0.0f, 0.0f);
    const Vector3<float> d(2.0f, 0.0f, 0.0f);  // the segment from x = 1 to x = 3
    // The 3D function measures to the segment, not the infinite line. "Before the start" is
    // nearest to (1, 0, 0), an offset of (-3, 4, 0), and "past the end" to (3, 0, 0), an offset of
    // (3, 0, 4); both have length 5.
    const Case cases[] = {
        {"beside the middle", {2.0f, 3.0f, 4.0f}, 5.0f},
        {"before the start", {-2.0f, 4.0f, 0.0f}, 5.0f},
        {"past the end", {6.0f, 0.0f, 4.0f}, 5.0f},
        {"on the segment", {2.5f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Math::DistanceFromPointToLine(c.p, a, d), c.expected);
    }
    // A zero direction shrinks the segment to its start, leaving the offset (0, 3, 4).
    EXPECT_EQ(Math::DistanceFromPointToLine(Vector3<float>(1.0f, 3.0f, 4.0f), a, Vector3<float>()), 5.0f);
}

TEST(Geometry, PointInsideTriangle)
{
    const V2 a(0.0f, 0.0f), b(4.0f, 0.0f), c(0.0f, 4.0f);
    struct Case
    {
        const char* name;
        V2 p;
        bool inside;
    };
    // The slanted edge is x + y = 4, so (2, 2) lies on it and (3, 3) beyond it. Edges and corners
    // count as inside.
    const Case cases[] = {
        {"inside", {1.0f, 1.0f}, true},
        {"on an edge", {2.0f, 0.0f}, true},
        {"on the slanted edge", {2.0f, 2.0f}, true},
        {"on a corner", {4.0f, 0.0f}, true},
        {"outside beyond the slant", {3.0f, 3.0f}, false},
        {"outside below", {1.0f, -0.5f}, false},
        {"on the edge's line but past it", {5.0f, 0.0f}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(Math::IsPointInsideTriangle(t.p, a, b, c), t.inside);
        EXPECT_EQ(Math::IsPointInsideTriangle(t.p, a, c, b), t.inside);  // the other winding
    }
}

TEST(Geometry, LineIntersection)
{
    V2 out;
    EXPECT_TRUE(Math::ComputeLineIntersection(out, V2(0.0f, 0.0f), V2(1.0f, 0.0f), V2(3.0f, -1.0f), V2(3.0f, 1.0f)));
    EXPECT_EQ(out, V2(3.0f, 0.0f));  // the infinite lines meet outside both segments

    // Parallel lines return false but still write the output, so the return value has to be
    // checked before the point is used.
    EXPECT_FALSE(Math::ComputeLineIntersection(out, V2(1.0f, 1.0f), V2(2.0f, 1.0f), V2(0.0f, 3.0f), V2(5.0f, 3.0f)));
    EXPECT_EQ(out, V2(1.0f, 1.0f));  // parallel: the first point
}

TEST(Geometry, SegmentIntersection)
{
    struct Case
    {
        const char* name;
        V2 a1, a2, b1, b2;
        bool meets;
        V2 out;
    };
    // The output is written on failure as well. In "lines cross beyond the segments" the lines
    // meet at (3, 0), but the result is (1, 0), the first segment's nearer end. Collinear segments
    // that overlap do meet, and the point given is (2, 0), where the shared stretch from 2 to 4
    // begins.
    const Case cases[] = {
        {"crossing", {0, 0}, {4, 0}, {1, -1}, {1, 1}, true, {1, 0}},
        {"sharing the first point", {0, 0}, {4, 0}, {5, 5}, {0, 0}, true, {0, 0}},
        {"sharing the last point", {0, 0}, {4, 0}, {4, 0}, {9, 9}, true, {4, 0}},
        {"lines cross beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, {1, 0}},
        {"touching end on", {0, 0}, {4, 0}, {2, 0}, {2, 3}, true, {2, 0}},
        {"parallel apart", {0, 0}, {4, 0}, {0, 1}, {4, 1}, false, {0, 0}},
        {"collinear overlapping", {0, 0}, {4, 0}, {2, 0}, {6, 0}, true, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V2 out;
        EXPECT_EQ(Math::ComputeLineSegmentIntersection(out, c.a1, c.a2, c.b1, c.b2), c.meets);
        EXPECT_EQ(out, c.out);
    }
}
