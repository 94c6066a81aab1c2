// The static operating-system services of the engine: the application loop and the request
// that ends it, the window, elapsed time, sleeping, environment variables, debugger output,
// the process id, path conversion and the assertion box. Platform bodies live in posix/ and
// sdl/; this header is all a caller needs.
#pragma once

#include "core/String.h"
#include "system/Export.h"

#include <atomic>

namespace KIV::System
{

class Window;

class KIV_SYSTEM_API OSLayer
{
public:
    // The application loop, on the main thread. Each pass dispatches the window messages
    // queued when it began (a close request first), then calls the frame function once; it
    // never waits for messages. It returns once RequestExit has been called: at once when
    // that happened before, after the dispatch when a message handler asked (the messages
    // not yet handled are dropped), after the frame when the frame asked.
    static void RunApplication(void (*frame)());
    static void RequestExit();  // for good: a second RunApplication returns at once

    // A new window, hidden and of no size until its first SetVideoMode; null when the native
    // window cannot be made. The caller owns it and ends it with Window::Close.
    static Window* OpenWindow();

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

    // The assertion box "Assertion Failure": true to carry on (No), false when the user asks
    // to interrupt (Yes). Without a display, off the main thread, or with the environment
    // variable KIV_NO_MESSAGE_BOX set, the text goes to the debugger output and the answer
    // is No, so nothing ever blocks on a box nobody can see.
    static bool Assert(const char* text);

    // Paths are already native here; the path is left as it is.
    static void ConvertToNativePath(KIV::Core::StringBase<char>& path);

    // Library start-up and shutdown: the counter base is taken here, so elapsed time
    // starts near 0 when the library starts.
    static void OnLibraryStartup();
    static void OnLibraryShutdown();

private:
    OSLayer() = default;
    ~OSLayer() = default;

    static std::atomic<bool> exitRequested;
};

}
