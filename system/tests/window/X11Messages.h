// The few X11 requests the window tests make themselves. Kept apart because the X11 headers'
// macros (None, Bool, Status) clash with the test framework's names.
#pragma once

struct SDL_Window;

namespace KIV::System::Testing
{

// The X connection and window id behind an SDL window; false when it is no X11 window.
bool GetX11Window(SDL_Window* window, void*& display, unsigned long& id);

// A round trip on the connection: afterwards every event the server has produced for it so
// far is in its queue.
void SyncDisplay(void* display);

// What a window manager's close box sends: WM_PROTOCOLS with WM_DELETE_WINDOW.
void SendDeleteWindow(void* display, unsigned long window);

// Sends that close request to every window titled so on the display named by $DISPLAY, over
// a connection of its own; the number of windows it went to (0 when none, or no display).
// Forced, it ends the X connection of each window's program instead, as a window manager
// does with a window that does not close.
int CloseWindowsTitled(const char* title, bool force = false);

}
