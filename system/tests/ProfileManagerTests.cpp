// The profiler on a test clock: nested and recursive regions, contexts with their pause and
// resume, the frame update that drops idle contexts, paths, clearing, unbalanced exits and
// the manager's absence before start-up. No test waits for time to pass.
#include "system/ProfileManager.h"

#include "system/Clock.h"
#include "system/OSLayer.h"
#include "system/ProfileSample.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KIV::System
{

struct ProfileManagerTestAccess
{
    // Shutdown has to come first: a start-up while a profiler exists keeps the old one, with its
    // nodes, contexts and frame count.
    static void Restart()
    {
        ProfileManager::OnLibraryShutdown();
        ProfileManager::OnLibraryStartup();
    }
    static void Stop() { ProfileManager::OnLibraryShutdown(); }
    static void Start() { ProfileManager::OnLibraryStartup(); }
};

}

namespace
{

using KIV::Core::StringBase;
using KIV::System::Clock;
using KIV::System::OSLayer;
using KIV::System::ProfileManager;
using KIV::System::ProfileManagerTestAccess;
using KIV::System::ProfileNode;
using KIV::System::ProfileSample;

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

// Each test starts at real time 0 with a new profiler in context 0.
class ProfileManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The source starts at 100 rather than 0, and SetRealTime adds the same 100, so tests
        // count from 0 while raw clock readings stay offset: SetRealTime(1.5) makes the source
        // return 101.5.
        fakeNow = 100.0;
        // Installed before the reset and the restart, so that neither reads the machine's clock.
        OSLayer::SetTimeSource(&FakeTime);
        Clock::Reset();
        ProfileManagerTestAccess::Restart();
    }
    void TearDown() override
    {
        ProfileManagerTestAccess::Restart();
        OSLayer::SetTimeSource(nullptr);
        Clock::Reset();
    }
    static void SetRealTime(double seconds) { fakeNow = 100.0 + seconds; }

    // GetRootNode gives the top node of the current context; its parent is the node whose children
    // are the contexts. The profiler must be running, since GetRootNode returns null after
    // shutdown and the result is dereferenced here.
    static ProfileNode* Root() { return ProfileManager::GetRootNode()->GetParent(); }

    // The names of a node's children, in creation order, joined by ",".
    static std::string Children(const ProfileNode* node)
    {
        std::string names;
        for (int i = 0; i < node->GetNumChildren(); ++i) {
            names += (i ? "," : "") + std::string(node->GetChild(i)->GetName());
        }
        return names;
    }

    // Reads one child's row through the data source interface: index picks the child in creation
    // order, and the values come back in the order of the requested columns.
    static std::vector<std::string> Row(ProfileNode* node, int index, std::vector<StringBase<char>> columns)
    {
        std::vector<StringBase<char>> row;
        node->GetRow(row, StringBase<char>("nodes"), index, columns);
        std::vector<std::string> text;
        for (const StringBase<char>& value : row) {
            text.emplace_back(value.CString());
        }
        return text;
    }
};

}

TEST_F(ProfileManagerTest, UsageExample)
{
    for (int frame = 0; frame < 2; ++frame) {
        SetRealTime(frame * 1.0);
        {
            ProfileSample update("update");
            SetRealTime(frame * 1.0 + 0.010);
            {
                ProfileSample draw("draw");
                SetRealTime(frame * 1.0 + 0.015);
            }
        }
        ProfileManager::ExecuteFrame();
    }

    ProfileNode* top = ProfileManager::GetRootNode();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->GetName(), "context-0");
    EXPECT_EQ(Children(Root()), "context-0");
    ASSERT_EQ(top->GetNumRows(StringBase<char>("nodes")), 1);
    // "update" runs from 0 to 15 ms in each frame, with the time of "draw" included, which gives
    // 30 ms over 2 calls, or 15 ms a call. Calls are averaged over frames instead: 2 calls in 2
    // frames is 1.
    EXPECT_EQ(Row(top, 0, {"name", "total_calls", "average_calls", "total_time", "average_time"}),
              (std::vector<std::string>{"update", "2", "1", "30.000ms", "15.000ms"}));

    ProfileNode* update = ProfileManager::GetProfileNode("update");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(Row(update, 0, {"name", "total_calls", "total_time"}),
              (std::vector<std::string>{"draw", "2", "10.000ms"}));
    EXPECT_EQ(ProfileManager::GetNumFrames(), 2u);
    EXPECT_DOUBLE_EQ(ProfileManager::GetClockPeriod(), 1e-9);
}

TEST_F(ProfileManagerTest, NestedEntriesOfOneNodeCountOneCall)
{
    // Entering a node that is already open only raises its depth. The first entry starts the
    // timing at 0 and the exit that brings the depth back to 0 ends it at 4 s; adding up both
    // entries would give 4 + 2 = 6.
    ProfileManager::EnterNode("a");
    SetRealTime(1.0);
    ProfileManager::EnterNode("a");   // recursion stays in the same node
    SetRealTime(3.0);
    ProfileManager::ExitNode();
    SetRealTime(4.0);
    ProfileManager::ExitNode();

    ProfileNode* a = ProfileManager::GetProfileNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetNumChildren(), 0);
    EXPECT_EQ(a->GetTotalCalls(), 1);
    EXPECT_EQ(a->GetFrameCalls(), 1);
    EXPECT_DOUBLE_EQ(a->GetTotalTime(), 4.0);   // from the first entry to the last exit
    EXPECT_EQ(ProfileManager::GetRootNode()->GetDepth(), 0);

    ProfileManager::EnterNode("b");          // back at the top: a sibling, not a child of "a"
    ProfileManager::ExitNode();
    EXPECT_EQ(Children(ProfileManager::GetRootNode()), "a,b");
}

TEST_F(ProfileManagerTest, SwitchingContextsPausesAndResumes)
{
    ProfileManager::EnterNode("job");
    SetRealTime(1.0);
    ProfileManager::SwitchContext(7);        // "job" stops being timed here...
    EXPECT_STREQ(ProfileManager::GetRootNode()->GetName(), "context-7");
    ProfileManager::EnterNode("other");
    SetRealTime(2.5);
    ProfileManager::ExitNode();
    SetRealTime(3.0);
    ProfileManager::SwitchContext(0);        // ...and goes on from here
    SetRealTime(4.0);
    ProfileManager::ExitNode();

    EXPECT_EQ(Children(Root()), "context-0,context-7");
    // 1 s from 0 to 1 and 1 s from 3 to 4; the 2 s spent in context 7 are left out.
    EXPECT_DOUBLE_EQ(ProfileManager::GetProfileNode("job")->GetTotalTime(), 2.0);
    // Lookups search the current context only, so context 7 has to be current again before "other"
    // can be found. It was open from 1.0 to 2.5.
    ProfileManager::SwitchContext(7);
    EXPECT_DOUBLE_EQ(ProfileManager::GetProfileNode("other")->GetTotalTime(), 1.5);
    // The tops are never entered, so they book no time of their own.
    EXPECT_EQ(ProfileManager::GetRootNode()->GetTotalClocks(), 0u);
    EXPECT_EQ(Root()->GetTotalClocks(), 0u);
}

TEST_F(ProfileManagerTest, FrameUpdateDropsIdleContexts)
{
    struct Case
    {
        const char* what;
        double activeUntil;   // context 1 is current from 0 until then
        double frameAt;
        bool kept;
    };
    const Case cases[] = {
        {"left just now", 0.0, 0.0, true},
        {"idle for 4.9 s", 0.0, 4.9, true},
        {"idle for 5 s", 0.0, 5.0, false},
        {"current for 10 s, then left just now", 10.0, 10.0, true},
        {"current for 10 s, then idle for 5 s", 10.0, 15.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileManagerTestAccess::Restart();
        SetRealTime(0.0);
        ProfileManager::SwitchContext(1);
        // "work" is never exited, so leaving the context pauses an open region, and a dropped
        // context is removed with a node still entered.
        ProfileManager::EnterNode("work");
        SetRealTime(c.activeUntil);
        ProfileManager::SwitchContext(0);
        ProfileManager::EnterNode("main");
        ProfileManager::ExitNode();
        SetRealTime(c.frameAt);
        ProfileManager::ExecuteFrame();
        // Idle time runs from the moment the context was left, not from when it was entered: left
        // at 10 and checked at 10 is 0 s idle, checked at 15 it is 5 s. Reaching the limit is
        // enough to be dropped: 4.9 s is kept, 5 s is not.
        EXPECT_EQ(Children(Root()), c.kept ? "context-0,context-1" : "context-0");
        // The statistics of this frame restart in every context kept.
        EXPECT_EQ(ProfileManager::GetProfileNode("main")->GetFrameCalls(), 0);
        EXPECT_EQ(ProfileManager::GetProfileNode("main")->GetTotalCalls(), 1);
    }

    // The current context is never dropped, however long it has been current.
    SetRealTime(1000.0);
    ProfileManager::ExecuteFrame();
    EXPECT_EQ(Children(Root()), "context-0");

    // A dropped context comes back empty when switched to again.
    ProfileManager::SwitchContext(1);
    EXPECT_EQ(ProfileManager::GetRootNode()->GetNumChildren(), 0);
}

TEST_F(ProfileManagerTest, ProfileNodeByPath)
{
    ProfileManager::EnterNode("a");
    ProfileManager::EnterNode("b");
    ProfileManager::EnterNode("c");
    ProfileManager::ExitNode();
    ProfileManager::ExitNode();
    ProfileManager::ExitNode();

    ProfileNode* top = ProfileManager::GetRootNode();
    struct Case
    {
        const char* path;
        const char* found;   // null: no node
    };
    // A path is read from the context's top, one name between dots, and each part has to match a
    // direct child. "b" fails because it lies below "a", and "a.c" because "c" is a child of "b".
    // An empty part matches nothing, which rules out "a..b", "a." and ".a", yet a wholly empty
    // path means the top itself.
    const Case cases[] = {
        {"", "context-0"}, {"a", "a"}, {"a.b", "b"}, {"a.b.c", "c"},
        {"b", nullptr}, {"a.c", nullptr}, {"a..b", nullptr}, {"a.", nullptr}, {".a", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ProfileNode* node = ProfileManager::GetProfileNode(c.path);
        if (c.found) {
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->GetName(), c.found);
        } else {
            EXPECT_EQ(node, nullptr);
        }
    }
    EXPECT_EQ(ProfileManager::GetProfileNode(nullptr), top);
    EXPECT_EQ(Children(top->GetChild(0)), "b");   // looking up made nothing
}

TEST_F(ProfileManagerTest, ClearingAndResettingEveryContext)
{
    ProfileManager::EnterNode("kept");
    ProfileManager::ExitNode();
    ProfileManager::SwitchContext(2);
    ProfileManager::EnterNode("other");
    ProfileManager::ExitNode();

    // Called from context 2 but acts on context 0 as well, as the check after the switch back
    // shows. Only the totals go to 0; the counts of the running frame stay.
    ProfileManager::ResetTotalStatistics();
    EXPECT_EQ(ProfileManager::GetProfileNode("other")->GetTotalCalls(), 0);
    EXPECT_EQ(ProfileManager::GetProfileNode("other")->GetFrameCalls(), 1);
    ProfileManager::SwitchContext(0);
    EXPECT_EQ(ProfileManager::GetProfileNode("kept")->GetTotalCalls(), 0);

    ProfileManager::ClearTree();
    EXPECT_EQ(ProfileManager::GetRootNode()->GetNumChildren(), 0);
    ProfileManager::SwitchContext(2);
    EXPECT_EQ(ProfileManager::GetRootNode()->GetNumChildren(), 0);
    EXPECT_EQ(Children(Root()), "context-0,context-2");
}

TEST_F(ProfileManagerTest, ClearingInsideOpenRegionsClosesThem)
{
    KIV::Core::Testing::LogCapture log;
    ProfileSample outer("outer");
    ProfileManager::EnterNode("inner");
    ProfileManager::EnterNode("inner");
    // Three entries are open at this point, one of "outer" and two of "inner". Their exits still
    // come later from callers that know nothing of the clearing, so the profiler has to accept
    // exactly three of them without a warning and without leaving the top.
    ProfileManager::ClearTree();   // "outer" and "inner" are deleted while entered

    ProfileManager::EnterNode("fresh");
    ProfileManager::ExitNode();
    ProfileManager::ExitNode();    // the exits of the regions cleared away
    ProfileManager::ExitNode();
    // The third owed exit. Having ended here, the sample does nothing more when it is destroyed at
    // the end of the test.
    outer.End();
    EXPECT_EQ(Children(ProfileManager::GetRootNode()), "fresh");
    EXPECT_TRUE(log.lines.empty());

    ProfileManager::ExitNode();    // one more has no entry of its own
    EXPECT_TRUE(log.Contains("ExitNode without a matching EnterNode")) << log.lines.size();
}

TEST_F(ProfileManagerTest, UnbalancedExitStaysInItsContext)
{
    KIV::Core::Testing::LogCapture log;
    ProfileManager::SwitchContext(3);
    // Two exits with nothing open give two warnings, so a repeat is reported too. Neither may move
    // above the context's top: if one did, "after" would become a sibling of "context-3" under the
    // root.
    ProfileManager::ExitNode();
    ProfileManager::ExitNode();
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].channel, "kiv.system");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_TRUE(log.Contains("Profiler: ExitNode without a matching EnterNode in context 3 ignored"));

    // The next region still belongs to the context, not to the root above it.
    ProfileManager::EnterNode("after");
    ProfileManager::ExitNode();
    EXPECT_STREQ(ProfileManager::GetRootNode()->GetName(), "context-3");
    EXPECT_EQ(Children(ProfileManager::GetRootNode()), "after");
    EXPECT_EQ(Children(Root()), "context-0,context-3");
    EXPECT_EQ(ProfileManager::GetRootNode()->GetTotalCalls(), 0);
}

TEST_F(ProfileManagerTest, TopNodeEnteredByItsOwnName)
{
    KIV::Core::Testing::LogCapture log;
    // A node asked for a child of its own name returns itself, so this enters the top instead of
    // making a child. The exit then finds an open entry on the top: it must book the 2 s without a
    // warning and still leave the top current, so that "next" lands below it.
    ProfileManager::EnterNode("context-0");
    SetRealTime(2.0);
    ProfileManager::ExitNode();
    ProfileNode* top = ProfileManager::GetRootNode();
    EXPECT_EQ(top->GetTotalCalls(), 1);
    EXPECT_DOUBLE_EQ(top->GetTotalTime(), 2.0);
    ProfileManager::EnterNode("next");
    ProfileManager::ExitNode();
    EXPECT_EQ(Children(top), "next");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ProfileManagerTest, NothingBeforeStartupOrAfterShutdown)
{
    ProfileManagerTestAccess::Stop();
    ProfileManager::EnterNode("a");
    ProfileManager::ExitNode();
    ProfileManager::SwitchContext(4);
    ProfileManager::ExecuteFrame();
    ProfileManager::ClearTree();
    ProfileManager::ResetTotalStatistics();
    {
        ProfileSample sample("b");
    }
    EXPECT_EQ(ProfileManager::GetRootNode(), nullptr);
    EXPECT_EQ(ProfileManager::GetProfileNode("a"), nullptr);
    EXPECT_EQ(ProfileManager::GetNumFrames(), 0u);

    ProfileManagerTestAccess::Start();
    ProfileManagerTestAccess::Start();   // a second start-up keeps the first profiler
    EXPECT_STREQ(ProfileManager::GetRootNode()->GetName(), "context-0");
    EXPECT_EQ(Children(Root()), "context-0");
}

TEST_F(ProfileManagerTest, AverageCallsBeforeTheFirstFrame)
{
    // No frame has been counted yet: the average is 0, not a division by zero.
    ProfileManager::EnterNode("early");
    ProfileManager::ExitNode();
    ProfileManager::EnterNode("early");
    ProfileManager::ExitNode();
    ProfileNode* top = ProfileManager::GetRootNode();
    EXPECT_EQ(Row(top, 0, {"total_calls", "average_calls"}), (std::vector<std::string>{"2", "0"}));
    ProfileManager::ExecuteFrame();
    ProfileManager::ExecuteFrame();
    ProfileManager::ExecuteFrame();
    EXPECT_EQ(Row(top, 0, {"average_calls"}), (std::vector<std::string>{"0"}));   // 2 / 3
    // Four more calls without another frame update: 6 calls over the same 3 frames. The average is
    // a whole number with the fraction dropped, as the 0 above shows.
    for (int i = 0; i < 4; ++i) {
        ProfileManager::EnterNode("early");
        ProfileManager::ExitNode();
    }
    EXPECT_EQ(Row(top, 0, {"average_calls"}), (std::vector<std::string>{"2"}));   // 6 / 3
}

TEST_F(ProfileManagerTest, ClockFollowsTheOSLayer)
{
    SetRealTime(1.5);
    // The count is in nanoseconds of the source itself, not of the time since the reset: 100 + 1.5
    // s at 1e-9 s a clock is 101500000000.
    EXPECT_EQ(ProfileManager::GetClockCount(), 101500000000u);
    fakeNow = -1.0;   // a source before its zero reads as the zero
    EXPECT_EQ(ProfileManager::GetClockCount(), 0u);
}
