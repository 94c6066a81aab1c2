// The AABB tree and its ray collider, checked against a plain loop over every triangle on
// random meshes, rays and rigid placements: the same face at the same distance.
#include "collision/tree/RayCollider.h"
#include "collision/tree/MeshInterface.h"
#include "collision/tree/Model.h"
#include "collision/tree/RayTriangle.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using KIV::Collision::Tree::HitFace;
using KIV::Collision::Tree::IntersectTriangle;
using KIV::Collision::Tree::MeshInterface;
using KIV::Collision::Tree::Model;
using KIV::Collision::Tree::RayCollider;
using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Quaternion;
using Vector3f = KIV::Core::Vector3<float>;

namespace
{

struct Soup
{
    std::vector<Vector3f> vertices;
    std::vector<unsigned int> indices;
};

float Uniform(float low, float high)
{
    return low + Math::Random(high - low);
}

Vector3f RandomPoint(float extent)
{
    return Vector3f(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
}

// Triangles of random size and place; some share vertices so that edges are shared.
Soup RandomSoup(int triangles, float size)
{
    Soup soup;
    for (int t = 0; t < triangles; ++t) {
        Vector3f centre = RandomPoint(10.0f);
        for (int corner = 0; corner < 3; ++corner) {
            if (t > 0 && corner == 0 && Math::RandomBool()) {
                soup.indices.push_back(soup.indices[soup.indices.size() - 2]);  // reuse a vertex
                continue;
            }
            soup.indices.push_back(static_cast<unsigned int>(soup.vertices.size()));
            soup.vertices.push_back(centre + RandomPoint(size));
        }
    }
    return soup;
}

// The loop the tree must agree with: every triangle in mesh order, nearest first, lower
// index on a tie, the ray taken into mesh space as the collider takes it.
bool BruteForce(const Soup& soup, const Vector3f& worldOrigin, const Vector3f& worldDirection, const Matrix* world,
                bool cull, HitFace& hit)
{
    Vector3f origin = worldOrigin;
    Vector3f direction = worldDirection;
    if (world) {
        Vector3f translation;
        Math::GetMatrixTranslation(translation, *world);
        Math::InverseRotateVector(origin, *world, worldOrigin - translation);
        Math::InverseRotateVector(direction, *world, worldDirection);
    }
    bool found = false;
    float bestT = 0.0f;
    for (size_t t = 0; t < soup.indices.size() / 3; ++t) {
        const Vector3f& v0 = soup.vertices[soup.indices[3 * t]];
        const Vector3f& v1 = soup.vertices[soup.indices[3 * t + 1]];
        const Vector3f& v2 = soup.vertices[soup.indices[3 * t + 2]];
        float tt, u, v;
        if (IntersectTriangle(origin, direction, v0, v1 - v0, v2 - v0, cull, tt, u, v) && (!found || tt < bestT)) {
            found = true;
            bestT = tt;
            // The corners weighted as a mesh definition's surface point weighs them.
            float w0 = 1.0f - u - v;
            hit = HitFace{static_cast<int>(t), 0.0f, u, v,
                          Vector3f(w0 * v0.x + u * v1.x + v * v2.x, w0 * v0.y + u * v1.y + v * v2.y,
                                   w0 * v0.z + u * v1.z + v * v2.z)};
        }
    }
    if (found) {
        hit.distance = bestT * Math::Magnitude(direction);
    }
    return found;
}

struct Built
{
    explicit Built(const Soup& soup)
        : mesh(static_cast<int>(soup.indices.size() / 3), static_cast<int>(soup.vertices.size()))
    {
        mesh.SetPointers(soup.indices.data(), soup.vertices.data());
        valid = model.Build(mesh);
    }

    MeshInterface mesh;
    Model model;
    bool valid = false;
};

RayCollider ClosestCulling()
{
    RayCollider collider;
    collider.SetClosestHit(true);
    collider.SetCulling(true);
    return collider;
}

// Every triangle of a packet inside the box given, unused lanes unhittable.
void CheckPacket(const Soup& soup, const Model& model, int index, const float lower[3], const float upper[3],
                 std::vector<int>& seen)
{
    ASSERT_LT(index, model.GetNumPackets());
    const Model::TrianglePacket& packet = model.GetPackets()[index];
    ASSERT_GE(packet.count, 1);
    ASSERT_LE(packet.count, Model::PACKET_SIZE);
    for (int lane = 0; lane < Model::PACKET_SIZE; ++lane) {
        SCOPED_TRACE(testing::Message() << "packet lane " << lane);
        if (lane >= packet.count) {
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(packet.v1[a][lane], packet.v0[a][lane]);
                EXPECT_EQ(packet.v2[a][lane], packet.v0[a][lane]);
            }
            continue;
        }
        const Model::Triangle& slot = model.GetTriangles()[packet.first + lane];
        int triangle = packet.index[lane];
        ASSERT_EQ(triangle, slot.index);
        ++seen[triangle];
        // The packet holds the slot's corners, which are the mesh's.
        const Vector3f* parts[3] = {&slot.v0, &slot.v1, &slot.v2};
        const float (*fields[3])[4] = {packet.v0, packet.v1, packet.v2};
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(fields[f][0][lane], parts[f]->x);
            EXPECT_EQ(fields[f][1][lane], parts[f]->y);
            EXPECT_EQ(fields[f][2][lane], parts[f]->z);
            EXPECT_EQ(*parts[f], soup.vertices[soup.indices[3 * triangle + f]]);
        }
        for (int corner = 0; corner < 3; ++corner) {
            const Vector3f& p = soup.vertices[soup.indices[3 * triangle + corner]];
            const float point[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(lower[a], point[a]);
                EXPECT_GE(upper[a], point[a]);
            }
        }
    }
}

// The view rays walk: every triangle under exactly one lane and inside every box on the way
// to it (lower and upper are where the boxes above overlap), unused lanes unreachable.
void CheckWideNode(const Soup& soup, const Model& model, int index, const float lower[3], const float upper[3],
                   std::vector<int>& seen)
{
    const Model::WideNode& node = model.GetWideNodes()[index];
    for (int lane = 0; lane < Model::WIDTH; ++lane) {
        SCOPED_TRACE(lane);
        if (node.child[lane] == Model::NO_CHILD) {
            continue;
        }
        float laneLower[3], laneUpper[3];
        for (int a = 0; a < 3; ++a) {
            laneLower[a] = std::max(lower[a], node.GetLower(a, lane));
            laneUpper[a] = std::min(upper[a], node.GetUpper(a, lane));
        }
        int child = node.child[lane];
        if (child >= 0) {
            ASSERT_GT(child, index);  // depth first: no loops
            ASSERT_LT(child, model.GetNumWideNodes());
            CheckWideNode(soup, model, child, laneLower, laneUpper, seen);
            continue;
        }
        CheckPacket(soup, model, ~child, laneLower, laneUpper, seen);
    }
}

}

TEST(RayCollider, UsageExample)
{
    // A square of two triangles facing +z, cast at from above.
    const std::vector<Vector3f> vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const std::vector<unsigned int> indices = {0, 1, 2, 0, 2, 3};
    MeshInterface mesh(2, 4);
    mesh.SetPointers(indices.data(), vertices.data());
    Model model;
    ASSERT_TRUE(model.Build(mesh));

    RayCollider collider = ClosestCulling();
    ASSERT_TRUE(collider.Collide(Vector3f(1.5f, 0.5f, 4.0f), Vector3f(0.0f, 0.0f, -2.0f), model));
    ASSERT_EQ(collider.GetHits().size(), 1u);
    const HitFace& hit = collider.GetHits()[0];
    EXPECT_EQ(hit.faceIndex, 0);
    EXPECT_EQ(hit.distance, 4.0f);  // in world units, whatever the direction's length
    // The hit point is (1 - u - v) v0 + u v1 + v v2.
    EXPECT_EQ(hit.u, 0.5f);
    EXPECT_EQ(hit.v, 0.25f);
}

TEST(RayCollider, TreeHoldsEveryTriangleOnce)
{
    Math::SeedRandom(11);
    Soup soup = RandomSoup(500, 1.0f);
    Built built(soup);
    ASSERT_TRUE(built.valid);
    const Model& model = built.model;
    ASSERT_EQ(model.GetNumNodes(), 2 * 500 - 1);
    std::vector<int> seen(500, 0);
    for (int n = 0; n < model.GetNumNodes(); ++n) {
        const Model::Node& node = model.GetNodes()[n];
        if (node.triangle >= 0) {
            ++seen[model.GetTriangles()[node.triangle].index];
            continue;
        }
        for (int child = node.first; child < node.first + 2; ++child) {
            const Model::Node& inner = model.GetNodes()[child];
            for (int a = 0; a < 3; ++a) {
                ASSERT_LE(node.lower[a], inner.lower[a]);
                ASSERT_GE(node.upper[a], inner.upper[a]);
            }
        }
    }
    for (int count : seen) {
        EXPECT_EQ(count, 1);
    }
}

TEST(RayCollider, WideViewHoldsEveryTriangleOnce)
{
    const int sizes[] = {1, 2, 4, 5, 17, 500};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        Math::SeedRandom(static_cast<unsigned int>(size));
        Soup soup = RandomSoup(size, 1.0f);
        Built built(soup);
        ASSERT_TRUE(built.valid);
        std::vector<int> seen(size, 0);
        const Model::Node& root = built.model.GetNodes()[0];
        if (size <= Model::PACKET_SIZE) {
            // Up to four triangles are one packet at the root, without a wide node.
            EXPECT_EQ(built.model.GetNumWideNodes(), 0);
            EXPECT_EQ(built.model.GetNumPackets(), 1);
            CheckPacket(soup, built.model, 0, root.lower, root.upper, seen);
        } else {
            ASSERT_GT(built.model.GetNumWideNodes(), 0);
            EXPECT_LE(built.model.GetNumWideNodes(), size - 1);
            CheckWideNode(soup, built.model, 0, root.lower, root.upper, seen);
        }
        for (int count : seen) {
            EXPECT_EQ(count, 1);
        }
    }

    // A lone triangle: rays still find it.
    Soup lone{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
    Built built(lone);
    ASSERT_TRUE(built.valid);
    RayCollider collider = ClosestCulling();
    ASSERT_TRUE(collider.Collide(Vector3f(0.25f, 0.25f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f), built.model));
    EXPECT_EQ(collider.GetHits()[0].faceIndex, 0);
}

TEST(RayCollider, AgreesWithBruteForce)
{
    struct Case
    {
        const char* name;
        int triangles;
        float size;
        bool placed;
        bool cull;
    };
    const Case cases[] = {
        {"one triangle", 1, 2.0f, false, true},
        {"sparse small triangles", 300, 0.5f, false, true},
        {"dense large triangles", 2000, 4.0f, false, true},
        {"placed by a rotation and translation", 1000, 2.0f, true, true},
        {"both sides", 1000, 2.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Math::SeedRandom(static_cast<unsigned int>(c.triangles));
        Soup soup = RandomSoup(c.triangles, c.size);
        Built built(soup);
        ASSERT_TRUE(built.valid);

        Matrix world;
        if (c.placed) {
            Quaternion q;
            Math::ConstructQuaternion(q, 0.7f, -0.4f, 2.1f);
            Math::ConstructRotationMatrix(world, q);
            Math::SetMatrixTranslation(world, Vector3f(3.0f, -8.0f, 1.5f));
        }
        RayCollider collider = ClosestCulling();
        collider.SetCulling(c.cull);
        int hits = 0;
        for (int r = 0; r < 400; ++r) {
            SCOPED_TRACE(r);
            Vector3f origin = RandomPoint(25.0f);
            // Half the rays are aimed at a point of some triangle, the others anywhere.
            int aimed = Math::RandomInteger(static_cast<int>(soup.indices.size() / 3));
            float a = Uniform(0.0f, 1.0f);
            float b = Uniform(0.0f, 1.0f - a);
            const Vector3f& v0 = soup.vertices[soup.indices[3 * aimed]];
            Vector3f inside = v0 + (soup.vertices[soup.indices[3 * aimed + 1]] - v0) * a +
                              (soup.vertices[soup.indices[3 * aimed + 2]] - v0) * b;
            Vector3f target = r % 2 ? inside : RandomPoint(10.0f);
            Vector3f direction = (target - origin) * Uniform(0.1f, 3.0f);
            HitFace expected;
            bool expectedHit = BruteForce(soup, origin, direction, c.placed ? &world : nullptr, c.cull, expected);
            bool hit = collider.Collide(origin, direction, built.model, c.placed ? &world : nullptr);
            ASSERT_EQ(hit, expectedHit);
            if (hit) {
                ++hits;
                const HitFace& face = collider.GetHits()[0];
                EXPECT_EQ(face.faceIndex, expected.faceIndex);
                EXPECT_EQ(face.distance, expected.distance);
                EXPECT_EQ(face.u, expected.u);
                EXPECT_EQ(face.v, expected.v);
                EXPECT_EQ(face.point, expected.point);
            }
        }
        EXPECT_GT(hits, 10);  // the rays must exercise the hit path, not only misses
    }
}

// The wide nodes' eight boxes tested at once (on a processor with AVX2) and as two tests of
// four: every hit of every setting the same, bit for bit and in the same order, on a dense
// soup and on rays along the axes (the boxes' tests for a zero direction component).
TEST(RayCollider, BothBoxTestsGiveTheSameHits)
{
    Math::SeedRandom(77);
    Soup soup = RandomSoup(3000, 3.0f);
    Built built(soup);
    ASSERT_TRUE(built.valid);
    struct Setting
    {
        const char* name;
        bool closest;
        bool cull;
        bool first;
        float maxDistance;
    };
    const Setting settings[] = {
        {"closest, culled", true, true, false, 3.4028235e38f},
        {"closest, both sides", true, false, false, 3.4028235e38f},
        {"every face crossed", false, true, false, 3.4028235e38f},
        {"first contact", false, false, true, 3.4028235e38f},
        {"every face within 12", false, false, false, 12.0f},
    };
    std::vector<std::pair<Vector3f, Vector3f>> rays;
    for (int r = 0; r < 600; ++r) {
        Vector3f origin = RandomPoint(25.0f);
        Vector3f direction = RandomPoint(10.0f) - origin;
        if (r % 4 == 1) {
            direction.x = 0.0f;
        } else if (r % 4 == 2) {
            direction = Vector3f(0.0f, 0.0f, origin.z > 0.0f ? -1.0f : 1.0f);
        }
        rays.emplace_back(origin, direction);
    }
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        RayCollider collider;
        collider.SetClosestHit(setting.closest);
        collider.SetCulling(setting.cull);
        collider.SetFirstContact(setting.first);
        collider.SetMaxDistance(setting.maxDistance);
        int hits = 0;
        for (const auto& [origin, direction] : rays) {
            RayCollider::UseEightLaneBoxTest(false);
            collider.Collide(origin, direction, built.model);
            const std::vector<HitFace> four = collider.GetHits();
            RayCollider::UseEightLaneBoxTest(true);
            collider.Collide(origin, direction, built.model);
            const std::vector<HitFace>& eight = collider.GetHits();
            ASSERT_EQ(eight.size(), four.size());
            for (std::size_t h = 0; h < four.size(); ++h) {
                EXPECT_EQ(eight[h].faceIndex, four[h].faceIndex);
                EXPECT_EQ(std::memcmp(&eight[h].distance, &four[h].distance, sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&eight[h].u, &four[h].u, sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&eight[h].v, &four[h].v, sizeof(float)), 0);
                EXPECT_EQ(eight[h].point, four[h].point);
            }
            hits += static_cast<int>(four.size());
        }
        EXPECT_GT(hits, 100);
    }
}

TEST(RayCollider, ByteGridOfTheWideNodes)
{
    // The wide nodes' boxes are rounded outward onto a grid over each node's box; meshes whose
    // bounds round badly must still hold every triangle inside every box above it and lose
    // no hit. Each mesh is a random soup moved and scaled as given.
    struct Case
    {
        const char* name;
        Vector3f offset;
        float scale;
        bool flat;        // every corner at z = 0.5: coplanar faces, hit at the same distance
        bool farApart;    // two more triangles at x = -3e38 and 3e38: the bounds' span overflows
    };
    const Case cases[] = {
        {"far from the origin", Vector3f(1.0e6f, -3.0e6f, 7.5e5f), 1.0f, false, false},
        {"small", Vector3f(1.0e-7f, 0.0f, 0.0f), 1.0e-9f, false, false},
        {"coplanar", Vector3f(0.0f, 0.0f, 0.0f), 1.0f, true, false},
        {"wider than a float spans", Vector3f(0.0f, 0.0f, 0.0f), 1.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Math::SeedRandom(23);
        Soup soup = RandomSoup(600, 1.5f);
        for (Vector3f& v : soup.vertices) {
            v = c.offset + v * c.scale;
            v.z = c.flat ? 0.5f : v.z;
        }
        if (c.farApart) {
            for (float x : {-3.0e38f, 3.0e38f}) {
                unsigned int base = static_cast<unsigned int>(soup.vertices.size());
                soup.vertices.insert(soup.vertices.end(), {{x, 0, 0}, {x, 1, 0}, {x, 0, 1}});
                soup.indices.insert(soup.indices.end(), {base, base + 1, base + 2});
            }
        }
        const int count = static_cast<int>(soup.indices.size() / 3);
        Built built(soup);
        ASSERT_TRUE(built.valid);
        const Model::Node& root = built.model.GetNodes()[0];
        std::vector<int> seen(count, 0);
        CheckWideNode(soup, built.model, 0, root.lower, root.upper, seen);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count);

        RayCollider collider = ClosestCulling();
        collider.SetCulling(false);
        int hits = 0;
        for (int r = 0; r < 300; ++r) {
            SCOPED_TRACE(r);
            // At a point of some triangle, from a point of another, along the grid's axes
            // for every third ray so that rays run along the boxes' faces.
            int aimed = Math::RandomInteger(600);
            const Vector3f& v0 = soup.vertices[soup.indices[3 * aimed]];
            const Vector3f& v1 = soup.vertices[soup.indices[3 * aimed + 1]];
            Vector3f target = r % 3 == 0 ? v0 : v0 + (v1 - v0) * Uniform(0.0f, 1.0f);
            Vector3f origin = soup.vertices[soup.indices[3 * Math::RandomInteger(600) + 2]];
            if (r % 3 == 0) {
                origin = Vector3f(target.x, target.y, target.z + 40.0f * c.scale + 1.0f);
            }
            HitFace expected;
            bool expectedHit = BruteForce(soup, origin, target - origin, nullptr, false, expected);
            ASSERT_EQ(collider.Collide(origin, target - origin, built.model), expectedHit);
            if (expectedHit) {
                ++hits;
                EXPECT_EQ(collider.GetHits()[0].faceIndex, expected.faceIndex);
                EXPECT_EQ(collider.GetHits()[0].distance, expected.distance);
            }
        }
        EXPECT_GT(hits, 50);
    }
}

TEST(RayCollider, GridOfSharedEdges)
{
    // A height field: every ray lands near shared edges and corners of neighbouring faces.
    const int n = 40;
    Soup soup;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            soup.vertices.push_back(Vector3f(static_cast<float>(x), static_cast<float>(y), ((x * 7 + y * 3) % 5) * 0.25f));
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            unsigned int i = static_cast<unsigned int>(y * (n + 1) + x);
            unsigned int right = i + 1, up = i + n + 1, diagonal = i + n + 2;
            soup.indices.insert(soup.indices.end(), {i, right, diagonal, i, diagonal, up});
        }
    }
    Built built(soup);
    ASSERT_TRUE(built.valid);
    RayCollider collider = ClosestCulling();
    for (int y = 0; y <= 2 * n; ++y) {
        for (int x = 0; x <= 2 * n; x += 3) {
            Vector3f origin(x * 0.5f, y * 0.5f, 10.0f);  // on vertices and edge midpoints
            HitFace expected;
            bool expectedHit = BruteForce(soup, origin, Vector3f(0.0f, 0.0f, -1.0f), nullptr, true, expected);
            ASSERT_EQ(collider.Collide(origin, Vector3f(0.0f, 0.0f, -1.0f), built.model), expectedHit) << x << ", " << y;
            if (expectedHit) {
                EXPECT_EQ(collider.GetHits()[0].faceIndex, expected.faceIndex) << x << ", " << y;
                EXPECT_EQ(collider.GetHits()[0].distance, expected.distance);
            }
        }
    }
}

TEST(RayCollider, Settings)
{
    // Three parallel squares facing +z at z = 0, 1 and 2, each of two triangles.
    Soup soup;
    for (int layer = 0; layer < 3; ++layer) {
        float z = static_cast<float>(layer);
        unsigned int base = static_cast<unsigned int>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}});
        soup.indices.insert(soup.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    Built built(soup);
    ASSERT_TRUE(built.valid);
    const Vector3f down(0.0f, 0.0f, -1.0f);
    const Vector3f above(0.7f, 0.2f, 5.0f);
    const Vector3f below(0.7f, 0.2f, -5.0f);

    RayCollider collider = ClosestCulling();
    ASSERT_TRUE(collider.Collide(above, down, built.model));
    ASSERT_EQ(collider.GetHits().size(), 1u);
    EXPECT_EQ(collider.GetHits()[0].faceIndex, 4);  // the top square, z = 2
    EXPECT_EQ(collider.GetHits()[0].distance, 3.0f);
    EXPECT_FALSE(collider.Collide(below, Vector3f(0.0f, 0.0f, 1.0f), built.model));

    collider.SetMaxDistance(2.5f);
    EXPECT_FALSE(collider.Collide(above, down, built.model));
    collider.SetMaxDistance(3.0f);
    EXPECT_TRUE(collider.Collide(above, down, built.model));
    collider.SetMaxDistance(std::numeric_limits<float>::max());

    collider.SetCulling(false);
    ASSERT_TRUE(collider.Collide(below, Vector3f(0.0f, 0.0f, 1.0f), built.model));
    EXPECT_EQ(collider.GetHits()[0].faceIndex, 0);  // from below the bottom square is nearest
    EXPECT_EQ(collider.GetHits()[0].distance, 5.0f);

    collider.SetClosestHit(false);  // every face crossed
    ASSERT_TRUE(collider.Collide(above, down, built.model));
    EXPECT_EQ(collider.GetHits().size(), 3u);

    collider.SetFirstContact(true);  // any one face, then stop
    ASSERT_TRUE(collider.Collide(above, down, built.model));
    EXPECT_EQ(collider.GetHits().size(), 1u);
    EXPECT_EQ(collider.GetHits()[0].faceIndex % 2, 0);
}

TEST(RayCollider, UnusualMeshes)
{
    struct Case
    {
        const char* name;
        Soup soup;
        bool builds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Soup stacked;  // many copies of one triangle: no split separates them
    for (unsigned int i = 0; i < 200; ++i) {
        stacked.vertices.insert(stacked.vertices.end(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        stacked.indices.insert(stacked.indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    const Case cases[] = {
        {"empty", {}, true},
        {"stacked copies", stacked, true},
        {"degenerate triangles", {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2, 0, 0, 0}}, true},
        {"a NaN corner", {{{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3}}, true},
        {"an index past the vertices", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built built(c.soup);
        ASSERT_EQ(built.valid, c.builds);
        RayCollider collider = ClosestCulling();
        HitFace expected;
        bool expectedHit = c.builds && BruteForce(c.soup, Vector3f(0.2f, 0.2f, 3.0f), Vector3f(0.0f, 0.0f, -1.0f),
                                                  nullptr, true, expected);
        ASSERT_EQ(collider.Collide(Vector3f(0.2f, 0.2f, 3.0f), Vector3f(0.0f, 0.0f, -1.0f), built.model), expectedHit);
        if (expectedHit) {
            EXPECT_EQ(collider.GetHits()[0].faceIndex, expected.faceIndex);
        }
    }
}
