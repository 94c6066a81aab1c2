// Logging front end: formatting, the back-end pointer and the debugger-output fallback.
#include "core/Log.h"

#include "core/CLocale.h"

#include <atomic>   // Required for: std::atomic, the back end is read from any thread
#include <cstdarg>
#include <cstdio>

namespace KIV::Core
{

namespace
{

// SetLogInterface stores with release and readers load with acquire, so a thread that sees a new
// back end also sees everything its installer wrote before installing it.
std::atomic<LogInterface*> installedLog{nullptr};

void WriteStandardError(const char* text)
{
    std::fputs(text, stderr);
}

// Starts as a real function, and SetDebuggerOutput replaces null with the same one, so the pointer
// can be called without a null check.
std::atomic<Log::DebuggerOutput> debuggerOutput{&WriteStandardError};

}

bool Log::Message(const char* channel, Type type, const char* format, ...)
{
    char line[MAX_LINE_SIZE];
    const int maxCharacters = MAX_LINE_SIZE - 2;

    va_list arguments;
    va_start(arguments, format);
    int count = CLocale::FormatV(line, maxCharacters + 1, format, arguments);
    va_end(arguments);
    // The clamp keeps the two writes below inside the buffer: at 2046 characters the line feed
    // goes to index 2046 and the terminator to 2047, the last element.
    if (count < 0 || count > maxCharacters) {
        count = maxCharacters;
    }
    line[count] = '\n';
    line[count + 1] = '\0';

    // One load serves both the test and the call, so another thread removing the back end in
    // between cannot turn this into a null call.
    LogInterface* log = installedLog.load(std::memory_order_acquire);
    if (log) {
        return log->Message(channel, type, line);
    }
    WriteDebuggerOutput(line);
    WriteDebuggerOutput("\n");
    return true;
}

void Log::SetLogInterface(LogInterface* log)
{
    installedLog.store(log, std::memory_order_release);
}

LogInterface* Log::GetLogInterface()
{
    return installedLog.load(std::memory_order_acquire);
}

void Log::SetDebuggerOutput(DebuggerOutput output)
{
    debuggerOutput.store(output ? output : &WriteStandardError);
}

void Log::WriteDebuggerOutput(const char* text)
{
    debuggerOutput.load()(text);
}

bool Assert(const char* message, const char* file, int line)
{
    // The assertion text holds at most 1,024 characters, like every formatted string.
    char text[1025];
    // An overlong text is cut but still terminated, and since file and line come first, the end of
    // the message goes before they do.
    std::snprintf(text, sizeof(text), "Assertion failed: %s:%d\n\n%s", file, line, message);

    LogInterface* log = Log::GetLogInterface();
    if (log) {
        return log->Message("kiv.assert", Log::Assert, text);
    }
    Log::WriteDebuggerOutput(text);
    Log::WriteDebuggerOutput("\n");
    return true;
}

}
