// The display tests' GL: one hidden 1024 x 768 engine window with the renderer started on it,
// made once for the whole test program (the renderer has one window and one context).
#pragma once

#include "render/Renderer.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include <gtest/gtest.h>

namespace RELPRSTTesting
{

class DisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        window = KIV::System::OSLayer::OpenWindow();
        ASSERT_NE(window, nullptr) << "the display tests need a display";
        KIV::System::VideoMode mode;
        mode.width = 1024;
        mode.height = 768;
        mode.bitsPerPixel = 32;
        ASSERT_TRUE(window->SetVideoMode(mode));
        ASSERT_TRUE(KIV::Render::StartupShell(window));
        KIV::Render::PixelFormat format;
        format.colour = KIV::Image::FORMAT_R8G8B8A8;
        format.depth = KIV::Image::FORMAT_D24;
        format.stencil = KIV::Image::FORMAT_S8;
        format.samples = 1;
        ASSERT_TRUE(KIV::Render::SetPixelFormat(format));
        ASSERT_TRUE(KIV::Render::Startup());
    }

    void TearDown() override
    {
        KIV::Render::Shutdown();
        if (window) {
            window->Close();
        }
    }

    KIV::System::Window* window = nullptr;
};

// Registered once for the whole program, whichever test files include this.
inline testing::Environment* const displayEnvironment = testing::AddGlobalTestEnvironment(new DisplayEnvironment());

}
