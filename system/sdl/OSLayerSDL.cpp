// SDL bodies of the OS layer: the message pump of the loop and the assertion box.
#include "system/Platform.h"

#include "system/sdl/WindowSDL.h"

#include <SDL.h>

#include <cstdlib>

namespace KIV::System
{

int Platform::DispatchMessages(bool (*stop)())
{
    return WindowSDL::DispatchMessages(stop);
}

bool Platform::HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool Platform::ShowAssertionBox(const char* text, bool& interrupt)
{
    enum { Yes = 1, No = 0 };
    // No is the default for both Enter and Escape: carrying on is the safe answer.
    const SDL_MessageBoxButtonData buttons[] = {
        {0, Yes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, No, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;
    box.title = "Assertion Failure";
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int answer = No;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        return false;
    }
    interrupt = answer == Yes;  // a box closed without an answer carries on
    return true;
}

}
