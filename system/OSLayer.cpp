// The portable part of the OS layer: the application loop, the exit request and the
// assertion box's rules.
#include "system/OSLayer.h"

#include "system/Platform.h"

#include <cstdio>

namespace KIV::System
{

std::atomic<bool> OSLayer::exitRequested{false};

void OSLayer::RunApplication(void (*frame)())
{
    if (exitRequested.load()) {
        return;
    }
    for (;;) {
        // Every message queued before the pass is handled in it. One a pass would leave a
        // close request behind a burst of input for minutes (a thousand clicks, a pasted
        // text); messages that arrive meanwhile wait for the next pass, so the frame runs.
        Platform::DispatchMessages([] { return exitRequested.load(); });
        if (exitRequested.load()) {
            return;
        }
        frame();
        if (exitRequested.load()) {
            return;
        }
    }
}

void OSLayer::RequestExit()
{
    exitRequested.store(true);
}

bool OSLayer::Assert(const char* text)
{
    char message[1025];
    std::snprintf(message, sizeof(message), "%s\nWould you like to interrupt execution?",
                  text ? text : "");

    // A modal box waits for a person: never show one where nobody can answer it, and never
    // from a worker thread, where the box would block a thread the main loop may wait for.
    if (!GetEnvironment("KIV_NO_MESSAGE_BOX") && Platform::IsMainThread() && Platform::HasDisplay()) {
        bool interrupt = false;
        if (Platform::ShowAssertionBox(message, interrupt)) {
            return !interrupt;
        }
    }
    DebugMessage(message);
    DebugMessage("\n");
    return true;
}

void OSLayer::ConvertToNativePath(KIV::Core::StringBase<char>&)
{
    // The native separator is already "/": turning it into "\\" would break every path.
}

}
