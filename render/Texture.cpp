// Texture objects, their filter and wrap bookkeeping, depth textures and render-to-texture.
#include "render/Texture.h"

#include "render/ExtensionRegistry.h"
#include "render/GLExtensions.h"
#include "render/RenderTarget.h"
#include "render/Renderer.h"
#include "render/RendererState.h"

#include "core/Log.h"
#include "core/Reference.h"

#include <GL/gl.h>

namespace KIV::Render
{

namespace
{

// GL_MIRROR_CLAMP_TO_EDGE, addressing mode 3 (mirrored once, then clamped): not in every gl.h.
const unsigned int MIRROR_CLAMP_TO_EDGE = 0x8743;

// Both tables are indexed by the mipmap filter: no mipmaps, the nearest level, then a blend of two
// levels. The family is the filtering within a level, so the two settings can change independently
// although GL packs them into one value.
const unsigned int NEAREST_FAMILY[3] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
const unsigned int LINEAR_FAMILY[3] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};

bool InFamily(const unsigned int (&family)[3], unsigned int value)
{
    return value == family[0] || value == family[1] || value == family[2];
}

unsigned int WrapValue(Texture::AddressingMode mode)
{
    switch (mode) {
    case Texture::ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case Texture::ADDRESS_MIRRORED_REPEAT: return GL_MIRRORED_REPEAT;
    case Texture::ADDRESS_MIRROR_CLAMP: return MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

}

TextureSampler::~TextureSampler() = default;

// The first bind gives the new name its target for good, so it happens here, and a GL context must
// be current. The texture stays bound afterwards. The filters and wraps are only recorded;
// ApplyParameters sends them.
Texture::Texture(unsigned int target)
    : target(target),
      magnificationFilter(GL_LINEAR),
      minificationFilter(GL_LINEAR_MIPMAP_NEAREST),
      wrap{GL_REPEAT, GL_REPEAT, GL_REPEAT}
{
    glGenTextures(1, &handle);
    glBindTexture(target, handle);
}

Texture::~Texture()
{
    glDeleteTextures(1, &handle);
}

// The base version creates no image and only sets the flag. Texture2DDepth overrides it to make
// real storage.
bool Texture::Allocate()
{
    allocated = true;
    return true;
}

// With a sampler, binding is left entirely to it and the parameters recorded here are not sent by
// this method. Without one, the texture goes to unit 0 for fixed-function drawing, where the
// target must also be enabled.
void Texture::Bind(TextureSampler* sampler)
{
    if (sampler) {
        sampler->SetupSampler(target, handle);
        return;
    }
    // The entry point is a pointer that may be null; the bind then goes to whatever unit is
    // active.
    if (glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnable(target);
    glBindTexture(target, handle);
    ApplyParameters();
}

// The texture is bound on the active unit. Parameters live in the texture object, so a value
// the object already holds is not sent again: the batcher binds on every batch.
void Texture::ApplyParameters()
{
    const unsigned int generation = GetRendererState().parameterGeneration;
    // Everything is sent again when the shared generation has moved on since this texture's last
    // send, because the applied values may no longer match what GL holds. Otherwise only changed
    // values go out.
    const bool all = !parametersApplied || appliedGeneration != generation;
    const auto apply = [&](GLenum name, unsigned int value, unsigned int& applied) {
        if (all || applied != value) {
            glTexParameteri(target, name, GLint(value));
            applied = value;
        }
    };
    apply(GL_TEXTURE_MAG_FILTER, magnificationFilter, appliedMagnification);
    apply(GL_TEXTURE_MIN_FILTER, minificationFilter, appliedMinification);
    // The cases fall through from the highest axis down: a 3D texture sends R, T and S, a 2D one T
    // and S, a 1D one S alone.
    switch (target) {
    case GL_TEXTURE_3D:
        apply(GL_TEXTURE_WRAP_R, wrap[2], appliedWrap[2]);
        [[fallthrough]];
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
        apply(GL_TEXTURE_WRAP_T, wrap[1], appliedWrap[1]);
        [[fallthrough]];
    case GL_TEXTURE_1D:
        apply(GL_TEXTURE_WRAP_S, wrap[0], appliedWrap[0]);
        break;
    default:
        break;
    }
    // No sampler state sets the levels: what the object was last given still holds after a
    // new generation, and the defaults need not be sent to every new texture.
    if (baseLevel != appliedBaseLevel) {
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, baseLevel);
        appliedBaseLevel = baseLevel;
    }
    if (maxLevel != appliedMaxLevel) {
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxLevel);
        appliedMaxLevel = maxLevel;
    }
    parametersApplied = true;
    appliedGeneration = generation;
}

void Texture::Unbind()
{
}

// Copies from the lower left corner of the current read buffer into level 0, which must already
// have an image of at least the recorded dimensions. Targets other than 2D are bound but not
// copied into. The texture is left bound.
void Texture::CopyRenderTarget()
{
    glBindTexture(target, handle);
    if (target == GL_TEXTURE_2D) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, dimensions.x, dimensions.y);
    }
}

// Magnification never uses mipmaps, so FILTER_NONE has no meaning here and leaves the setting as
// it was. Like the other setters, this touches no GL state; the value goes out at the next
// ApplyParameters.
void Texture::SetMagnificationFilter(Filter filter)
{
    if (filter == FILTER_NEAREST) {
        magnificationFilter = GL_NEAREST;
    } else if (filter == FILTER_LINEAR) {
        magnificationFilter = GL_LINEAR;
    }
}

Texture::Filter Texture::GetMagnificationFilter() const
{
    return magnificationFilter == GL_NEAREST ? FILTER_NEAREST : FILTER_LINEAR;
}

// Joins the filter within a level to the mipmap filter already set: with FILTER_LINEAR mipmaps,
// FILTER_NEAREST gives GL_NEAREST_MIPMAP_LINEAR. FILTER_NONE changes nothing.
void Texture::SetMinificationFilter(Filter filter)
{
    if (filter == FILTER_NEAREST) {
        minificationFilter = NEAREST_FAMILY[mipmapFilter];
    } else if (filter == FILTER_LINEAR) {
        minificationFilter = LINEAR_FAMILY[mipmapFilter];
    }
}

Texture::Filter Texture::GetMinificationFilter() const
{
    return InFamily(NEAREST_FAMILY, minificationFilter) ? FILTER_NEAREST : FILTER_LINEAR;
}

void Texture::SetMipmapFilter(Filter filter)
{
    // The value indexes the filter tables: anything else would read past them.
    if (filter < FILTER_NONE || filter > FILTER_LINEAR) {
        return;
    }
    mipmapFilter = filter;
    // Keeps the filtering within a level and swaps only the mipmap part. From the constructor's
    // GL_LINEAR_MIPMAP_NEAREST, FILTER_NONE gives GL_LINEAR, not GL_NEAREST.
    if (InFamily(NEAREST_FAMILY, minificationFilter)) {
        minificationFilter = NEAREST_FAMILY[filter];
    } else if (InFamily(LINEAR_FAMILY, minificationFilter)) {
        minificationFilter = LINEAR_FAMILY[filter];
    }
}

// Derived from the combined GL value: the two plain filters use no mipmaps, the two ending in
// MIPMAP_LINEAR blend levels, and the remaining two pick the nearest level.
Texture::Filter Texture::GetMipmapFilter() const
{
    if (minificationFilter == GL_NEAREST || minificationFilter == GL_LINEAR) {
        return FILTER_NONE;
    }
    if (minificationFilter == GL_NEAREST_MIPMAP_LINEAR || minificationFilter == GL_LINEAR_MIPMAP_LINEAR) {
        return FILTER_LINEAR;
    }
    return FILTER_NEAREST;
}

// Sets just the axes the target has, falling through from the highest: 3D sets axes 2, 1 and 0,
// while 1D sets 0 alone. Other targets are left unchanged.
void Texture::SetAddressingMode(AddressingMode mode)
{
    switch (target) {
    case GL_TEXTURE_3D:
        SetAddressingMode(2, mode);
        [[fallthrough]];
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
        SetAddressingMode(1, mode);
        [[fallthrough]];
    case GL_TEXTURE_1D:
        SetAddressingMode(0, mode);
        break;
    default:
        break;
    }
}

void Texture::SetAddressingMode(unsigned int axis, AddressingMode mode)
{
    if (axis < 3) {
        wrap[axis] = WrapValue(mode);
    }
}

Texture::AddressingMode Texture::GetAddressingMode(unsigned int axis) const
{
    if (axis >= 3) {
        return ADDRESS_REPEAT;
    }
    switch (wrap[axis]) {
    case GL_CLAMP_TO_EDGE: return ADDRESS_CLAMP;
    case GL_MIRRORED_REPEAT: return ADDRESS_MIRRORED_REPEAT;
    case MIRROR_CLAMP_TO_EDGE: return ADDRESS_MIRROR_CLAMP;
    default: return ADDRESS_REPEAT;
    }
}

void Texture::SetLevelRange(int base, int max)
{
    baseLevel = base;
    maxLevel = max;
}

// For a level the GL object has already been given: setting both fields makes ApplyParameters see
// no difference and send nothing. Use SetLevelRange for a level that still has to be sent.
void Texture::RecordMaxLevel(int level)
{
    maxLevel = level;
    appliedMaxLevel = level;
}

// Reads level 0 of a 2D texture as unsigned bytes, with the value of channels serving as the byte
// count per texel. The caller's binding and pack alignment are put back. On false, texels is
// untouched.
bool Texture::ReadTexels(Channels channels, std::vector<unsigned char>& texels) const
{
    if (target != GL_TEXTURE_2D || dimensions.x <= 0 || dimensions.y <= 0) {
        return false;
    }
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, handle);
    // GL writes level 0 as it holds it: an image of another size than the record, given to
    // the object behind the texture's back, would be written past the end of the texels.
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    const bool matches = width == dimensions.x && height == dimensions.y;
    if (matches) {
        texels.resize(static_cast<size_t>(dimensions.x) * static_cast<size_t>(dimensions.y) * static_cast<size_t>(channels));
        // Rows must be packed tightly to fit the buffer. With the default alignment of 4, a
        // 5-texel alpha row would be padded to 8 bytes and GL would write past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, channels == CHANNELS_ALPHA ? GL_ALPHA : GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    } else {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture: level 0 is %d x %d, not the %d x %d recorded; not read back", width, height,
                                dimensions.x, dimensions.y);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    return matches;
}

bool Texture::GetAutomaticMipmapGeneration()
{
    return GetRendererState().generateMipmaps;
}

void Texture::SetAutomaticMipmapGeneration(bool enabled)
{
    GetRendererState().generateMipmaps = enabled;
}

// Raises a counter shared by all textures instead of visiting each one. A texture notices the new
// number at its next ApplyParameters and resends its filters and wraps. Call it after something
// else may have changed those parameters.
void Texture::ForgetAppliedParameters()
{
    ++GetRendererState().parameterGeneration;
}

// Needs all of these at once: the shared switch on, a mipmap filter on this texture, and a
// registry that reports the extension. A missing registry counts as no support.
bool Texture::WantsAutomaticMipmaps() const
{
    GLExtensionRegistry* registry = GetExtensionRegistry();
    return GetRendererState().generateMipmaps && mipmapFilter != FILTER_NONE && registry &&
           registry->QueryExtension("GL_SGIS_generate_mipmap");
}

// The texture must be bound, and this must come before level 0 is specified: GL builds the smaller
// levels when level 0 changes. Texture2DDepth::Allocate keeps that order.
void Texture::ApplyAutomaticMipmaps()
{
    if (WantsAutomaticMipmaps()) {
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    }
}

// ---------------------------------------------------------------------------------------

Texture2D::Texture2D() : Texture(GL_TEXTURE_2D)
{
}

bool Texture2D::Upload(const KIV::Core::Vector2<int>& size, const std::vector<unsigned char>& rgba)
{
    // The product is taken in size_t so that large sizes do not overflow int. A 16 x 16 image
    // needs 1024 bytes; zero or negative sizes give 0 and are refused. Surplus bytes are accepted
    // and ignored.
    const size_t needed = size.x > 0 && size.y > 0 ? static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4 : 0;
    if (needed == 0 || rgba.size() < needed) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture: cannot upload %d x %d texels from %zu bytes", size.x, size.y, rgba.size());
        return false;
    }
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, GetHandle());
    // The source rows have no padding. Under an alignment of 8, a row of 3 texels, 12 bytes, would
    // be read as if it took 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    SetDimensions(size);
    SetAllocated(true);
    return true;
}

TextureCubeMap::TextureCubeMap() : Texture(GL_TEXTURE_CUBE_MAP)
{
    // With repeat, filtering at a face's border would blend in texels from its opposite edge and
    // show seams between the faces.
    SetAddressingMode(ADDRESS_CLAMP);
}

// ---------------------------------------------------------------------------------------

Texture2DDepth::Texture2DDepth(const KIV::Core::Vector2<int>& size, KIV::Image::Format format) : format(format)
{
    SetDimensions(size);
}

bool Texture2DDepth::Allocate()
{
    // A failed first allocation is remembered: the texture has no image to sample.
    if (IsAllocated()) {
        return allocationResult;
    }
    // Set before the format is checked, so an unsupported format is also settled for good: later
    // calls return the stored false without trying again.
    SetAllocated(true);
    GLenum internal = 0;
    switch (format) {
    case KIV::Image::FORMAT_DEFAULT: internal = GL_DEPTH_COMPONENT; break;
    case KIV::Image::FORMAT_D32: internal = GL_DEPTH_COMPONENT32; break;
    case KIV::Image::FORMAT_D24: internal = GL_DEPTH_COMPONENT24; break;
    case KIV::Image::FORMAT_D16: internal = GL_DEPTH_COMPONENT16; break;
    default: return allocationResult = false;
    }
    glBindTexture(GL_TEXTURE_2D, GetHandle());
    ApplyAutomaticMipmaps();
    // The null pointer reserves storage without filling it; the depth values are undefined until
    // something is rendered or copied in. GL_DEPTH_COMPONENT as the internal format lets GL choose
    // the precision.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), GetDimensions().x, GetDimensions().y, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_BYTE, nullptr);
    return allocationResult = true;
}

// ---------------------------------------------------------------------------------------

Texture2DDynamic::Texture2DDynamic()
{
    // Turns the inherited minification filter into GL_LINEAR. With a mipmapped filter and only
    // level 0 present, GL would treat the texture as incomplete. A caller wanting mipmaps sets the
    // filter before Initialise, which reads it.
    SetMipmapFilter(FILTER_NONE);
    SetAddressingMode(ADDRESS_CLAMP);
}

Texture2DDynamic::~Texture2DDynamic()
{
    if (pixelBuffer) {
        // Others may hold the buffer: left on its list, this name would be copied into at
        // every switch away from it, whatever texture GL gives the name to next.
        pixelBuffer->RemoveTextureHandle(GetTarget(), GetHandle());
    }
}

bool Texture2DDynamic::Initialise(const KIV::Core::Vector2<int>& size, KIV::Image::Format colour,
                                  KIV::Image::Format depth, KIV::Image::Format stencil)
{
    GLExtensionRegistry* registry = GetExtensionRegistry();
    // Decided by this texture's own filter and the extension, without consulting the shared
    // switch. The same answer goes to the pixel buffer, so both agree about mipmaps.
    const bool mipmaps = GetMipmapFilter() != FILTER_NONE && registry &&
                         registry->QueryExtension("GL_SGIS_generate_mipmap");
    glBindTexture(GL_TEXTURE_2D, GetHandle());
    if (mipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    }
    // The local reference owns the new buffer, so the early return on failure frees it and leaves
    // any earlier pixelBuffer in place.
    KIV::Core::Reference<PixelBuffer> buffer = KIV::Core::AdoptReference(new PixelBuffer());
    if (!buffer->Initialise(size, colour, depth, stencil, mipmaps)) {
        return false;
    }
    return Initialise(buffer.Get());  // the texture takes its own reference
}

// Also serves to change buffers, and the buffer may be shared with other holders. A null buffer is
// refused before anything changes.
bool Texture2DDynamic::Initialise(PixelBuffer* buffer)
{
    if (!buffer) {
        return false;
    }
    if (pixelBuffer) {
        // Done while the old buffer is still held; otherwise it would go on copying its picture
        // into this texture.
        pixelBuffer->RemoveTextureHandle(GetTarget(), GetHandle());
    }
    pixelBuffer.Reset(buffer);

    // The buffer copies its picture into the texture's level 0 when it is switched away from;
    // a copy needs an image of that size to land in, of the buffer's own layout.
    GLint internal = GL_RGBA8;
    // The level query reads whichever texture is bound, so the buffer's colour texture is bound
    // just for it. This texture must be bound again before glTexImage2D, or the buffer's own image
    // would be replaced.
    glBindTexture(GL_TEXTURE_2D, buffer->GetColourTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    const KIV::Core::Vector2<int>& size = buffer->GetDimensions();
    glBindTexture(GL_TEXTURE_2D, GetHandle());
    glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    // Comes after the image is made, since a listed texture can be copied into and needs storage
    // by then.
    buffer->AddTextureHandle(GetTarget(), GetHandle());
    buffer->Unbind();
    // Unbinding leaves the buffer's framebuffer bound: give the current target its own back.
    if (RenderTarget* current = GetCurrentRenderTarget()) {
        current->Bind();
    } else if (glBindFramebufferEXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    SetDimensions(size);
    return true;
}

// Null until an Initialise has taken a buffer. The texture keeps its reference, so a caller that
// needs the target for longer must take its own.
RenderTarget* Texture2DDynamic::GetRenderTarget() const
{
    return pixelBuffer.Get();
}

}
