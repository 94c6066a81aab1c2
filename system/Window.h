// The engine's window: a title, a video mode and the listeners that receive its events.
// Window is the portable interface; WindowSDL (system/sdl/WindowSDL.h) is the one
// implementation. Windows are opened with OSLayer::OpenWindow and ended with Close; all of
// it belongs to the main thread, inside the application loop's message dispatch.
#pragma once

#include "core/String.h"
#include "core/Vector2.h"
#include "system/Export.h"
#include "system/OSKeyCode.h"

#include <vector>

namespace KIV::System
{

class Window;

struct KIV_SYSTEM_API VideoMode
{
    bool fullScreen = false;
    int width = 0;         // pixels
    int height = 0;        // pixels
    int refreshRate = 0;   // Hz; 0 means the display's default
    int bitsPerPixel = 0;
};

// Receives a window's events; every callback does nothing unless overridden. A listener is
// not owned by the window and is not detached by its own destructor.
class KIV_SYSTEM_API WindowEventListener
{
public:
    virtual ~WindowEventListener() = default;
    virtual void OnWindowSize(Window* window, const KIV::Core::Vector2<int>& size);
    virtual void OnWindowFocus(Window* window, bool active);
    virtual void OnWindowClose(Window* window);  // a request only: the window stays open
    virtual void OnKey(Window* window, OSKeyCode::KeyCode key, bool pressed, int modifiers);
    virtual void OnMouseButton(Window* window, int button, bool pressed, int modifiers);  // 0 left, 1 right, 2 middle
    virtual void OnMouseMove(Window* window, const KIV::Core::Vector2<int>& position, int modifiers);
    virtual void OnMouseWheel(Window* window, int steps, int modifiers);  // positive towards the user
};

class KIV_SYSTEM_API Window
{
public:
    Window() = default;
    virtual ~Window();  // listeners are not told
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Listeners are called in attach order. Any listener, the one being called included,
    // may be detached during a call; one attached during a call hears from the next event.
    void AttachListener(WindowEventListener* listener);  // no duplicate check
    void DetachListener(WindowEventListener* listener);  // removes every occurrence

    // Ends the window: in full screen the desktop's display mode comes back first. The
    // object is deleted before Close returns.
    virtual void Close() = 0;

    virtual void SetTitle(const KIV::Core::StringBase<char>& title) = 0;
    virtual const KIV::Core::StringBase<char>& GetTitle() const = 0;

    // Switches to the mode; false (after logging why) leaves the previous mode in force.
    virtual bool SetVideoMode(const VideoMode& mode) = 0;
    virtual const VideoMode& GetVideoMode() const = 0;
    // Appends the 32-bit modes: the desktop's own first (the only windowed one, and only when
    // the desktop runs at 32 bits), then every full-screen mode of the display.
    virtual void EnumerateVideoModes(std::vector<VideoMode>& modes) const = 0;

    // The back end's own window (an SDL window), null when it has none: what a renderer draws
    // into. RecreateNativeHandle makes it anew for attributes its visual cannot serve, keeping
    // the window's title, mode and listeners; false (after logging why) when that failed.
    virtual void* GetNativeHandle() const = 0;
    virtual bool RecreateNativeHandle() = 0;

    // What the keyboard layout typed with a key press, for a listener to ask from OnKey while
    // it is told of the press. Outside a press, and from a back end that does not know the
    // layout, the source is ByKeyCode.
    struct TypedText
    {
        enum Source
        {
            ByKeyCode,  // the layout typed nothing, on a key that carries the US layout's signs
                        // (a chord with Ctrl, the keypad): the key code stands for its character
            ByLayout,   // the layout typed the text
            Nothing,    // the layout typed nothing, on a key with other signs (a dead key)
        };
        Source source = ByKeyCode;
        const char* text = "";  // UTF-8, one character or a few; empty unless the source is ByLayout
    };
    const TypedText& GetTypedText() const { return typed; }

    // The window back end's start-up and shutdown, called by the library's lifetime object.
    // Start-up touches no display; shutdown ends what the back end started for its windows.
    static void OnLibraryStartup();
    static void OnLibraryShutdown();

protected:
    TypedText typed;  // set by the back end around the OnKey of a press

    // Calls the function for every listener; false when a listener destroyed the window,
    // after which the caller must not touch it.
    template <class Call>
    bool NotifyListeners(Call call);

private:
    void RemoveDetached();

    std::vector<WindowEventListener*> listeners;  // null marks one detached during a call
    int notifying = 0;                            // depth of NotifyListeners calls
    bool* destroyed = nullptr;                    // set by the destructor during a call
};

template <class Call>
bool Window::NotifyListeners(Call call)
{
    bool wasDestroyed = false;
    bool* outer = destroyed;
    destroyed = &wasDestroyed;
    ++notifying;
    // Listeners attached during this call start with the next event.
    const size_t count = listeners.size();
    for (size_t i = 0; i < count; ++i) {
        WindowEventListener* listener = listeners[i];
        if (!listener) {
            continue;
        }
        call(listener);
        if (wasDestroyed) {
            if (outer) {
                *outer = true;
            }
            return false;
        }
    }
    --notifying;
    destroyed = outer;
    if (notifying == 0) {
        RemoveDetached();
    }
    return true;
}

}
