// The portable part of the window: its listener list.
#include "system/Window.h"

#include <algorithm>

namespace KIV::System
{

void WindowEventListener::OnWindowSize(Window*, const KIV::Core::Vector2<int>&) {}
void WindowEventListener::OnWindowFocus(Window*, bool) {}
void WindowEventListener::OnWindowClose(Window*) {}
void WindowEventListener::OnKey(Window*, OSKeyCode::KeyCode, bool, int) {}
void WindowEventListener::OnMouseButton(Window*, int, bool, int) {}
void WindowEventListener::OnMouseMove(Window*, const KIV::Core::Vector2<int>&, int) {}
void WindowEventListener::OnMouseWheel(Window*, int, int) {}

Window::~Window()
{
    if (destroyed) {
        *destroyed = true;
    }
}

void Window::AttachListener(WindowEventListener* listener)
{
    if (!listener) {
        return;  // null marks a detached entry in the list
    }
    listeners.push_back(listener);
}

void Window::DetachListener(WindowEventListener* listener)
{
    if (notifying > 0) {
        // A notification is walking the list: blank the entries and keep the indices valid.
        std::replace(listeners.begin(), listeners.end(), listener,
                     static_cast<WindowEventListener*>(nullptr));
        return;
    }
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Window::RemoveDetached()
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
}

}
