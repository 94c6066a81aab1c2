// A hierarchical profiler. Code brackets a region with EnterNode and ExitNode, or with a
// scoped ProfileSample; each execution context (a separate job of the thread, chosen with
// SwitchContext) keeps its own tree under the root, as the child "context-<id>".
//
//     {
//         ProfileSample sample("render");       // EnterNode("render") ... ExitNode()
//         ...
//     }
//     ProfileManager::ExecuteFrame();           // once per frame: frame statistics restart
//     ProfileNode* top = ProfileManager::GetRootNode();   // a data source of its children
//
// Clock counts are nanoseconds of the OS layer's elapsed time, so a test that sets the OS
// layer's time source sets the profiler's clock as well. Every function does nothing (or
// returns null or 0) before the library starts and after it stops. Not locked: the
// profiler belongs to one thread.
#pragma once

#include "system/Export.h"
#include "system/ProfileNode.h"

#include <cstdint>
#include <map>

namespace KIV::System
{

class KIV_SYSTEM_API ProfileManager
{
public:
    struct ProfileContext
    {
        ProfileNode* top = nullptr;        // the context's node under the root
        ProfileNode* current = nullptr;    // where the next EnterNode looks for its child
        double switchTime = 0.0;           // real time it last became or stopped being current
        int pendingExits = 0;              // entries still open when ClearTree deleted their nodes
    };

    // The current node's child of that name becomes current and is entered.
    static void EnterNode(const char* name);
    // The current node is exited; an exit with no entry left open in the context is logged
    // and ignored, so the tree never climbs out of its context.
    static void ExitNode();

    // Pauses the current context and resumes (or makes) the context of that id.
    static void SwitchContext(int id);

    // Frame count + 1. A context other than the current one that has not been current for 5
    // seconds or more is dropped with its tree; every other has its frame statistics reset.
    static void ExecuteFrame();

    static uint64_t GetClockCount();       // nanoseconds of elapsed time
    static double GetClockPeriod();        // seconds per clock count
    static unsigned GetNumFrames();

    static ProfileNode* GetRootNode();     // the current context's top node
    // The node below GetRootNode named by the path of child names joined by "." (an empty
    // path names GetRootNode itself); null when some name on the path is not there.
    static ProfileNode* GetProfileNode(const char* path);

    // Every context's tree emptied and its statistics zeroed. Regions still open are closed:
    // their exits are taken without effect.
    static void ClearTree();
    static void ResetTotalStatistics();    // every context's total statistics zeroed

private:
    friend class SystemLibraryInitialiser;
    friend struct ProfileManagerTestAccess;

    ProfileManager();
    ~ProfileManager() = default;
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();

    static ProfileManager* instance;

    ProfileNode root{"root", nullptr};     // owns every context's top node
    std::map<int, ProfileContext> contexts;
    ProfileContext* current = nullptr;
    int currentId = 0;
    double clockPeriod = 0.0;
    unsigned frameCount = 0;
};

}
