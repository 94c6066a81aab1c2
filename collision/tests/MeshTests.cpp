// Collision meshes: a definition placed by a transform, with user data and references.
#include "collision/Mesh.h"
#include "collision/tests/CollisionFixtures.h"
#include "collision/tree/Model.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <type_traits>

using KIV::Collision::Mesh;
using KIV::Collision::MeshDefinition;
using KIV::Collision::Testing::Cube;
using KIV::Collision::Testing::Define;
using KIV::Core::Log;
using KIV::Core::ReferenceCountable;
using KIV::Core::Testing::LogCapture;

TEST(Mesh, UsageExample)
{
    MeshDefinition* crate = Define(Cube());
    ASSERT_NE(crate, nullptr);
    int owner = 0;
    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(crate, &owner));
    EXPECT_EQ(mesh->GetDefinition(), crate);
    EXPECT_EQ(mesh->GetUserData(), &owner);
    EXPECT_EQ(crate->GetReferenceCount(), 2);  // the creator's and the mesh's
    crate->RemoveReference();                  // the creator lets go; the mesh keeps it alive

    mesh->SetLocalTranslation(KIV::Core::Vector3<float>(0.0f, 0.0f, 5.0f));
    int before = ReferenceCountable::GetLiveObjectCount();
    mesh->RemoveReference();  // deletes the mesh, then the definition and its geometry
    EXPECT_EQ(ReferenceCountable::GetLiveObjectCount(), before - 3);
}

TEST(Mesh, NewMesh)
{
    Mesh* mesh = new Mesh();
    EXPECT_EQ(mesh->GetDefinition(), nullptr);
    EXPECT_EQ(mesh->GetUserData(), nullptr);
    EXPECT_EQ(mesh->GetWorldTransform(), KIV::Core::Matrix());
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
    int data = 0;
    mesh->SetUserData(&data);
    EXPECT_EQ(mesh->GetUserData(), &data);
    mesh->RemoveReference();
}

TEST(Mesh, ReinitialisingSwapsTheReference)
{
    MeshDefinition* first = Define(Cube());
    MeshDefinition* second = Define(Cube());
    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(first, nullptr));
    ASSERT_TRUE(mesh->Initialise(second, nullptr));
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(second->GetReferenceCount(), 2);

    // The same definition again, when the mesh holds its only reference, must survive.
    second->RemoveReference();
    ASSERT_TRUE(mesh->Initialise(second, nullptr));
    EXPECT_EQ(second->GetReferenceCount(), 1);
    EXPECT_EQ(mesh->GetDefinition()->GetModel()->GetNumTriangles(), 12);

    first->RemoveReference();
    mesh->RemoveReference();
}

// A null definition used to be stored and referenced, which crashes.
TEST(Mesh, NullDefinitionFails)
{
    MeshDefinition* kept = Define(Cube());
    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(kept, nullptr));
    LogCapture log;
    int data = 0;
    EXPECT_FALSE(mesh->Initialise(nullptr, &data));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "Collision: a mesh needs a definition.\n");
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_EQ(mesh->GetDefinition(), kept);  // nothing changed
    EXPECT_EQ(mesh->GetUserData(), nullptr);
    kept->RemoveReference();
    mesh->RemoveReference();
}

// Each of these holds references that a member-by-member copy would release twice.
static_assert(!std::is_copy_constructible_v<Mesh> && !std::is_copy_assignable_v<Mesh>);
static_assert(!std::is_copy_constructible_v<MeshDefinition> && !std::is_copy_assignable_v<MeshDefinition>);
static_assert(!std::is_copy_constructible_v<KIV::Collision::Geometry> &&
              !std::is_copy_assignable_v<KIV::Collision::Geometry>);
