// The placement hierarchy: local and world matrices, dirty marking, attaching and detaching,
// copying and destroying attached nodes.
#include "core/Transform.h"
#include "core/Math.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using KIV::Core::Log;
using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Quaternion;
using KIV::Core::Transform;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using KIV::Core::Testing::LogCapture;

namespace
{

// The look-up behind this brings a dirty node and its dirty ancestors up to date, so it clears
// dirty flags as a side effect. Tests that check dirtiness depend on where these calls stand.
Vector3<float> WorldPosition(const Transform& t)
{
    Vector3<float> position;
    return Math::GetMatrixTranslation(position, t.GetWorldTransform());
}

// Sends a point through the full world matrix, so rotation, scale and pivot show in the result,
// which the translation column alone would not reveal.
Vector3<float> ToWorld(const Transform& t, const Vector3<float>& local)
{
    Vector3<float> out;
    return Math::TransformVector(out, t.GetWorldTransform(), local);
}

// Turns by a float HALF_PI leave tiny residues where zero is expected, hence the tolerance. It is
// absolute: near 100, neighbouring floats are already about 7.6e-6 apart, so larger coordinates
// would in effect need an exact match.
void ExpectNear(const Vector3<float>& v, const Vector3<float>& expected)
{
    EXPECT_NEAR(v.x, expected.x, 1e-5f);
    EXPECT_NEAR(v.y, expected.y, 1e-5f);
    EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

// Reads the flag without a matrix look-up, which would clear the very state being tested.
bool IsDirty(const Transform& t)
{
    return (t.GetFlags() & Transform::FLAG_DIRTY) != 0;
}

// The angle is in radians, and a positive one turns +x towards +y: HALF_PI takes (1, 0, 0) to (0,
// 1, 0).
Quaternion AboutZ(float angle)
{
    Quaternion q;
    return Math::ConstructQuaternion(q, 0.0f, 0.0f, angle);
}

}

TEST(Transform, UsageExample)
{
    // A cart carrying a crate half a unit above its origin.
    Transform cart;
    Transform crate;
    cart.AttachTransform(&crate);
    crate.SetLocalTranslation(Vector2<float>(0.0f, 0.5f));

    cart.SetLocalTranslation(Vector3<float>(10.0f, 0.0f, 0.0f));
    ExpectNear(WorldPosition(crate), Vector3<float>(10.0f, 0.5f, 0.0f));

    // The quarter turn takes the crate's offset (0, 0.5) to (-0.5, 0), and the cart's 10 is added
    // after it, giving 9.5.
    cart.SetLocalRotation(AboutZ(Math::HALF_PI));  // the crate turns with the cart
    ExpectNear(WorldPosition(crate), Vector3<float>(9.5f, 0.0f, 0.0f));

    // Detaching keeps the local placement, not the world one: the crate drops back to its own (0,
    // 0.5, 0) instead of staying at (9.5, 0, 0).
    cart.DetachTransform(&crate);
    EXPECT_EQ(crate.GetParentTransform(), nullptr);
    ExpectNear(WorldPosition(crate), Vector3<float>(0.0f, 0.5f, 0.0f));
}

TEST(Transform, NewNode)
{
    Transform t;
    // Read before the matrix look-ups below, because they change the flags.
    EXPECT_EQ(t.GetFlags(), 3u);
    EXPECT_EQ(t.GetParentTransform(), nullptr);
    EXPECT_EQ(t.GetLocalTranslation(), Vector3<float>());
    EXPECT_EQ(t.GetLocalRotation(), Quaternion());
    EXPECT_EQ(t.GetLocalScale(), Vector3<float>(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(t.GetWorldTransform(), Matrix());
    EXPECT_EQ(t.GetLocalTransform(), Matrix());
    EXPECT_FALSE(IsDirty(t));
}

TEST(Transform, LocalPlacement)
{
    struct Case
    {
        const char* name;
        Vector3<float> translation;
        float angle;
        Vector3<float> scale;
        Vector3<float> point;
        Vector3<float> expected;
    };
    // The first case traced: (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved by
    // (1, 2, 3) to (1, 4, 3). In the second, scaling gives (3, 0, 0) and the turn (0, 3, 0);
    // turning first would give (0, 1, 0), which an x scale of 3 leaves alone.
    const Case cases[] = {
        {"scale then rotate then translate", {1, 2, 3}, Math::HALF_PI, {2, 2, 2}, {1, 0, 0}, {1, 4, 3}},
        {"uneven scale is applied before the turn", {0, 0, 0}, Math::HALF_PI, {3, 1, 1}, {1, 0, 0}, {0, 3, 0}},
        {"unit scale", {5, 0, 0}, 0.0f, {1, 1, 1}, {1, 1, 1}, {6, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform t;
        // The translation is set first although it is applied last: the order of the setter calls
        // does not decide the order of the steps.
        t.SetLocalTranslation(c.translation);
        t.SetLocalRotation(AboutZ(c.angle));
        t.SetLocalScale(c.scale);
        ExpectNear(ToWorld(t, c.point), c.expected);
    }
}

TEST(Transform, PivotAppliesAfterThePlacement)
{
    Transform t;
    Matrix pivot;
    Math::ConstructTranslationMatrix(pivot, Vector3<float>(1.0f, 0.0f, 0.0f));
    t.SetPivotMatrix(pivot);
    EXPECT_EQ(t.GetFlags() & Transform::FLAG_PIVOT, static_cast<unsigned int>(Transform::FLAG_PIVOT));
    // Set after the pivot, so the part setter has to keep the pivot when the local matrix is
    // rebuilt. With the two applied the other way round, the origin would turn onto itself and end
    // at (1, 0, 0).
    t.SetLocalRotation(AboutZ(Math::HALF_PI));
    // The pivot moves the point first, then the turn: (0, 0, 0) -> (1, 0, 0) -> (0, 1, 0).
    ExpectNear(ToWorld(t, Vector3<float>()), Vector3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(t.GetPivotMatrix(), pivot);
}

TEST(Transform, GivenMatrixStaysUntilAPartIsSet)
{
    Matrix given;
    Math::ConstructTranslationMatrix(given, Vector3<float>(4.0f, 5.0f, 6.0f));
    Transform t;
    t.SetLocalTransform(given);
    // A given matrix switches off building from translation, rotation and scale, which is what
    // keeps the next look-up from overwriting it.
    EXPECT_EQ(t.GetFlags() & Transform::FLAG_LOCAL_FROM_PARTS, 0u);
    EXPECT_EQ(t.GetLocalTransform(), given);
    EXPECT_EQ(t.GetLocalTransform(), given);  // not rebuilt from the (identity) parts
    EXPECT_EQ(t.GetWorldTransform(), given);

    Matrix pivot;
    Math::ConstructScalingMatrix(pivot, Vector3<float>(2.0f, 2.0f, 2.0f));
    Transform pivoted;
    // The pivot is set before the matrix, so this also shows that a given matrix does not discard
    // it.
    pivoted.SetPivotMatrix(pivot);
    pivoted.SetLocalTransform(given);
    Matrix expected;
    // The order matters: given x pivot sends the origin to (4, 5, 6), while pivot x given would
    // scale the translation too and send it to (8, 10, 12).
    Math::MultiplyMatrices(expected, given, pivot);
    EXPECT_EQ(pivoted.GetLocalTransform(), expected);

    // The parts still hold their defaults, so setting one drops the whole given matrix: the result
    // is (1, 0, 0), not (1, 5, 6).
    t.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));  // back to the parts
    ExpectNear(WorldPosition(t), Vector3<float>(1.0f, 0.0f, 0.0f));
}

TEST(Transform, AddLocalRotationTurnsFurther)
{
    Transform t;
    t.SetLocalRotation(AboutZ(0.5f));
    // The two angles add up to a quarter turn. Both are about z, so this half cannot tell which
    // rotation is applied first; the different axes below can.
    t.AddLocalRotation(AboutZ(Math::HALF_PI - 0.5f));
    ExpectNear(ToWorld(t, Vector3<float>(1.0f, 0.0f, 0.0f)), Vector3<float>(0.0f, 1.0f, 0.0f));

    // Given first, applied last: q x rotation.
    Transform u;
    Quaternion first;
    Math::ConstructQuaternion(first, 0.3f, 0.0f, 0.0f);
    u.SetLocalRotation(first);
    u.AddLocalRotation(AboutZ(0.7f));
    Quaternion expected;
    Math::MultiplyQuaternions(expected, AboutZ(0.7f), first);
    EXPECT_EQ(u.GetLocalRotation(), expected);
}

TEST(Transform, MovingAParentMovesTheSubtree)
{
    Transform root, child, grandchild;
    root.AttachTransform(&child);
    child.AttachTransform(&grandchild);
    child.SetLocalTranslation(Vector3<float>(0.0f, 1.0f, 0.0f));
    grandchild.SetLocalTranslation(Vector3<float>(0.0f, 0.0f, 1.0f));
    // This look-up starts at the leaf and cleans the whole chain, so the dirty marks expected
    // after the next move can come from that move alone.
    ExpectNear(WorldPosition(grandchild), Vector3<float>(0.0f, 1.0f, 1.0f));
    EXPECT_FALSE(IsDirty(root));
    EXPECT_FALSE(IsDirty(child));
    EXPECT_FALSE(IsDirty(grandchild));

    // Moving a node marks its descendants at every depth. The offsets then add up: (1, 2, 3) + (0,
    // 1, 0) + (0, 0, 1) = (1, 3, 4).
    root.SetLocalTranslation(Vector3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(IsDirty(child));
    EXPECT_TRUE(IsDirty(grandchild));
    ExpectNear(WorldPosition(grandchild), Vector3<float>(1.0f, 3.0f, 4.0f));
    EXPECT_FALSE(IsDirty(root));  // updated on the way up
}

TEST(Transform, CleanChildUsesTheParentMatrixAsItStands)
{
    Transform node, child;
    node.AttachTransform(&child);
    // Leaves both nodes clean, the state in which the child does not ask its parent to update.
    ExpectNear(WorldPosition(child), Vector3<float>());

    // Attaching the node marks only the node: its clean child reads the node's old world matrix.
    Transform parent;
    parent.SetLocalTranslation(Vector3<float>(7.0f, 0.0f, 0.0f));
    parent.AttachTransform(&node);
    EXPECT_TRUE(IsDirty(node));
    EXPECT_FALSE(IsDirty(child));
    ExpectNear(WorldPosition(child), Vector3<float>());
    // Looking up the node itself rebuilds its matrix under the new parent. The child then follows
    // without having been marked, so after attaching a subtree its top has to be looked up before
    // clean nodes below it.
    ExpectNear(WorldPosition(node), Vector3<float>(7.0f, 0.0f, 0.0f));
    ExpectNear(WorldPosition(child), Vector3<float>(7.0f, 0.0f, 0.0f));
}

// Matrices are kept between look-ups: whatever changes after one must show in the next, bit
// for bit as in a hierarchy given the same change before its first look-up.
TEST(Transform, KeptMatricesFollowEveryLaterChange)
{
    using Change = std::function<void(Transform& parent, Transform& child)>;
    // Some of the changes capture this by reference and run in the loop below, so it has to
    // outlive the table.
    Matrix given;
    Math::ConstructTranslationMatrix(given, Vector3<float>(0.0f, 0.0f, 4.0f));
    const struct
    {
        const char* name;
        Change change;
    } cases[] = {
        {"the child moved", [](Transform&, Transform& c) { c.SetLocalTranslation(Vector2<float>(3.0f, 1.0f)); }},
        {"the child turned", [](Transform&, Transform& c) { c.SetLocalRotation(AboutZ(0.3f)); }},
        {"the child scaled", [](Transform&, Transform& c) { c.SetLocalScale(Vector3<float>(2.0f, 1.0f, 1.0f)); }},
        {"a turn added to the parent", [](Transform& p, Transform&) { p.AddLocalRotation(AboutZ(0.4f)); }},
        {"a pivot set on the child", [&](Transform&, Transform& c) { c.SetPivotMatrix(given); }},
        {"a pivot set on the parent", [&](Transform& p, Transform&) { p.SetPivotMatrix(given); }},
        {"a matrix given to the parent", [&](Transform& p, Transform&) { p.SetLocalTransform(given); }},
        {"the parent assigned", [](Transform& p, Transform&) {
             Transform other;
             other.SetLocalRotation(AboutZ(1.0f));
             // Assignment replaces the parent's placement, dropping its (5, 0, 0) offset, but
             // keeps the child attached, so the child must move as well.
             p = other;
         }},
    };
    // Makes no matrix look-up, so a pair fresh from here has nothing kept from before the change.
    auto place = [](Transform& parent, Transform& child) {
        parent.SetLocalTranslation(Vector3<float>(5.0f, 0.0f, 0.0f));
        parent.SetLocalRotation(AboutZ(0.2f));
        parent.AttachTransform(&child);
        child.SetLocalTranslation(Vector3<float>(0.0f, 1.0f, 0.0f));
    };
    for (const auto& c : cases) {
        Transform parent, child;
        place(parent, child);
        // This look-up fills the kept matrices that the change must then outdate.
        const Matrix before = child.GetWorldTransform();
        EXPECT_EQ(child.GetWorldTransform(), before) << c.name;  // asked again, unchanged
        c.change(parent, child);

        Transform freshParent, freshChild;
        place(freshParent, freshChild);
        c.change(freshParent, freshChild);
        // The parent first: a pivot marks nothing dirty, so a clean child reads its parent's
        // matrix as it stands until the parent is brought up to date.
        EXPECT_EQ(parent.GetWorldTransform(), freshParent.GetWorldTransform()) << c.name;
        EXPECT_EQ(child.GetWorldTransform(), freshChild.GetWorldTransform()) << c.name;
        // Guards the comparisons above: a change without effect would make both pairs agree and
        // prove nothing.
        EXPECT_NE(child.GetWorldTransform(), before) << c.name;
        EXPECT_EQ(child.GetLocalTransform(), freshChild.GetLocalTransform()) << c.name;
    }
}

TEST(Transform, DetachingANodeThatIsNoChild)
{
    Transform a, loose;
    // Cleans the node first, so the dirty flag below must come from the detach call, which marks
    // even a node that was not a child.
    loose.GetWorldTransform();
    a.DetachTransform(&loose);
    EXPECT_TRUE(IsDirty(loose));
    EXPECT_EQ(loose.GetParentTransform(), nullptr);
}

// Detaching through the wrong node used to clear the child's parent but leave it in its real
// parent's list, which then walked it after it was destroyed.
TEST(Transform, DetachingAnotherNodesChildTakesItOffThatList)
{
    Transform a, b, child;
    b.AttachTransform(&child);
    a.DetachTransform(&child);
    EXPECT_EQ(child.GetParentTransform(), nullptr);
    // Cleans the child, so a mark after the next line would mean that b still walks it.
    child.GetWorldTransform();
    b.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(IsDirty(child));
}

// Attaching used to keep the child in its former parent's list as well.
TEST(Transform, AttachingMovesTheChildFromItsFormerParent)
{
    Transform former, next;
    // Held by pointer so that it can be destroyed in mid-test while both parents live on.
    auto child = std::make_unique<Transform>();
    former.AttachTransform(child.get());
    next.SetLocalTranslation(Vector3<float>(0.0f, 3.0f, 0.0f));
    next.AttachTransform(child.get());
    EXPECT_EQ(child->GetParentTransform(), &next);
    // Besides checking the position, this cleans the child for the dirty check that follows.
    ExpectNear(WorldPosition(*child), Vector3<float>(0.0f, 3.0f, 0.0f));

    former.SetLocalTranslation(Vector3<float>(9.0f, 0.0f, 0.0f));
    EXPECT_FALSE(IsDirty(*child));
    child.reset();
    former.SetLocalTranslation(Vector3<float>(8.0f, 0.0f, 0.0f));  // walks former's children
    // The destroyed child must have left this list too, or this walk would touch freed memory.
    next.SetLocalTranslation(Vector3<float>(0.0f, 4.0f, 0.0f));
}

TEST(Transform, AttachingTwiceKeepsOneEntry)
{
    Transform parent, child;
    parent.AttachTransform(&child);
    parent.AttachTransform(&child);
    // One detach has to be enough: a second entry left by the repeated attach would let the
    // parent's next move mark the child.
    parent.DetachTransform(&child);
    child.GetWorldTransform();
    parent.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(IsDirty(child));
    EXPECT_EQ(child.GetParentTransform(), nullptr);
}

TEST(Transform, AttachingBelowItselfFails)
{
    LogCapture log;
    Transform root, child;
    root.AttachTransform(&child);
    struct Case
    {
        const char* name;
        Transform* parent;
        Transform* child;
    };
    // The two ways to close a loop here: a node under itself, and a root under its own child.
    const Case cases[] = {{"itself", &root, &root}, {"its own parent", &child, &root}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's message, so the count of one belongs to this case.
        log.lines.clear();
        c.parent->AttachTransform(c.child);
        // Fatal on purpose, since the next line reads the first entry.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].type, Log::Error);
        EXPECT_TRUE(log.Contains("Transform: cannot attach a transform below itself."));
    }
    // A refused attach must leave the existing links as they were, and the move below shows that
    // the hierarchy still works.
    EXPECT_EQ(root.GetParentTransform(), nullptr);
    EXPECT_EQ(child.GetParentTransform(), &root);
    root.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));
    ExpectNear(WorldPosition(child), Vector3<float>(1.0f, 0.0f, 0.0f));
}

// Assignment used to copy the source's clean flag and world matrix, so the detached target
// and its children kept a placement from the source's hierarchy.
TEST(Transform, AssignmentDetachesAndRecomputes)
{
    Transform sourceParent, source;
    sourceParent.SetLocalTranslation(Vector3<float>(100.0f, 0.0f, 0.0f));
    sourceParent.AttachTransform(&source);
    source.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));
    // Leaves the source clean with a world matrix that includes its parent's 100, the state that
    // must not reach the target.
    ExpectNear(WorldPosition(source), Vector3<float>(101.0f, 0.0f, 0.0f));

    Transform targetParent, target, targetChild;
    targetParent.AttachTransform(&target);
    target.AttachTransform(&targetChild);
    targetChild.SetLocalTranslation(Vector3<float>(0.0f, 1.0f, 0.0f));
    ExpectNear(WorldPosition(targetChild), Vector3<float>(0.0f, 1.0f, 0.0f));

    target = source;
    EXPECT_EQ(target.GetParentTransform(), nullptr);
    EXPECT_TRUE(IsDirty(target));
    EXPECT_TRUE(IsDirty(targetChild));
    EXPECT_EQ(targetChild.GetParentTransform(), &target);  // children are kept
    // Just the local placement is taken over: x is 1, not the source's world position of 101.
    ExpectNear(WorldPosition(target), Vector3<float>(1.0f, 0.0f, 0.0f));
    ExpectNear(WorldPosition(targetChild), Vector3<float>(1.0f, 1.0f, 0.0f));

    // The target has to be clean here, or the check after its former parent's move would fail for
    // the wrong reason.
    target.GetWorldTransform();
    targetParent.SetLocalTranslation(Vector3<float>(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(IsDirty(target));  // no longer in its former parent's list
}

TEST(Transform, CopyHasNoHierarchy)
{
    Transform parent, original, child;
    parent.AttachTransform(&original);
    original.AttachTransform(&child);
    original.SetLocalScale(Vector3<float>(2.0f, 2.0f, 2.0f));

    Transform copy(original);
    EXPECT_EQ(copy.GetParentTransform(), nullptr);
    EXPECT_EQ(copy.GetLocalScale(), Vector3<float>(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(original.GetParentTransform(), &parent);
    copy.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));
    // Cleans the child between two moves of the copy, so a mark after the second would show that
    // the copy shares the original's children.
    child.GetWorldTransform();
    copy.SetLocalTranslation(Vector3<float>(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(IsDirty(child));  // the child stays with the original
}

TEST(Transform, DestroyingAParentLeavesRootChildren)
{
    Transform child;
    child.SetLocalTranslation(Vector3<float>(0.0f, 2.0f, 0.0f));
    {
        Transform parent;
        parent.SetLocalTranslation(Vector3<float>(5.0f, 0.0f, 0.0f));
        parent.AttachTransform(&child);
        // The look-up leaves the child clean with its parent's offset included, so the destructor
        // has to do more than clear the parent pointer for the child to return to (0, 2, 0).
        ExpectNear(WorldPosition(child), Vector3<float>(5.0f, 2.0f, 0.0f));
    }
    EXPECT_EQ(child.GetParentTransform(), nullptr);
    ExpectNear(WorldPosition(child), Vector3<float>(0.0f, 2.0f, 0.0f));
}

TEST(Transform, DestroyingAChildLeavesItsParentsList)
{
    Transform parent;
    Transform sibling;
    {
        Transform child;
        parent.AttachTransform(&child);
        // Attached after the child, so taking out the earlier entry must not lose this one.
        parent.AttachTransform(&sibling);
    }
    // Cleans the sibling, so the dirty flag below proves that the parent's walk still reaches it.
    sibling.GetWorldTransform();
    parent.SetLocalTranslation(Vector3<float>(1.0f, 0.0f, 0.0f));  // walks only the sibling
    EXPECT_TRUE(IsDirty(sibling));
    ExpectNear(WorldPosition(sibling), Vector3<float>(1.0f, 0.0f, 0.0f));
}
