// The window over SDL2 video. SDL video starts when the first window is made, never when
// the library loads, so programs and tests without windows need no display.
//
// Native window: made hidden, with the OpenGL flag and the default GL attributes (RGBA 8 bits
// each, depth 24, stencil 8) set before it, because on X11 a window's visual is fixed when the
// window is made. A renderer that needs other attributes sets them and calls RecreateHandle.
// Under SDL's dummy video driver, which has no GL, windows are made without the GL flag.
//
// Input follows the rules the engine's key codes come from: auto-repeated presses are
// dropped; while Alt is held (without Ctrl) other keys raise no event, and F10 never does;
// a release is reported exactly when the key's press was, with the code its press reported
// (the layout may change while the key is held), and the two keys of one code (left and
// right Ctrl) read as one; letters, digits and punctuation follow the keyboard layout,
// everything else (the keypad always) the key's position. SDL's text event right behind a
// press is what the layout typed with it (Window::GetTypedText), dropped with the press when
// that is not reported (a key of an Alt chord); text apart from any press (an input
// method's) is dropped. Each pass of the loop hands over everything queued when it began, with
// consecutive mouse motion merged into one event. The close box and a quit request (SIGTERM,
// SIGINT) both reach the listeners as OnWindowClose, ahead of the input queued before them.
#pragma once

#include "system/Window.h"

#include <map>

struct SDL_Window;
union SDL_Event;

namespace KIV::System
{

class KIV_SYSTEM_API WindowSDL : public Window
{
public:
    WindowSDL() = default;
    ~WindowSDL() override;  // destroys the native window, if any

    // Makes the native window: hidden, at (0, 0), of no size. False when it cannot be made.
    bool CreateHandle();
    // Makes a new native window with the GL attributes in force now, in place of the old one,
    // keeping the title and applying the current video mode again. False leaves no window.
    bool RecreateHandle();
    SDL_Window* GetHandle() const;

    void Close() override;
    void SetTitle(const KIV::Core::StringBase<char>& title) override;
    const KIV::Core::StringBase<char>& GetTitle() const override;
    bool SetVideoMode(const VideoMode& mode) override;
    const VideoMode& GetVideoMode() const override;
    void EnumerateVideoModes(std::vector<VideoMode>& modes) const override;

    // Takes every event pending on SDL's queue and hands them to their windows: close
    // requests first, then the rest in order, a run of mouse motion merged into its newest.
    // Events that arrive meanwhile wait for the next call. Once stop (if given) answers true,
    // the events still in hand are dropped. Returns how many were handed over; 0 when none
    // was pending or SDL is not running.
    static int DispatchMessages(bool (*stop)() = nullptr);
    // One event; a key press may bring the text its layout typed with it (UTF-8).
    static void HandleEvent(const SDL_Event& event, const char* typedText = nullptr);

    // The engine key code of a key: its scancode and its layout's key symbol.
    static OSKeyCode::KeyCode TranslateKey(int scancode, int symbol);

    // Start-up fills the key table; shutdown ends SDL video if a window started it.
    static void OnLibraryStartup();
    static void OnLibraryShutdown();

    void* GetNativeHandle() const override { return GetHandle(); }
    bool RecreateNativeHandle() override { return RecreateHandle(); }

    // SDL scancode to engine key code, 0 meaning no key; filled by OnLibraryStartup.
    static OSKeyCode::KeyCode key_map[512];

private:
    void OnFocus(bool active);
    void OnKeyEvent(const SDL_Event& event, const char* typedText);
    bool MakeNativeWindow();
    static WindowSDL* Find(unsigned windowId);

    SDL_Window* handle = nullptr;
    unsigned windowId = 0;
    KIV::Core::StringBase<char> title;
    VideoMode mode;
    bool hasMode = false;                 // a SetVideoMode has succeeded
    // By scancode, the code a reported press gave, until its release; KeyUnknown for keys
    // whose press was not reported.
    OSKeyCode::KeyCode reportedKey[512] = {};
    int keysHeld[256] = {};  // scancodes holding each engine key code, at most one count each

    static std::map<unsigned, WindowSDL*> windows;  // by SDL window id
};

}
