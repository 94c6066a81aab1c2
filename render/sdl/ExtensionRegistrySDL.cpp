// The platform half of the extension registries: entry points through SDL, the window-system
// extension text through GLX.
#include "render/ExtensionRegistry.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

namespace KIV::Render
{

void* GetPlatformProcAddress(const char* name)
{
    // SDL answers only once GL is loaded; without it there is nothing to fetch.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GL_GetCurrentContext()) {
        return nullptr;
    }
    return SDL_GL_GetProcAddress(name);
}

void WGLExtensionRegistry::GetSupportedExtensions(KIV::Core::StringBase<char>& out)
{
    out = "";
    // The display of the window whose context is current: SDL owns the X connection.
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    const char* text = glXQueryExtensionsString(display, DefaultScreen(display));
    out = text ? text : "";
}

}
