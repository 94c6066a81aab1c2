// The renderer's binding to its window and its extension registry. The window is KIVSystem's
// SDL window; its GL context is made by SDL.
#pragma once

#include "render/Export.h"

namespace KIV::System
{
class Window;
}

namespace KIV::Render
{

class GLExtensionRegistry;

// Binds the window (a WindowSDL with a native window) and creates the GL extension registry.
// False when the window has no native window.
KIV_RENDER_API bool StartupShell(KIV::System::Window* window);
KIV_RENDER_API void Shutdown();  // safe to call at any stage, and twice

KIV_RENDER_API KIV::System::Window* GetWindow();
KIV_RENDER_API void* GetDeviceContext();            // the SDL_Window
KIV_RENDER_API GLExtensionRegistry* GetExtensionRegistry();  // null before StartupShell

}
