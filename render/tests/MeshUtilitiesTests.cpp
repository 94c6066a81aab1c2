// Normals and tangents generated from triangles, with the faces a file can make unusable.
#include "render/MeshUtilities.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Testing::LogCapture;
using KIV::Core::Vector3;
using namespace KIV::Render;

namespace
{

// The tolerance takes up rounding in the last digits. A NaN fails too, since no comparison with it
// holds, and the tests for unusable faces rely on that.
void ExpectVector(const Vector3<float>& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

// Taken by value and moved in, so a test can pass a braced list. The primitive type stays as the
// default constructor sets it.
RawIndexList Triangles(std::vector<uint32_t> indices)
{
    RawIndexList list;
    list.GetIndices() = std::move(indices);
    return list;
}

}

TEST(MeshUtilities, UsageExample)
{
    std::vector<RawVertex> vertices(3);
    vertices[0].position = {0.0f, 0.0f, 0.0f};
    vertices[1].position = {2.0f, 0.0f, 0.0f};
    vertices[2].position = {0.0f, 2.0f, 0.0f};
    // Cleared first, because a new record already holds the normal (0, 0, 1), the very result
    // expected below.
    vertices[0].normal = vertices[1].normal = vertices[2].normal = {0.0f, 0.0f, 0.0f};
    vertices[0].texcoord[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    vertices[1].texcoord[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    vertices[2].texcoord[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    const RawIndexList indices = Triangles({0, 1, 2});

    // The edges (2, 0, 0) and (0, 2, 0) have the cross product (0, 0, 4), which normalises to (0,
    // 0, 1).
    Utilities::GenerateNormals(vertices, indices);
    Utilities::GenerateTangents(vertices, 0, indices);
    for (const RawVertex& vertex : vertices) {
        ExpectVector(vertex.normal, 0.0f, 0.0f, 1.0f);    // one triangle: three equal unit normals
        ExpectVector(vertex.tangent, 1.0f, 0.0f, 0.0f);   // u grows along x
        ExpectVector(vertex.binormal, 0.0f, 1.0f, 0.0f);  // untouched
    }
}

TEST(MeshUtilities, NormalsAreTheNormalisedSumOfTheFaces)
{
    // Two faces of a fold along the y axis share vertices 0 and 1.
    std::vector<RawVertex> vertices(4);
    vertices[0].position = {0.0f, 0.0f, 0.0f};
    vertices[1].position = {0.0f, 1.0f, 0.0f};
    vertices[2].position = {-1.0f, 0.0f, 0.0f};   // face in the plane z = 0
    vertices[3].position = {0.0f, 0.0f, 1.0f};    // face in the plane x = 0
    // Corners 2, 0, 1 give the face normal (0, 0, 1) and corners 0, 1, 3 give (1, 0, 0). The
    // shared vertices sum these to (1, 0, 1), of length sqrt(2), so x and z each become sqrt(0.5),
    // about 0.7071.
    Utilities::GenerateNormals(vertices, Triangles({2, 0, 1, 0, 1, 3}));
    const float half = std::sqrt(0.5f);
    ExpectVector(vertices[2].normal, 0.0f, 0.0f, 1.0f);
    ExpectVector(vertices[3].normal, 1.0f, 0.0f, 0.0f);
    ExpectVector(vertices[0].normal, half, 0.0f, half);
    ExpectVector(vertices[1].normal, half, 0.0f, half);
}

TEST(MeshUtilities, UnusableTrianglesArePassedOver)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> indices;
    };
    // There are four vertices, so 7 is out of range, and 4000000000 would also turn negative in a
    // 32-bit signed integer. Vertices 0, 1 and 3 lie at x = 0, 1 and 2, so their edges are
    // parallel and the cross product is zero.
    const Case cases[] = {
        {"an index past the vertices", {0, 1, 7}},
        {"an index far past the vertices", {0, 1, 4000000000u}},
        {"all corners at one point", {0, 0, 0}},
        {"corners on a line", {0, 1, 3}},
        {"an incomplete triangle", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RawVertex> vertices(4);
        vertices[0].position = {0.0f, 0.0f, 0.0f};
        vertices[1].position = {1.0f, 0.0f, 0.0f};
        vertices[2].position = {0.0f, 1.0f, 0.0f};
        vertices[3].position = {2.0f, 0.0f, 0.0f};
        // Both vectors start away from the record's defaults, so a reset to the default is noticed
        // as well as a NaN.
        for (RawVertex& vertex : vertices) {
            vertex.normal = {0.0f, 1.0f, 0.0f};
            vertex.tangent = {0.0f, 0.0f, 1.0f};
        }
        const RawIndexList list = Triangles(c.indices);
        Utilities::GenerateNormals(vertices, list);
        // Passing over triangles still counts as success, even when none was usable.
        EXPECT_TRUE(Utilities::GenerateTangents(vertices, 0, list));
        for (const RawVertex& vertex : vertices) {
            ExpectVector(vertex.normal, 0.0f, 1.0f, 0.0f);   // kept, never NaN
            ExpectVector(vertex.tangent, 0.0f, 0.0f, 1.0f);
        }
    }
}

TEST(MeshUtilities, TangentsOfAFaceWithoutTextureExtentAreSkipped)
{
    // Every corner has the same texture coordinates: the face has no tangent direction.
    std::vector<RawVertex> vertices(3);
    vertices[1].position = {1.0f, 0.0f, 0.0f};
    vertices[2].position = {0.0f, 1.0f, 0.0f};
    // With equal coordinates the u and v differences are all zero, and so is the determinant 0 * 0
    // - 0 * 0 that a tangent would be divided by.
    Utilities::GenerateTangents(vertices, 2, Triangles({0, 1, 2}));
    for (const RawVertex& vertex : vertices) {
        ExpectVector(vertex.tangent, 1.0f, 0.0f, 0.0f);   // the default, not NaN
    }
}

TEST(MeshUtilities, TextureSetOutsideTheRecordIsRefused)
{
    LogCapture log;
    std::vector<RawVertex> vertices(3);
    // A record has eight texture coordinate sets, 0 to 7, so 8 is the first one outside.
    EXPECT_FALSE(Utilities::GenerateTangents(vertices, 8, Triangles({0, 1, 2})));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
    EXPECT_TRUE(log.Contains("Tangents: texture coordinate set 8 does not exist"));
}
