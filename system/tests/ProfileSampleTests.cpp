// Scoped profile samples: one entry when made, one exit at End or destruction.
#include "system/ProfileSample.h"

#include "system/OSLayer.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using KIV::System::OSLayer;
using KIV::System::ProfileManager;
using KIV::System::ProfileNode;
using KIV::System::ProfileSample;

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

struct TestClock
{
    TestClock()
    {
        fakeNow = 10.0;
        OSLayer::SetTimeSource(&FakeTime);
        // The profiler is used as found, not restarted, so nodes left by other tests are cleared
        // here, before the test counts calls or children.
        ProfileManager::ClearTree();
    }
    ~TestClock()
    {
        ProfileManager::ClearTree();
        OSLayer::SetTimeSource(nullptr);
    }
};

}

TEST(ProfileSample, UsageExample)
{
    // Made before the samples and so destroyed after them, when no region is open.
    TestClock clock;
    {
        ProfileSample sample("load");
        fakeNow = 10.25;
    }
    ProfileNode* load = ProfileManager::GetProfileNode("load");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->GetTotalCalls(), 1);
    EXPECT_DOUBLE_EQ(load->GetTotalTime(), 0.25);
}

TEST(ProfileSample, EndedEarlyExitsOnce)
{
    TestClock clock;
    KIV::Core::Testing::LogCapture log;
    {
        ProfileSample outer("outer");
        {
            ProfileSample inner("inner");
            fakeNow = 11.0;
            inner.End();
            // Must do nothing: a second exit would leave "outer", and "sibling" would then be made
            // beside it, giving the top two children instead of one.
            inner.End();
            fakeNow = 12.0;
            // Still inside "outer": a new region is its child.
            ProfileSample sibling("sibling");
        }
    }
    ProfileNode* outer = ProfileManager::GetProfileNode("outer");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetTotalCalls(), 1);
    // "outer" runs from 10 to 12, while "inner" stops at its first End at 11 even though its
    // object lives on to 12.
    EXPECT_DOUBLE_EQ(outer->GetTotalTime(), 2.0);
    EXPECT_EQ(ProfileManager::GetProfileNode("outer.inner")->GetTotalCalls(), 1);
    EXPECT_DOUBLE_EQ(ProfileManager::GetProfileNode("outer.inner")->GetTotalTime(), 1.0);
    ASSERT_NE(ProfileManager::GetProfileNode("outer.sibling"), nullptr);
    EXPECT_EQ(ProfileManager::GetRootNode()->GetNumChildren(), 1);
    EXPECT_TRUE(log.lines.empty());
}
