#include "system/tests/window/X11Messages.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace KIV::System::Testing
{

bool GetX11Window(SDL_Window* window, void*& display, unsigned long& id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}

void SyncDisplay(void* display)
{
    XSync(static_cast<Display*>(display), False);
}

void SendDeleteWindow(void* display, unsigned long window)
{
    Display* x = static_cast<Display*>(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
}

}
