// The SDL2 window: native window, video modes, focus handling and input translation.
#include "system/sdl/WindowSDL.h"

#include "core/Log.h"
#include "system/OSLayer.h"
#include "system/sdl/DisplayLoss.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KIV::System
{

using KIV::Core::Log;
using namespace OSKeyCode;

OSKeyCode::KeyCode WindowSDL::key_map[512] = {};
std::map<unsigned, WindowSDL*> WindowSDL::windows;

namespace
{

bool videoStartedHere = false;

bool StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        WatchForDisplayLoss();
        return true;
    }
    // Focus loss must not minimise a full-screen window behind our back: the window does
    // what it should itself. A closed last window is a close request like any other, not a
    // second quit event. Capturing the mouse while a button is held would report positions
    // outside the window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Message("kiv.system", Log::Error, "Could not start the video system: %s.", SDL_GetError());
        return false;
    }
    videoStartedHere = true;
    WatchForDisplayLoss();
    // The layout's text events go with the presses they belong to.
    SDL_StartTextInput();
    return true;
}

bool IsDummyDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") == 0;
}

int Modifiers(unsigned mod)
{
    int bits = 0;
    if (mod & KMOD_CTRL) {
        bits |= ModifierControl;
    }
    if (mod & KMOD_SHIFT) {
        bits |= ModifierShift;
    }
    if (mod & KMOD_ALT) {
        bits |= ModifierAlt;
    }
    if (mod & KMOD_CAPS) {
        bits |= ModifierCapsLock;
    }
    if (mod & KMOD_NUM) {
        bits |= ModifierNumLock;
    }
    if (mod & KMOD_SCROLL) {
        bits |= ModifierScrollLock;
    }
    return bits;
}

bool IsFourBytes(const SDL_DisplayMode& mode)
{
    return SDL_BYTESPERPIXEL(mode.format) == 4;
}

// The key a layout's symbol names, for letters, digits and punctuation; 0 for the rest.
KeyCode CharacterKey(int symbol)
{
    if (symbol >= 'a' && symbol <= 'z') {
        return static_cast<KeyCode>(KeyA + (symbol - 'a'));
    }
    if (symbol >= '0' && symbol <= '9') {
        return static_cast<KeyCode>(Key0 + (symbol - '0'));
    }
    switch (symbol) {
    case ';': return KeySemicolon;
    case '=': return KeyEquals;
    case ',': return KeyComma;
    case '-': return KeyMinus;
    case '.': return KeyPeriod;
    case '/': return KeySlash;
    case '`': return KeyBackQuote;
    case '[': return KeyLeftBracket;
    case '\\': return KeyBackslash;
    case ']': return KeyRightBracket;
    case '\'': return KeyQuote;
    default: return KeyUnknown;
    }
}

// Whether a press the layout typed nothing with still has a character in its code: a key
// whose layout sign is one of the US layout's, or a key no layout moves (space, the keypad).
bool CarriesUSSigns(KeyCode positional, int symbol)
{
    const bool characterKey = positional >= KeySpace && positional <= KeyOEM102;
    return !characterKey || positional == KeySpace || CharacterKey(symbol) != KeyUnknown;
}

void FillKeyTable(KeyCode* table)
{
    for (int i = 0; i < 512; ++i) {
        table[i] = KeyUnknown;
    }
    for (int i = 0; i < 26; ++i) {
        table[SDL_SCANCODE_A + i] = static_cast<KeyCode>(KeyA + i);
    }
    for (int i = 0; i < 9; ++i) {
        table[SDL_SCANCODE_1 + i] = static_cast<KeyCode>(Key1 + i);
        table[SDL_SCANCODE_KP_1 + i] = static_cast<KeyCode>(KeyNumpad1 + i);
    }
    table[SDL_SCANCODE_0] = Key0;
    table[SDL_SCANCODE_KP_0] = KeyNumpad0;
    for (int i = 0; i < 12; ++i) {
        table[SDL_SCANCODE_F1 + i] = static_cast<KeyCode>(KeyF1 + i);
        table[SDL_SCANCODE_F13 + i] = static_cast<KeyCode>(KeyF13 + i);
    }

    struct Entry
    {
        SDL_Scancode scancode;
        KeyCode key;
    };
    static const Entry entries[] = {
        {SDL_SCANCODE_SPACE, KeySpace},
        {SDL_SCANCODE_SEMICOLON, KeySemicolon},
        {SDL_SCANCODE_EQUALS, KeyEquals},
        {SDL_SCANCODE_COMMA, KeyComma},
        {SDL_SCANCODE_MINUS, KeyMinus},
        {SDL_SCANCODE_PERIOD, KeyPeriod},
        {SDL_SCANCODE_SLASH, KeySlash},
        {SDL_SCANCODE_GRAVE, KeyBackQuote},
        {SDL_SCANCODE_LEFTBRACKET, KeyLeftBracket},
        {SDL_SCANCODE_BACKSLASH, KeyBackslash},
        {SDL_SCANCODE_NONUSHASH, KeyBackslash},
        {SDL_SCANCODE_RIGHTBRACKET, KeyRightBracket},
        {SDL_SCANCODE_APOSTROPHE, KeyQuote},
        {SDL_SCANCODE_NONUSBACKSLASH, KeyOEM102},
        {SDL_SCANCODE_INTERNATIONAL1, KeyOEM102},
        {SDL_SCANCODE_INTERNATIONAL3, KeyBackslash},
        {SDL_SCANCODE_KP_MULTIPLY, KeyNumpadMultiply},
        {SDL_SCANCODE_KP_PLUS, KeyNumpadAdd},
        {SDL_SCANCODE_KP_COMMA, KeyNumpadSeparator},
        {SDL_SCANCODE_SEPARATOR, KeyNumpadSeparator},
        {SDL_SCANCODE_KP_MINUS, KeyNumpadSubtract},
        {SDL_SCANCODE_KP_PERIOD, KeyNumpadDecimal},
        {SDL_SCANCODE_KP_DIVIDE, KeyNumpadDivide},
        {SDL_SCANCODE_KP_ENTER, KeyEnter},
        {SDL_SCANCODE_KP_CLEAR, KeyClear},
        {SDL_SCANCODE_BACKSPACE, KeyBackspace},
        {SDL_SCANCODE_TAB, KeyTab},
        {SDL_SCANCODE_CLEAR, KeyClear},
        {SDL_SCANCODE_RETURN, KeyEnter},
        {SDL_SCANCODE_RETURN2, KeyEnter},
        {SDL_SCANCODE_PAUSE, KeyPause},
        {SDL_SCANCODE_CAPSLOCK, KeyCapsLock},
        {SDL_SCANCODE_INTERNATIONAL2, KeyKana},
        {SDL_SCANCODE_LANG1, KeyKana},
        {SDL_SCANCODE_LANG2, KeyKanji},
        {SDL_SCANCODE_ESCAPE, KeyEscape},
        {SDL_SCANCODE_INTERNATIONAL4, KeyConvert},
        {SDL_SCANCODE_INTERNATIONAL5, KeyNonConvert},
        {SDL_SCANCODE_PAGEUP, KeyPageUp},
        {SDL_SCANCODE_PAGEDOWN, KeyPageDown},
        {SDL_SCANCODE_END, KeyEnd},
        {SDL_SCANCODE_HOME, KeyHome},
        {SDL_SCANCODE_LEFT, KeyLeft},
        {SDL_SCANCODE_UP, KeyUp},
        {SDL_SCANCODE_RIGHT, KeyRight},
        {SDL_SCANCODE_DOWN, KeyDown},
        {SDL_SCANCODE_SELECT, KeySelect},
        {SDL_SCANCODE_EXECUTE, KeyExecute},
        {SDL_SCANCODE_PRINTSCREEN, KeyPrintScreen},
        {SDL_SCANCODE_INSERT, KeyInsert},
        {SDL_SCANCODE_DELETE, KeyDelete},
        {SDL_SCANCODE_HELP, KeyHelp},
        {SDL_SCANCODE_LGUI, KeyLeftWindows},
        {SDL_SCANCODE_RGUI, KeyRightWindows},
        {SDL_SCANCODE_APPLICATION, KeyApplications},
        {SDL_SCANCODE_SLEEP, KeySleep},
        {SDL_SCANCODE_NUMLOCKCLEAR, KeyNumLock},
        {SDL_SCANCODE_SCROLLLOCK, KeyScrollLock},
        {SDL_SCANCODE_LSHIFT, KeyShift},
        {SDL_SCANCODE_RSHIFT, KeyShift},
        {SDL_SCANCODE_LCTRL, KeyControl},
        {SDL_SCANCODE_RCTRL, KeyControl},
        {SDL_SCANCODE_LALT, KeyAlt},
        {SDL_SCANCODE_RALT, KeyAlt},
        {SDL_SCANCODE_AC_BACK, KeyBrowserBack},
        {SDL_SCANCODE_AC_FORWARD, KeyBrowserForward},
        {SDL_SCANCODE_AC_REFRESH, KeyBrowserRefresh},
        {SDL_SCANCODE_AC_STOP, KeyBrowserStop},
        {SDL_SCANCODE_AC_SEARCH, KeyBrowserSearch},
        {SDL_SCANCODE_AC_BOOKMARKS, KeyBrowserFavourites},
        {SDL_SCANCODE_AC_HOME, KeyBrowserHome},
        {SDL_SCANCODE_MUTE, KeyVolumeMute},
        {SDL_SCANCODE_AUDIOMUTE, KeyVolumeMute},
        {SDL_SCANCODE_VOLUMEDOWN, KeyVolumeDown},
        {SDL_SCANCODE_VOLUMEUP, KeyVolumeUp},
        {SDL_SCANCODE_AUDIONEXT, KeyMediaNextTrack},
        {SDL_SCANCODE_AUDIOPREV, KeyMediaPreviousTrack},
        {SDL_SCANCODE_AUDIOSTOP, KeyMediaStop},
        {SDL_SCANCODE_AUDIOPLAY, KeyMediaPlayPause},
        {SDL_SCANCODE_MAIL, KeyLaunchMail},
        {SDL_SCANCODE_MEDIASELECT, KeyLaunchMediaSelect},
        {SDL_SCANCODE_COMPUTER, KeyLaunchApplication1},
        {SDL_SCANCODE_CALCULATOR, KeyLaunchApplication2},
        {SDL_SCANCODE_CRSEL, KeyCrSel},
        {SDL_SCANCODE_EXSEL, KeyExSel},
    };
    for (const Entry& entry : entries) {
        table[entry.scancode] = entry.key;
    }
}

}

WindowSDL::~WindowSDL()
{
    if (handle) {
        windows.erase(windowId);
        SDL_DestroyWindow(handle);
        handle = nullptr;
    }
}

bool WindowSDL::CreateHandle()
{
    if (handle) {
        return true;
    }
    if (!StartVideo()) {
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return MakeNativeWindow();
}

bool WindowSDL::MakeNativeWindow()
{
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!IsDummyDriver()) {
        flags |= SDL_WINDOW_OPENGL;
    }
    // SDL makes a window of no size 1 by 1; the first SetVideoMode gives it its size.
    handle = SDL_CreateWindow(title.CString(), 0, 0, 0, 0, flags);
    if (!handle) {
        Log::Message("kiv.system", Log::Error, "Could not create the window: %s.", SDL_GetError());
        return false;
    }
    windowId = SDL_GetWindowID(handle);
    windows[windowId] = this;
    return true;
}

bool WindowSDL::RecreateHandle()
{
    if (handle) {
        if (SDL_GetWindowFlags(handle) & SDL_WINDOW_FULLSCREEN) {
            SDL_SetWindowFullscreen(handle, 0);
        }
        windows.erase(windowId);
        SDL_DestroyWindow(handle);
        handle = nullptr;
        windowId = 0;
    }
    if (!StartVideo() || !MakeNativeWindow()) {
        return false;
    }
    if (hasMode) {
        // Applied afresh: the new window starts windowed whatever the old one was.
        VideoMode current = mode;
        hasMode = false;
        return SetVideoMode(current);
    }
    return true;
}

SDL_Window* WindowSDL::GetHandle() const
{
    return handle;
}

void WindowSDL::Close()
{
    if (handle && (SDL_GetWindowFlags(handle) & SDL_WINDOW_FULLSCREEN)) {
        SDL_SetWindowFullscreen(handle, 0);
        SDL_ShowCursor(SDL_ENABLE);
    }
    delete this;
}

void WindowSDL::SetTitle(const KIV::Core::StringBase<char>& newTitle)
{
    if (newTitle == title) {
        return;
    }
    title = newTitle;
    if (handle) {
        SDL_SetWindowTitle(handle, title.CString());
    }
}

const KIV::Core::StringBase<char>& WindowSDL::GetTitle() const
{
    return title;
}

bool WindowSDL::SetVideoMode(const VideoMode& newMode)
{
    if (!handle) {
        return false;
    }
    const bool wasFullScreen = hasMode && mode.fullScreen;
    if (newMode.fullScreen) {
        // Only a mode the display lists can be switched to, as a display would refuse any
        // other; SDL itself would quietly pick the closest one.
        const int display = SDL_GetWindowDisplayIndex(handle) < 0 ? 0 : SDL_GetWindowDisplayIndex(handle);
        SDL_DisplayMode chosen{};
        bool found = false;
        const int count = newMode.bitsPerPixel == 32 ? SDL_GetNumDisplayModes(display) : 0;
        for (int i = 0; i < count && !found; ++i) {
            SDL_DisplayMode candidate{};
            if (SDL_GetDisplayMode(display, i, &candidate) == 0 && IsFourBytes(candidate) &&
                candidate.w == newMode.width && candidate.h == newMode.height &&
                (newMode.refreshRate == 0 || candidate.refresh_rate == newMode.refreshRate)) {
                chosen = candidate;
                found = true;
            }
        }
        if (!found || SDL_SetWindowDisplayMode(handle, &chosen) != 0 ||
            SDL_SetWindowFullscreen(handle, SDL_WINDOW_FULLSCREEN) != 0) {
            Log::Message("kiv.system", Log::Error, "Could not set fullscreen device mode.");
            return false;
        }
        if (!wasFullScreen) {
            SDL_ShowCursor(SDL_DISABLE);
        }
    } else {
        if ((SDL_GetWindowFlags(handle) & SDL_WINDOW_FULLSCREEN) &&
            SDL_SetWindowFullscreen(handle, 0) != 0) {
            Log::Message("kiv.system", Log::Error, "Could not restore default display settings.");
            return false;
        }
        SDL_SetWindowBordered(handle, SDL_TRUE);
        SDL_SetWindowResizable(handle, SDL_FALSE);
        if (wasFullScreen) {
            SDL_ShowCursor(SDL_ENABLE);
        }
    }
    mode = newMode;
    hasMode = true;

    // SDL sizes the client area, so the window's inside is exactly the mode's size.
    SDL_SetWindowSize(handle, newMode.width, newMode.height);
    SDL_SetWindowPosition(handle, 0, 0);
    SDL_ShowWindow(handle);
    SDL_RaiseWindow(handle);
    return true;
}

const VideoMode& WindowSDL::GetVideoMode() const
{
    return mode;
}

void WindowSDL::EnumerateVideoModes(std::vector<VideoMode>& modes) const
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return;
    }
    // Displays report 32-bit modes as 24 bits of colour in 4 bytes: the byte count decides.
    int display = handle ? SDL_GetWindowDisplayIndex(handle) : 0;
    if (display < 0) {
        display = 0;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && IsFourBytes(desktop)) {
        modes.push_back({false, desktop.w, desktop.h, desktop.refresh_rate, 32});
    }
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode candidate{};
        if (SDL_GetDisplayMode(display, i, &candidate) == 0 && IsFourBytes(candidate)) {
            modes.push_back({true, candidate.w, candidate.h, candidate.refresh_rate, 32});
        }
    }
}

void WindowSDL::OnFocus(bool active)
{
    if (!handle || !hasMode) {
        return;
    }
    if (active) {
        if (SDL_GetWindowFlags(handle) & SDL_WINDOW_MINIMIZED) {
            SDL_RestoreWindow(handle);
        }
        if (mode.fullScreen) {
            SDL_SetWindowFullscreen(handle, SDL_WINDOW_FULLSCREEN);
        }
    } else if (mode.fullScreen) {
        SDL_MinimizeWindow(handle);
        SDL_SetWindowFullscreen(handle, 0);
    }
}

WindowSDL* WindowSDL::Find(unsigned id)
{
    auto found = windows.find(id);
    return found == windows.end() ? nullptr : found->second;
}

OSKeyCode::KeyCode WindowSDL::TranslateKey(int scancode, int symbol)
{
    if (scancode < 0 || scancode >= 512) {
        return KeyUnknown;
    }
    const KeyCode positional = key_map[scancode];
    // Only the character keys follow the layout; the keypad and the rest stay positional.
    if (positional >= KeySpace && positional <= KeyOEM102) {
        const KeyCode character = CharacterKey(symbol);
        if (character != KeyUnknown) {
            return character;
        }
    }
    return positional;
}

void WindowSDL::OnKeyEvent(const SDL_Event& event, const char* typedText)
{
    const bool pressed = event.type == SDL_KEYDOWN;
    const int scancode = event.key.keysym.scancode;
    if ((pressed && event.key.repeat) || scancode < 0 || scancode >= 512) {
        return;
    }
    const unsigned mod = event.key.keysym.mod;
    // Releases pair with the presses that were reported, by the physical key, and report the
    // code the press did: a layout switched while the key is held would otherwise make the
    // release another key's, and leave this one held for ever. A key pressed before Alt went
    // down still reports its release, one pressed as part of an Alt chord stays silent even
    // when Alt is let go first, and the two keys of one code (left and right Ctrl) read as
    // one key held from the first press to the last release.
    KeyCode key = KeyUnknown;
    if (pressed) {
        key = TranslateKey(scancode, event.key.keysym.sym);
        if (key == KeyUnknown || key > 255) {
            return;
        }
        // System keys: with Alt held (and no Ctrl, which makes it an AltGr chord) every key
        // but Alt itself, and F10 always, belong to the system and raise nothing.
        const bool systemKey = key == KeyF10 || (key != KeyAlt && (mod & KMOD_ALT) && !(mod & KMOD_CTRL));
        if (systemKey || reportedKey[scancode] != KeyUnknown) {
            return;
        }
        reportedKey[scancode] = key;
        if (keysHeld[key]++ > 0) {
            return;
        }
    } else {
        key = reportedKey[scancode];
        if (key == KeyUnknown) {
            return;
        }
        reportedKey[scancode] = KeyUnknown;
        if (--keysHeld[key] > 0) {
            return;
        }
    }
    if (pressed) {
        if (typedText && *typedText) {
            typed.source = TypedText::ByLayout;
            typed.text = typedText;
        } else {
            typed.source = CarriesUSSigns(key_map[scancode], event.key.keysym.sym) ? TypedText::ByKeyCode
                                                                                   : TypedText::Nothing;
        }
    }
    const int modifiers = Modifiers(mod);
    const bool alive = NotifyListeners([&](WindowEventListener* listener) {
        listener->OnKey(this, key, pressed, modifiers);
    });
    if (alive) {
        typed = TypedText();
    }
}

void WindowSDL::HandleEvent(const SDL_Event& event, const char* typedText)
{
    switch (event.type) {
    case SDL_WINDOWEVENT: {
        WindowSDL* window = Find(event.window.windowID);
        if (!window) {
            return;
        }
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const KIV::Core::Vector2<int> size(event.window.data1, event.window.data2);
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnWindowSize(window, size);
            });
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            const bool active = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            window->OnFocus(active);
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnWindowFocus(window, active);
            });
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnWindowClose(window);
            });
            break;
        default:
            break;
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (WindowSDL* window = Find(event.key.windowID)) {
            window->OnKeyEvent(event, event.type == SDL_KEYDOWN ? typedText : nullptr);
        }
        return;
    case SDL_MOUSEMOTION:
        if (WindowSDL* window = Find(event.motion.windowID)) {
            const KIV::Core::Vector2<int> position(event.motion.x, event.motion.y);
            const int modifiers = Modifiers(SDL_GetModState());
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnMouseMove(window, position, modifiers);
            });
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        WindowSDL* window = Find(event.button.windowID);
        int button = -1;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: button = 0; break;
        case SDL_BUTTON_RIGHT: button = 1; break;
        case SDL_BUTTON_MIDDLE: button = 2; break;
        default: break;
        }
        if (window && button >= 0) {
            const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
            const int modifiers = Modifiers(SDL_GetModState());
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnMouseButton(window, button, pressed, modifiers);
            });
        }
        return;
    }
    case SDL_MOUSEWHEEL:
        if (WindowSDL* window = Find(event.wheel.windowID)) {
            // SDL counts notches away from the user as positive; the engine the other way.
            // Part of a notch (a fine-grained wheel) is no step.
            float distance = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                distance = -distance;
            }
            const int steps = -static_cast<int>(std::trunc(distance));
            const int modifiers = Modifiers(SDL_GetModState());
            window->NotifyListeners([&](WindowEventListener* listener) {
                listener->OnMouseWheel(window, steps, modifiers);
            });
        }
        return;
    case SDL_QUIT: {
        // SIGTERM and SIGINT arrive here: a close request to every window, so a program can
        // be ended from outside. Listeners may close windows while being told.
        std::vector<unsigned> ids;
        for (const auto& entry : windows) {
            ids.push_back(entry.first);
        }
        for (unsigned id : ids) {
            if (WindowSDL* window = Find(id)) {
                window->NotifyListeners([&](WindowEventListener* listener) {
                    listener->OnWindowClose(window);
                });
            }
        }
        return;
    }
    default:
        return;
    }
}

int WindowSDL::DispatchMessages(bool (*stop)())
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) {
        return 0;
    }
    // Pumped and taken by hand: SDL_PollEvent ends each batch of events with a marker and
    // then reports an empty queue once even though events are waiting, which would leave a
    // pass without the messages it is due.
    SDL_PumpEvents();
    const int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (queued <= 0) {
        return 0;
    }
    // What is queued now is this call's; what the handlers cause, or the system sends
    // meanwhile, waits for the next call, so a stream of input never starves the frame.
    std::vector<SDL_Event> batch(static_cast<size_t>(queued));
    const int taken = SDL_PeepEvents(batch.data(), queued, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    batch.resize(taken > 0 ? static_cast<size_t>(taken) : 0);

    // Close requests go first: one behind a burst of input (thousands of clicks or typed
    // keys) must not wait until the program has worked through it. A listener that ends the
    // program on a close then leaves the rest unhandled.
    auto isClose = [](const SDL_Event& event) {
        return event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
    };
    int dispatched = 0;
    for (const SDL_Event& event : batch) {
        if (isClose(event)) {
            HandleEvent(event);
            ++dispatched;
        }
    }
    for (size_t i = 0; i < batch.size() && !(stop && stop()); ++i) {
        const SDL_Event& event = batch[i];
        if (event.type == SDL_POLLSENTINEL || isClose(event)) {
            continue;
        }
        // SDL queues every small move; the newest of a run of moves is all a listener needs.
        if (event.type == SDL_MOUSEMOTION && i + 1 < batch.size() && batch[i + 1].type == SDL_MOUSEMOTION &&
            batch[i + 1].motion.windowID == event.motion.windowID) {
            continue;
        }
        // The layout's text for a press comes right behind it, in the same pump.
        if (event.type == SDL_TEXTINPUT) {
            continue;
        }
        const char* typedText = nullptr;
        if (event.type == SDL_KEYDOWN && i + 1 < batch.size() && batch[i + 1].type == SDL_TEXTINPUT &&
            batch[i + 1].text.windowID == event.key.windowID) {
            typedText = batch[i + 1].text.text;
        }
        HandleEvent(event, typedText);
        ++dispatched;
    }
    return dispatched;
}

void WindowSDL::OnLibraryStartup()
{
    FillKeyTable(key_map);
}

void WindowSDL::OnLibraryShutdown()
{
    // A window still open when the library unloads may carry a GL context that outlives it;
    // closing the display under that context can hang the driver's worker threads at exit.
    // The process is ending: the system takes the connection back.
    if (videoStartedHere && windows.empty()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStartedHere = false;
    }
}

void Window::OnLibraryStartup()
{
    WindowSDL::OnLibraryStartup();
}

void Window::OnLibraryShutdown()
{
    WindowSDL::OnLibraryShutdown();
}

Window* OSLayer::OpenWindow()
{
    WindowSDL* window = new WindowSDL;
    if (!window->CreateHandle()) {
        delete window;
        return nullptr;
    }
    return window;
}

}
