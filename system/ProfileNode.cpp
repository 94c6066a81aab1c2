// Profile nodes: nested entries, paused and resumed timing, statistics and table rows.
#include "system/ProfileNode.h"

#include "system/ProfileManager.h"

#include <cstring>

namespace KIV::System
{

namespace
{

using KIV::Core::StringBase;

// Times a region from its outermost entry to the matching exit, and books the clocks to a frame
// figure and a total figure. A node's time includes that of its children, because parents stay
// entered while a child runs. Pause and Resume walk up the entered ancestors, so a whole open path
// stops and restarts together. The table functions turn the totals of the direct children into
// text, one row per child. Exit and Pause are what book time, so a region still open shows nothing
// for its current stretch.
const unsigned MAX_ROW_NAME_LENGTH = 128;

StringBase<char> Milliseconds(int calls, double seconds)
{
    // The call count decides, not the time: a region paused before its first exit already has
    // clocks booked but still shows "0ms". Otherwise 0.0015 seconds gives "1.500ms".
    if (calls == 0) {
        return StringBase<char>("0ms");
    }
    return StringBase<char>(64, "%.03fms", seconds * 1000.0);
}

}

ProfileNode::ProfileNode(const char* text, ProfileNode* parent) : name(text ? text : ""), parent(parent)
{
}

ProfileNode::~ProfileNode()
{
    // Each child deletes its own children in turn, so pointers to any descendant are dead
    // afterwards.
    for (ProfileNode* child : children) {
        delete child;
    }
}

ProfileNode* ProfileNode::GetChild(int index)
{
    if (index < 0 || index >= int(children.size())) {
        return nullptr;
    }
    return children[size_t(index)];
}

const ProfileNode* ProfileNode::GetChild(int index) const
{
    // The cast is harmless because the other overload changes nothing; it only lets both share one
    // range check.
    return const_cast<ProfileNode*>(this)->GetChild(index);
}

ProfileNode* ProfileNode::GetChild(const char* text)
{
    const char* wanted = text ? text : "";
    // Checks the node's own name before its children, so a function calling itself deepens one
    // node. Only direct recursion folds this way: "a" calling "b" calling "a" makes a second "a"
    // below "b".
    if (name == wanted) {
        return this;
    }
    if (ProfileNode* found = FindChild(wanted)) {
        return found;
    }
    children.push_back(new ProfileNode(wanted, this));
    return children.back();
}

ProfileNode* ProfileNode::FindChild(const char* text) const
{
    const char* wanted = text ? text : "";
    for (ProfileNode* child : children) {
        if (child->name == wanted) {
            return child;
        }
    }
    return nullptr;
}

void ProfileNode::RemoveChild(const char* text)
{
    const char* wanted = text ? text : "";
    for (auto at = children.begin(); at != children.end(); ++at) {
        if ((*at)->name == wanted) {
            // The text may be the child's own name, as when ExecuteFrame drops a context, so it
            // must not be read after this delete.
            delete *at;
            children.erase(at);
            return;
        }
    }
}

void ProfileNode::Enter()
{
    // Inner entries leave the start count alone. Entered at 100, entered again, then exited twice
    // with the last exit at 400, the node books 300 clocks and one call.
    if (++depth == 1) {
        start = ProfileManager::GetClockCount();
    }
}

ProfileNode* ProfileNode::Exit()
{
    if (depth <= 0) {
        return parent;   // never entered: nothing was timed
    }
    // Staying on this node while entries remain makes the next ExitNode unwind the same node
    // again.
    if (--depth > 0) {
        return this;
    }
    // After a pause and resume, start holds the time of the resume, so this adds just the last
    // stretch to what Pause booked.
    AddClocks(ProfileManager::GetClockCount() - start);
    ++frameCalls;
    ++totalCalls;
    return parent;
}

// Only entered nodes are being timed: a context's top node and the root are never entered,
// and their start count would otherwise book the whole time since start-up.
void ProfileNode::Pause()
{
    // One reading serves the whole path, so parent and child are cut at the same instant.
    const uint64_t now = ProfileManager::GetClockCount();
    for (ProfileNode* node = this; node && node->depth > 0; node = node->parent) {
        node->AddClocks(now - node->start);
        // Moving start forward keeps the booked stretch from being counted again by a later Pause
        // or Exit.
        node->start = now;
    }
}

void ProfileNode::Resume()
{
    const uint64_t now = ProfileManager::GetClockCount();
    for (ProfileNode* node = this; node && node->depth > 0; node = node->parent) {
        // Drops the time since the pause without booking it; depth is untouched, so the open
        // entries still need their exits.
        node->start = now;
    }
}

// A time source set back by a test must not wrap the unsigned difference into centuries.
void ProfileNode::AddClocks(uint64_t clocks)
{
    // With start at 500 and the clock set back to 300, the difference wraps to 2^64 - 200 and is
    // booked as 0. A true difference would need about 292 years to pass this limit.
    if (clocks > (uint64_t(1) << 63)) {
        clocks = 0;
    }
    frameClocks += clocks;
    totalClocks += clocks;
}

double ProfileNode::GetFrameTime() const
{
    return ProfileManager::GetClockPeriod() * double(frameClocks);
}

double ProfileNode::GetTotalTime() const
{
    return ProfileManager::GetClockPeriod() * double(totalClocks);
}

void ProfileNode::ResetFrameStatistics()
{
    // Start and depth stay as they are, so a region open across the reset books its whole unbooked
    // stretch to the frame in which it ends or is paused.
    frameClocks = 0;
    frameCalls = 0;
    for (ProfileNode* child : children) {
        child->ResetFrameStatistics();
    }
}

void ProfileNode::ResetTotalStatistics()
{
    totalClocks = 0;
    totalCalls = 0;
    for (ProfileNode* child : children) {
        child->ResetTotalStatistics();
    }
}

void ProfileNode::Clear()
{
    for (ProfileNode* child : children) {
        delete child;
    }
    children.clear();
    // Depth is not reset, so a node that is still entered can be exited normally.
    frameClocks = 0;
    frameCalls = 0;
    totalClocks = 0;
    totalCalls = 0;
}

int ProfileNode::GetNumRows(const StringBase<char>&)
{
    return int(children.size());
}

void ProfileNode::GetRow(std::vector<StringBase<char>>& row, const StringBase<char>& table, int rowIndex,
                         const std::vector<StringBase<char>>& columns)
{
    // The row index is the child's place in creation order, and removing a child shifts the later
    // rows up.
    const ProfileNode* child = GetChild(rowIndex);
    if (!child) {
        // Still one value per column, so the caller's row keeps its shape.
        row.insert(row.end(), columns.size(), StringBase<char>());
        return;
    }
    const unsigned frames = ProfileManager::GetNumFrames();
    for (const StringBase<char>& column : columns) {
        if (column == "name") {
            row.push_back(StringBase<char>(MAX_ROW_NAME_LENGTH, "%s", child->GetName()));
        } else if (column == "total_calls") {
            row.push_back(StringBase<char>(32, "%d", child->totalCalls));
        } else if (column == "average_calls") {
            // Before the first frame there is nothing to average over.
            const int average = frames == 0 ? 0 : int(static_cast<long long>(child->totalCalls) / static_cast<long long>(frames));
            // Whole calls only, rounded down: 7 calls over 2 frames show 3.
            row.push_back(StringBase<char>(32, "%d", average));
        } else if (column == "total_time") {
            row.push_back(Milliseconds(child->totalCalls, child->GetTotalTime()));
        } else if (column == "average_time") {
            const int calls = child->totalCalls;
            // The average is per call, not per frame, and the test for 0 calls avoids a division
            // by zero.
            row.push_back(Milliseconds(calls, calls == 0 ? 0.0 : child->GetTotalTime() / calls));
        } else if (column == KIV::Core::DataSource::CHILD_SOURCE && child->GetNumChildren() > 0) {
            // The child's own rows are its children: a tree view opens them from here.
            const char* childTable = table.Empty() ? "children" : table.CString();
            row.push_back(StringBase<char>(256, "%s.%s", child->GetDataSourceName().CString(), childTable));
        } else {
            // Unknown columns, and the child source of a child without children, still get an
            // empty value so that later values stay under their columns.
            row.push_back(StringBase<char>());
        }
    }
}

}
