// A destination of log lines. Each sink has a switch per message type and a bit per channel;
// the log calls HandleMessage only when both are on. Sinks are owned by whoever attached
// them: the log keeps bare pointers, so a sink must be removed before it is destroyed.
#pragma once

#include "system/Export.h"

#include "core/Log.h"

#include <vector>

namespace KIV::System
{

class KIV_SYSTEM_API LogSink
{
public:
    LogSink();                                   // every type on, no channel bits yet
    LogSink(const LogSink& other);               // copies the switches and the channel bits
    LogSink& operator=(const LogSink& other);
    virtual ~LogSink();

    // One line: tag (three characters), stamp "HH:MM:SS.NN" and the text, which ends with
    // its own line end. Called by one thread at a time, under the log's lock.
    virtual void HandleMessage(const char* channel, KIV::Core::Log::Type type, const char* tag,
                               const char* stamp, const char* text) = 0;
    virtual void Release() = 0;                  // the sink disposes of itself
    virtual bool IsChannelEnabled(int index) const;

    void EnableType(KIV::Core::Log::Type type, bool enabled);
    bool IsTypeEnabled(KIV::Core::Log::Type type) const;
    void AddChannel(int count);                  // grows to count + 1 bits, new bits on
    void EnableChannel(int index, bool enabled);

    static const int TYPE_COUNT = 6;

private:
    bool types[TYPE_COUNT];
    std::vector<bool> channels;
};

}
