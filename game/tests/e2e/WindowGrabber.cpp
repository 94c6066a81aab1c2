/*
 * Copies the pixels of an X11 window into a packed RGB screenshot. Open connects to the display,
 * looks the window up and tries to set up a shared memory image; Grab then fills that image, or
 * asks for a new one per call when the setup did not succeed, and unpacks it. Failures reach the
 * code through one flag that the Xlib error handler raises, so a request is checked by clearing
 * the flag, sending, and reading it once the server has answered. Close undoes Open, which also
 * calls it first.
 */
#include "game/tests/e2e/WindowGrabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

namespace RELPRSTTesting
{

namespace
{

// A failed request must not end the test process: Xlib's default handler exits.
bool requestFailed = false;

// Xlib calls this while it reads server replies, so an error from a request without a reply shows
// up only after an XSync.
int NoteError(Display*, XErrorEvent*)
{
    requestFailed = true;
    return 0;
}

// Counts the zero bits below the mask: 0xff0000 gives 16, 0xff gives 0. The test for a zero mask
// keeps the loop from running forever.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}

// A null display means closed. The size is taken once in Open, and later grabs keep using it.
struct WindowGrabber::State
{
    Display* display = nullptr;
    Window window = 0;
    // Set only after the server has attached the segment, so non-null also selects the shared
    // route in Grab and Close.
    XImage* shared = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    int width = 0;
    int height = 0;
};

WindowGrabber::WindowGrabber() : state(std::make_unique<State>())
{
}

WindowGrabber::~WindowGrabber()
{
    Close();
}

bool WindowGrabber::Open(const std::string& windowId, std::string& error)
{
    Close();
    state->display = XOpenDisplay(nullptr);
    if (!state->display) {
        error = "cannot open the display";
        return false;
    }
    // The handler is process-wide, not tied to this display, and Close leaves it installed.
    XSetErrorHandler(NoteError);
    // Base 0 accepts both decimal and 0x forms, so "0x1a" is 26. Text without a number gives 0,
    // which the lookup below rejects.
    state->window = static_cast<Window>(std::strtoul(windowId.c_str(), nullptr, 0));
    XWindowAttributes attributes;
    requestFailed = false;
    if (!XGetWindowAttributes(state->display, state->window, &attributes) || requestFailed) {
        error = "no window " + windowId;
        Close();
        return false;
    }
    state->width = attributes.width;
    state->height = attributes.height;

    // Shared memory needs the server on this machine; without it every grab is a request.
    if (XShmQueryExtension(state->display)) {
        XImage* image = XShmCreateImage(state->display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                        ZPixmap, nullptr, &state->segment, static_cast<unsigned>(state->width),
                                        static_cast<unsigned>(state->height));
        if (image) {
            // The size uses bytes_per_line because rows may be padded: 400 bytes by 50 rows needs
            // 20000.
            state->segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
                                          IPC_CREAT | 0600);
            // shmat reports failure as -1, not null, so a failed shmget is mapped to the same
            // value.
            void* memory = state->segment.shmid >= 0 ? shmat(state->segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (memory != reinterpret_cast<void*>(-1)) {
                state->segment.shmaddr = image->data = static_cast<char*>(memory);
                state->segment.readOnly = False;
                requestFailed = false;
                XShmAttach(state->display, &state->segment);
                // XShmAttach has no reply; the round trip brings in any error before the flag is
                // read.
                XSync(state->display, False);
                state->attached = !requestFailed;
            }
            // Marked for removal now: the segment goes when both sides let go, even if the
            // test dies.
            if (state->segment.shmid >= 0) {
                shmctl(state->segment.shmid, IPC_RMID, nullptr);
            }
            // Failure here still lets Open succeed; Grab then uses XGetImage.
            if (state->attached) {
                state->shared = image;
            } else {
                if (memory != reinterpret_cast<void*>(-1)) {
                    shmdt(memory);
                }
                image->data = nullptr;
                XDestroyImage(image);
            }
        }
    }
    return true;
}

void WindowGrabber::Close()
{
    if (!state->display) {
        return;
    }
    if (state->shared) {
        XShmDetach(state->display, &state->segment);
        // The server lets go of the segment before it is unmapped here.
        XSync(state->display, False);
        shmdt(state->segment.shmaddr);
        state->shared->data = nullptr;
        XDestroyImage(state->shared);
        state->shared = nullptr;
        state->attached = false;
    }
    XCloseDisplay(state->display);
    state->display = nullptr;
}

// The setting belongs to the server and outlasts this connection, so a caller that turns it off
// has to turn it on again.
void WindowGrabber::SetKeyRepeat(bool on)
{
    if (!state->display) {
        return;
    }
    if (on) {
        XAutoRepeatOn(state->display);
    } else {
        XAutoRepeatOff(state->display);
    }
    XSync(state->display, False);
}

bool WindowGrabber::UsesSharedMemory() const
{
    return state->shared != nullptr;
}

// On failure the screenshot is left untouched, since it is written only after the image has
// arrived.
bool WindowGrabber::Grab(Screenshot& out)
{
    if (!state->display) {
        return false;
    }
    requestFailed = false;
    XImage* image = nullptr;
    if (state->shared) {
        if (!XShmGetImage(state->display, state->window, state->shared, 0, 0, AllPlanes) || requestFailed) {
            return false;
        }
        image = state->shared;
    } else {
        image = XGetImage(state->display, state->window, 0, 0, static_cast<unsigned>(state->width),
                          static_cast<unsigned>(state->height), AllPlanes, ZPixmap);
        XSync(state->display, False);
        if (!image || requestFailed) {
            if (image) {
                XDestroyImage(image);
            }
            return false;
        }
    }
    out.width = image->width;
    out.height = image->height;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    const int redShift = ShiftOf(image->red_mask);
    const int greenShift = ShiftOf(image->green_mask);
    const int blueShift = ShiftOf(image->blue_mask);
    // 32-bit little-endian pixels are read directly from the row; other layouts take the slower
    // XGetPixel.
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
        std::uint8_t* to = out.rgb.data() + static_cast<size_t>(y) * out.width * 3;
        for (int x = 0; x < out.width; ++x) {
            const unsigned long value = plain ? row[x] : XGetPixel(image, x, y);
            // With a red mask of 0xff0000, the value 0x336699 gives 0x330000, shifted by 16 to
            // 0x33.
            to[x * 3] = static_cast<std::uint8_t>((value & image->red_mask) >> redShift);
            to[x * 3 + 1] = static_cast<std::uint8_t>((value & image->green_mask) >> greenShift);
            to[x * 3 + 2] = static_cast<std::uint8_t>((value & image->blue_mask) >> blueShift);
        }
    }
    // The shared image is kept for the next grab; one from XGetImage belongs to this call.
    if (!state->shared) {
        XDestroyImage(image);
    }
    return true;
}

}
