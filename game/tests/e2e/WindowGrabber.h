// Reads a window's pixels straight from the X server, as fast as the game draws them: through
// shared memory (MIT-SHM) where the server offers it, else with a plain image request. A
// screenshot written to a file by xwd takes most of a second on a busy machine; this takes a
// few milliseconds, so a test can look at every frame the way a player does.
// The X headers stay in the source: their macros (None, Bool, Status) clash with the tests'.
#pragma once

#include "game/tests/e2e/EndToEndHarness.h"

#include <memory>
#include <string>

namespace RELPRSTTesting
{

class WindowGrabber
{
public:
    WindowGrabber();
    ~WindowGrabber();
    WindowGrabber(const WindowGrabber&) = delete;
    WindowGrabber& operator=(const WindowGrabber&) = delete;

    // The window by the id xdotool prints (decimal); false with a message when the display
    // or the window cannot be opened.
    bool Open(const std::string& windowId, std::string& error);
    void Close();

    // The window's pixels now; false when the window is gone or the request failed.
    bool Grab(Screenshot& out);

    bool UsesSharedMemory() const;

    // The server's key repeat, for the whole display. A held key repeats as pairs of release
    // and press, and a real release that meets one of them can be taken for a repeat and
    // lost, leaving the key down in the game: a test that holds keys turns repeat off, and
    // on again when it is done.
    void SetKeyRepeat(bool on);

private:
    struct State;
    std::unique_ptr<State> state;
};

}
