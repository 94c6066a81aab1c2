// Window binding over SDL: the "device context" is the SDL window.
#include "render/Renderer.h"

#include "render/ExtensionRegistry.h"
#include "system/sdl/WindowSDL.h"

#include <memory>

namespace KIV::Render
{

namespace
{

KIV::System::WindowSDL* window = nullptr;
std::unique_ptr<GLExtensionRegistry> registry;

}

bool StartupShell(KIV::System::Window* target)
{
    window = dynamic_cast<KIV::System::WindowSDL*>(target);
    registry = std::make_unique<GLExtensionRegistry>();
    return window && window->GetHandle();
}

void Shutdown()
{
    registry.reset();
    window = nullptr;
}

KIV::System::Window* GetWindow()
{
    return window;
}

void* GetDeviceContext()
{
    return window ? window->GetHandle() : nullptr;
}

GLExtensionRegistry* GetExtensionRegistry()
{
    return registry.get();
}

}
