// What a platform back end provides to the portable code of this library (internal; not
// installed for other libraries). The POSIX back end (posix/) and the SDL back end (sdl/)
// each fill in their half.
#pragma once

namespace KIV::System::Platform
{

// posix/
bool IsMainThread();         // the thread the process started on
// OSLayer::GetElapsedTime for this library's own callers: a call inside the library, not one
// through its interface, which costs the clock a tenth of its time.
double GetElapsedTime();

// sdl/
// Dispatches the window messages pending when it is called, close requests first; stops
// handing them over once stop() is true. Returns how many it dispatched.
int DispatchMessages(bool (*stop)());
bool HasDisplay();           // a display server is there to show a message box on
// Shows the modal assertion box with Yes and No, No the default; false when no box could be
// shown, otherwise interrupt is true for Yes.
bool ShowAssertionBox(const char* text, bool& interrupt);

}
