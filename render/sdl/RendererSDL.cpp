// Start-up over SDL and GLX: the "device context" is the SDL window, the render context an SDL
// GL context. A pixel format becomes SDL's GL attributes; whether a window can serve it is read
// from its X visual, and whether the display offers it at all from its GLX frame-buffer
// configurations, so that a format nobody can give fails before the window is touched.
#include "render/Renderer.h"

#include "core/Log.h"
#include "image/FileFormat.h"
#include "render/Batcher.h"
#include "render/Buffer.h"
#include "render/Camera.h"
#include "render/Effect.h"
#include "render/ExtensionRegistry.h"
#include "render/FramePacer.h"
#include "render/GLExtensions.h"
#include "render/Layer.h"
#include "render/MeshDefinition.h"
#include "render/RenderTarget.h"
#include "render/RendererState.h"
#include "render/Shader.h"
#include "render/TextureLoader.h"
#include "render/TextureStatic.h"
#include "render/effects/FxContext.h"
#include "system/ResourceManager.h"
#include "system/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <memory>
#include <string>

// Last: X11's headers define macros (Always, None, Status...) that clash with engine names.
#include <GL/glx.h>

namespace KIV::Render
{

using KIV::Core::Log;

namespace
{

// The SDL window under the bound window, null while there is none.
SDL_Window* Handle()
{
    const RendererState* current = FindRendererState();
    return current && current->window ? static_cast<SDL_Window*>(current->window->GetNativeHandle()) : nullptr;
}

// A pixel format's attribute list, read back into the sizes the window system is asked for.
struct Surface
{
    int colour = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int depth = 0;
    int stencil = 0;
    int doubleBuffer = 0;
    int sampleBuffers = 0;
    int samples = 0;
};

Surface ReadAttributes(const std::vector<int>& attributes)
{
    Surface surface;
    for (size_t i = 0; i + 1 < attributes.size() && attributes[i] != ATTRIBUTE_END; i += 2) {
        const int value = attributes[i + 1];
        switch (attributes[i]) {
        case ATTRIBUTE_DOUBLE_BUFFER: surface.doubleBuffer = value; break;
        case ATTRIBUTE_COLOUR_BITS: surface.colour = value; break;
        case ATTRIBUTE_RED_BITS: surface.red = value; break;
        case ATTRIBUTE_GREEN_BITS: surface.green = value; break;
        case ATTRIBUTE_BLUE_BITS: surface.blue = value; break;
        case ATTRIBUTE_ALPHA_BITS: surface.alpha = value; break;
        case ATTRIBUTE_DEPTH_BITS: surface.depth = value; break;
        case ATTRIBUTE_STENCIL_BITS: surface.stencil = value; break;
        case ATTRIBUTE_SAMPLE_BUFFERS: surface.sampleBuffers = value; break;
        case ATTRIBUTE_SAMPLES: surface.samples = value; break;
        default: break;  // window, GL and RGBA: every SDL GL window is all three
        }
    }
    return surface;
}

// The X display and window under an SDL window; false when SDL runs on something else.
bool GetX11(SDL_Window* handle, Display*& display, ::Window& native)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!handle || !SDL_GetWindowWMInfo(handle, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    native = info.info.x11.window;
    return true;
}

bool ApplyAttributes(const Surface& surface)
{
    const std::pair<SDL_GLattr, int> values[] = {
        {SDL_GL_BUFFER_SIZE, surface.colour},
        {SDL_GL_RED_SIZE, surface.red},
        {SDL_GL_GREEN_SIZE, surface.green},
        {SDL_GL_BLUE_SIZE, surface.blue},
        {SDL_GL_ALPHA_SIZE, surface.alpha},
        {SDL_GL_DEPTH_SIZE, surface.depth},
        {SDL_GL_STENCIL_SIZE, surface.stencil},
        {SDL_GL_DOUBLEBUFFER, surface.doubleBuffer},
        {SDL_GL_MULTISAMPLEBUFFERS, surface.sampleBuffers},
        {SDL_GL_MULTISAMPLESAMPLES, surface.samples},
    };
    for (const auto& [attribute, value] : values) {
        if (SDL_GL_SetAttribute(attribute, value) != 0) {
            return false;
        }
    }
    return true;
}

// Whether the display has any configuration that meets the request.
bool IsAvailable(Display* display, const Surface& surface)
{
    const int attributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER, surface.doubleBuffer ? True : False,
        GLX_BUFFER_SIZE, surface.colour,
        GLX_RED_SIZE, surface.red,
        GLX_GREEN_SIZE, surface.green,
        GLX_BLUE_SIZE, surface.blue,
        GLX_ALPHA_SIZE, surface.alpha,
        GLX_DEPTH_SIZE, surface.depth,
        GLX_STENCIL_SIZE, surface.stencil,
        GLX_SAMPLE_BUFFERS, surface.sampleBuffers,
        GLX_SAMPLES, surface.samples,
        None,
    };
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs) {
        XFree(configs);
    }
    return count > 0;
}

// Whether the visual the native window was made with meets the request: at least the bits
// asked for, and multisampling exactly when asked for.
bool Serves(const Surface& surface, int colour, int red, int green, int blue, int alpha, int depth,
    int stencil, int doubleBuffer, int sampleBuffers, int samples)
{
    if (colour < surface.colour || red < surface.red || green < surface.green || blue < surface.blue
        || alpha < surface.alpha || depth < surface.depth || stencil < surface.stencil) {
        return false;
    }
    if ((doubleBuffer != 0) != (surface.doubleBuffer != 0) || (sampleBuffers != 0) != (surface.sampleBuffers != 0)) {
        return false;
    }
    return samples >= surface.samples;
}

bool WindowServes(Display* display, ::Window native, const Surface& surface)
{
    XWindowAttributes windowAttributes;
    if (!XGetWindowAttributes(display, native, &windowAttributes)) {
        return false;
    }
    XVisualInfo pattern{};
    pattern.visualid = XVisualIDFromVisual(windowAttributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &pattern, &count);
    if (!visual) {
        return false;
    }
    int v[12] = {};
    const int names[12] = {GLX_USE_GL, GLX_RGBA, GLX_BUFFER_SIZE, GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE,
        GLX_ALPHA_SIZE, GLX_DEPTH_SIZE, GLX_STENCIL_SIZE, GLX_DOUBLEBUFFER, GLX_SAMPLE_BUFFERS, GLX_SAMPLES};
    bool read = true;
    for (int i = 0; i < 12; ++i) {
        read = read && glXGetConfig(display, visual, names[i], &v[i]) == 0;
    }
    XFree(visual);
    return read && v[0] && v[1] && Serves(surface, v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
}

// What the context made on the window really has.
bool ContextServes(const Surface& surface)
{
    const SDL_GLattr names[10] = {SDL_GL_BUFFER_SIZE, SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE,
        SDL_GL_ALPHA_SIZE, SDL_GL_DEPTH_SIZE, SDL_GL_STENCIL_SIZE, SDL_GL_DOUBLEBUFFER, SDL_GL_MULTISAMPLEBUFFERS,
        SDL_GL_MULTISAMPLESAMPLES};
    int v[10] = {};
    for (int i = 0; i < 10; ++i) {
        if (SDL_GL_GetAttribute(names[i], &v[i]) != 0) {
            return false;
        }
    }
    return Serves(surface, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

void DeleteContext()
{
    RendererState* state = FindRendererState();
    if (!state || !state->context) {
        return;
    }
    if (SDL_GL_GetCurrentContext() == state->context) {
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    }
    SDL_GL_DeleteContext(state->context);
    state->context = nullptr;
}

// Fetches what must be known before the pixel format is chosen (whether multisampling is
// there) on a throw-away window and context, leaving the current context as it was.
bool LoadThroughDummyWindow()
{
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    // The plainest format there is: the attributes a host set earlier might ask for one the
    // display lacks.
    SDL_GL_ResetAttributes();
    SDL_Window* dummy = SDL_CreateWindow("DummyWindow", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!dummy) {
        Log::Message("kiv.render", Log::Error, "The dummy window could not be created.");
        return false;
    }
    SDL_GLContext dummyContext = SDL_GL_CreateContext(dummy);
    if (dummyContext) {
        GetRendererState().registry->RequestExtension("GL_ARB_multisample");
    }
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (dummyContext) {
        SDL_GL_DeleteContext(dummyContext);
    }
    SDL_DestroyWindow(dummy);
    return true;
}

const char* GLText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

void LogDriver()
{
    Log::Message("kiv.render", Log::Info, "OpenGL Vendor:         %s", GLText(GL_VENDOR));
    Log::Message("kiv.render", Log::Info, "OpenGL Renderer:       %s", GLText(GL_RENDERER));
    Log::Message("kiv.render", Log::Info, "OpenGL Version:        %s", GLText(GL_VERSION));
    const char* const heading = "OpenGL Extensions:     ";
    const char* const indent = "                       ";
    const std::string names = GLText(GL_EXTENSIONS);
    bool first = true;
    size_t start = names.find_first_not_of(' ');
    while (start != std::string::npos) {
        const size_t end = names.find(' ', start);
        const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Log::Message("kiv.render", Log::Info, "%s%s", first ? heading : indent, name.c_str());
        first = false;
        start = end == std::string::npos ? end : names.find_first_not_of(' ', end);
    }
    if (first) {
        Log::Message("kiv.render", Log::Info, "%s%s", heading, "");
    }
}

}

bool StartupShell(KIV::System::Window* target)
{
    RendererState& renderer = GetRendererState();
    renderer.window = target;
    renderer.registry = std::make_unique<GLExtensionRegistry>();
    if (!Handle()) {
        Log::Message("kiv.render", Log::Error, "The window has no native window to render into.");
        return false;
    }
    return LoadThroughDummyWindow();
}

bool SetPixelFormat(const PixelFormat& format)
{
    if (!Handle()) {
        Log::Message("kiv.render", Log::Error, "There is no window to set a pixel format on.");
        return false;
    }
    // Without the multisample extension no sample attributes are sent, which SDL reads as none.
    const bool multisample = glSampleCoverageARB != nullptr;
    const Surface surface = ReadAttributes(BuildPixelFormatAttributes(format, multisample));

    Display* display = nullptr;
    ::Window native = 0;
    const bool x11 = GetX11(Handle(), display, native);
    if ((x11 && !IsAvailable(display, surface)) || !ApplyAttributes(surface)) {
        Log::Message("kiv.render", Log::Error, "A suitable pixel format could not be chosen.");
        return false;
    }
    if (!x11 || !WindowServes(display, native, surface)) {
        if (SDL_GL_GetCurrentWindow() == Handle()) {
            SDL_GL_MakeCurrent(Handle(), nullptr);
        }
        if (!GetRendererState().window->RecreateNativeHandle()) {
            Log::Message("kiv.render", Log::Error, "The requested pixel format could not be set on the device context.");
            return false;
        }
    }

    DeleteContext();
    RendererState& renderer = GetRendererState();
    renderer.context = SDL_GL_CreateContext(Handle());
    if (!renderer.context) {
        Log::Message("kiv.render", Log::Error, "Unable to create render context.");
        return false;
    }
    if (SDL_GL_MakeCurrent(Handle(), renderer.context) != 0) {
        Log::Message("kiv.render", Log::Error, "Unable to activate rendering context.");
        DeleteContext();
        return false;
    }
    if (!ContextServes(surface)) {
        Log::Message("kiv.render", Log::Error, "The requested pixel format could not be set on the device context.");
        DeleteContext();
        return false;
    }
    if (SDL_GL_SetSwapInterval(1) != 0) {
        Log::Message("kiv.render", Log::Info, "No vertical sync: buffer flips are paced to 60 a second.");
    }
    renderer.pacer.Reset();
    renderer.pixelFormat = format;
    return true;
}

const PixelFormat& GetPixelFormat()
{
    return GetRendererState().pixelFormat;
}

void EnumeratePixelFormats(std::vector<PixelFormat>& out)
{
    SDL_Window* handle = Handle();
    Display* display = nullptr;
    ::Window native = 0;
    SDL_DisplayMode desktop;
    if (!GetX11(handle, display, native) || SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(handle), &desktop) != 0) {
        return;
    }
    // X11 calls its 4-byte pixels 24-bit; the bytes tell the layout's size.
    const int desktopBits = SDL_BYTESPERPIXEL(desktop.format) * 8;
    const bool multisample = glSampleCoverageARB != nullptr;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    for (int i = 0; i < count; ++i) {
        auto read = [&](int attribute) {
            int value = 0;
            glXGetFBConfigAttrib(display, configs[i], attribute, &value);
            return value;
        };
        PixelFormatDescription description;
        description.drawToWindow = (read(GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0;
        description.supportOpenGL = read(GLX_X_RENDERABLE) == True;
        description.doubleBuffer = read(GLX_DOUBLEBUFFER) == True;
        description.rgba = (read(GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
        description.red = read(GLX_RED_SIZE);
        description.green = read(GLX_GREEN_SIZE);
        description.blue = read(GLX_BLUE_SIZE);
        description.alpha = read(GLX_ALPHA_SIZE);
        description.depth = read(GLX_DEPTH_SIZE);
        description.stencil = read(GLX_STENCIL_SIZE);
        if (multisample) {
            description.sampleBuffers = read(GLX_SAMPLE_BUFFERS);
            description.samples = read(GLX_SAMPLES);
        }
        PixelFormat format;
        if (!ClassifyPixelFormat(description, desktopBits, multisample, format)) {
            continue;
        }
        bool listed = false;
        for (const PixelFormat& other : out) {
            listed = listed || other == format;
        }
        if (!listed) {
            out.push_back(format);
        }
    }
    if (configs) {
        XFree(configs);
    }
}

bool Startup()
{
    RendererState& renderer = GetRendererState();
    if (!Handle() || !renderer.registry || !renderer.context) {
        Log::Message("kiv.render", Log::Error, "The renderer cannot start without a GL context: no pixel format was set.");
        return false;
    }
    SDL_GL_MakeCurrent(Handle(), renderer.context);
    for (const char* name : {"GL_ARB_multisample", "GL_ARB_multitexture", "GL_ARB_vertex_buffer_object", "GL_EXT_secondary_color"}) {
        renderer.registry->RequestExtension(name);
    }
    LogDriver();

    SetVertexArrayBindings(0);
    SetCurrentCamera(nullptr);

    // A second start-up begins from an empty registry, as the first.
    ShutdownLayers();
    StartupLayers();

    // Setting the new target hands the reference on the old one back, to be released here.
    KIV::Core::Reference<RenderTarget> previous = KIV::Core::AdoptReference(GetScreenRenderTarget());
    SetScreenRenderTarget(new RenderTarget());
    previous = nullptr;
    SetCurrentRenderTarget(nullptr);

    // Its buffer is made in this context: one made in an earlier one is of no use here.
    if (ImmediateMode::IsStarted()) {
        ImmediateMode::Shutdown();
    }
    if (!ImmediateMode::Startup(200) || !StartupEffects()) {
        return false;
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);

    // The resource manager keeps its loaders until it stops, so a second start-up must not
    // add a second set. Formats with header bytes come first in the image library's list,
    // TGA (which takes any stream) last.
    if (!renderLibrary.loadersRegistered) {
        KIV::System::ResourceManager::RegisterLoader<MeshDefinition>(new MeshDefinitionLoader());
        for (unsigned i = 0; i < KIV::Image::GetNumFileFormats(); ++i) {
            KIV::System::ResourceManager::RegisterLoader<Texture2DStatic>(
                new Texture2DStaticLoader(KIV::Image::GetFileFormat(int(i))));
        }
        renderLibrary.loadersRegistered = true;
    }
    return true;
}

void Shutdown()
{
    ShutdownShaders();
    ShutdownLayers();
    if (FindRendererState()) {
        // Setting none hands the reference on the screen target back, to be released here.
        const KIV::Core::Reference<RenderTarget> screen = KIV::Core::AdoptReference(GetScreenRenderTarget());
        SetScreenRenderTarget(nullptr);
    }
    ImmediateMode::Shutdown();
    ShutdownEffects();
    DeleteContext();
    FreeRendererState();
}

bool FlipBuffers()
{
    SDL_Window* handle = Handle();
    if (!handle || !SDL_GL_GetCurrentContext()) {
        return false;
    }
    SDL_GL_SwapWindow(handle);
    FindRendererState()->pacer.OnFlip();
    return true;
}

FramePacer& GetFramePacer()
{
    return GetRendererState().pacer;
}

KIV::System::Window* GetWindow()
{
    const RendererState* state = FindRendererState();
    return state ? state->window : nullptr;
}

void* GetDeviceContext()
{
    return Handle();
}

void* GetRenderContext()
{
    const RendererState* state = FindRendererState();
    return state ? state->context : nullptr;
}

GLExtensionRegistry* GetExtensionRegistry()
{
    const RendererState* state = FindRendererState();
    return state ? state->registry.get() : nullptr;
}

}
