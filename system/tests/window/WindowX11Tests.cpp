#include "system/Window.h"

#include "system/OSLayer.h"
#include "system/sdl/WindowSDL.h"

#include "system/tests/window/X11Messages.h"

#include "core/tests/CommandOutput.h"
#include "core/tests/TemporaryFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KIV::System;
using namespace KIV::System::OSKeyCode;
using KIV::Core::String;
using KIV::Core::Testing::RunCommand;
using KIV::Core::Vector2;
using KIV::System::Testing::SendDeleteWindow;
using KIV::System::Testing::SyncDisplay;

// A real window on a real X server (Xvfb in CI), driven with real input through XTest
// (xdotool), measured with the X tools (xwininfo).

namespace
{

struct Recorder : WindowEventListener
{
    void OnWindowSize(Window*, const Vector2<int>& size) override
    {
        events.push_back("size " + std::to_string(size.x) + "x" + std::to_string(size.y));
    }
    void OnWindowFocus(Window*, bool active) override { events.push_back(active ? "focus on" : "focus off"); }
    void OnWindowClose(Window*) override { events.push_back("close"); }
    void OnKey(Window* window, KeyCode key, bool pressed, int) override
    {
        events.push_back("key " + std::to_string(key) + (pressed ? " down" : " up"));
        if (pressed) {
            const Window::TypedText& text = window->GetTypedText();
            typed.push_back(std::to_string(key) + (text.source == Window::TypedText::ByLayout    ? " \"" + std::string(text.text) + "\""
                                                   : text.source == Window::TypedText::ByKeyCode ? " by code"
                                                                                                 : " nothing"));
        }
    }
    void OnMouseButton(Window*, int button, bool pressed, int) override
    {
        events.push_back("button " + std::to_string(button) + (pressed ? " down" : " up"));
    }
    void OnMouseMove(Window*, const Vector2<int>& position, int) override
    {
        lastMove = position;
        ++moves;
    }
    void OnMouseWheel(Window*, int steps, int) override { events.push_back("wheel " + std::to_string(steps)); }

    std::vector<std::string> events;
    std::vector<std::string> typed;  // each press's code and what its layout typed
    Vector2<int> lastMove;
    int moves = 0;
};

using Events = std::vector<std::string>;

class WindowX11 : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server";
        unsetenv("SDL_VIDEODRIVER");
        WindowSDL::OnLibraryStartup();
    }

    void SetUp() override
    {
        window = static_cast<WindowSDL*>(OSLayer::OpenWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(KIV::System::Testing::GetX11Window(window->GetHandle(), display, xid));
        window->SetTitle(String("Relentless Prairie Settler"));
        VideoMode mode;
        mode.fullScreen = false;
        mode.width = 1024;
        mode.height = 768;
        mode.refreshRate = 0;
        mode.bitsPerPixel = 32;
        ASSERT_TRUE(window->SetVideoMode(mode));
        window->AttachListener(&recorder);
        // Other programs' windows may share the display: ours goes on top and takes the
        // keyboard focus itself, and the pointer rests inside it.
        const std::string id = std::to_string(xid);
        RunCommand("xdotool windowraise " + id + " windowfocus " + id + " mousemove 200 200");
        Drain();
        recorder.events.clear();
    }

    void TearDown() override
    {
        if (window) {
            window->Close();
        }
    }

    // Brings every event the X server has produced so far to the listeners. xdotool has
    // finished its requests when it exits; a round trip on our own connection then puts
    // everything they caused in our queue.
    void Drain()
    {
        SyncDisplay(display);
        while (WindowSDL::DispatchMessages() > 0) {
        }
    }

    // SDL holds a focus loss back for a moment (to pass over the brief ones of keyboard
    // grabs) before it reports it, so focus changes are waited for, up to a bound.
    void DrainUntil(const std::vector<const Recorder*>& recorders)
    {
        for (int i = 0; i < 300; ++i) {
            Drain();
            bool all = true;
            for (const Recorder* each : recorders) {
                all = all && !each->events.empty();
            }
            if (all) {
                return;
            }
            SDL_Delay(10);
        }
    }

    Events Input(const std::string& xdotoolArguments)
    {
        recorder.events.clear();
        recorder.typed.clear();
        RunCommand("xdotool " + xdotoolArguments);
        Drain();
        return recorder.events;
    }

    WindowSDL* window = nullptr;
    void* display = nullptr;
    unsigned long xid = 0;
    Recorder recorder;
};

}

TEST_F(WindowX11, UsageExample)
{
    const std::string found = RunCommand("xdotool search --name 'Relentless Prairie Settler'");
    EXPECT_EQ(std::stoul(found), static_cast<unsigned long>(xid));

    EXPECT_EQ(Input("key a"), (Events{"key 12 down", "key 12 up"}));
    EXPECT_EQ(Input("click 1"), (Events{"button 0 down", "button 0 up"}));
}

TEST_F(WindowX11, ClientAreaIsTheModesSize)
{
    const std::string info = RunCommand("xwininfo -id " + std::to_string(xid));
    EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 768\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
}

TEST_F(WindowX11, GlAttributesAreThoseAskedBeforeTheWindowWasMade)
{
    SDL_GLContext context = SDL_GL_CreateContext(window->GetHandle());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    struct Case
    {
        const char* name;
        SDL_GLattr attribute;
        int expected;
    };
    const Case cases[] = {
        {"red", SDL_GL_RED_SIZE, 8},
        {"green", SDL_GL_GREEN_SIZE, 8},
        {"blue", SDL_GL_BLUE_SIZE, 8},
        {"alpha", SDL_GL_ALPHA_SIZE, 8},
        {"depth", SDL_GL_DEPTH_SIZE, 24},
        {"stencil", SDL_GL_STENCIL_SIZE, 8},
        {"double buffer", SDL_GL_DOUBLEBUFFER, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = -1;
        EXPECT_EQ(SDL_GL_GetAttribute(c.attribute, &value), 0);
        EXPECT_EQ(value, c.expected);
    }
    SDL_GL_DeleteContext(context);
}

TEST_F(WindowX11, RealKeyboardInput)
{
    struct Case
    {
        const char* name;
        const char* input;
        Events expected;
    };
    const Case cases[] = {
        // A held key: presses of a key already down are the server's auto-repeat.
        {"held key", "keydown a keydown a keydown a keyup a", {"key 12 down", "key 12 up"}},
        {"Alt alone", "key alt", {"key 142 down", "key 142 up"}},
        {"Alt and a letter", "key alt+x", {"key 142 down", "key 142 up"}},
        {"F10", "key F10", {}},
        {"shifted digit", "keydown shift keydown 1 keyup 1 keyup shift",
         {"key 138 down", "key 3 down", "key 3 up", "key 138 up"}},
        {"right Ctrl", "keydown Control_R keyup Control_R", {"key 140 down", "key 140 up"}},
        {"keypad 5 without Num Lock", "key KP_Begin", {"key 56 down", "key 56 up"}},
        {"arrow", "key Left", {"key 90 down", "key 90 up"}},
        {"escape", "key Escape", {"key 81 down", "key 81 up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Input(c.input), c.expected);
    }
}

// Keyboard layouts switched on the display (setxkbmap) under real key presses. The display's
// keymap is saved before and put back after each test, whatever it ends with.
class WindowX11Layouts : public WindowX11
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        keymap = (folder.Path() / "saved.xkb").string();
        int status = 0;
        RunCommand("xkbcomp -w 0 \"$DISPLAY\" '" + keymap + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << "xkbcomp could not save the keymap";
        WindowX11::SetUp();
    }

    void TearDown() override
    {
        WindowX11::TearDown();
        RunCommand("xkbcomp -w 0 '" + keymap + "' \"$DISPLAY\" 2>&1");
    }

    // Switches the layout and lets SDL hear of the new keymap.
    void Layout(const std::string& layout)
    {
        int status = 0;
        RunCommand("setxkbmap " + layout + " 2>&1", &status);
        ASSERT_EQ(status, 0) << "setxkbmap " << layout;
        Drain();
    }

    KIV::Core::Testing::TemporaryFolder folder{"kiv-keymap"};
    std::string keymap;
};

TEST_F(WindowX11Layouts, AKeyHeldAcrossALayoutSwitchIsReleasedAsItWasPressed)
{
    // German swaps Y and Z: the key pressed as Y under the US layout is Z when let go.
    Layout("us");
    EXPECT_EQ(Input("keydown y"), (Events{"key 36 down"}));
    Layout("de");
    EXPECT_EQ(Input("keyup z"), (Events{"key 36 up"}));
    // Neither key is left held: each is reported on its next press.
    EXPECT_EQ(Input("key z"), (Events{"key 37 down", "key 37 up"}));
    EXPECT_EQ(Input("key y"), (Events{"key 36 down", "key 36 up"}));
}

TEST_F(WindowX11Layouts, APressCarriesWhatItsLayoutTyped)
{
    struct Case
    {
        const char* layout;
        const char* input;
        Events typed;
    };
    const Case cases[] = {
        {"us", "key a", {"12 \"a\""}},
        {"us", "key shift+a", {"138 by code", "12 \"A\""}},
        {"us", "key Caps_Lock shift+a Caps_Lock", {"74 by code", "138 by code", "12 \"a\"", "74 by code"}},
        {"us", "key KP_Begin", {"56 by code"}},
        {"us", "key ctrl+a", {"140 by code", "12 by code"}},
        {"de", "key udiaeresis", {"45 \"\xC3\xBC\""}},
        {"de", "key shift+2", {"138 by code", "4 \"\"\""}},
        {"de", "key ctrl+udiaeresis", {"140 by code", "45 \"\xC3\xBC\""}},
        {"de", "key y", {"36 \"y\""}},
        {"fr", "key eacute", {"4 \"\xC3\xA9\""}},
        {"fr", "key a", {"12 \"a\""}},
        {"fr", "key ctrl+a", {"140 by code", "12 by code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.input);
        Layout(c.layout);
        Input(c.input);
        EXPECT_EQ(recorder.typed, c.typed);
    }
}

TEST_F(WindowX11, RealMouseInput)
{
    EXPECT_EQ(Input("click 3"), (Events{"button 1 down", "button 1 up"}));
    EXPECT_EQ(Input("click 2"), (Events{"button 2 down", "button 2 up"}));
    EXPECT_EQ(Input("click 4"), (Events{"wheel -1"}));  // away from the user
    EXPECT_EQ(Input("click 5"), (Events{"wheel 1"}));

    // Many small moves arrive as one, the newest.
    recorder.moves = 0;
    RunCommand("xdotool mousemove 300 300 mousemove 301 302 mousemove 305 306 mousemove 310 320");
    SyncDisplay(display);
    ASSERT_GE(WindowSDL::DispatchMessages(), 1);
    EXPECT_EQ(recorder.moves, 1);
    EXPECT_EQ(recorder.lastMove.x, 310);
    EXPECT_EQ(recorder.lastMove.y, 320);
}

TEST_F(WindowX11, CloseBoxIsARequestOnly)
{
    SendDeleteWindow(display, xid);
    Drain();
    EXPECT_EQ(recorder.events, (Events{"close"}));
    EXPECT_NE(RunCommand("xwininfo -id " + std::to_string(xid)).find("IsViewable"), std::string::npos);
}

TEST_F(WindowX11, FullScreenAtTheDisplaysModeAndBack)
{
    std::vector<VideoMode> modes;
    window->EnumerateVideoModes(modes);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_FALSE(modes[0].fullScreen);  // Xvfb's 24-bit screen keeps 4 bytes a pixel
    const VideoMode fullScreen = modes[1];
    ASSERT_TRUE(fullScreen.fullScreen);
    ASSERT_TRUE(window->SetVideoMode(fullScreen));
    Drain();
    EXPECT_TRUE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);

    VideoMode windowed = modes[0];
    windowed.width = 800;
    windowed.height = 600;
    ASSERT_TRUE(window->SetVideoMode(windowed));
    Drain();
    EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
    const std::string info = RunCommand("xwininfo -id " + std::to_string(xid));
    EXPECT_NE(info.find("Width: 800\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 600\n"), std::string::npos) << info;
}

TEST_F(WindowX11, FocusMovesBetweenWindows)
{
    WindowSDL* other = static_cast<WindowSDL*>(OSLayer::OpenWindow());
    ASSERT_NE(other, nullptr);
    void* otherDisplay = nullptr;
    unsigned long otherId = 0;
    ASSERT_TRUE(KIV::System::Testing::GetX11Window(other->GetHandle(), otherDisplay, otherId));
    VideoMode mode = window->GetVideoMode();
    mode.width = 320;
    mode.height = 240;
    ASSERT_TRUE(other->SetVideoMode(mode));
    Recorder otherRecorder;
    other->AttachListener(&otherRecorder);
    Input("windowfocus --sync " + std::to_string(xid));  // showing the other may have moved it
    for (int i = 0; i < 30; ++i) {  // and let a held-back focus loss of either come through
        Drain();
        SDL_Delay(10);
    }
    recorder.events.clear();
    otherRecorder.events.clear();

    Input("windowfocus --sync " + std::to_string(otherId));
    DrainUntil({&recorder, &otherRecorder});
    EXPECT_EQ(recorder.events, (Events{"focus off"}));
    EXPECT_EQ(otherRecorder.events, (Events{"focus on"}));

    otherRecorder.events.clear();
    Input("windowfocus --sync " + std::to_string(xid));
    DrainUntil({&recorder, &otherRecorder});
    EXPECT_EQ(recorder.events, (Events{"focus on"}));
    EXPECT_EQ(otherRecorder.events, (Events{"focus off"}));
    other->Close();
}

// The application loop under a burst of real input, in a process of its own (the exit request
// is never withdrawn), started afresh so that it has its own X connection.
namespace
{

struct BurstListener : WindowEventListener
{
    void OnWindowClose(Window*) override
    {
        ++closes;
        OSLayer::RequestExit();
    }

    int closes = 0;
};

BurstListener listener;
int frames = 0;

// A shown window with the pointer inside it, heard by the listener;
// its X connection and id. Ends the process when there is none.
void OpenListenedWindow(void*& display, unsigned long& xid)
{
    unsetenv("SDL_VIDEODRIVER");
    WindowSDL::OnLibraryStartup();
    Window* window = OSLayer::OpenWindow();
    if (!window || !window->SetVideoMode({false, 1024, 768, 0, 32}) ||
        !KIV::System::Testing::GetX11Window(static_cast<WindowSDL*>(window)->GetHandle(), display, xid)) {
        std::_Exit(100);
    }
    window->AttachListener(&listener);
    const std::string id = std::to_string(xid);
    RunCommand("xdotool windowraise " + id + " windowfocus --sync " + id + " mousemove 200 200");
}

}

TEST(WindowX11Loop, ACloseBoxOvertakesABurstOfRealClicks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server";
    EXPECT_EXIT(
        {
            void* display = nullptr;
            unsigned long xid = 0;
            OpenListenedWindow(display, xid);
            RunCommand("xdotool click --repeat 1000 --delay 0 1");
            SendDeleteWindow(display, xid);
            SyncDisplay(display);
            OSLayer::RunApplication([] {
                if (++frames == 20000) {
                    OSLayer::RequestExit();
                }
            });
            // The close came before the first frame, and the program stopped there.
            std::_Exit(listener.closes == 1 && frames == 0 ? 0 : 1 + frames % 200);
        },
        testing::ExitedWithCode(0), "");
}
