/*
 * Exercises the intrusive reference count: the hooks that run when it reaches or leaves zero, what
 * copying and assigning do to it, and the process-wide tally of live objects behind the leak
 * report. One helper class counts hook calls and the other deletes itself in the deactivate hook,
 * which is how shared objects end their life. The tally is static, so an object left alive by an
 * earlier test in the same process makes the leak report test fail.
 */
#include "core/ReferenceCountable.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

// Does not delete itself at zero, so it can live on the stack and be inspected after its last
// release.
class Counted : public ReferenceCountable
{
public:
    explicit Counted(int initial = 1) : ReferenceCountable(initial) {}
    int activations = 0;
    int deactivations = 0;

protected:
    void OnReferenceActivate() override { ++activations; }
    void OnReferenceDeactivate() override { ++deactivations; }
};

// Has to be created with new, since it frees itself. The flag lives outside the object so that it
// can still be read after the deletion.
class SelfDeleting : public ReferenceCountable
{
public:
    explicit SelfDeleting(bool& deleted) : deleted(deleted) {}
    ~SelfDeleting() override { deleted = true; }

protected:
    void OnReferenceDeactivate() override { delete this; }

private:
    bool& deleted;
};

}

TEST(ReferenceCountable, UsageExample)
{
    bool deleted = false;
    SelfDeleting* object = new SelfDeleting(deleted);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    object->AddReference();
    object->RemoveReference();
    EXPECT_FALSE(deleted);
    object->RemoveReference();
    EXPECT_TRUE(deleted);
}

TEST(ReferenceCountable, Hooks)
{
    Counted fromOne;
    fromOne.RemoveReference();
    EXPECT_EQ(fromOne.deactivations, 1);
    // The count goes from 0 to -1; the hook belongs to the step from 1 to 0 alone.
    fromOne.RemoveReference();  // underflow: no second hook call
    EXPECT_EQ(fromOne.GetReferenceCount(), -1);
    EXPECT_EQ(fromOne.deactivations, 1);

    Counted fromZero(0);
    fromZero.AddReference();
    EXPECT_EQ(fromZero.activations, 1);
    fromZero.RemoveReference();
    fromZero.AddReference();  // revived
    EXPECT_EQ(fromZero.activations, 2);
}

TEST(ReferenceCountable, CopyAndAssign)
{
    int before = ReferenceCountable::GetLiveObjectCount();
    {
        Counted a;
        a.AddReference();
        // A copy takes over the count of its source, 2 here, although nobody holds the copy yet.
        // Assignment, in contrast, leaves the count of the target alone.
        Counted b(a);
        EXPECT_EQ(b.GetReferenceCount(), 2);
        Counted c(5);
        c = a;
        EXPECT_EQ(c.GetReferenceCount(), 5);
        EXPECT_EQ(a.GetReferenceCount(), 2);
        // The copied object counts as alive like the other two. Leaving the block lowers the tally
        // by destruction, whatever the reference counts say.
        EXPECT_EQ(ReferenceCountable::GetLiveObjectCount(), before + 3);
    }
    EXPECT_EQ(ReferenceCountable::GetLiveObjectCount(), before);
}

TEST(ReferenceCountable, LeakReport)
{
    // Other objects of the process would count too: measure against what is alive now.
    int base = ReferenceCountable::GetLiveObjectCount();
    // The expected texts below contain the total, so they hold only when nothing else is alive.
    ASSERT_EQ(base, 0);
    {
        LogCapture capture;
        ReferenceCountable::DumpLeakReport();
        EXPECT_TRUE(capture.lines.empty());
    }
    {
        Counted one;
        LogCapture capture;
        ReferenceCountable::DumpLeakReport();
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, "1 object still allocated.\n");
        EXPECT_EQ(capture.lines[0].channel, "kiv.core");
        EXPECT_EQ(capture.lines[0].type, Log::Warning);
    }
    {
        Counted a, b, c;
        LogCapture capture;
        ReferenceCountable::DumpLeakReport();
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, "3 objects still allocated.\n");
    }
}

TEST(ScriptInterface, HasNoScriptObject)
{
    ScriptInterface object;
    EXPECT_EQ(object.GetReferenceCount(), 1);
    EXPECT_EQ(object.GetScriptObject(), nullptr);
}
