// The static operating-system services of the engine: the application loop and the request
// that ends it, the window, elapsed time, sleeping, environment variables, debugger output,
// the process id, path conversion and the assertion box. Platform bodies live in posix/ and
// sdl/; this header is all a caller needs.
#pragma once

#include "system/Export.h"

namespace KIV::System
{

class KIV_SYSTEM_API OSLayer
{
public:
    // Time. Seconds since library start-up, from the monotonic counter. Any thread.
    static double GetElapsedTime();

    // Replaces the counter, so tests can set the time instead of waiting for it; null
    // restores the counter. The source is read on every call from any thread.
    using TimeSource = double (*)();
    static void SetTimeSource(TimeSource source);

    // Suspends the calling thread; a signal does not cut the wait short. Any thread.
    static void Sleep(long milliseconds);

    // Environment. The value, or null when the variable is not set.
    static const char* GetEnvironment(const char* name);
    static bool SetEnvironment(const char* name, const char* value);  // true on success

    static unsigned long GetProcessId();

    // Writes the text to the debugger output (standard error unless the core's log front
    // end has been given another). Any thread.
    static void DebugMessage(const char* text);

    // Library start-up and shutdown: the counter base is taken here, so elapsed time
    // starts near 0 when the library starts.
    static void OnLibraryStartup();
    static void OnLibraryShutdown();

private:
    OSLayer() = default;
    ~OSLayer() = default;
};

}
