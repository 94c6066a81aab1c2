// Skeleton definitions and the joint hierarchies made from them: names, matrices, parents
// that come later in the list, and parent indices from a file that would break the tree.
#include "render/Skeleton.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

using KIV::Core::Matrix;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;
using KIV::Core::Transform;
using namespace KIV::Render;

namespace
{

Matrix Translation(float x, float y, float z)
{
    Matrix matrix;
    matrix[12] = x;
    matrix[13] = y;
    matrix[14] = z;
    return matrix;
}

}

TEST(Skeleton, UsageExample)
{
    SkeletonDefinition* definition = new SkeletonDefinition(2);
    EXPECT_TRUE(definition->InitialiseJoint(0, String("hip"), -1, Translation(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(definition->InitialiseJoint(1, String("knee"), 0, Translation(0.0f, -0.5f, 0.0f)));
    Skeleton* skeleton = new Skeleton(definition);
    definition->RemoveReference();   // the skeleton copied what it needs

    ASSERT_EQ(skeleton->GetNumJoints(), 2);
    Transform* knee = skeleton->GetJoint(String("knee"));
    ASSERT_EQ(knee, skeleton->GetJoint(1));
    EXPECT_EQ(knee->GetParentTransform(), skeleton->GetJoint(0));
    EXPECT_EQ(skeleton->GetJointName(0), "hip");
    // The knee sits at its own matrix inside the hip's.
    EXPECT_FLOAT_EQ(knee->GetWorldTransform()[13], 0.5f);
    skeleton->RemoveReference();
}

TEST(Skeleton, Parents)
{
    struct Case
    {
        const char* what;
        int parents[3];
        int expected[3];   // the parent each joint ends up with, -1 for none
    };
    const Case cases[] = {
        {"a chain", {-1, 0, 1}, {-1, 0, 1}},
        {"a parent later in the list", {2, -1, 1}, {2, -1, 1}},
        {"indices outside the list", {-1, 3, -7}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkeletonDefinition* definition = new SkeletonDefinition(3);
        for (int i = 0; i < 3; ++i) {
            definition->InitialiseJoint(i, String(16, "joint%d", i), c.parents[i], Matrix());
        }
        Skeleton* skeleton = new Skeleton(definition);
        for (int i = 0; i < 3; ++i) {
            const Transform* parent = skeleton->GetJoint(i)->GetParentTransform();
            EXPECT_EQ(parent, c.expected[i] < 0 ? nullptr : skeleton->GetJoint(c.expected[i])) << i;
        }
        skeleton->RemoveReference();
        definition->RemoveReference();
    }
}

// Joints link to each other's transforms, so they must stay where they were made while the
// list of joints grows: a chain long enough to outgrow any first allocation, each joint a
// step above its parent, and its parent later in the list.
TEST(Skeleton, ALongChainKeepsItsLinks)
{
    const int count = 200;
    SkeletonDefinition* definition = new SkeletonDefinition(count);
    for (int i = 0; i < count; ++i) {
        // Joint i hangs from joint i + 1; the last is the root.
        ASSERT_TRUE(definition->InitialiseJoint(i, String(16, "joint%d", i), i + 1 < count ? i + 1 : -1,
                                                Translation(0.0f, 1.0f, 0.0f)));
    }
    Skeleton* skeleton = new Skeleton(definition);
    definition->RemoveReference();
    ASSERT_EQ(skeleton->GetNumJoints(), count);
    for (int i : {0, 1, count / 2, count - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skeleton->GetJoint(i)->GetParentTransform(), i + 1 < count ? skeleton->GetJoint(i + 1) : nullptr);
        EXPECT_FLOAT_EQ(skeleton->GetJoint(i)->GetWorldTransform()[13], float(count - i));
    }
    EXPECT_EQ(skeleton->GetJoint(String("joint7")), skeleton->GetJoint(7));
    skeleton->RemoveReference();
}

TEST(Skeleton, LoopsFromAFileAreRefused)
{
    struct Case
    {
        const char* what;
        int parents[3];
        int roots;
    };
    const Case cases[] = {
        {"its own parent", {0, 0, 1}, 1},
        {"two joints naming each other", {1, 0, -1}, 2},
        {"a loop of three", {2, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        SkeletonDefinition* definition = new SkeletonDefinition(3);
        for (int i = 0; i < 3; ++i) {
            definition->InitialiseJoint(i, String(), c.parents[i], Matrix());
        }
        Skeleton* skeleton = new Skeleton(definition);
        int roots = 0;
        for (int i = 0; i < 3; ++i) {
            roots += skeleton->GetJoint(i)->GetParentTransform() == nullptr;
            skeleton->GetJoint(i)->GetWorldTransform();   // finishes: the hierarchy is a tree
        }
        EXPECT_EQ(roots, c.roots);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
        EXPECT_TRUE(log.Contains("which would close a loop")) << log.lines[0].text;
        skeleton->RemoveReference();
        definition->RemoveReference();
    }
}

TEST(Skeleton, LookupsOutsideTheJoints)
{
    LogCapture log;
    SkeletonDefinition* definition = new SkeletonDefinition(1);
    EXPECT_FALSE(definition->InitialiseJoint(1, String("extra"), -1, Matrix()));
    EXPECT_FALSE(definition->InitialiseJoint(-1, String("extra"), -1, Matrix()));
    EXPECT_TRUE(log.Contains("Skeleton definition: joint 1 set, but there are 1 joints"));
    EXPECT_EQ(definition->GetJoint(1), nullptr);
    Skeleton* skeleton = new Skeleton(definition);
    EXPECT_EQ(skeleton->GetJoint(1), nullptr);
    EXPECT_EQ(skeleton->GetJoint(-1), nullptr);
    EXPECT_EQ(skeleton->GetJoint(String("missing")), nullptr);
    EXPECT_EQ(skeleton->GetJointName(5), "");
    skeleton->RemoveReference();
    definition->RemoveReference();

    Skeleton* empty = new Skeleton(nullptr);
    EXPECT_EQ(empty->GetNumJoints(), 0);
    empty->RemoveReference();
}
