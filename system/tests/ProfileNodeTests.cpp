// Profile nodes on their own: the tree, timing with pause and resume, statistics, and the
// table rows a UI reads. The clock is the OS layer's, set by the test.
#include "system/ProfileNode.h"

#include "system/OSLayer.h"

#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using KIV::Core::DataSource;
using KIV::Core::StringBase;
using KIV::System::OSLayer;
using KIV::System::ProfileNode;

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

struct TestClock
{
    TestClock()
    {
        fakeNow = 50.0;
        OSLayer::SetTimeSource(&FakeTime);
    }
    ~TestClock() { OSLayer::SetTimeSource(nullptr); }
};

std::vector<std::string> Row(ProfileNode& node, int index, std::vector<StringBase<char>> columns,
                             const char* table = "nodes")
{
    std::vector<StringBase<char>> row;
    node.GetRow(row, StringBase<char>(table), index, columns);
    std::vector<std::string> text;
    for (const StringBase<char>& value : row) {
        text.emplace_back(value.CString());
    }
    return text;
}

void Time(ProfileNode* node, double seconds)
{
    node->Enter();
    fakeNow += seconds;
    node->Exit();
}

}

TEST(ProfileNode, UsageExample)
{
    TestClock clock;
    ProfileNode top("top", nullptr);
    ProfileNode* draw = top.GetChild("draw");
    Time(draw, 0.004);
    Time(draw, 0.002);
    EXPECT_EQ(draw->GetParent(), &top);
    EXPECT_EQ(top.GetChild("draw"), draw);
    EXPECT_EQ(draw->GetTotalCalls(), 2);
    EXPECT_NEAR(draw->GetTotalTime(), 0.006, 1e-12);

    // As a data source: one row per child.
    ASSERT_EQ(top.GetNumRows(StringBase<char>("nodes")), 1);
    EXPECT_EQ(Row(top, 0, {"name", "total_calls", "total_time", "average_time"}),
              (std::vector<std::string>{"draw", "2", "6.000ms", "3.000ms"}));
}

// The rows are text a UI shows and a data query orders: a point, whatever the locale.
TEST(ProfileNode, TimesIgnoreTheProcessLocale)
{
    KIV::Core::Testing::CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    TestClock clock;
    ProfileNode top("top", nullptr);
    Time(top.GetChild("draw"), 0.0025);
    EXPECT_EQ(Row(top, 0, {"total_time"}), std::vector<std::string>{"2.500ms"});
}

TEST(ProfileNode, ChildrenByName)
{
    ProfileNode top("top", nullptr);
    ProfileNode* a = top.GetChild("a");
    ProfileNode* b = top.GetChild("b");
    EXPECT_EQ(top.GetChild("top"), &top);          // its own name: the node itself
    EXPECT_EQ(a->GetChild("a"), a);
    EXPECT_EQ(top.GetChild("a"), a);
    EXPECT_EQ(top.GetNumChildren(), 2);
    EXPECT_EQ(top.GetChild(0), a);
    EXPECT_EQ(top.GetChild(1), b);
    EXPECT_EQ(top.GetChild(2), nullptr);
    EXPECT_EQ(top.GetChild(-1), nullptr);
    EXPECT_EQ(top.FindChild("c"), nullptr);
    EXPECT_EQ(top.GetNumChildren(), 2);            // FindChild makes nothing

    a->GetChild("grandchild");
    top.RemoveChild("a");                          // deletes "a" and what lies below it
    top.RemoveChild("missing");
    EXPECT_EQ(top.GetNumChildren(), 1);
    EXPECT_EQ(top.GetChild(0), b);
}

TEST(ProfileNode, PauseBooksTimeToEnteredNodesOnly)
{
    TestClock clock;
    ProfileNode top("top", nullptr);
    ProfileNode* outer = top.GetChild("outer");
    ProfileNode* inner = outer->GetChild("inner");
    outer->Enter();
    fakeNow += 1.0;
    inner->Enter();
    fakeNow += 1.0;
    inner->Pause();                 // books 2 s to outer, 1 s to inner; top is not entered
    EXPECT_DOUBLE_EQ(outer->GetTotalTime(), 2.0);
    EXPECT_DOUBLE_EQ(inner->GetTotalTime(), 1.0);
    fakeNow += 10.0;                // paused: not counted
    inner->Resume();
    fakeNow += 0.5;
    EXPECT_EQ(inner->Exit(), outer);
    EXPECT_EQ(outer->Exit(), &top);
    EXPECT_DOUBLE_EQ(outer->GetTotalTime(), 2.5);
    EXPECT_DOUBLE_EQ(inner->GetTotalTime(), 1.5);
    EXPECT_EQ(outer->GetTotalCalls(), 1);
    EXPECT_EQ(top.GetTotalClocks(), 0u);
    EXPECT_EQ(top.GetTotalCalls(), 0);

    // A node exited without an entry times nothing and hands back its parent.
    EXPECT_EQ(inner->Exit(), outer);
    EXPECT_EQ(inner->GetTotalCalls(), 1);
    EXPECT_EQ(inner->GetDepth(), 0);
}

TEST(ProfileNode, ResettingAndClearing)
{
    TestClock clock;
    ProfileNode top("top", nullptr);
    ProfileNode* child = top.GetChild("child");
    ProfileNode* grandchild = child->GetChild("grandchild");
    Time(&top, 1.0);
    Time(grandchild, 1.0);

    top.ResetFrameStatistics();
    EXPECT_EQ(grandchild->GetFrameCalls(), 0);
    EXPECT_EQ(grandchild->GetFrameClocks(), 0u);
    EXPECT_EQ(grandchild->GetTotalCalls(), 1);

    top.ResetTotalStatistics();
    EXPECT_EQ(grandchild->GetTotalCalls(), 0);
    EXPECT_EQ(grandchild->GetTotalClocks(), 0u);
    EXPECT_EQ(top.GetTotalCalls(), 0);

    Time(&top, 1.0);
    top.Clear();
    EXPECT_EQ(top.GetNumChildren(), 0);
    EXPECT_EQ(top.GetFrameCalls(), 0);
    EXPECT_EQ(top.GetTotalCalls(), 0);
    EXPECT_EQ(top.GetTotalClocks(), 0u);
}

TEST(ProfileNode, RowColumns)
{
    TestClock clock;
    ProfileNode top("top", nullptr);
    top.GetChild("idle");
    ProfileNode* busy = top.GetChild("busy");
    Time(busy, 0.0015);
    Time(busy, 0.0005);
    busy->GetChild("below");
    top.GetChild(std::string(200, 'n').c_str());

    const std::string busySource = std::string(busy->GetDataSourceName().CString());
    struct Case
    {
        int row;
        const char* column;
        std::string value;
        const char* table = "nodes";
    };
    const Case cases[] = {
        {0, "name", "idle"},
        {0, "total_time", "0ms"},                     // no calls
        {0, "average_time", "0ms"},
        {0, "#child_data_source", ""},                // no children to open
        {1, "total_calls", "2"},
        {1, "total_time", "2.000ms"},
        {1, "average_time", "1.000ms"},
        {1, "#child_data_source", busySource + ".nodes"},
        {1, "#child_data_source", busySource + ".children", ""},
        {1, "colour", ""},                            // not a column of these tables
        {2, "name", std::string(128, 'n')},           // names are cut to 128 characters
        {3, "name", ""},                              // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.column);
        EXPECT_EQ(Row(top, c.row, {c.column}, c.table), (std::vector<std::string>{c.value}));
    }
    // The child source names a data source whose rows are the child's children.
    ASSERT_EQ(DataSource::GetDataSource(busy->GetDataSourceName()), busy);
    EXPECT_EQ(Row(*busy, 0, {"name"}), (std::vector<std::string>{"below"}));
}
