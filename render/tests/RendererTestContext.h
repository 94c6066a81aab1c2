// The renderer bound to a real 64 by 64 engine window, the shared GL context current on it,
// and the extensions the tests use fetched. Tests of start-up itself bind their own windows and
// shut the renderer down; the next use here binds this window again.
#pragma once

#include "render/ExtensionRegistry.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/tests/GLTestContext.h"
#include "system/OSLayer.h"
#include "system/Window.h"
#include "system/sdl/WindowSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

inline void RequireRenderer()
{
    GLTestContext::Require();
    static KIV::System::WindowSDL* window = nullptr;
    if (!window) {
        window = dynamic_cast<KIV::System::WindowSDL*>(KIV::System::OSLayer::OpenWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->SetVideoMode({false, 64, 64, 0, 32}));
        // Setting the mode shows and raises the window; hidden again, it takes no focus from
        // input tests sharing the display.
        SDL_HideWindow(window->GetHandle());
    }
    // Bound again after a test that shut the renderer down.
    if (KIV::Render::GetWindow() != window) {
        ASSERT_TRUE(KIV::Render::StartupShell(window));
        GLTestContext::Require();
        for (const char* name : {"GL_ARB_vertex_buffer_object", "GL_ARB_multitexture", "GL_EXT_framebuffer_object"}) {
            ASSERT_TRUE(KIV::Render::GetExtensionRegistry()->RequestExtension(name)) << name;
        }
    }
    SDL_GL_MakeCurrent(window->GetHandle(), SDL_GL_GetCurrentContext());
}

// Registers a shader of that name with the given vertex directives and no effect file; false
// when the directives do not parse (nothing is registered then).
inline bool RegisterDirectiveShader(const char* name, const char* directives)
{
    KIV::Render::Shader* shader = new KIV::Render::Shader();
    const bool initialised = shader->Initialise(name, directives, "");
    if (initialised) {
        KIV::Render::RegisterShader(shader);
    }
    shader->RemoveReference();
    return initialised;
}
