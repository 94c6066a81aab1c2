#include "system/tests/window/X11Messages.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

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

namespace
{

// The windows titled so in the tree under the window: a window manager's frame may hold them.
int CloseTitledUnder(Display* x, Window parent, const char* title, bool force)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, parent, &root, &up, &children, &count)) {
        return 0;
    }
    int closed = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // The name's bytes as they are: SDL's boxes keep it as UTF-8, which XFetchName refuses.
        XTextProperty name{};
        if (XGetWMName(x, children[i], &name) && name.value) {
            if (name.format == 8 && name.nitems == std::strlen(title) &&
                std::memcmp(name.value, title, name.nitems) == 0) {
                if (force) {
                    XKillClient(x, children[i]);
                } else {
                    SendDeleteWindow(x, children[i]);
                }
                ++closed;
            }
            XFree(name.value);
        }
        closed += CloseTitledUnder(x, children[i], title, force);
    }
    if (children) {
        XFree(children);
    }
    return closed;
}

// A window may go away between the query and the next request about it: the errors that
// causes are expected, and Xlib's default handler would end the process on them.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

}

int CloseWindowsTitled(const char* title, bool force)
{
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        return 0;
    }
    XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
    const int closed = CloseTitledUnder(x, DefaultRootWindow(x), title, force);
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return closed;
}

}
