// The profiler: one tree per context under a common root, timed on the OS layer's clock.
#include "system/ProfileManager.h"

#include "system/Clock.h"
#include "system/OSLayer.h"

#include "core/Log.h"
#include "core/String.h"

#include <cmath>
#include <string>

namespace KIV::System
{

// Keeps a tree of timed regions for each context: entering moves a context's current node down to
// a child, exiting moves it back up, and the nodes do their own timing. The state hangs off one
// heap instance made at library start-up, and the functions that need it test the pointer first.
// Switching contexts pauses one open path and resumes another, so time spent elsewhere is not
// booked. A call per frame restarts the frame figures and drops idle contexts.
ProfileManager* ProfileManager::instance = nullptr;

namespace
{

// The clock counts nanoseconds of elapsed time, so times are real without calibration.
const double CLOCK_PERIOD = 1e-9;

// A context left alone this long is taken to be finished.
const double CONTEXT_IDLE_SECONDS = 5.0;

}

ProfileManager::ProfileManager() : clockPeriod(CLOCK_PERIOD)
{
}

void ProfileManager::OnLibraryStartup()
{
    if (instance) {
        return;
    }
    instance = new ProfileManager();
    // Makes the first context at once, so an instance has a current context from here on.
    SwitchContext(0);
}

void ProfileManager::OnLibraryShutdown()
{
    delete instance;   // the root deletes every context's tree
    instance = nullptr;
}

void ProfileManager::EnterNode(const char* name)
{
    if (!instance || !instance->current) {
        return;
    }
    ProfileContext& context = *instance->current;
    context.current = context.current->GetChild(name);
    context.current->Enter();
}

void ProfileManager::ExitNode()
{
    if (!instance || !instance->current) {
        return;
    }
    ProfileContext& context = *instance->current;
    ProfileNode* node = context.current;
    // Both tests are needed: a top node entered by its own name has a depth above 0 and must be
    // exited like any other.
    if (node == context.top && node->GetDepth() == 0) {
        // Exits owed to nodes that ClearTree deleted are taken here. Entries made since then are
        // exited first, because they keep the current node away from the top or its depth above 0.
        if (context.pendingExits > 0) {
            --context.pendingExits;
        } else {
            KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning,
                                    "Profiler: ExitNode without a matching EnterNode in context %d ignored",
                                    instance->currentId);
        }
        return;
    }
    ProfileNode* next = node->Exit();
    // The top node can itself be entered (by its own name); leaving it stays in the context.
    context.current = node == context.top ? context.top : next;
}

void ProfileManager::SwitchContext(int id)
{
    if (!instance) {
        return;
    }
    ProfileManager& manager = *instance;
    const double now = Clock::GetRealTime();
    if (manager.current) {
        manager.current->current->Pause();
        manager.current->switchTime = now;
    }
    auto found = manager.contexts.find(id);
    if (found == manager.contexts.end()) {
        ProfileContext context;
        context.top = manager.root.GetChild(std::string("context-" + std::to_string(id)).c_str());
        context.current = context.top;
        found = manager.contexts.emplace(id, context).first;
    } else {
        found->second.current->Resume();
    }
    // A std::map leaves its elements in place, so this pointer survives insertions and the erasing
    // of other contexts.
    manager.current = &found->second;
    manager.currentId = id;
    manager.current->switchTime = now;
}

void ProfileManager::ExecuteFrame()
{
    if (!instance) {
        return;
    }
    ProfileManager& manager = *instance;
    ++manager.frameCount;
    const double now = Clock::GetRealTime();
    for (auto at = manager.contexts.begin(); at != manager.contexts.end();) {
        ProfileContext& context = at->second;
        // The current context is spared however old its switchTime is, since the manager still
        // points to it. One left at 10.0 s goes in the first frame at 15.0 s or later.
        if (&context != manager.current && now - context.switchTime >= CONTEXT_IDLE_SECONDS) {
            // The tree goes first: its name is read through the map entry erased next.
            manager.root.RemoveChild(context.top->GetName());
            at = manager.contexts.erase(at);
        } else {
            context.top->ResetFrameStatistics();
            ++at;
        }
    }
}

uint64_t ProfileManager::GetClockCount()
{
    const double seconds = OSLayer::GetElapsedTime();
    // The negated test also catches NaN, so the conversion below gets a positive number; 1.5
    // seconds gives 1500000000.
    if (!(seconds > 0.0)) {
        return 0;
    }
    return uint64_t(std::llround(seconds * 1e9));
}

double ProfileManager::GetClockPeriod()
{
    return instance ? instance->clockPeriod : CLOCK_PERIOD;
}

unsigned ProfileManager::GetNumFrames()
{
    return instance ? instance->frameCount : 0;
}

ProfileNode* ProfileManager::GetRootNode()
{
    return instance && instance->current ? instance->current->top : nullptr;
}

ProfileNode* ProfileManager::GetProfileNode(const char* path)
{
    ProfileNode* node = GetRootNode();
    if (!node || !path || *path == '\0') {
        return node;
    }
    const std::string text(path);
    size_t begin = 0;
    while (node) {
        // For "a.b" the first pass takes "a" and the second, finding no further dot, takes "b". An
        // empty part, as in "a..b" or "a.", gives null, and a node whose own name holds a dot
        // cannot be reached.
        const size_t end = text.find('.', begin);
        const std::string name = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        node = name.empty() ? nullptr : node->FindChild(name.c_str());
        if (end == std::string::npos) {
            break;
        }
        begin = end + 1;
    }
    return node;
}

void ProfileManager::ClearTree()
{
    if (!instance) {
        return;
    }
    for (auto& [id, context] : instance->contexts) {
        // Entries still open lose their nodes; their exits will find the top node.
        for (ProfileNode* node = context.current; node && node != context.top; node = node->GetParent()) {
            // Must run before Clear deletes these nodes. With the current node at depth 2 and its
            // parent at depth 1 below the top, 3 exits are owed.
            context.pendingExits += node->GetDepth();
        }
        context.top->Clear();
        context.current = context.top;
    }
}

void ProfileManager::ResetTotalStatistics()
{
    if (!instance) {
        return;
    }
    for (auto& [id, context] : instance->contexts) {
        context.top->ResetTotalStatistics();
    }
}

}
