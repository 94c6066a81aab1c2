// The one hidden GL window every gl test draws into: made on first use, under whatever
// display DISPLAY names (Xvfb with Mesa in CI), and kept until the process ends.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace GLTestContext
{

inline SDL_Window*& Window()
{
    static SDL_Window* window = nullptr;
    return window;
}

// Makes the window and its context current; fails the test when there is no display.
inline void Require()
{
    static SDL_GLContext context = nullptr;
    if (!context) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        Window() = SDL_CreateWindow("KIVRenderTests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(Window(), nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(Window());
        ASSERT_NE(context, nullptr) << SDL_GetError();
    }
    SDL_GL_MakeCurrent(Window(), context);
}

}
