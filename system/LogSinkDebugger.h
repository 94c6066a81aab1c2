// The log sink of the debugger output (standard error here), attached when the library loads.
#pragma once

#include "system/LogSink.h"

namespace KIV::System
{

class KIV_SYSTEM_API LogSinkDebugger : public LogSink
{
public:
    static const int BUFFER_SIZE = 2048;         // longer lines are cut

    void HandleMessage(const char* channel, KIV::Core::Log::Type type, const char* tag,
                       const char* stamp, const char* text) override;
    void Release() override;                     // deletes the sink
};

}
