/*
 * Feeds made-up SDL events to a window and compares what its listeners hear with lists of short
 * strings. The fixture opens a window, throws away the events of opening it and attaches a
 * recorder; its helpers queue events, and Take dispatches them until none are left and hands back
 * the recorded lines. Nothing reaches a listener before a dispatch, so a test queues a whole
 * sequence first and then checks it. Window state is also read straight from SDL, by handle or by
 * id, to show that the real window followed. A test that closes the fixture's window itself must
 * null the pointer, or the teardown would close it again.
 */
#include "system/Window.h"

#include "core/tests/LogCapture.h"
#include "system/OSLayer.h"
#include "system/sdl/WindowSDL.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace KIV::System;
using namespace KIV::System::OSKeyCode;
using KIV::Core::Log;
using KIV::Core::String;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;

// Window behaviour and event translation under SDL's display-less video driver, with
// events pushed onto SDL's queue. Real X11 windows and real input are tested under Xvfb in
// tests/window/.

namespace
{

// Turns each callback into one line of text, so that content and order are compared together as a
// vector. The name goes in front of each line and tells several recorders apart.
struct Recorder : WindowEventListener
{
    void OnWindowSize(Window*, const Vector2<int>& size) override
    {
        Add("size " + std::to_string(size.x) + "x" + std::to_string(size.y));
    }
    void OnWindowFocus(Window*, bool active) override { Add(active ? "focus on" : "focus off"); }
    void OnWindowClose(Window* window) override
    {
        Add("close");
        closed = window;
    }
    void OnKey(Window*, KeyCode key, bool pressed, int modifiers) override
    {
        Add("key " + std::to_string(key) + (pressed ? " down " : " up ") + std::to_string(modifiers));
    }
    // The modifiers of mouse callbacks are left out of the text, so no expectation on mouse events
    // checks them.
    void OnMouseButton(Window*, int button, bool pressed, int) override
    {
        Add("button " + std::to_string(button) + (pressed ? " down" : " up"));
    }
    void OnMouseMove(Window*, const Vector2<int>& position, int) override
    {
        Add("move " + std::to_string(position.x) + "," + std::to_string(position.y));
    }
    void OnMouseWheel(Window*, int steps, int) override { Add("wheel " + std::to_string(steps)); }

    void Add(const std::string& event) { events.push_back(name + event); }

    std::string name;
    std::vector<std::string> events;
    // The window that last asked to close, kept as a pointer because the text line does not say
    // which window it was.
    Window* closed = nullptr;
};

using Events = std::vector<std::string>;

class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SDL chooses its video driver when video is initialised, so the variable has to be set
        // before the library starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WindowSDL::OnLibraryStartup();
        window = static_cast<WindowSDL*>(OSLayer::OpenWindow());
        ASSERT_NE(window, nullptr);
        id = SDL_GetWindowID(window->GetHandle());
        // Opening a window can queue events of its own. They are dispatched before the recorder is
        // attached, so each test begins with an empty list.
        Drain();
        window->AttachListener(&recorder);
    }

    void TearDown() override
    {
        if (window) {
            window->Close();
        }
    }

    // Hands every pending event to the windows; returns how many were dispatched.
    static int Drain()
    {
        int count = 0;
        // One dispatch may leave or cause further events, so the loop goes on until a call reports
        // 0.
        while (const int dispatched = WindowSDL::DispatchMessages()) {
            count += dispatched;
        }
        return count;
    }

    // SDL_PushEvent queues the event without updating SDL's own keyboard state. The modifiers
    // therefore travel in mod alone, and a test has to pass the value that would hold at that
    // moment.
    void Key(bool down, SDL_Scancode scancode, SDL_Keycode symbol, Uint16 mod = KMOD_NONE, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = id;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }

    void WindowEvent(Uint8 type, int data1 = 0, int data2 = 0, unsigned windowId = 0)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        // SDL gives no window the id 0, so 0 can stand for the fixture's own window.
        event.window.windowID = windowId ? windowId : id;
        event.window.event = type;
        event.window.data1 = data1;
        event.window.data2 = data2;
        SDL_PushEvent(&event);
    }

    void Button(bool down, Uint8 button)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = id;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = id;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    void Wheel(float preciseY, bool flipped = false)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = id;
        // The whole-number field loses the fraction, as the cast cuts towards zero: 0.5 and -0.75
        // both become 0. The exact amount stays in preciseY.
        event.wheel.y = static_cast<Sint32>(preciseY);
        event.wheel.preciseY = preciseY;
        event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
    }

    // Empties the recorder after copying it, so each call returns what happened since the previous
    // one. It reads the fixture's recorder alone; tests with other listeners call Drain and look
    // at those directly.
    Events Take()
    {
        Drain();
        Events events = recorder.events;
        recorder.events.clear();
        return events;
    }

    VideoMode Windowed(int width, int height)
    {
        VideoMode mode;
        mode.fullScreen = false;
        mode.width = width;
        mode.height = height;
        mode.refreshRate = 0;
        mode.bitsPerPixel = 32;
        return mode;
    }

    WindowSDL* window = nullptr;
    // The SDL id as it was at setup, used to address the pushed events. It outlives the SDL
    // window, which lets tests look up a closed one, but it must be replaced when the handle is
    // recreated.
    unsigned id = 0;
    Recorder recorder;
};

}

TEST_F(WindowTest, UsageExample)
{
    window->SetTitle(String("Relentless Prairie Settler"));
    std::vector<VideoMode> modes;
    window->EnumerateVideoModes(modes);
    ASSERT_FALSE(modes.empty());
    // The list started empty, so the first entry is the desktop's windowed mode. Changing its size
    // keeps the other fields valid.
    VideoMode mode = modes[0];
    mode.width = 1024;
    mode.height = 768;
    ASSERT_TRUE(window->SetVideoMode(mode));
    EXPECT_EQ(window->GetVideoMode().width, 1024);
    EXPECT_TRUE(window->GetTitle() == "Relentless Prairie Settler");

    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->GetHandle(), &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_HIDDEN);
    // Drops whatever the mode change queued, so that the key lines below stand alone.
    Take();

    Key(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    Key(false, SDL_SCANCODE_SPACE, SDLK_SPACE);
    EXPECT_EQ(Take(), (Events{"key 1 down 0", "key 1 up 0"}));
}

TEST(WindowKeys, TranslationTable)
{
    WindowSDL::OnLibraryStartup();
    struct Case
    {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode symbol;
        int expected;
    };
    // A Latin letter goes by its symbol: the Q position giving 'a' yields 12, the code of A. Other
    // symbols fall back to the position: the F position giving a Cyrillic letter yields 17, which
    // is 12 + 5, and the 1 key giving '&' yields 3. Left and right modifiers share a code, as do
    // the two Enter keys. A key without a code gives 0, and so does scancode 600, although its
    // symbol alone would be valid.
    const Case cases[] = {
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, 1},
        {"digit 0", SDL_SCANCODE_0, SDLK_0, 2},
        {"digit 9", SDL_SCANCODE_9, SDLK_9, 11},
        {"letter A", SDL_SCANCODE_A, SDLK_a, 12},
        {"letter Z", SDL_SCANCODE_Z, SDLK_z, 37},
        {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 38},
        {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, 43},
        {"back quote", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 44},
        {"left bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 45},
        {"quote", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 48},
        {"extra 102-key key", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 50},
        {"layout: A on the Q position", SDL_SCANCODE_Q, SDLK_a, 12},
        {"layout: a non-Latin letter keeps the position", SDL_SCANCODE_F, 0x0430, 17},
        {"layout: a digit key giving '&' keeps the position", SDL_SCANCODE_1, SDLK_AMPERSAND, 3},
        {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 51},
        {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, 56},
        {"keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, 60},
        {"keypad multiply", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 62},
        {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 67},
        {"keypad decimal", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 66},
        {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 69},
        {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 70},
        {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 72},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 72},
        {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 73},
        {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 74},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 81},
        {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 86},
        {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, 90},
        {"up", SDL_SCANCODE_UP, SDLK_UP, 91},
        {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 92},
        {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, 93},
        {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 98},
        {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 99},
        {"help", SDL_SCANCODE_HELP, SDLK_HELP, 100},
        {"left Windows key", SDL_SCANCODE_LGUI, SDLK_LGUI, 101},
        {"applications", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 103},
        {"sleep", SDL_SCANCODE_SLEEP, SDLK_SLEEP, 106},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, 107},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, 118},
        {"F24", SDL_SCANCODE_F24, SDLK_F24, 130},
        {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 131},
        {"scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 132},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 138},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 138},
        {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 140},
        {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 140},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, 142},
        {"right alt", SDL_SCANCODE_RALT, SDLK_MODE, 142},
        {"browser back", SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, 144},
        {"volume mute", SDL_SCANCODE_MUTE, SDLK_MUTE, 151},
        {"play/pause", SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 157},
        {"calculator", SDL_SCANCODE_CALCULATOR, SDLK_CALCULATOR, 161},
        {"a key without a code", SDL_SCANCODE_POWER, SDLK_POWER, 0},
        {"out of range", static_cast<SDL_Scancode>(600), SDLK_a, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowSDL::TranslateKey(c.scancode, c.symbol), c.expected);
    }

    // Codes that no scancode may map to. The loop reads the raw table rather than TranslateKey, so
    // it also covers the keys that have no case above.
    const int neverProduced[] = {61, 68, 75, 79, 104, 105, 139, 141, 143};
    // SDL's scancode arrays hold 512 entries, so this visits each valid index.
    for (int scancode = 0; scancode < 512; ++scancode) {
        const int code = WindowSDL::key_map[scancode];
        SCOPED_TRACE(scancode);
        EXPECT_LE(code, 174);
        for (int never : neverProduced) {
            EXPECT_NE(code, never);
        }
    }
}

// Six key-down events and one key-up are queued, but the listener hears one of each.
TEST_F(WindowTest, HeldKeyGivesOnePressAndOneRelease)
{
    Key(true, SDL_SCANCODE_A, SDLK_a);
    for (int i = 0; i < 5; ++i) {
        Key(true, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true);  // auto-repeat
    }
    Key(false, SDL_SCANCODE_A, SDLK_a);
    EXPECT_EQ(Take(), (Events{"key 12 down 0", "key 12 up 0"}));
}

// Alt held without Ctrl silences a letter pressed under it, and F10 is silent by itself. A release
// is reported when its press was, whatever the modifiers are by then. In the expected lines Ctrl
// counts 1 and Alt 4, so both together give 5.
TEST_F(WindowTest, SystemKeys)
{
    struct Step
    {
        bool down;
        SDL_Scancode scancode;
        SDL_Keycode symbol;
        Uint16 mod;
    };
    struct Case
    {
        const char* name;
        // The cases share one window, and its record of held keys is not reset between them. A
        // case must release each key it presses, or the next one would start with that key down.
        std::vector<Step> steps;
        Events expected;
    };
    const Case cases[] = {
        {"Alt alone", {{true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT}, {false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE}},
         {"key 142 down 4", "key 142 up 0"}},
        {"Alt and a letter give only Alt",
         {{true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT},
          {true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT},
          {false, SDL_SCANCODE_X, SDLK_x, KMOD_LALT},
          {false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE}},
         {"key 142 down 4", "key 142 up 0"}},
        {"F10 raises nothing", {{true, SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE}, {false, SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE}},
         {}},
        {"F9 is an ordinary key", {{true, SDL_SCANCODE_F9, SDLK_F9, KMOD_NONE}, {false, SDL_SCANCODE_F9, SDLK_F9, KMOD_NONE}},
         {"key 115 down 0", "key 115 up 0"}},
        {"Ctrl and Alt together are a character chord",
         {{true, SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_RALT}, {false, SDL_SCANCODE_E, SDLK_e, KMOD_LCTRL | KMOD_RALT}},
         {"key 16 down 5", "key 16 up 5"}},
        {"a letter of an Alt chord released after Alt stays silent",
         {{true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT},
          {true, SDL_SCANCODE_X, SDLK_x, KMOD_LALT},
          {false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE},
          {false, SDL_SCANCODE_X, SDLK_x, KMOD_NONE}},
         {"key 142 down 4", "key 142 up 0"}},
        {"a key held before Alt still reports its release",
         {{true, SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE},
          {true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT},
          {false, SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LALT},
          {false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE}},
         {"key 92 down 0", "key 142 down 4", "key 92 up 4", "key 142 up 0"}},
        {"left and right Ctrl are one key, held from the first press to the last release",
         {{true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL},
          {true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_CTRL},
          {false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_RCTRL},
          {false, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE}},
         {"key 140 down 1", "key 140 up 0"}},
        {"right Ctrl alone", {{true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL}, {false, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NONE}},
         {"key 140 down 1", "key 140 up 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All steps are queued before the first is dispatched, so the expected modifiers must come
        // from each event and not from the state at dispatch time. For the two Ctrl keys, the
        // second press and the first release give no line, because one of the pair is still down.
        for (const Step& step : c.steps) {
            Key(step.down, step.scancode, step.symbol, step.mod);
        }
        EXPECT_EQ(Take(), c.expected);
    }
}

// The expected value is a sum of bits: Ctrl 1, Shift 2, Caps Lock 16, Num Lock 32 and Scroll Lock
// 64. Right Shift with Caps Lock gives 2 + 16 = 18, and all five give 115. The GUI key adds
// nothing. Alt has no case, since a letter under Alt alone is not reported.
TEST_F(WindowTest, ModifierBits)
{
    struct Case
    {
        Uint16 mod;
        int expected;
    };
    const Case cases[] = {
        {KMOD_NONE, 0},
        {KMOD_RCTRL, 1},
        {KMOD_LSHIFT, 2},
        {KMOD_RSHIFT | KMOD_CAPS, 18},
        {KMOD_NUM, 32},
        {KMOD_SCROLL, 64},
        {KMOD_LCTRL | KMOD_LSHIFT | KMOD_CAPS | KMOD_NUM | KMOD_SCROLL, 115},
        {KMOD_GUI, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        Key(true, SDL_SCANCODE_B, SDLK_b, c.mod);
        // The release carries the same modifiers as the press, so both lines show the bits and the
        // key is up again for the next case.
        Key(false, SDL_SCANCODE_B, SDLK_b, c.mod);
        const std::string bits = std::to_string(c.expected);
        EXPECT_EQ(Take(), (Events{"key 13 down " + bits, "key 13 up " + bits}));
    }
}

// Buttons are numbered left 0, right 1, middle 2, whereas SDL counts left, middle, right from 1.
// Both the order and the base differ, so a simple subtraction would swap right and middle.
TEST_F(WindowTest, MouseButtonsAndWheel)
{
    Button(true, SDL_BUTTON_LEFT);
    Button(false, SDL_BUTTON_LEFT);
    Button(true, SDL_BUTTON_RIGHT);
    Button(true, SDL_BUTTON_MIDDLE);
    Button(true, SDL_BUTTON_X1);  // no engine button
    EXPECT_EQ(Take(), (Events{"button 0 down", "button 0 up", "button 1 down", "button 2 down"}));

    struct Case
    {
        const char* name;
        float preciseY;
        bool flipped;
        // The sign is the opposite of SDL's: 2.0 becomes -2, and a flipped wheel turns it back, so
        // 1.0 becomes 1. Less than a notch still reaches the listener, as a step count of 0.
        int steps;
    };
    const Case cases[] = {
        {"one notch away from the user", 1.0f, false, -1},
        {"two notches at once", 2.0f, false, -2},
        {"one notch towards the user", -1.0f, false, 1},
        {"less than a notch", 0.5f, false, 0},
        {"less than a notch towards the user", -0.75f, false, 0},
        {"a flipped wheel", 1.0f, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wheel(c.preciseY, c.flipped);
        EXPECT_EQ(Take(), (Events{"wheel " + std::to_string(c.steps)}));
    }
}

TEST_F(WindowTest, MouseMotionIsMergedIntoItsNewestMove)
{
    Motion(1, 1);
    Motion(5, 7);
    Motion(10, 20);
    Button(true, SDL_BUTTON_LEFT);
    Motion(11, 21);

    // Five events go in and three come out: the first three moves collapse into 10,20, the button
    // ends that run, and 11,21 stays separate. Merging across the button would report the click at
    // the wrong position. The call is made directly because its count is part of the check.
    EXPECT_EQ(WindowSDL::DispatchMessages(), 3);
    EXPECT_EQ(recorder.events, (Events{"move 10,20", "button 0 down", "move 11,21"}));
    EXPECT_EQ(WindowSDL::DispatchMessages(), 0);
}

// Six events give four lines. The repeated size and the close for an unknown id drop out, and
// apart from the close the order of queuing is kept.
TEST_F(WindowTest, WindowEvents)
{
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    WindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 480);  // the same change once more: not repeated
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, id + 1000);  // no such window
    // The close request goes ahead of what was queued before it.
    EXPECT_EQ(Take(), (Events{"close", "size 640x480", "focus off", "focus on"}));
    EXPECT_EQ(recorder.closed, window);
    EXPECT_NE(SDL_GetWindowFromID(id), nullptr);  // a close request leaves the window open
}

// A quit event names no window, so it has to be handed to each open one. The prefix shows that the
// second window's listener was called for its own window.
TEST_F(WindowTest, QuitRequestReachesEveryWindowAsClose)
{
    Window* second = OSLayer::OpenWindow();
    ASSERT_NE(second, nullptr);
    Recorder other;
    other.name = "second ";
    second->AttachListener(&other);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(Take(), (Events{"close"}));
    EXPECT_EQ(other.events, (Events{"second close"}));
    // The teardown closes the fixture's window alone. This one is closed here, while the recorder
    // attached to it still exists.
    second->Close();
}

TEST_F(WindowTest, ListenersInAttachOrderAndDetachingDuringACall)
{
    // Records the call first and then changes the window's listener list from inside that call,
    // detaching before attaching.
    struct Detacher : Recorder
    {
        void OnWindowClose(Window* window) override
        {
            Recorder::OnWindowClose(window);
            for (WindowEventListener* listener : toDetach) {
                window->DetachListener(listener);
            }
            for (WindowEventListener* listener : toAttach) {
                window->AttachListener(listener);
            }
        }
        std::vector<WindowEventListener*> toDetach;
        std::vector<WindowEventListener*> toAttach;
    };
    // The fixture's recorder would hear every close as well. Without it the list holds just the
    // listeners set up here.
    window->DetachListener(&recorder);

    Recorder events;  // every listener writes into this one list, so order shows
    Detacher a, b, c, late;
    a.name = "a ";
    b.name = "b ";
    c.name = "c ";
    late.name = "late ";
    window->AttachListener(&a);
    window->AttachListener(&b);
    window->AttachListener(&c);
    window->AttachListener(&b);  // attached twice, called twice
    window->AttachListener(nullptr);  // ignored

    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    // Take would return the detached recorder's empty list, so the events are drained and each
    // listener is checked by itself.
    Drain();
    EXPECT_EQ(a.events, (Events{"a close"}));
    EXPECT_EQ(b.events, (Events{"b close", "b close"}));
    EXPECT_EQ(c.events, (Events{"c close"}));

    // a detaches itself and c, which comes later, and attaches late, which waits for the
    // next event; b still hears both of its calls.
    a.toDetach = {&a, &c};
    a.toAttach = {&late};
    a.events.clear();
    b.events.clear();
    c.events.clear();
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    Drain();
    EXPECT_EQ(a.events, (Events{"a close"}));
    EXPECT_EQ(b.events, (Events{"b close", "b close"}));
    EXPECT_TRUE(c.events.empty());
    EXPECT_TRUE(late.events.empty());

    // b detaches itself while it is called: both of its entries go.
    b.toDetach = {&b};
    // The list is now b, b, late. The first close reaches b once, which removes both entries, and
    // then late; the second finds late alone. That makes one line for b and two for late.
    a.events.clear();
    b.events.clear();
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    Drain();
    EXPECT_TRUE(a.events.empty());
    EXPECT_EQ(b.events, (Events{"b close"}));
    EXPECT_EQ(late.events, (Events{"late close", "late close"}));
}

// After a listener closes the window, the listeners behind it must not be called, and events still
// queued for that window must be dropped.
TEST_F(WindowTest, ListenerMayCloseTheWindowDuringACall)
{
    struct Closer : WindowEventListener
    {
        void OnWindowClose(Window* window) override { window->Close(); }
    } closer;
    window->DetachListener(&recorder);
    // The order matters: with the closer first, the recorder's turn comes after the window has
    // gone. The other way round it would record the close quite rightly.
    window->AttachListener(&closer);
    window->AttachListener(&recorder);
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // arrives after the window is gone: ignored
    Drain();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    // The listener has closed this window already, so the teardown must find nothing to close.
    window = nullptr;
}

TEST_F(WindowTest, VideoModesAreThe32BitOnesDesktopFirst)
{
    std::vector<VideoMode> modes(1);  // appended to, not cleared
    window->EnumerateVideoModes(modes);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    ASSERT_EQ(SDL_BYTESPERPIXEL(desktop.format), 4);  // reported as 24 bits of colour
    // The entry put in beforehand, the windowed desktop mode and at least one full-screen mode
    // make three. The checks start at index 1 for that reason.
    ASSERT_GE(modes.size(), 3u);
    EXPECT_FALSE(modes[1].fullScreen);
    EXPECT_EQ(modes[1].width, desktop.w);
    EXPECT_EQ(modes[1].height, desktop.h);
    EXPECT_EQ(modes[1].refreshRate, desktop.refresh_rate);
    EXPECT_EQ(modes[1].bitsPerPixel, 32);
    for (size_t i = 2; i < modes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(modes[i].fullScreen);
        EXPECT_EQ(modes[i].bitsPerPixel, 32);
    }
}

TEST_F(WindowTest, FullScreenAndBack)
{
    std::vector<VideoMode> modes;
    window->EnumerateVideoModes(modes);
    ASSERT_GE(modes.size(), 2u);
    // With an empty list to start from, index 0 is the windowed desktop mode and index 1 the first
    // full-screen one.
    const VideoMode fullScreen = modes[1];

    ASSERT_TRUE(window->SetVideoMode(Windowed(800, 600)));
    // SDL_QUERY asks for the cursor state without changing it. The cursor is expected to show in a
    // window and to be hidden in full screen.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    ASSERT_TRUE(window->SetVideoMode(fullScreen));
    EXPECT_TRUE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(window->GetVideoMode().fullScreen);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    // Focus lost in full screen gives the desktop its mode back; focus regained returns.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // Taking the events is what lets the window react to the lost focus; until then the pushed
    // event just waits in the queue.
    Take();
    EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Take();
    EXPECT_TRUE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);

    ASSERT_TRUE(window->SetVideoMode(Windowed(1024, 768)));
    EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->GetHandle(), &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    // A windowed window needs nothing on focus changes.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    // The window was in full screen earlier, but a windowed mode has been set since. Regained
    // focus must not bring the old mode back.
    Take();
    EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(WindowTest, FullScreenModeTheDisplayLacksFails)
{
    // A known mode is set first, so that the checks after each failure can tell that it is still
    // the stored one.
    ASSERT_TRUE(window->SetVideoMode(Windowed(640, 480)));
    LogCapture capture;
    struct Case
    {
        const char* name;
        int width, height, refreshRate, bitsPerPixel;
    };
    // The first case asks for 1234x567. The others keep 1024x768 and ask for 16 bits per pixel and
    // for a refresh rate of 17. Each must be turned down as a whole, without falling back to a
    // nearby mode.
    const Case cases[] = {
        {"unknown size", 1234, 567, 0, 32},
        {"16 bits per pixel", 1024, 768, 0, 16},
        {"unknown refresh rate", 1024, 768, 17, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture spans all the cases, so it is emptied here to count the lines of one
        // failure.
        capture.lines.clear();
        VideoMode mode;
        mode.fullScreen = true;
        mode.width = c.width;
        mode.height = c.height;
        mode.refreshRate = c.refreshRate;
        mode.bitsPerPixel = c.bitsPerPixel;
        EXPECT_FALSE(window->SetVideoMode(mode));
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].channel, "kiv.system");
        EXPECT_EQ(capture.lines[0].type, Log::Error);
        EXPECT_EQ(capture.lines[0].text, "Could not set fullscreen device mode.\n");
        EXPECT_FALSE(window->GetVideoMode().fullScreen);  // nothing stored
        EXPECT_EQ(window->GetVideoMode().width, 640);
        EXPECT_FALSE(SDL_GetWindowFlags(window->GetHandle()) & SDL_WINDOW_FULLSCREEN);
    }
}

TEST_F(WindowTest, TitleIsSetOnlyWhenItChanges)
{
    window->SetTitle(String("First"));
    EXPECT_STREQ(SDL_GetWindowTitle(window->GetHandle()), "First");
    // Changing the title through SDL makes it visible whether SetTitle reaches SDL. Setting
    // "First" again leaves this text in place, so the comparison is with the title the window
    // remembers and not with the one on display.
    SDL_SetWindowTitle(window->GetHandle(), "changed behind the window's back");
    window->SetTitle(String("First"));
    EXPECT_STREQ(SDL_GetWindowTitle(window->GetHandle()), "changed behind the window's back");
    window->SetTitle(String("Second"));
    EXPECT_STREQ(SDL_GetWindowTitle(window->GetHandle()), "Second");
    EXPECT_TRUE(window->GetTitle() == "Second");
}

// Closing has to undo what full screen changed outside the window, here the hidden cursor. Events
// of the mode change were not drained before the close, so any of them must be dropped along with
// the key.
TEST_F(WindowTest, CloseInFullScreenEndsTheWindow)
{
    std::vector<VideoMode> modes;
    window->EnumerateVideoModes(modes);
    ASSERT_GE(modes.size(), 2u);
    ASSERT_TRUE(window->SetVideoMode(modes[1]));
    window->Close();
    window = nullptr;
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    Key(true, SDL_SCANCODE_A, SDLK_a);  // for a window that is gone: ignored
    Drain();
    EXPECT_TRUE(recorder.events.empty());
}

// The SDL window is replaced while the window object stays. Title and size must carry over to the
// new handle, and the recorder must go on hearing events without being attached again.
TEST_F(WindowTest, RecreatedHandleKeepsTitleModeAndListeners)
{
    window->SetTitle(String("Kept"));
    ASSERT_TRUE(window->SetVideoMode(Windowed(320, 200)));
    ASSERT_TRUE(window->RecreateHandle());
    const unsigned newId = SDL_GetWindowID(window->GetHandle());
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window->GetHandle()), "Kept");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window->GetHandle(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // Drops the events caused by recreating the window. Those belonging to the old SDL window are
    // addressed to an id that no longer exists.
    Take();
    // The key helper addresses its events by this id; with the old one the press below would be
    // ignored.
    id = newId;
    Key(true, SDL_SCANCODE_C, SDLK_c);
    EXPECT_EQ(Take(), (Events{"key 14 down 0"}));
}

TEST(WindowOpen, FailsWhenVideoCannotStart)
{
    // The statement runs in a child process, so shutting SDL down and naming an unknown driver
    // does not disturb the other tests. The child exits with 0 when no window came back and
    // exactly one line was logged; rfind with position 0 tests that the line begins with the given
    // text, leaving the rest of the message open.
    EXPECT_EXIT(
        {
            WindowSDL::OnLibraryShutdown();  // a parent's running video is no help here
            SDL_Quit();
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            LogCapture capture;
            Window* window = OSLayer::OpenWindow();
            const bool logged = capture.lines.size() == 1 &&
                                capture.lines[0].text.rfind("Could not start the video system: ", 0) == 0;
            std::_Exit(window == nullptr && logged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
