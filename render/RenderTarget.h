// Drawing surfaces: the screen (the window's default framebuffer) and off-screen pixel buffers,
// which are framebuffer objects here, with their own colour texture and a depth/stencil
// renderbuffer. One target is current at a time. All of it on the GL thread.
#pragma once

#include "core/Colour.h"
#include "core/Vector2.h"
#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include <utility>
#include <vector>

namespace KIV::Render
{

class KIV_RENDER_API RenderTarget : public ReferenceCountable
{
public:
    // The screen: the renderer's window and its current GL context; the size is the window's
    // video mode at this moment.
    RenderTarget();
    // A target that is current when it goes is current no longer: a pixel buffer hands over to
    // the screen target, any other target leaves none current.
    ~RenderTarget() override;

    virtual void Bind();    // the screen: its context current, framebuffer 0
    virtual void Unbind();

    // What Clear clears, as bits of its flags.
    enum ClearFlag : unsigned int
    {
        CLEAR_COLOUR = 1,
        CLEAR_DEPTH = 2,
        CLEAR_STENCIL = 4,
        CLEAR_ALL = CLEAR_COLOUR | CLEAR_DEPTH | CLEAR_STENCIL,
    };
    // Clears the parts of the current GL surface the flags name, in one glClear.
    void Clear(unsigned int flags, const KIV::Core::Colour<float, 1>& colour, float depth, unsigned int stencil);

    void* GetDeviceContext() const { return deviceContext; }
    void* GetRenderContext() const { return renderContext; }
    const KIV::Core::Vector2<int>& GetDimensions() const { return dimensions; }

protected:
    RenderTarget(void* deviceContext, void* renderContext);
    void SetDeviceContext(void* context) { deviceContext = context; }
    void SetRenderContext(void* context) { renderContext = context; }
    void SetDimensions(const KIV::Core::Vector2<int>& size) { dimensions = size; }

private:
    void* deviceContext = nullptr;
    void* renderContext = nullptr;
    KIV::Core::Vector2<int> dimensions;
};

// An off-screen target. Unbind copies the image into every registered texture, in the order
// they were added, and builds their mipmaps when asked for at Initialise.
class KIV_RENDER_API PixelBuffer : public RenderTarget
{
public:
    PixelBuffer();
    ~PixelBuffer() override;

    // The codes are image formats (image/Format.h): colour FORMAT_DEFAULT is the screen's,
    // FORMAT_R10G10B10A2, FORMAT_R8G8B8A8 and FORMAT_R5G5B5A1 have alpha, the others are RGB;
    // depth FORMAT_D32, FORMAT_D24 or FORMAT_D16, stencil FORMAT_S8; anything else there means
    // none. False (silently) when the framebuffer cannot be completed or the driver has no
    // framebuffer objects.
    bool Initialise(const KIV::Core::Vector2<int>& size, int colour, int depth, int stencil, bool mipmaps);
    void AddTextureHandle(unsigned int target, unsigned int texture);
    // Takes every pair of that target and name off the list: the texture is going, and GL
    // hands its name out again.
    void RemoveTextureHandle(unsigned int target, unsigned int texture);
    unsigned int GetPixelBufferHandle() const { return framebuffer; }
    unsigned int GetColourTexture() const { return colourTexture; }

    void Bind() override;
    void Unbind() override;

private:
    void Release();

    unsigned int framebuffer = 0;
    unsigned int colourTexture = 0;
    unsigned int depthStencil = 0;
    bool mipmaps = false;
    std::vector<std::pair<unsigned int, unsigned int>> textures;
};

// The current target; null before one is set. Setting null means the screen target. A change
// unbinds the old target, binds the new one and switches every client array state off (one
// context serves every target, so the states would otherwise stay on unrecorded).
KIV_RENDER_API RenderTarget* GetCurrentRenderTarget();
KIV_RENDER_API void SetCurrentRenderTarget(RenderTarget* target);
// The screen target, owned by the renderer: set by start-up, null after shutdown.
KIV_RENDER_API RenderTarget* GetScreenRenderTarget();
KIV_RENDER_API void SetScreenRenderTarget(RenderTarget* target);

}
