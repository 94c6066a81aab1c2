#include "system/OSLayer.h"

#include "core/tests/LogCapture.h"
#include "system/Thread.h"
#include "system/Window.h"
#include "system/sdl/WindowSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <vector>
#include <unistd.h>

using namespace KIV::System;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

// The exit request is never withdrawn, so each loop runs in a child process of its own
// (a death-test child) and reports through its exit code: 0 when every check held.

namespace
{

int frames = 0;
int failure = 0;  // the first failed check in a child, reported as its exit code

void Check(bool condition, int code)
{
    if (!condition && failure == 0) {
        failure = code;
    }
}

int PendingUserEvents()
{
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT);
}

void PushUserEvent()
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

// Only SDL's event queue, in a fresh state: a child may inherit a running SDL from a parent
// that ran window tests.
void StartEventsOnly()
{
    WindowSDL::OnLibraryShutdown();
    SDL_Quit();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_InitSubSystem(SDL_INIT_EVENTS);
}

// Opens a window under SDL's display-less video driver.
Window* OpenDummyWindow()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return OSLayer::OpenWindow();
}

struct ExitOnClose : WindowEventListener
{
    void OnWindowClose(Window*) override
    {
        ++closes;
        OSLayer::RequestExit();
    }
    int closes = 0;
};

// Hears what a burst of input brings and ends the program on a close, as the game does.
struct BurstListener : ExitOnClose
{
    void OnKey(Window*, OSKeyCode::KeyCode key, bool pressed, int) override
    {
        keys.push_back(pressed ? key : -key);
    }
    void OnMouseButton(Window*, int, bool, int) override { ++buttons; }
    std::vector<int> keys;  // codes pressed, negated for releases
    int buttons = 0;
};

// Scancodes of the letters a to z, by turn: a burst of typing.
SDL_Scancode Letter(int i)
{
    return static_cast<SDL_Scancode>(SDL_SCANCODE_A + i % 26);
}

void PushKey(unsigned windowId, SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

void PushClick(unsigned windowId)
{
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

unsigned WindowId(Window* window)
{
    return SDL_GetWindowID(static_cast<WindowSDL*>(window)->GetHandle());
}

std::string debugger;

void CaptureDebugger(const char* text)
{
    debugger += text;
}

struct DebuggerCapture
{
    DebuggerCapture()
    {
        debugger.clear();
        Log::SetDebuggerOutput(&CaptureDebugger);
    }
    ~DebuggerCapture() { Log::SetDebuggerOutput(nullptr); }
};

}

TEST(OSLayer, UsageExample)
{
    // A frame function that asks to stop on its third call runs exactly three times.
    EXPECT_EXIT(
        {
            OSLayer::RunApplication([] {
                if (++frames == 3) {
                    OSLayer::RequestExit();
                }
            });
            std::_Exit(frames);
        },
        testing::ExitedWithCode(3), "");

    EXPECT_EQ(OSLayer::GetProcessId(), static_cast<unsigned long>(getpid()));
    ASSERT_TRUE(OSLayer::SetEnvironment("KIV_OSLAYER_TEST", "a value"));
    EXPECT_STREQ(OSLayer::GetEnvironment("KIV_OSLAYER_TEST"), "a value");
}

TEST(OSLayer, ExitRequestedBeforeTheLoopRunsNoFrame)
{
    EXPECT_EXIT(
        {
            OSLayer::RequestExit();
            OSLayer::RunApplication([] { ++frames; });
            std::_Exit(frames);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OSLayer, SecondLoopReturnsAtOnce)
{
    EXPECT_EXIT(
        {
            OSLayer::RunApplication([] {
                ++frames;
                OSLayer::RequestExit();
            });
            OSLayer::RunApplication([] { frames += 100; });
            std::_Exit(frames);
        },
        testing::ExitedWithCode(1), "");
}

TEST(OSLayer, EveryMessageQueuedBeforeAPassIsHandledInItAndAFrameEveryPass)
{
    EXPECT_EXIT(
        {
            StartEventsOnly();
            for (int i = 0; i < 5; ++i) {
                PushUserEvent();
            }
            OSLayer::RunApplication([] {
                ++frames;
                Check(PendingUserEvents() == 0, frames);
                if (frames == 3) {
                    OSLayer::RequestExit();
                }
            });
            std::_Exit(failure);
        },
        testing::ExitedWithCode(0), "");

    // A message arriving during every pass waits for the next one, and every pass still
    // calls the frame: a stream of input never starves the frame.
    EXPECT_EXIT(
        {
            StartEventsOnly();
            PushUserEvent();
            OSLayer::RunApplication([] {
                PushUserEvent();
                Check(PendingUserEvents() == 1, 10 + frames);
                if (++frames == 20) {
                    OSLayer::RequestExit();
                }
            });
            std::_Exit(failure ? failure : frames);
        },
        testing::ExitedWithCode(20), "");
}

TEST(OSLayer, QuitMessageDoesNotEndTheLoop)
{
    EXPECT_EXIT(
        {
            StartEventsOnly();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            OSLayer::RunApplication([] {
                if (++frames == 3) {
                    OSLayer::RequestExit();
                }
            });
            std::_Exit(frames);
        },
        testing::ExitedWithCode(3), "");
}

TEST(OSLayer, ExitAskedByAHandlerPreventsTheNextFrame)
{
    EXPECT_EXIT(
        {
            Window* window = OpenDummyWindow();
            if (!window) {
                std::_Exit(100);
            }
            static ExitOnClose listener;
            window->AttachListener(&listener);
            static unsigned id = SDL_GetWindowID(static_cast<WindowSDL*>(window)->GetHandle());
            OSLayer::RunApplication([] {
                if (++frames == 2) {
                    SDL_Event close{};
                    close.type = SDL_WINDOWEVENT;
                    close.window.event = SDL_WINDOWEVENT_CLOSE;
                    close.window.windowID = id;
                    SDL_PushEvent(&close);
                }
            });
            window->Close();
            std::_Exit(listener.closes == 1 ? frames : 50);
        },
        testing::ExitedWithCode(2), "");
}

// SIGTERM (as `timeout` and service managers send it) must end a program whose close
// handler asks to exit, instead of being swallowed by the video system.
TEST(OSLayer, TerminationSignalIsACloseRequest)
{
    EXPECT_EXIT(
        {
            Window* window = OpenDummyWindow();
            if (!window) {
                std::_Exit(100);
            }
            static ExitOnClose listener;
            window->AttachListener(&listener);
            OSLayer::RunApplication([] {
                if (++frames == 1) {
                    raise(SIGTERM);
                }
                if (frames > 100) {
                    OSLayer::RequestExit();
                }
            });
            window->Close();
            std::_Exit(listener.closes == 1 ? frames : 50);
        },
        testing::ExitedWithCode(1), "");
}

// A close request queued behind a burst of input (a thousand clicks, five thousand typed
// characters) ends the program before the next frame, instead of after one frame for each
// message ahead of it.
TEST(OSLayer, ACloseRequestOvertakesABurstOfInput)
{
    struct Case
    {
        const char* name;
        bool typing;  // 5,000 key presses and releases, else 1,000 clicks
        bool signal;  // SIGTERM, else the close box
    };
    const Case cases[] = {
        {"clicks, then the close box", false, false},
        {"typing, then the close box", true, false},
        {"clicks, then SIGTERM", false, true},
        {"typing, then SIGTERM", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                WindowSDL::OnLibraryStartup();
                Window* window = OpenDummyWindow();
                if (!window) {
                    std::_Exit(100);
                }
                static BurstListener listener;
                window->AttachListener(&listener);
                const unsigned id = WindowId(window);
                for (int i = 0; i < (c.typing ? 5000 : 1000); ++i) {
                    if (c.typing) {
                        PushKey(id, Letter(i), true);
                        PushKey(id, Letter(i), false);
                    } else {
                        PushClick(id);
                    }
                }
                if (c.signal) {
                    raise(SIGTERM);
                } else {
                    SDL_Event close{};
                    close.type = SDL_WINDOWEVENT;
                    close.window.event = SDL_WINDOWEVENT_CLOSE;
                    close.window.windowID = id;
                    SDL_PushEvent(&close);
                }
                OSLayer::RunApplication([] {
                    if (++frames == 20000) {
                        OSLayer::RequestExit();
                    }
                });
                window->Close();
                std::_Exit(listener.closes == 1 && frames == 0 ? 0 : 1 + frames % 200);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Handling the whole queue each pass loses nothing: 5,000 characters typed in a burst all
// reach the listener, in order, before the first frame.
TEST(OSLayer, ABurstOfTypingArrivesWhole)
{
    EXPECT_EXIT(
        {
            WindowSDL::OnLibraryStartup();
            Window* window = OpenDummyWindow();
            if (!window) {
                std::_Exit(100);
            }
            static BurstListener listener;
            window->AttachListener(&listener);
            const unsigned id = WindowId(window);
            for (int i = 0; i < 5000; ++i) {
                PushKey(id, Letter(i), true);
                PushKey(id, Letter(i), false);
            }
            OSLayer::RunApplication([] {
                ++frames;
                Check(listener.keys.size() == 10000, 1);
                for (size_t i = 0; i < listener.keys.size() && failure == 0; ++i) {
                    const int key = OSKeyCode::KeyA + static_cast<int>(i / 2) % 26;
                    Check(listener.keys[i] == (i % 2 == 0 ? key : -key), 2);
                }
                OSLayer::RequestExit();
            });
            window->Close();
            std::_Exit(failure ? failure : 10 + frames);
        },
        testing::ExitedWithCode(11), "");
}

TEST(OSLayer, EnvironmentCases)
{
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"KIV_OSLAYER_A", "plain"},
        {"KIV_OSLAYER_A", "overwritten"},
        {"KIV_OSLAYER_B", ""},
        {"KIV_OSLAYER_C", "with=equals and spaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        ASSERT_TRUE(OSLayer::SetEnvironment(c.name, c.value));
        ASSERT_NE(OSLayer::GetEnvironment(c.name), nullptr);
        EXPECT_STREQ(OSLayer::GetEnvironment(c.name), c.value);
    }
    unsetenv("KIV_OSLAYER_UNSET");
    EXPECT_EQ(OSLayer::GetEnvironment("KIV_OSLAYER_UNSET"), nullptr);

    // Exactly 1,024 characters of "name=value" still fit.
    const std::string value(1024 - std::string("KIV_OSLAYER_D=").size(), 'v');
    EXPECT_TRUE(OSLayer::SetEnvironment("KIV_OSLAYER_D", value.c_str()));
    EXPECT_EQ(std::string(OSLayer::GetEnvironment("KIV_OSLAYER_D")), value);
}

TEST(OSLayer, EnvironmentFailures)
{
    LogCapture capture;
    // One character more than fits would have been cut to a different value: refused.
    const std::string value(1025 - std::string("KIV_OSLAYER_E=").size(), 'v');
    setenv("KIV_OSLAYER_E", "before", 1);
    EXPECT_FALSE(OSLayer::SetEnvironment("KIV_OSLAYER_E", value.c_str()));
    EXPECT_STREQ(OSLayer::GetEnvironment("KIV_OSLAYER_E"), "before");
    EXPECT_FALSE(OSLayer::SetEnvironment("KIV=OSLAYER", "x"));
    EXPECT_FALSE(OSLayer::SetEnvironment("", "x"));
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.system");
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Environment variable KIV_OSLAYER_E is too long to set.\n");
    EXPECT_EQ(capture.lines[1].text, "Could not set environment variable KIV=OSLAYER.\n");
}

TEST(OSLayer, SleepOutlastsSignals)
{
    struct sigaction action{};
    action.sa_handler = [](int) {};
    struct sigaction previous{};
    sigaction(SIGALRM, &action, &previous);
    itimerval timer{};
    timer.it_value.tv_usec = 2000;     // interrupt the sleep after 2 ms, and every 2 ms
    timer.it_interval.tv_usec = 2000;
    setitimer(ITIMER_REAL, &timer, nullptr);

    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    OSLayer::Sleep(30);
    clock_gettime(CLOCK_MONOTONIC, &end);

    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    const double slept = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    EXPECT_GE(slept, 0.030);
}

TEST(OSLayer, DebugMessageGoesToTheDebuggerOutput)
{
    DebuggerCapture capture;
    OSLayer::DebugMessage("first ");
    OSLayer::DebugMessage("second\n");
    EXPECT_EQ(debugger, "first second\n");
}

TEST(OSLayer, AssertWithoutABoxWritesAndCarriesOn)
{
    struct Case
    {
        const char* name;
        const char* noBox;    // KIV_NO_MESSAGE_BOX, null for unset
        const char* display;  // DISPLAY, null for unset
    };
    const Case cases[] = {
        {"switched off", "1", ":0"},
        {"switched off by an empty value", "", ":0"},
        {"no display", nullptr, nullptr},
        {"empty display", nullptr, ""},
    };
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.noBox ? setenv("KIV_NO_MESSAGE_BOX", c.noBox, 1) : unsetenv("KIV_NO_MESSAGE_BOX");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        DebuggerCapture capture;
        EXPECT_TRUE(OSLayer::Assert("Index out of range"));
        EXPECT_EQ(debugger, "Index out of range\nWould you like to interrupt execution?\n");
    }
}

TEST(OSLayer, AssertTextIsCutAt1024Characters)
{
    setenv("KIV_NO_MESSAGE_BOX", "1", 1);
    DebuggerCapture capture;
    const std::string text(2000, 'x');
    EXPECT_TRUE(OSLayer::Assert(text.c_str()));
    EXPECT_EQ(debugger, std::string(1024, 'x') + "\n");
}

TEST(OSLayer, ConvertToNativePathKeepsThePath)
{
    KIV::Core::String path("data/sprites/cow.tga");
    const KIV::Core::String shared = path;
    OSLayer::ConvertToNativePath(path);
    EXPECT_TRUE(path == "data/sprites/cow.tga");
    EXPECT_TRUE(shared == "data/sprites/cow.tga");
}
