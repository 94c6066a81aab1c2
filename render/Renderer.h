// The renderer's start-up and shutdown: binding to the engine window, the pixel format and the
// one GL context, the extension registry, the order in which the rest of the renderer starts,
// and the buffer flip that ends every frame.
//
// A host calls StartupShell with its window, then SetPixelFormat, then Startup; Shutdown undoes
// whatever of these happened. The window is KIVSystem's SDL window: its "device context" is the
// SDL_Window and the render context an SDL GL context. On X11 a window's pixel format is fixed
// when its native window is made, so SetPixelFormat asks the window to re-create its native
// window (keeping its title, mode and listeners) when the one it has cannot serve the format.
// Everything here runs on the thread that owns the window.
#pragma once

#include "image/Format.h"
#include "render/Export.h"

#include <vector>

namespace KIV::System
{
class Window;
}

namespace KIV::Render
{

class FramePacer;
class GLExtensionRegistry;

// Pixel formats ---------------------------------------------------------------------------

// Each field is one of the image library's formats. Colour: FORMAT_R10G10B10A2 to
// FORMAT_R5G5B5. Depth: none, FORMAT_D32, FORMAT_D24 or FORMAT_D16. Stencil: none or FORMAT_S8.
// Samples 1 or less: no multisampling. A format not listed for its field asks for 0 bits of
// that kind.
struct KIV_RENDER_API PixelFormat
{
    KIV::Image::Format colour = KIV::Image::FORMAT_NONE;
    KIV::Image::Format depth = KIV::Image::FORMAT_NONE;
    KIV::Image::Format stencil = KIV::Image::FORMAT_NONE;
    int samples = 0;

    bool operator==(const PixelFormat& other) const = default;
};

// The request a pixel format makes of the window system, as (attribute, value) pairs closed by
// a single 0: draw to window, OpenGL, double buffer, RGBA, then the bit counts, then (only when
// multisampling is supported) sample buffers 0, or sample buffers 1 and the sample count.
enum PixelFormatAttribute : int
{
    ATTRIBUTE_END = 0,
    ATTRIBUTE_DRAW_TO_WINDOW = 1,
    ATTRIBUTE_SUPPORT_OPENGL = 2,
    ATTRIBUTE_DOUBLE_BUFFER = 3,
    ATTRIBUTE_PIXEL_TYPE = 4,    // value ATTRIBUTE_TYPE_RGBA
    ATTRIBUTE_COLOUR_BITS = 5,
    ATTRIBUTE_RED_BITS = 6,
    ATTRIBUTE_GREEN_BITS = 7,
    ATTRIBUTE_BLUE_BITS = 8,
    ATTRIBUTE_ALPHA_BITS = 9,
    ATTRIBUTE_DEPTH_BITS = 10,
    ATTRIBUTE_STENCIL_BITS = 11,
    ATTRIBUTE_SAMPLE_BUFFERS = 12,
    ATTRIBUTE_SAMPLES = 13,
    ATTRIBUTE_TYPE_RGBA = 1,
};
KIV_RENDER_API std::vector<int> BuildPixelFormatAttributes(const PixelFormat& format, bool multisample);

// One format the window system offers, as read from it.
struct KIV_RENDER_API PixelFormatDescription
{
    bool drawToWindow = false;
    bool supportOpenGL = false;
    bool doubleBuffer = false;
    bool rgba = false;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int depth = 0;
    int stencil = 0;
    int sampleBuffers = 0;
    int samples = 0;
};

// The PixelFormat a described format stands for on a desktop of the given bits per pixel;
// false when it is of no use (not a double-buffered RGBA window format, or a layout with no
// code). A 32-bit desktop lists the 32-bit colour layouts, a 16-bit desktop the 16-bit ones;
// any other desktop lists nothing.
KIV_RENDER_API bool ClassifyPixelFormat(const PixelFormatDescription& description, int desktopBits,
    bool multisample, PixelFormat& out);

// Start-up and shutdown -------------------------------------------------------------------

// Binds the window (one with a native window), creates the GL extension registry and
// fetches the multisample entry point through a hidden dummy window and context. False (after
// logging why) when the window has no native window or the dummy cannot be made.
KIV_RENDER_API bool StartupShell(KIV::System::Window* window);

// Sets the format on the bound window and makes a new GL context current on it, deleting the
// one made before. Only a successful call is remembered by GetPixelFormat. Asks for vertical
// sync; where the driver has none, FlipBuffers paces itself.
KIV_RENDER_API bool SetPixelFormat(const PixelFormat& format);
KIV_RENDER_API const PixelFormat& GetPixelFormat();  // all zero before the first success

// Appends every distinct format the window's display offers, in the order first seen.
KIV_RENDER_API void EnumeratePixelFormats(std::vector<PixelFormat>& out);

// Starts the rest of the renderer once a GL context is current: extensions, the default layer,
// the screen render target, the fixed GL state, the loaders. False (logged) when there is no
// context or a part fails to start.
KIV_RENDER_API bool Startup();
// Undoes StartupShell, SetPixelFormat and Startup, as far as they went; safe at any stage, and
// twice.
KIV_RENDER_API void Shutdown();

// Shows the frame just drawn. The game's tuning assumes flips that wait for a 60 Hz display:
// when the flip does not wait (no vertical sync, as under Xvfb), it waits out the rest of the
// sixtieth of a second itself. False when there is no window or no context to flip.
KIV_RENDER_API bool FlipBuffers();
KIV_RENDER_API FramePacer& GetFramePacer();  // the pacing FlipBuffers applies; tests set its clock

// Module state ----------------------------------------------------------------------------

KIV_RENDER_API KIV::System::Window* GetWindow();
KIV_RENDER_API void* GetDeviceContext();                     // the SDL_Window; null when unbound
KIV_RENDER_API void* GetRenderContext();                     // the SDL_GLContext SetPixelFormat made
KIV_RENDER_API GLExtensionRegistry* GetExtensionRegistry();  // null before StartupShell

}
