// Debugger-output lines "tag stamp text", cut to the buffer.
#include "system/LogSinkDebugger.h"

#include "system/OSLayer.h"

#include <cstdio>

namespace KIV::System
{

void LogSinkDebugger::HandleMessage(const char*, KIV::Core::Log::Type, const char* tag,
                                    const char* stamp, const char* text)
{
    // Tag, stamp and a full-length message come to more than the buffer holds: cut, and keep
    // the line end the message would have had.
    char line[BUFFER_SIZE];
    const int count = std::snprintf(line, sizeof(line), "%s %s %s", tag, stamp, text);
    if (count >= BUFFER_SIZE) {
        line[BUFFER_SIZE - 2] = '\n';
    }
    OSLayer::DebugMessage(line);
}

void LogSinkDebugger::Release()
{
    delete this;
}

}
