// The log back end installed in the engine core while this library is loaded. It keeps a
// registry of dotted channel names ("kiv.system" makes "kiv" and "kiv.system"), stamps each
// message with the local time and a counter within the second, and hands it to every
// attached sink whose type switch and channel bit are on. Assertions never reach the sinks:
// they go to the assertion box.
//
// Message may be called from any thread; the sink functions below take no lock and belong to
// start-up, before other threads log.
#pragma once

#include "system/Export.h"
#include "system/LogSink.h"

#include "core/Log.h"
#include "core/String.h"

#include <ctime>

namespace KIV::System
{

struct LogChannel
{
    int index = 0;
    int parent = -1;               // -1 for a name without a dot
    KIV::Core::String name;        // the full dotted name
    bool enabled = true;           // the channel's own switch
};

class KIV_SYSTEM_API Log final : public KIV::Core::LogInterface
{
public:
    bool Message(const char* channel, KIV::Core::Log::Type type, const char* text) override;

    // Sinks: attach order is call order. The log never releases a sink.
    static void AddLogSink(LogSink* sink);       // tells it every channel, writes the banner
    static bool RemoveLogSink(LogSink* sink);    // the first occurrence; false when absent
    static void SetTypeEnabled(KIV::Core::Log::Type type, bool enabled);   // sinks attached now
    static void SetChannelEnabled(const char* name, bool enabled);        // and all below it

    // The record of a registered channel; false (and nothing made) when it is unknown.
    static bool FindChannel(const char* name, LogChannel& out);

    // Where stamps and banners take the local time from; null restores the system clock.
    // Tests set a fixed time so that lines can be compared byte for byte.
    using LocalTimeSource = void (*)(std::tm& now);
    static void SetLocalTimeSource(LocalTimeSource source);

private:
    friend class SystemLibraryInitialiser;

    Log() = default;

    static void ConstructState();                // before the first start-up step
    static void OnLibraryStartup();
    static void OnLibraryShutdown();
    static void ReadLocalTime(std::tm& now);      // from the source tests set, or the system
    static void ReadSystemLocalTime(std::tm& now);
};

}
