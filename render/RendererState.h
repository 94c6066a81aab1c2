// The renderer's module state, private to KIVRender: one record that StartupShell makes and
// Shutdown frees. The parts of the renderer that tests and tools use without a start-up (a
// layer, a buffer, a camera in a GL context of their own) make it on first use instead, and so
// does an image preload begun before the window opens; code that only lets go of something (a
// destructor) asks FindRendererState and touches nothing when there is no record. Main thread
// only, as the renderer.
//
// GL state the renderer owns and caches here, so that it sends a change only when the value
// differs from what GL has (nothing outside the renderer may change these behind its back, or
// must restore them before the renderer draws again):
//   - the buffer object bound to the vertex or index target (boundBuffer, Buffer.cpp) and the
//     client vertex arrays enabled (bindingsMask);
//   - the ambient light model colour and the eight fixed-function lights (lights, Light.cpp);
//   - the camera whose projection, model-view matrix and viewport GL holds (currentCamera);
//   - the framebuffer bound for drawing, as the current render target (currentTarget);
//   - the texture parameters each texture last applied, which a new parameterGeneration
//     makes every texture send again, but for the mipmap level range, which no sampler state
//     sets (Texture.cpp); a read-back or an upload binds its texture for its call alone.
// Texture unit 0's environment is not cached: a TextureEnvironment sets it for a stretch of
// drawing and gives back what it found. What GL's matrices, viewport and scissor hold now is
// read through GetMatricesInForce and GetScissorInForce (Camera.h).
// The renderer also sets, once at Startup, the depth test (LEQUAL), face culling, the alpha
// test (GREATER 0) and white material colours; it owns them but does not track them.
#pragma once

#include "render/Batcher.h"
#include "render/FramePacer.h"
#include "render/ImagePreload.h"
#include "render/Light.h"
#include "render/MeshTypes.h"
#include "render/Renderer.h"

#include "core/Reference.h"
#include "core/String.h"

#include <map>
#include <memory>
#include <vector>

namespace KIV::System
{
class Window;
}

namespace KIV::Render
{

class Buffer;
class Camera;
class FxContext;
class GLExtensionRegistry;
class Layer;
class RenderTarget;
class Shader;

struct RendererState
{
    RendererState();
    ~RendererState();
    RendererState(const RendererState&) = delete;
    RendererState& operator=(const RendererState&) = delete;

    // Start-up (sdl/RendererSDL.cpp)
    KIV::System::Window* window = nullptr;       // not owned
    std::unique_ptr<GLExtensionRegistry> registry;
    void* context = nullptr;                     // the SDL GL context, owned
    PixelFormat pixelFormat;                     // the last format set successfully
    FramePacer pacer{60.0};
    void* (*procAddress)(const char* name) = nullptr;  // looks up entry points in place of SDL

    // Cached GL state (see above)
    Buffer* boundBuffer = nullptr;               // the buffer last given to glBindBufferARB
    unsigned int bindingsMask = 0;               // ArrayType bits of the enabled client arrays
    LightEnvironment lights;                     // a reference on each light it records
    Camera* currentCamera = nullptr;             // not referenced
    KIV::Core::Reference<RenderTarget> screenTarget;
    RenderTarget* currentTarget = nullptr;       // not referenced
    bool generateMipmaps = true;
    unsigned int parameterGeneration = 0;

    // Registries
    std::map<KIV::Core::StringBase<char>, KIV::Core::Reference<Layer>> layers;
    std::vector<Layer*> orderedLayers;           // ascending order, not referenced separately
    Layer* defaultLayer = nullptr;               // not referenced separately
    std::map<KIV::Core::String, KIV::Core::Reference<Shader>> shaders;
    std::unique_ptr<FxContext> effectContext;    // from StartupEffects to ShutdownEffects

    // Image files decoding on threads of their own, from BeginImagePreload to EndImagePreload
    // (TextureLoader.cpp); going with the record, it waits for its threads.
    std::unique_ptr<ImagePreload> imagePreload;

    // The batcher, from ImmediateMode::Startup to its Shutdown. Its buffer lives in the GL
    // context current at Startup: the renderer's Shutdown, and a record that goes while the
    // renderer is started, free it before anything else, while that context is still there.
    std::unique_ptr<ImmediateMode> immediateMode;
};

RendererState& GetRendererState();   // made on first use
RendererState* FindRendererState();  // null when there is none
void FreeRendererState();            // by Shutdown

// The library's one object (RendererState.cpp), and its one variable of its own: built when
// the library loads, gone when it unloads, the record first and the mesh types last. It holds
// what must outlive any Shutdown, and the record, which comes and goes with the renderer.
struct RenderLibrary
{
    MeshTypes meshTypes;                         // the mesh files' reflected types

    // The resource manager keeps the loaders it was given until it stops, past any Shutdown
    // of the renderer: one set serves every start-up (sdl/RendererSDL.cpp, Effect.cpp).
    bool loadersRegistered = false;              // mesh definitions and image files
    bool effectLoaderRegistered = false;

    // The renderer's state, from StartupShell (or the first use without it) to Shutdown.
    std::unique_ptr<RendererState> state;
};

// Read inline so that the batcher's per-vertex path reaches the record without a call.
extern KIV_RENDER_LOCAL RenderLibrary renderLibrary;

inline RendererState* FindRendererState()
{
    return renderLibrary.state.get();
}

}
