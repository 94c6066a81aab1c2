// The X11 side of DisplayLoss.h: Xlib's I/O error handler. Kept apart from the window's code
// because the X headers' names (KeyCode, None, Bool) clash with the engine's.
#include "system/sdl/DisplayLoss.h"

#include "core/Log.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace KIV::System
{

namespace
{

// Called inside an Xlib call on whatever thread met the loss, so it runs no destructors and
// touches no X resource: the log line (the file sink flushes each line), the buffered
// standard streams, and the process ends.
int OnDisplayLost(Display* display)
{
    const char* name = display ? XDisplayString(display) : nullptr;
    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                            "Lost the connection to the display %s; the program ends.", name ? name : "");
    std::fflush(nullptr);
    _exit(EXIT_FAILURE);
}

}

void WatchForDisplayLoss()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(OnDisplayLost);
    }
}

}
