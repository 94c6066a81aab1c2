// Render targets over SDL contexts and framebuffer objects.
#include "render/RenderTarget.h"

#include "render/Buffer.h"
#include "render/ExtensionRegistry.h"
#include "render/GLExtensions.h"
#include "render/Renderer.h"
#include "render/RendererState.h"
#include "image/Format.h"
#include "system/Window.h"

#include <SDL.h>

namespace KIV::Render
{

// Takes the SDL window and GL context current at construction, so the context must be made first,
// as Startup does. Without a window the dimensions keep their initial value.
RenderTarget::RenderTarget()
{
    deviceContext = KIV::Render::GetDeviceContext();
    renderContext = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentContext() : nullptr;
    if (KIV::System::Window* window = GetWindow()) {
        dimensions = {window->GetVideoMode().width, window->GetVideoMode().height};
    }
}

// Leaves the dimensions alone. PixelBuffer passes two nulls here and fills in handles and size
// once Initialise has succeeded.
RenderTarget::RenderTarget(void* deviceContext, void* renderContext)
    : deviceContext(deviceContext), renderContext(renderContext)
{
}

RenderTarget::~RenderTarget()
{
    // The renderer's state may already be gone when the last reference drops, hence Find and the
    // null check. Clearing currentTarget keeps SetCurrentRenderTarget from calling Unbind on a
    // destroyed object.
    RendererState* state = FindRendererState();
    if (state && state->currentTarget == this) {
        state->currentTarget = nullptr;
    }
}

void RenderTarget::Bind()
{
    // Both handles are needed: a null context would make SDL release the current one instead.
    if (deviceContext && renderContext) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(deviceContext), renderContext);
    }
    // Framebuffer 0 is the window's own. Where the entry point is null there is no other
    // framebuffer to switch away from.
    if (glBindFramebufferEXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
}

void RenderTarget::Unbind()
{
}

void RenderTarget::Clear(unsigned int flags, const KIV::Core::Colour<float, 1>& colour, float depth, unsigned int stencil)
{
    // glClear works on the framebuffer bound at the time, so this target must be current. Buffers
    // whose flag is absent keep their contents, and flags of 0 clear nothing.
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOUR) {
        glClearColor(colour.red, colour.green, colour.blue, colour.alpha);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH) {
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
}

PixelBuffer::PixelBuffer() : RenderTarget(nullptr, nullptr)
{
}

PixelBuffer::~PixelBuffer()
{
    // Nothing holds the buffer any longer, so no texture is waiting for its picture: the
    // screen simply becomes current again.
    RendererState* state = FindRendererState();
    // A buffer that is itself the screen target is skipped, since switching to it would keep a
    // dying object current; the base destructor then clears the pointer.
    if (state && state->currentTarget == this && state->screenTarget != this) {
        SetCurrentRenderTarget(state->screenTarget.Get());
    }
    Release();
}

void PixelBuffer::Release()
{
    // GL ignores the name 0 on deletion, so a buffer made without depth or stencil takes the same
    // path. Zeroing the names afterwards makes a repeated call do nothing.
    if (framebuffer && glDeleteFramebuffersEXT) {
        glDeleteFramebuffersEXT(1, &framebuffer);
        glDeleteRenderbuffersEXT(1, &depthStencil);
        glDeleteTextures(1, &colourTexture);
    }
    framebuffer = depthStencil = colourTexture = 0;
}

bool PixelBuffer::Initialise(const KIV::Core::Vector2<int>& size, int colour, int depth, int stencil, bool withMipmaps)
{
    // These checks come before Release, so a missing extension or an empty size leaves an existing
    // buffer usable. A failure further down leaves none.
    GLExtensionRegistry* registry = GetExtensionRegistry();
    if (!registry || !registry->RequestExtension("GL_EXT_framebuffer_object") || size.x <= 0 || size.y <= 0) {
        return false;
    }
    Release();
    using namespace KIV::Image;
    if (colour == FORMAT_DEFAULT) {
        colour = FORMAT_R8G8B8A8;  // the screen's: the window asks for RGBA 8 bits each
    }
    // Colour formats the switch does not list end up as 8-bit RGB without alpha.
    GLenum internal = GL_RGB8;
    GLenum format = GL_RGB;
    switch (colour) {
    case FORMAT_R10G10B10A2: internal = GL_RGB10_A2; format = GL_RGBA; break;
    case FORMAT_R8G8B8A8: internal = GL_RGBA8; format = GL_RGBA; break;
    case FORMAT_R5G5B5A1: internal = GL_RGB5_A1; format = GL_RGBA; break;
    case FORMAT_R5G6B5: internal = GL_RGB5; break;
    case FORMAT_R5G5B5: internal = GL_RGB5; break;
    default: break;
    }
    // Any other depth value counts as 0 bits, meaning no depth was asked for.
    const int depthBits = depth == FORMAT_D32 ? 32 : depth == FORMAT_D24 ? 24 : depth == FORMAT_D16 ? 16 : 0;
    const bool hasStencil = stencil == FORMAT_S8;

    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    // GL's default minification filter reads mipmaps, which this one-level texture lacks;
    // GL_NEAREST keeps it complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A null pointer only reserves storage: the picture is undefined until something clears or
    // draws it.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), size.x, size.y, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colourTexture, 0);
    if (depthBits || hasStencil) {
        glGenRenderbuffersEXT(1, &depthStencil);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthStencil);
        // A stencil buffer comes packed with 24 depth bits, the one combination drivers take.
        const GLenum storage = hasStencil ? GL_DEPTH24_STENCIL8_EXT
            : depthBits == 32 ? GL_DEPTH_COMPONENT32 : depthBits == 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
        // With a stencil the requested depth no longer counts: FORMAT_D32 with FORMAT_S8 gets 24
        // depth bits, and FORMAT_S8 alone gets a depth buffer as well.
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, storage, size.x, size.y);
        if (depthBits || hasStencil) {
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthStencil);
        }
        // The packed renderbuffer is attached a second time, as GL has separate attachment points
        // for depth and stencil.
        if (hasStencil) {
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthStencil);
        }
    }
    // Read before the rebinding below, because the check looks at whichever framebuffer is bound.
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // Back to whatever target is drawn to now.
    const RenderTarget* current = GetCurrentRenderTarget();
    // A null target or a plain RenderTarget gives null here, and so framebuffer 0. If this buffer
    // is the current target, its new framebuffer stays bound.
    const PixelBuffer* currentBuffer = dynamic_cast<const PixelBuffer*>(current);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, currentBuffer ? currentBuffer->framebuffer : 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        Release();
        return false;
    }
    mipmaps = withMipmaps;
    SetDeviceContext(KIV::Render::GetDeviceContext());
    SetRenderContext(SDL_GL_GetCurrentContext());
    SetDimensions(size);
    return true;
}

// Stores the GL names only, without owning the texture, so a texture has to be removed here before
// it is deleted. A pair added twice is copied twice.
void PixelBuffer::AddTextureHandle(unsigned int target, unsigned int texture)
{
    textures.emplace_back(target, texture);
}

void PixelBuffer::RemoveTextureHandle(unsigned int target, unsigned int texture)
{
    // Erases every equal pair; an unknown one changes nothing.
    std::erase(textures, std::make_pair(target, texture));
}

void PixelBuffer::Bind()
{
    if (framebuffer) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    }
}

// This is where the registered textures receive the picture: drawing reaches them only when
// another target is made current.
void PixelBuffer::Unbind()
{
    if (!framebuffer) {
        return;
    }
    // Still bound: its image is the read buffer for the copies.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    for (const auto& [target, texture] : textures) {
        glBindTexture(target, texture);
        // Copies from the lower left corner into level 0, so the texture must already have storage
        // at least as large as the buffer.
        glCopyTexSubImage2D(target, 0, 0, 0, 0, 0, GetDimensions().x, GetDimensions().y);
        // Comes after the copy, since the smaller levels are computed from level 0 and would
        // otherwise show the previous picture.
        if (mipmaps && glGenerateMipmapEXT) {
            glGenerateMipmapEXT(target);
        }
    }
}

RenderTarget* GetCurrentRenderTarget()
{
    return GetRendererState().currentTarget;
}

void SetCurrentRenderTarget(RenderTarget* target)
{
    RendererState& state = GetRendererState();
    if (!target) {
        target = state.screenTarget.Get();
    }
    // Setting the current target again does no work, and so copies nothing into a PixelBuffer's
    // textures.
    if (target == state.currentTarget) {
        return;
    }
    // The old target goes first: its Unbind reads from its own framebuffer and leaves that bound,
    // which would undo the new target's Bind.
    if (state.currentTarget) {
        state.currentTarget->Unbind();
    }
    if (target) {
        target->Bind();
    }
    state.currentTarget = target;
    SetVertexArrayBindings(0);
}

RenderTarget* GetScreenRenderTarget()
{
    return GetRendererState().screenTarget.Get();
}

void SetScreenRenderTarget(RenderTarget* target)
{
    RendererState& state = GetRendererState();
    // Compared before the old target is let go. Only the pointer moves, with no Unbind or Bind. On
    // the first start-up both are null, so the new screen target becomes current at once.
    if (state.currentTarget == state.screenTarget) {
        state.currentTarget = target;
    }
    // The caller's reference becomes the renderer's; the one on the old target goes back to
    // whoever set it, as it came.
    state.screenTarget.Release();
    state.screenTarget = KIV::Core::AdoptReference(target);
}

}
