// The logging front end every library writes through. It formats on the caller's stack and
// hands the line to the one installed back end (platform services install theirs while they
// are loaded); without one, lines go to the debugger output, which here is standard error.
// Filtering by channel and type belongs to the back end: the front end never drops a message.
#pragma once

#include "core/Export.h"

namespace KIV::Core
{

class LogInterface;

class KIV_CORE_API Log
{
public:
    enum Type : int
    {
        Always = 0,   // messages that are always wanted
        Error = 1,    // failures
        Assert = 2,   // assertions: the back end shows the assertion box instead of writing them
        Warning = 3,  // recoverable problems
        Info = 4,
        Debug = 5,
    };

    static const int MAX_LINE_SIZE = 2048;

    // Formats the message (at most 2,046 characters, then exactly one line feed) and returns
    // the back end's answer, or true when none is installed. Safe from any thread.
    static bool Message(const char* channel, Type type, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    static void SetLogInterface(LogInterface* log);  // null removes the back end
    static LogInterface* GetLogInterface();

    // Where lines go without a back end. Standard error unless replaced (tests do);
    // null restores standard error.
    using DebuggerOutput = void (*)(const char* text);
    static void SetDebuggerOutput(DebuggerOutput output);
    static void WriteDebuggerOutput(const char* text);

private:
    Log() = delete;
};

// The back end interface. The front end owns no back end: platform services do.
class KIV_CORE_API LogInterface
{
public:
    virtual bool Message(const char* channel, Log::Type type, const char* text) = 0;

protected:
    ~LogInterface() = default;
};

// Hands "Assertion failed: <file>:<line>\n\n<message>" to the back end on the channel
// "kiv.assert" with the type Log::Assert and returns its answer; true without a back end.
KIV_CORE_API bool Assert(const char* message, const char* file, int line);

}
