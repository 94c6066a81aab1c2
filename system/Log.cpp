// The log back end: channel registry, stamps, banners and the walk over the sinks.
#include "system/Log.h"

#include "system/HashIndex.h"
#include "system/Mutex.h"
#include "system/OSLayer.h"

#include "core/StringUtilities.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace KIV::System
{

namespace
{

struct ChannelName
{
    const char* operator()(const LogChannel& channel) const { return channel.name.CString(); }
};

// Built on first use, which the library's start-up makes happen before its first step, and
// so destroyed after its last: messages logged during either sequence find the lock alive.
struct LogState
{
    // Held by every reader and writer of the registry and the sink list: messages come from
    // the audio, task and log threads while the main thread attaches sinks and switches
    // channels. It is recursive, so a sink may log from inside HandleMessage.
    Mutex lock;
    std::vector<LogSink*> sinks;                 // attach order, not owned
    std::vector<LogChannel> channels;            // position is the channel index
    HashIndex<LogChannel, ChannelName> index;
    int previousSeconds = 0;
    unsigned counter = 0;
    Log* instance = nullptr;
    std::atomic<Log::LocalTimeSource> timeSource{nullptr};   // set by tests while others may log
};

LogState& State()
{
    static LogState state;
    return state;
}

const char* const TAGS[LogSink::TYPE_COUNT] = {"   ", "-!-", "-!-", "-*-", "---", "   "};

const char* const RULE = "+---------------------------------------------------------------------------+\n";

int FindChannelIndex(const LogState& state, const char* name)
{
    if (state.channels.empty()) {
        return -1;
    }
    return state.index.Find(name);
}

int AddChannelRecord(LogState& state, const KIV::Core::String& name, int parent)
{
    LogChannel channel;
    channel.index = int(state.channels.size());
    channel.parent = parent;
    channel.name = name;
    channel.enabled = true;
    state.channels.push_back(channel);
    state.index.Rebuild(state.channels.data(), int(state.channels.size()));
    for (std::size_t i = 0; i < state.sinks.size(); ++i) {
        state.sinks[i]->AddChannel(int(state.channels.size()));
    }
    return channel.index;
}

int GetChannel(LogState& state, const char* name)
{
    const int found = FindChannelIndex(state, name);
    if (found >= 0) {
        return found;
    }

    std::vector<KIV::Core::String> items;
    KIV::Core::StringUtilities::ExpandString(items, KIV::Core::String(name), '.');
    if (items.empty()) {
        // An empty (or blank) name yields no item: it becomes a top-level channel of its own
        // rather than a message without a channel record.
        return AddChannelRecord(state, KIV::Core::String(name), -1);
    }

    KIV::Core::String prefix;
    int parent = -1;
    for (const KIV::Core::String& item : items) {
        prefix = prefix + item;
        int record = FindChannelIndex(state, prefix.CString());
        if (record < 0) {
            record = AddChannelRecord(state, prefix, parent);
        }
        parent = record;
        prefix = prefix + ".";
    }
    return parent;
}

bool IsEffectivelyEnabled(const LogState& state, int index)
{
    while (index >= 0) {
        const LogChannel& channel = state.channels[std::size_t(index)];
        if (!channel.enabled) {
            return false;
        }
        index = channel.parent;
    }
    return true;
}

// The channel itself or one below it: a plain prefix would also take "kiv.systemx" for
// "kiv.system".
bool IsSameOrBelow(const KIV::Core::String& channel, const char* name)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(channel.CString(), name, length) != 0) {
        return false;
    }
    const char next = channel.CString()[length];
    return next == '\0' || next == '.';
}

}

void Log::ConstructState()
{
    State();
}

void Log::OnLibraryStartup()
{
    LogState& state = State();
    if (state.instance) {
        return;
    }
    state.instance = new Log();
    KIV::Core::Log::SetLogInterface(state.instance);
}

void Log::OnLibraryShutdown()
{
    LogState& state = State();
    state.sinks.clear();
    KIV::Core::Log::SetLogInterface(nullptr);
    delete state.instance;
    state.instance = nullptr;
}

void Log::SetLocalTimeSource(LocalTimeSource source)
{
    State().timeSource = source;
}

void Log::ReadLocalTime(std::tm& now)
{
    now = std::tm();
    const LocalTimeSource source = State().timeSource.load();
    if (source) {
        source(now);
    } else {
        ReadSystemLocalTime(now);
    }
}

bool Log::Message(const char* channel, KIV::Core::Log::Type type, const char* text)
{
    if (type == KIV::Core::Log::Assert) {
        return OSLayer::Assert(text);
    }
    LogState& state = State();
    // A failure of this lock is reported through the log; the mutex sends a report met
    // during another report straight to the debugger output, so this cannot recurse.
    state.lock.Acquire();

    std::tm now;
    ReadLocalTime(now);
    unsigned n = state.counter;
    if (now.tm_sec != state.previousSeconds) {
        state.previousSeconds = now.tm_sec;
        n = 0;
    }
    state.counter = n + 1;
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d.%02u", now.tm_hour, now.tm_min, now.tm_sec, n);

    const int index = GetChannel(state, channel ? channel : "");
    const int slot = (type >= 0 && type < LogSink::TYPE_COUNT) ? int(type) : int(KIV::Core::Log::Always);
    const KIV::Core::Log::Type sinkType = KIV::Core::Log::Type(slot);
    // By position: a sink may log from inside HandleMessage, and the lock is recursive.
    for (std::size_t i = 0; i < state.sinks.size(); ++i) {
        LogSink* sink = state.sinks[i];
        if (sink->IsTypeEnabled(sinkType) && sink->IsChannelEnabled(index)) {
            sink->HandleMessage(channel ? channel : "", sinkType, TAGS[slot], stamp, text);
        }
    }

    state.lock.Release();
    return true;
}

void Log::AddLogSink(LogSink* sink)
{
    if (!sink) {
        return;
    }
    LogState& state = State();
    MutexGuard hold(state.lock);
    state.sinks.push_back(sink);
    for (std::size_t i = 0; i < state.channels.size(); ++i) {
        sink->AddChannel(int(i));
        sink->EnableChannel(int(i), IsEffectivelyEnabled(state, int(i)));
    }

    std::tm now;
    ReadLocalTime(now);
    char title[128];
    std::snprintf(title, sizeof(title),
                  "| Application Log %02d/%02d/%04d %02d:%02d:%02d                                       |\n",
                  now.tm_mday, now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
    char closing[96];
    std::snprintf(closing, sizeof(closing), "%s\n", RULE);
    sink->HandleMessage("kiv.system", KIV::Core::Log::Always, "", "", RULE);
    sink->HandleMessage("kiv.system", KIV::Core::Log::Always, "", "", title);
    sink->HandleMessage("kiv.system", KIV::Core::Log::Always, "", "", closing);
}

bool Log::RemoveLogSink(LogSink* sink)
{
    LogState& state = State();
    MutexGuard hold(state.lock);
    for (auto it = state.sinks.begin(); it != state.sinks.end(); ++it) {
        if (*it == sink) {
            state.sinks.erase(it);
            return true;
        }
    }
    return false;
}

void Log::SetTypeEnabled(KIV::Core::Log::Type type, bool enabled)
{
    LogState& state = State();
    MutexGuard hold(state.lock);
    for (LogSink* sink : state.sinks) {
        sink->EnableType(type, enabled);
    }
}

void Log::SetChannelEnabled(const char* name, bool enabled)
{
    if (!name) {
        return;
    }
    LogState& state = State();
    MutexGuard hold(state.lock);
    const int found = FindChannelIndex(state, name);
    if (found < 0) {
        return;
    }
    state.channels[std::size_t(found)].enabled = enabled;
    for (std::size_t i = 0; i < state.channels.size(); ++i) {
        if (!IsSameOrBelow(state.channels[i].name, name)) {
            continue;
        }
        const bool effective = IsEffectivelyEnabled(state, int(i));
        for (LogSink* sink : state.sinks) {
            sink->EnableChannel(int(i), effective);
        }
    }
}

bool Log::FindChannel(const char* name, LogChannel& out)
{
    if (!name) {
        return false;
    }
    LogState& state = State();
    MutexGuard hold(state.lock);
    const int found = FindChannelIndex(state, name);
    if (found < 0) {
        return false;
    }
    out = state.channels[std::size_t(found)];
    return true;
}

}
