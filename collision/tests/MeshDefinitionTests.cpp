// Collision mesh definitions: merging parts, the geometry's references, the checks on parts
// read from mesh files, and surface points.
#include "collision/MeshDefinition.h"
#include "collision/tests/CollisionFixtures.h"
#include "collision/tree/Model.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using KIV::Collision::Geometry;
using KIV::Collision::MeshDefinition;
using KIV::Collision::RawGeometry;
using KIV::Collision::Testing::Cube;
using KIV::Collision::Testing::Define;
using KIV::Collision::Testing::Vector3f;
using KIV::Core::Log;
using KIV::Core::ReferenceCountable;
using KIV::Core::Testing::LogCapture;

TEST(MeshDefinition, UsageExample)
{
    const KIV::Collision::Testing::Shape cube = Cube();
    RawGeometry part = cube.Raw();
    MeshDefinition* definition = new MeshDefinition();
    ASSERT_TRUE(definition->Initialise(&part, 1));
    // The cube has 36 indices, 3 to a triangle.
    EXPECT_EQ(definition->GetModel()->GetNumTriangles(), 12);
    EXPECT_EQ(definition->GetGeometry()->GetNumVertices(), 8);

    Vector3f centre;
    ASSERT_TRUE(definition->CalculateSurfacePoint(centre, 0, 0.5f, 0.25f, 0.25f));  // the top face's first triangle
    // Triangle 0 has the corners (-1, -1, 1), (1, -1, 1) and (1, 1, 1), so x = -0.5 + 0.25 + 0.25
    // = 0 and y = -0.5 - 0.25 + 0.25 = -0.5. These values are exact in binary, which is why the
    // test can compare for equality.
    EXPECT_EQ(centre, Vector3f(0.0f, -0.5f, 1.0f));

    definition->RemoveReference();  // the last reference deletes it
}

TEST(MeshDefinition, MergesPartsBehindEachOther)
{
    const Vector3f first[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector3f second[4] = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    const unsigned int firstIndices[3] = {0, 1, 2};
    const unsigned int secondIndices[6] = {0, 1, 2, 0, 2, 3};
    const RawGeometry parts[2] = {{first, 3, 12, firstIndices, 3}, {second, 4, 12, secondIndices, 6}};

    MeshDefinition* definition = new MeshDefinition();
    ASSERT_TRUE(definition->Initialise(parts, 2));
    const Geometry* geometry = definition->GetGeometry();
    ASSERT_EQ(geometry->GetNumVertices(), 7);
    ASSERT_EQ(geometry->GetNumIndices(), 9);
    // The first part has 3 vertices, so each index of the second grows by 3: 0, 1, 2, 0, 2, 3
    // becomes 3, 4, 5, 3, 5, 6.
    const unsigned int expected[9] = {0, 1, 2, 3, 4, 5, 3, 5, 6};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(geometry->GetIndices()[i], expected[i]) << i;
    }
    // The second part's vertices fill places 3 to 6; checking both ends shows that the block
    // landed whole and in order.
    EXPECT_EQ(geometry->GetVertices()[3], Vector3f(5, 0, 0));
    EXPECT_EQ(geometry->GetVertices()[6], Vector3f(5, 1, 0));
    EXPECT_EQ(geometry->GetReferenceCount(), 1);  // the definition holds the only one
    definition->RemoveReference();
}

TEST(MeshDefinition, WideRecordsGiveOnlyTheirPositions)
{
    // Records of 240 bytes, the position first and other data behind it.
    const int stride = 240;
    // The filler byte stands in all the space around the positions, so a copy from a wrong place
    // would not give the expected numbers. The 2 extra bytes make room for the shifted base.
    std::vector<unsigned char> records(4 * stride + 2, 0xAB);
    const float positions[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}};
    unsigned char* base = records.data() + 2;  // records need not be aligned
    for (int v = 0; v < 4; ++v) {
        // Copied as bytes, since base is not aligned for a float and writing through a float
        // pointer would be undefined.
        std::memcpy(base + v * stride, positions[v], 12);
    }
    const unsigned int indices[6] = {0, 1, 2, 2, 3, 0};
    const RawGeometry part = {base, 4, stride, indices, 6};

    MeshDefinition* definition = new MeshDefinition();
    ASSERT_TRUE(definition->Initialise(&part, 1));
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        // Any stride other than 12 takes the record-by-record copy; vertex 3, for instance, is
        // read from byte 720 after base.
        EXPECT_EQ(definition->GetGeometry()->GetVertices()[v], Vector3f(positions[v][0], positions[v][1], positions[v][2]));
    }
    definition->RemoveReference();
}

TEST(MeshDefinition, GeometryGivenDirectlyIsShared)
{
    // Vertices and indices start at zero, so vertex 0 and index 0 already have their values and
    // only the others are set below.
    Geometry* geometry = new Geometry(3, 3);
    geometry->GetVertices()[1] = Vector3f(1, 0, 0);
    geometry->GetVertices()[2] = Vector3f(0, 1, 0);
    geometry->GetIndices()[1] = 1;
    geometry->GetIndices()[2] = 2;
    MeshDefinition* definition = new MeshDefinition();
    ASSERT_TRUE(definition->Initialise(geometry));
    // One reference is the creator's, the other was taken by the definition when the tree had been
    // built.
    EXPECT_EQ(geometry->GetReferenceCount(), 2);
    // From here the definition holds the only reference, and it keeps the plain pointer valid for
    // the next check.
    geometry->RemoveReference();
    EXPECT_EQ(definition->GetGeometry(), geometry);

    // Counted while both the definition and the geometry are alive, so that the release below must
    // lower it by exactly those two.
    int before = ReferenceCountable::GetLiveObjectCount();
    definition->RemoveReference();  // deletes the definition, which releases the geometry
    EXPECT_EQ(ReferenceCountable::GetLiveObjectCount(), before - 2);
}

TEST(MeshDefinition, EmptyGeometryBuildsATreeNothingHits)
{
    MeshDefinition* definition = new MeshDefinition();
    // Null parts are accepted only together with a count of 0; null with a positive count fails.
    ASSERT_TRUE(definition->Initialise(nullptr, 0));
    // A model without triangles still marks the definition as initialised, which tells an empty
    // mesh from a failed one.
    ASSERT_NE(definition->GetModel(), nullptr);
    EXPECT_EQ(definition->GetModel()->GetNumTriangles(), 0);
    EXPECT_EQ(definition->GetGeometry()->GetNumVertices(), 0);
    definition->RemoveReference();
}

// Parts come from mesh files. An index past the part's vertices, or counts that do not make
// whole triangles, used to be merged unchecked and read out of bounds later.
TEST(MeshDefinition, BadPartsFailWithALogLine)
{
    const Vector3f vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const unsigned int good[3] = {0, 1, 2};
    // Index 3 is the first one past 3 vertices, so it catches a comparison that is off by one.
    const unsigned int beyond[3] = {0, 1, 3};
    // As a signed number this index would be -1 and slip under a signed upper limit. Merged behind
    // the 3 vertices of the good part it would wrap round to 2, which looks valid, so it has to be
    // caught before the offset is added.
    const unsigned int huge[3] = {0, 0xFFFFFFFFu, 1};
    struct Case
    {
        const char* name;
        RawGeometry part;
        const char* message;
    };
    // The checks run in a fixed order and stop at the first failure, so the message expected is
    // that of the first rule a part breaks. The part with -3 vertices also has indices out of
    // range, but its count is reported.
    const Case cases[] = {
        {"index beyond the vertices", {vertices, 3, 12, beyond, 3}, "Collision: part 1 has the index 3 beyond its 3 vertices."},
        {"index at the top of the range", {vertices, 3, 12, huge, 3}, "Collision: part 1 has the index 4294967295 beyond its 3 vertices."},
        {"not whole triangles", {vertices, 3, 12, good, 2}, "Collision: part 1 has 2 indices, not whole triangles."},
        {"negative vertex count", {vertices, -3, 12, good, 3}, "Collision: part 1 has a negative count."},
        {"stride below a position", {vertices, 3, 8, good, 3}, "Collision: part 1 has a vertex stride of 8 bytes, below a position's 12."},
        {"no vertex data", {nullptr, 3, 12, good, 3}, "Collision: part 1 has no data for its counts."},
        {"no index data", {vertices, 3, 12, nullptr, 3}, "Collision: part 1 has no data for its counts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int before = ReferenceCountable::GetLiveObjectCount();
        // Parts are numbered from 0, so the bad one is part 1 in the messages. With the good part
        // ahead of it, the test also shows that nothing is kept from earlier parts when a later
        // one fails.
        const RawGeometry parts[2] = {{vertices, 3, 12, good, 3}, c.part};  // a good part first
        MeshDefinition* definition = new MeshDefinition();
        EXPECT_FALSE(definition->Initialise(parts, 2));
        EXPECT_EQ(definition->GetModel(), nullptr);
        EXPECT_EQ(definition->GetGeometry(), nullptr);
        // One failure gives one line: CheckPart reports it, and Initialise returns false without
        // adding another.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].text, std::string(c.message) + "\n");
        EXPECT_EQ(log.lines[0].type, Log::Error);
        EXPECT_EQ(log.lines[0].channel, "kiv.collision");
        definition->RemoveReference();
        EXPECT_EQ(ReferenceCountable::GetLiveObjectCount(), before);  // nothing leaked
    }
}

TEST(MeshDefinition, BadGeometryFailsAndIsFreedWithTheCreatorsReference)
{
    LogCapture log;
    Geometry* geometry = new Geometry(2, 3);
    geometry->GetIndices()[2] = 2;  // only vertices 0 and 1 exist
    MeshDefinition* definition = new MeshDefinition();
    EXPECT_FALSE(definition->Initialise(geometry));
    EXPECT_TRUE(log.Contains("Collision: the geometry has indices beyond its 2 vertices."));
    // The failed call took no reference, so the creator's is the only one and releasing it frees
    // the geometry while the definition lives on.
    EXPECT_EQ(geometry->GetReferenceCount(), 1);
    EXPECT_EQ(definition->GetModel(), nullptr);
    geometry->RemoveReference();

    // The indices are all zero and so within the 3 vertices; only their number is wrong. The
    // definition is the one that has just failed: had that failure left a model behind, the
    // message would be the one about initialising only once.
    Geometry* partial = new Geometry(3, 4);
    // Cleared before each further attempt, so that Contains sees only the lines of the call being
    // tested.
    log.lines.clear();
    EXPECT_FALSE(definition->Initialise(partial));
    EXPECT_TRUE(log.Contains("Collision: the geometry has 4 indices, not whole triangles."));
    partial->RemoveReference();

    log.lines.clear();
    EXPECT_FALSE(definition->Initialise(static_cast<Geometry*>(nullptr)));
    EXPECT_TRUE(log.Contains("Collision: no geometry to build a mesh definition from."));
    definition->RemoveReference();
}

TEST(MeshDefinition, InitialisedOnlyOnce)
{
    // Define has already initialised it, so a model is present when the second call comes.
    MeshDefinition* definition = Define(Cube());
    ASSERT_NE(definition, nullptr);
    LogCapture log;
    RawGeometry part = Cube().Raw();
    EXPECT_FALSE(definition->Initialise(&part, 1));
    EXPECT_TRUE(log.Contains("Collision: a mesh definition is initialised only once."));
    EXPECT_EQ(definition->GetModel()->GetNumTriangles(), 12);  // the first build stands
    definition->RemoveReference();
}

TEST(MeshDefinition, SurfacePoints)
{
    MeshDefinition* definition = Define(Cube());
    ASSERT_NE(definition, nullptr);
    struct Case
    {
        int triangle;
        float w0, w1, w2;
        Vector3f expected;
    };
    // Triangle 11 is the cube's last, with the corners (1, -1, -1), (1, 1, 1) and (1, -1, 1). Its
    // weights give y = -0.25 + 0.25 - 0.5 = -0.5 and z = -0.25 + 0.25 + 0.5 = 0.5.
    const Case cases[] = {
        {0, 1, 0, 0, {-1, -1, 1}},  // each weight picks its corner
        {0, 0, 1, 0, {1, -1, 1}},
        {0, 0, 0, 1, {1, 1, 1}},
        {11, 0.25f, 0.25f, 0.5f, {1, -0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triangle);
        Vector3f out;
        ASSERT_TRUE(definition->CalculateSurfacePoint(out, c.triangle, c.w0, c.w1, c.w2));
        EXPECT_EQ(out, c.expected);
    }

    LogCapture log;
    // A value that no point of the cube has, so any write to it by a failing call would show.
    Vector3f untouched(7, 7, 7);
    // The cube's triangles run from 0 to 11, so 12 and -1 are the nearest numbers outside at
    // either end.
    EXPECT_FALSE(definition->CalculateSurfacePoint(untouched, 12, 1, 0, 0));
    EXPECT_FALSE(definition->CalculateSurfacePoint(untouched, -1, 1, 0, 0));
    EXPECT_EQ(untouched, Vector3f(7, 7, 7));
    EXPECT_TRUE(log.Contains("Collision: the mesh definition has no triangle 12."));
    definition->RemoveReference();
}
