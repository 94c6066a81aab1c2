// Meshes placed from definitions: parts hung from the mesh or from skeleton joints, and parts
// dropped when they fail to build at render time.
#include "render/Mesh.h"

#include "render/Layer.h"
#include "render/MeshDefinition.h"
#include "render/RawMeshDefinition.h"
#include "render/Shader.h"
#include "render/Skeleton.h"
#include "render/tests/RendererTestContext.h"

#include <gtest/gtest.h>

using namespace KIV::Render;

namespace
{

// Small raw triangles are given to a Mesh, which makes a definition from them and a mesh part for
// each of its parts; the tests then check parents, part counts and reference counts, not pixels.
// Rendering is also where a part waiting for its shader gets built, and where one that cannot be
// built leaves the mesh. Layers are started before anything is rendered and cleared around
// renders, and shaders are shut down before them. The helper fills in positions and indices for
// three vertices only, so a count of 0 gives a part that cannot be built.
RawMeshPartDefinition* Triangle(const char* shader, int vertices = 3)
{
    auto* part = new RawMeshPartDefinition(vertices, PRIMITIVE_TRIANGLES, 0);
    if (vertices == 3) {
        part->GetVertices()[1].position = KIV::Core::Vector3<float>(0, 1, 0);
        part->GetVertices()[2].position = KIV::Core::Vector3<float>(1, 0, 0);
        part->GetIndices().GetIndices() = {0, 1, 2};
    }
    part->SetShader(shader);
    return part;
}

}

TEST(Mesh, UsageExample)
{
    RequireRenderer();
    StartupLayers();
    ASSERT_TRUE(RegisterDirectiveShader("plain", "float3 POSITION"));
    RawMeshDefinition* raw = new RawMeshDefinition();
    RawMeshPartDefinition* part = Triangle("plain");
    raw->AddMeshPart(part, -1);
    part->RemoveReference();

    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(raw));
    raw->RemoveReference();
    ASSERT_EQ(mesh->GetNumMeshParts(), 1);
    EXPECT_EQ(mesh->GetMeshPart(0)->GetParentTransform(), mesh);
    // The definition was made inside Initialise from the raw data, so nobody else has a reference
    // to it.
    EXPECT_EQ(mesh->GetDefinition()->GetReferenceCount(), 1) << "the mesh holds the only reference";
    mesh->SetLocalTransform(KIV::Core::Matrix());
    GetDefaultLayer()->Clear();
    mesh->Render();
    EXPECT_EQ(mesh->GetNumMeshParts(), 1);
    GetDefaultLayer()->Clear();
    mesh->RemoveReference();
    ShutdownShaders();
    ShutdownLayers();
}

TEST(Mesh, PartsHangFromTheirJoints)
{
    RequireRenderer();
    StartupLayers();
    SkeletonDefinition* skeleton = new SkeletonDefinition(2);
    // A joint names its parent by index, with -1 for the root: the knee hangs from joint 0, which
    // is set up first.
    ASSERT_TRUE(skeleton->InitialiseJoint(0, "hip", -1, KIV::Core::Matrix()));
    ASSERT_TRUE(skeleton->InitialiseJoint(1, "knee", 0, KIV::Core::Matrix()));
    RawMeshDefinition* raw = new RawMeshDefinition();
    raw->SetSkeleton(skeleton);
    skeleton->RemoveReference();
    // The skeleton has joints 0 and 1, so 3 matches neither and the part falls back to the mesh,
    // as with -1.
    struct Case
    {
        const char* name;
        int joint;
        int expectedJoint;   // -1: the mesh itself
    } cases[] = {{"no joint", -1, -1}, {"the first joint", 0, 0}, {"the last joint", 1, 1},
                 {"past the joints", 3, -1}};
    for (const Case& c : cases) {
        // No shader of this name is registered, so the parts stay pending; they get their parents
        // in Initialise all the same.
        RawMeshPartDefinition* part = Triangle("missing");
        raw->AddMeshPart(part, c.joint);
        part->RemoveReference();
    }
    Mesh mesh;
    ASSERT_TRUE(mesh.Initialise(raw));
    raw->RemoveReference();
    ASSERT_NE(mesh.GetSkeleton(), nullptr);
    ASSERT_EQ(mesh.GetNumMeshParts(), 4);
    for (int i = 0; i < 4; ++i) {
        // Mesh parts keep the order in which the raw parts were added, so one index serves both
        // lists.
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The joint is taken from the mesh's own skeleton, not from the definition the test passed
        // in. The cast gives both branches of the condition one pointer type.
        KIV::Core::Transform* expected =
            c.expectedJoint < 0 ? static_cast<KIV::Core::Transform*>(&mesh) : mesh.GetSkeleton()->GetJoint(c.expectedJoint);
        EXPECT_EQ(mesh.GetMeshPart(i)->GetParentTransform(), expected);
    }
    ShutdownLayers();
}

TEST(Mesh, PartThatFailsToBuildIsDropped)
{
    RequireRenderer();
    StartupLayers();
    RawMeshDefinition* raw = new RawMeshDefinition();
    // Both wait for a shader that is not there yet; the first cannot be built once it is.
    RawMeshPartDefinition* empty = Triangle("late", 0);
    RawMeshPartDefinition* good = Triangle("late");
    raw->AddMeshPart(empty, -1);
    raw->AddMeshPart(good, -1);
    empty->RemoveReference();
    good->RemoveReference();
    Mesh mesh;
    // This succeeds despite the part without vertices, because a part is not built, and so not
    // found to be bad, until its shader exists.
    ASSERT_TRUE(mesh.Initialise(raw));
    raw->RemoveReference();
    mesh.Render();
    EXPECT_EQ(mesh.GetNumMeshParts(), 2) << "pending parts draw nothing and stay";

    ASSERT_TRUE(RegisterDirectiveShader("late", "float3 POSITION"));
    GetDefaultLayer()->Clear();
    // One render builds both parts: the empty one fails and is removed, and the good one moves to
    // index 0. Its geometry shows that removing a part does not make the loop skip the next.
    mesh.Render();
    ASSERT_EQ(mesh.GetNumMeshParts(), 1);
    EXPECT_NE(mesh.GetMeshPart(0)->GetDefinition()->GetGeometry(), nullptr);
    GetDefaultLayer()->Clear();
    ShutdownShaders();
    ShutdownLayers();
}

TEST(Mesh, PartsAddedOneByOne)
{
    RequireRenderer();
    StartupLayers();
    ASSERT_TRUE(RegisterDirectiveShader("plain", "float3 POSITION"));
    {
        auto* partDefinition = new MeshPartDefinition();
        RawMeshPartDefinition* raw = Triangle("plain");
        ASSERT_TRUE(partDefinition->Initialise(raw));
        raw->RemoveReference();
        auto* definition = new MeshDefinition();
        ASSERT_TRUE(definition->Initialise(partDefinition));
        ASSERT_EQ(definition->GetNumParts(), 1);
        EXPECT_EQ(definition->GetPart(0), partDefinition);
        // The definition shares the part instead of copying it: one reference is the test's, the
        // other the definition's.
        EXPECT_EQ(partDefinition->GetReferenceCount(), 2);
        partDefinition->RemoveReference();

        Mesh mesh;
        ASSERT_TRUE(mesh.Initialise(definition));
        definition->RemoveReference();
        MeshPart* extra = new MeshPart();  // no definition: draws nothing and stays
        mesh.AddMeshPart(extra);
        EXPECT_EQ(extra->GetReferenceCount(), 2);
        EXPECT_EQ(extra->GetParentTransform(), &mesh);
        extra->RemoveReference();
        GetDefaultLayer()->Clear();
        mesh.Render();
        EXPECT_EQ(mesh.GetNumMeshParts(), 2);

        // Again from the definition it holds the only reference to: the definition survives
        // and the mesh is rebuilt from it alone.
        EXPECT_EQ(mesh.GetDefinition()->GetReferenceCount(), 1);
        // The mesh must take hold of the new definition before letting go of the old, as here they
        // are the same object with a single reference.
        ASSERT_TRUE(mesh.Initialise(mesh.GetDefinition()));
        EXPECT_EQ(mesh.GetDefinition(), definition);
        EXPECT_EQ(definition->GetReferenceCount(), 1);
        // The extra part was added to the mesh and not to the definition, so rebuilding leaves it
        // out.
        ASSERT_EQ(mesh.GetNumMeshParts(), 1);
        EXPECT_EQ(mesh.GetMeshPart(0)->GetDefinition(), partDefinition);
        GetDefaultLayer()->Clear();
    }
    // The inner scope has closed, so the mesh and its parts are gone before the shaders and layers
    // are.
    ShutdownShaders();
    ShutdownLayers();
}
