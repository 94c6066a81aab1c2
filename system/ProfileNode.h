// One region of the profiler's tree: its calls and clock counts for the current frame and in
// total, and its children in creation order. A node is a data source whose rows are its
// children, so a UI table can show one level of the tree:
//
//     columns "name", "total_calls", "average_calls", "total_time", "average_time"
//     and "#child_data_source" ("<child's source name>.<table>" when the child has children)
//
// Nodes are made and owned by the ProfileManager; a node owns its children. Main thread only.
#pragma once

#include "system/Export.h"

#include "core/DataSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KIV::System
{

class KIV_SYSTEM_API ProfileNode : public KIV::Core::DataSource
{
public:
    ProfileNode(const char* name, ProfileNode* parent);   // copies the name; all counts 0
    ~ProfileNode() override;                              // deletes every child

    ProfileNode(const ProfileNode&) = delete;
    ProfileNode& operator=(const ProfileNode&) = delete;

    // --- Tree ---
    const char* GetName() const { return name.c_str(); }
    ProfileNode* GetParent() const { return parent; }
    int GetNumChildren() const { return int(children.size()); }
    ProfileNode* GetChild(int index);                    // null when out of range
    const ProfileNode* GetChild(int index) const;
    // This node when the name is its own (recursion stays in one node), else the child of
    // that name, made and appended when there is none.
    ProfileNode* GetChild(const char* name);
    ProfileNode* FindChild(const char* name) const;      // the child of that name, or null
    void RemoveChild(const char* name);                  // deletes the first child of that name

    // --- Timing ---
    void Enter();                // the first of nested entries starts the clock
    ProfileNode* Exit();         // this node while entries remain, else its parent
    void Pause();                // books the time so far to this node and its entered ancestors
    void Resume();               // restarts the clock of this node and its entered ancestors
    int GetDepth() const { return depth; }

    // --- Statistics ---
    double GetFrameTime() const;          // seconds
    double GetTotalTime() const;          // seconds
    int GetFrameCalls() const { return frameCalls; }
    int GetTotalCalls() const { return totalCalls; }
    uint64_t GetFrameClocks() const { return frameClocks; }
    uint64_t GetTotalClocks() const { return totalClocks; }
    void ResetFrameStatistics();          // this node and every descendant
    void ResetTotalStatistics();          // this node and every descendant
    void Clear();                         // deletes every child; zeroes both statistics

    // --- Data source: one row per child; the table name is not used ---
    void GetRow(std::vector<KIV::Core::StringBase<char>>& row, const KIV::Core::StringBase<char>& table,
                int rowIndex, const std::vector<KIV::Core::StringBase<char>>& columns) override;
    int GetNumRows(const KIV::Core::StringBase<char>& table) override;

private:
    void AddClocks(uint64_t clocks);

    std::string name;
    ProfileNode* parent = nullptr;           // not owned; null for the root
    std::vector<ProfileNode*> children;      // owned
    uint64_t start = 0;                      // clock count of the current entry
    uint64_t frameClocks = 0;
    int frameCalls = 0;
    uint64_t totalClocks = 0;
    int totalCalls = 0;
    int depth = 0;                           // nested entries
};

}
