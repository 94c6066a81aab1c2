/*
 * Checks DataSource through a small source and a listener that writes down what it is told. Named
 * sources are found through a shared registry, which ParseDataSource also uses to turn
 * "source.table" text into a source and a table name. Rows are requested by column list, and
 * changes to them reach the attached listeners as notifications. As the registry is shared, the
 * tests also cover who owns an entry when sources share a name, are copied, assigned or destroyed.
 */
#include "core/DataSource.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

using Text = StringBase<char>;

// A source with one table, "frames", whose rows have a "name" and a "time".
class FrameSource : public DataSource
{
public:
    // An empty name makes the base class name the source after its address.
    explicit FrameSource(const Text& name = Text()) : DataSource(name) {}

    // The row index is not checked against the 10 rows reported, so any index yields a frame. Row
    // 2 has the time 2 * 16 = 32.
    void GetRow(std::vector<Text>& row, const Text& table, int rowIndex, const std::vector<Text>& columns) override
    {
        std::map<Text, Text> values;
        if (table == Text("frames")) {
            values[Text("name")] = Text(32, "frame%d", rowIndex);
            values[Text("time")] = Text(32, "%d", rowIndex * 16);
        }
        BuildRowEntries(row, values, columns);
    }

    int GetNumRows(const Text& table) override { return table == Text("frames") ? 10 : 0; }

    // These methods only send notifications. The table itself does not change, and GetNumRows
    // still reports 10 afterwards.
    void AddRows(int first, int count) { NotifyRowAdd("frames", first, count); }
    void RemoveRows(int first, int count) { NotifyRowRemove("frames", first, count); }
    void ChangeRows(int first, int count) { NotifyRowChange("frames", first, count); }
    void ChangeTable() { NotifyRowChange("frames"); }
};

// Turns each callback into one line of text, so a test can compare kind, arguments and order in a
// single check.
class Recorder : public DataSourceListener
{
public:
    // The name is read while the source is being destroyed, so the source must send this before
    // its name is gone.
    void OnDataSourceDestroy(DataSource* source) override { events.push_back("destroy " + Name(source)); }
    void OnRowAdd(DataSource*, const Text& table, int first, int count) override
    {
        events.push_back("add " + std::string(table.CString()) + " " + std::to_string(first) + " " +
                         std::to_string(count));
    }
    void OnRowRemove(DataSource*, const Text&, int first, int count) override
    {
        events.push_back("remove " + std::to_string(first) + " " + std::to_string(count));
    }
    void OnRowChange(DataSource*, const Text&) override { events.push_back("change all"); }
    void OnRowChange(DataSource*, const Text&, int first, int count) override
    {
        events.push_back("change " + std::to_string(first) + " " + std::to_string(count));
        // The event is recorded first, so the call that causes the detaching is still counted.
        if (detachOnChange) {
            detachOnChange->DetachListener(this);
        }
    }

    // Gives the tests a way to call ParseDataSource, which is reached through a listener.
    bool Parse(DataSource*& source, Text& table, const Text& text) { return ParseDataSource(source, table, text); }

    static std::string Name(DataSource* source) { return source->GetDataSourceName().CString(); }

    std::vector<std::string> events;
    // Source to detach from at the next ranged change, or null to stay attached. It is not owned.
    DataSource* detachOnChange = nullptr;
};

}

TEST(DataSource, UsageExample)
{
    Recorder listener;  // outlives the source, which tells it of its end
    FrameSource profiler("profiler");
    EXPECT_EQ(DataSource::GetDataSource("profiler"), &profiler);
    EXPECT_EQ(profiler.GetDataSourceName(), Text("profiler"));
    EXPECT_EQ(profiler.GetScriptObject(), nullptr);

    DataSource* source = nullptr;
    Text table;
    ASSERT_TRUE(listener.Parse(source, table, "profiler.frames"));
    EXPECT_EQ(source, &profiler);
    EXPECT_EQ(table, Text("frames"));

    std::vector<Text> row;
    // The row follows the order of the requested columns, not that of the source's map, so the
    // time comes first.
    source->GetRow(row, table, 2, {Text("time"), Text("name")});
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], Text("32"));
    EXPECT_EQ(row[1], Text("frame2"));

    profiler.AttachListener(&listener);
    // Attached only now, the listener holds exactly this one event.
    profiler.AddRows(10, 2);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"add frames 10 2"}));
}

TEST(DataSource, ColumnNames)
{
    EXPECT_EQ(DataSource::CHILD_SOURCE, Text("#child_data_source"));
    EXPECT_EQ(DataSource::DEPTH, Text("#depth"));
    EXPECT_EQ(DataSource::NUM_CHILDREN, Text("#num_children"));
}

TEST(DataSource, UnnamedSourcesGetTheirWholeAddress)
{
    FrameSource a;
    FrameSource b;
    EXPECT_FALSE(a.GetDataSourceName().Empty());
    EXPECT_FALSE(a.GetDataSourceName() == b.GetDataSourceName());
    char expected[32];
    // The expected name is the address in lower-case hex without a prefix. The cast to DataSource*
    // matters because the base class knows only the address of its own part. The long long format
    // keeps all digits of a 64-bit address, since two sources with shortened addresses could end
    // up with the same name.
    std::snprintf(expected, sizeof(expected), "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(static_cast<DataSource*>(&a))));
    EXPECT_STREQ(a.GetDataSourceName().CString(), expected);
    EXPECT_EQ(DataSource::GetDataSource(a.GetDataSourceName()), &a);
    EXPECT_EQ(DataSource::GetDataSource(b.GetDataSourceName()), &b);
}

TEST(DataSource, RegistryLifetime)
{
    // Created on the heap so that it can be destroyed before the second source of the same name.
    FrameSource* first = new FrameSource("metrics");
    FrameSource second("metrics");
    // The latest source to be constructed under a name takes over its entry.
    EXPECT_EQ(DataSource::GetDataSource("metrics"), &second);
    delete first;
    // The entry now belongs to the second source, so the end of the first must leave it in place.
    EXPECT_EQ(DataSource::GetDataSource("metrics"), &second);

    {
        // A copy shares the name without being registered: lookups still find the original, both
        // during the copy's life and after it.
        FrameSource copy(second);
        EXPECT_EQ(copy.GetDataSourceName(), Text("metrics"));
        EXPECT_EQ(DataSource::GetDataSource("metrics"), &second);
    }
    EXPECT_EQ(DataSource::GetDataSource("metrics"), &second);

    {
        FrameSource temporary("temporary");
        EXPECT_EQ(DataSource::GetDataSource("temporary"), &temporary);
    }
    // A name whose source has gone gives null, just like one that was never used.
    EXPECT_EQ(DataSource::GetDataSource("temporary"), nullptr);
    EXPECT_EQ(DataSource::GetDataSource("never"), nullptr);
}

// A source that takes another's name by assignment is still filed under its first name;
// that entry used to outlive the source and point at freed memory.
TEST(DataSource, AssignedSourceLeavesTheRegistry)
{
    FrameSource named("renamed_target");
    {
        FrameSource source("old_name");
        source = named;
        EXPECT_EQ(source.GetDataSourceName(), Text("renamed_target"));
    }
    EXPECT_EQ(DataSource::GetDataSource("old_name"), nullptr);
    // The assigned source carried this name when it died, yet the entry of the real owner must
    // survive.
    EXPECT_EQ(DataSource::GetDataSource("renamed_target"), &named);
}

TEST(DataSource, Listeners)
{
    FrameSource source("listened");
    // The recorders are declared after the source and so die before it. Both have to be detached
    // by the end of the test, or the dying source would call listeners that no longer exist.
    Recorder a;
    Recorder b;
    source.AttachListener(&a);
    // Attaching twice must not deliver events twice, which is why both recorders expect the same
    // list.
    source.AttachListener(&a);
    source.AttachListener(&b);
    source.AddRows(0, 3);
    source.RemoveRows(1, 1);
    source.ChangeRows(2, 4);
    source.ChangeTable();
    const std::vector<std::string> expected = {"add frames 0 3", "remove 1 1", "change 2 4", "change all"};
    EXPECT_EQ(a.events, expected);
    EXPECT_EQ(b.events, expected);

    source.DetachListener(&a);
    // Detaching a listener that is no longer attached has no effect.
    source.DetachListener(&a);
    source.AddRows(5, 1);
    EXPECT_EQ(a.events.size(), 4u);
    EXPECT_EQ(b.events.size(), 5u);

    // A listener may detach itself while it is being told.
    b.detachOnChange = &source;
    // The first change is b's sixth event, and b detaches while receiving it. The second change
    // finds no listener, so the count stays at 6.
    source.ChangeRows(0, 1);
    source.ChangeRows(0, 1);
    EXPECT_EQ(b.events.size(), 6u);
}

TEST(DataSource, DestructionIsToldFirst)
{
    Recorder listener;
    {
        // The inner block ends the source while the listener is still alive to be told.
        FrameSource source("dying");
        source.AttachListener(&listener);
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"destroy dying"}));
}

TEST(DataSource, ParseDataSource)
{
    FrameSource profiler("profiler");
    struct Case
    {
        const char* text;
        bool ok;
        const char* table;
    };
    // Text is accepted only with one dot, a registered source before it and a table name after it.
    const Case cases[] = {
        {"profiler.frames", true, "frames"},
        {"profiler.frames.total", false, ""},
        {"nothing.frames", false, ""},
        {"profiler", false, ""},
        {"profiler.", false, ""},
        {".frames", false, ""},
    };
    Recorder listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        // Both outputs start with values from an earlier use, so a failed parse has to reset them
        // and not merely leave them alone.
        DataSource* source = &profiler;
        Text table("previous");
        EXPECT_EQ(listener.Parse(source, table, c.text), c.ok);
        EXPECT_EQ(source, c.ok ? &profiler : nullptr);
        EXPECT_STREQ(table.CString(), c.table);
        if (c.ok) {
            EXPECT_TRUE(capture.lines.empty());
        } else {
            ASSERT_EQ(capture.lines.size(), 1u);
            EXPECT_EQ(capture.lines[0].channel, "kiv.core");
            EXPECT_EQ(capture.lines[0].type, Log::Error);
            EXPECT_EQ(capture.lines[0].text, std::string("Bad data source name ") + c.text + "\n");
        }
    }

    LogCapture capture;
    DataSource* source = &profiler;
    Text table("previous");
    // Empty text also fails and resets both outputs, but unlike the bad names above it logs
    // nothing.
    EXPECT_FALSE(listener.Parse(source, table, ""));
    EXPECT_EQ(source, nullptr);
    EXPECT_TRUE(table.Empty());
    EXPECT_TRUE(capture.lines.empty());
}

TEST(DataSource, MissingColumnIsLoggedAndEmpty)
{
    LogCapture capture;
    FrameSource source("columns");
    std::vector<Text> row;
    // The unknown column keeps its place as an empty entry. Leaving it out would move the time
    // from index 2 to index 1, and callers that read by position would get the wrong column.
    source.GetRow(row, "frames", 1, {Text("name"), Text("colour"), Text("time")});
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0], Text("frame1"));
    EXPECT_TRUE(row[1].Empty());
    EXPECT_EQ(row[2], Text("16"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Failed to find required data source column colour\n");
}
