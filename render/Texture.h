// GL texture objects as shared resources: the texture base with its filters and wrap modes,
// 2D and cube-map textures, depth textures, and textures drawn through an off-screen pixel
// buffer. Image textures built from bitmaps are in TextureStatic.h.
//
//     texture->SetMinificationFilter(Texture::FILTER_NEAREST);   // takes effect at the next Bind
//     texture->SetAddressingMode(Texture::ADDRESS_CLAMP);
//     texture->Bind();                                           // unit 0, enabled, parameters set
//
// A texture's GL name is made by its constructor and deleted by its destructor, so textures are
// made and released only while the renderer's GL context is current.
#pragma once

#include "render/Export.h"

#include "core/Reference.h"
#include "core/Vector2.h"
#include "image/Format.h"
#include "system/Resource.h"

#include <vector>

namespace KIV::Render
{

class PixelBuffer;
class RenderTarget;

// A sampler of an effect: binding a texture through it hands the sampler the texture instead
// of binding the texture to unit 0. The effect runtime's sampler parameters implement it.
class KIV_RENDER_API TextureSampler
{
public:
    virtual ~TextureSampler();
    virtual void SetupSampler(unsigned int target, unsigned int texture) = 0;
};

class KIV_RENDER_API Texture : public KIV::System::Resource
{
public:
    enum Filter : int
    {
        FILTER_NONE = 0,     // as the mipmap filter only: no mipmaps are sampled
        FILTER_NEAREST = 1,
        FILTER_LINEAR = 2,
    };

    enum Channels : int
    {
        CHANNELS_ALPHA = 1,  // one byte a texel
        CHANNELS_RGBA = 4,   // four bytes a texel
    };

    enum AddressingMode : int
    {
        ADDRESS_REPEAT = 0,
        ADDRESS_CLAMP = 1,                 // clamp to edge
        ADDRESS_MIRRORED_REPEAT = 2,
        ADDRESS_MIRROR_CLAMP = 3,          // mirror once, then clamp to edge
    };

    explicit Texture(unsigned int target);
    ~Texture() override;

    // Uploads whatever the texture is built from. The base only marks the texture allocated.
    virtual bool Allocate();
    bool IsAllocated() const { return allocated; }

    // Without a sampler: texture unit 0, the target enabled, the texture bound, then the
    // magnification and minification filters and the wrap modes (r, t, s as the target has them).
    // Filters and wrap modes belong to the GL texture object, so only those changed since they
    // were last sent to this texture's object are sent again.
    virtual void Bind(TextureSampler* sampler = nullptr);
    virtual void Unbind();
    // Copies the current read buffer's (0, 0)-(width, height) into level 0 of a 2D texture.
    void CopyRenderTarget();

    // Filters. Values other than nearest and linear change nothing; the minification filter
    // is built from its filter and the mipmap filter (0, 1, 2) together.
    void SetMagnificationFilter(Filter filter);
    Filter GetMagnificationFilter() const;
    void SetMinificationFilter(Filter filter);
    Filter GetMinificationFilter() const;
    void SetMipmapFilter(Filter filter);   // values other than 0, 1 and 2 are ignored
    Filter GetMipmapFilter() const;        // read back from the minification filter

    // Wrap modes per axis: 0 s, 1 t, 2 r; other axes are not valid and are ignored. Modes out
    // of range mean repeat. The one-argument form sets every axis the target has.
    void SetAddressingMode(AddressingMode mode);
    void SetAddressingMode(unsigned int axis, AddressingMode mode);
    AddressingMode GetAddressingMode(unsigned int axis) const;

    // The mipmap levels sampled, base to max (GL's own defaults: 0 and 1000; an image upload
    // with mipmaps sets max to its last level). Sent at the next Bind when they changed. Only
    // the renderer sets them, so they hold across ForgetAppliedParameters.
    void SetLevelRange(int baseLevel, int maxLevel);
    int GetBaseLevel() const { return baseLevel; }
    int GetMaxLevel() const { return maxLevel; }

    // Level 0 of a 2D texture read back: GetDimensions() texels of channels bytes each, rows
    // tightly packed from t = 0 up. The texture is bound for the read alone: the texture bound
    // before and the pack alignment are given back. texels is resized to fit first (bytes it
    // already holds stay where GL writes none). False, texels untouched, for a texture that is
    // not 2D or has no size, and (logged) when GL's level 0 is not of the recorded size.
    bool ReadTexels(Channels channels, std::vector<unsigned char>& texels) const;

    const KIV::Core::Vector2<int>& GetDimensions() const { return dimensions; }

    // Whether uploads give textures their mipmap levels (where GL_SGIS_generate_mipmap is
    // offered); on until set, and again after Shutdown.
    static bool GetAutomaticMipmapGeneration();
    static void SetAutomaticMipmapGeneration(bool enabled);

    // For code that sets filters or wrap modes on a texture's GL object itself (an effect's
    // sampler states): every texture sends all of its own again at its next Bind.
    static void ForgetAppliedParameters();

    // The GL name and target, for the code that must hand them to GL (pixel buffers, samplers).
    unsigned int GetHandle() const { return handle; }
    unsigned int GetTarget() const { return target; }

protected:
    void SetDimensions(const KIV::Core::Vector2<int>& size) { dimensions = size; }
    void SetAllocated(bool value) { allocated = value; }
    // Whether an upload now gives the texture its mipmaps: they are wanted, sampled and offered
    // by the driver. Image textures then upload the levels themselves (Mipmaps.h); the others
    // call ApplyAutomaticMipmaps before an upload into the bound texture, which asks the
    // driver for them.
    bool WantsAutomaticMipmaps() const;
    void ApplyAutomaticMipmaps();
    // For an upload that set the maximum level on the texture's object itself.
    void RecordMaxLevel(int level);

private:
    void ApplyParameters();

    unsigned int handle = 0;
    unsigned int target = 0;
    bool allocated = false;
    KIV::Core::Vector2<int> dimensions;
    unsigned int magnificationFilter;
    unsigned int minificationFilter;
    Filter mipmapFilter = FILTER_NEAREST;
    unsigned int wrap[3];
    int baseLevel = 0;
    int maxLevel = 1000;
    // What the texture object was last given; none of it holds before the first Bind.
    bool parametersApplied = false;
    unsigned int appliedGeneration = 0;
    unsigned int appliedMagnification = 0;
    unsigned int appliedMinification = 0;
    unsigned int appliedWrap[3] = {0, 0, 0};
    int appliedBaseLevel = 0;      // what a new GL texture object holds
    int appliedMaxLevel = 1000;
};

class KIV_RENDER_API Texture2D : public Texture
{
public:
    Texture2D();

    // Replaces level 0 with size texels of RGBA (rows tightly packed from t = 0 up, as
    // ReadTexels gives them), stored as RGBA8, without mipmaps: sample it with the mipmap
    // filter off. The texture bound before and the unpack alignment are given back. False
    // (logged) for an empty size or fewer bytes than the size needs.
    bool Upload(const KIV::Core::Vector2<int>& size, const std::vector<unsigned char>& rgba);
};

class KIV_RENDER_API TextureCubeMap : public Texture
{
public:
    TextureCubeMap();   // clamp to edge
};

// A 2D depth texture of a fixed size: format 1 the driver's depth layout, 11, 12, 13 depth of
// 32, 24, 16 bits.
class KIV_RENDER_API Texture2DDepth : public Texture2D
{
public:
    Texture2DDepth(const KIV::Core::Vector2<int>& size, KIV::Image::Format format);

    // Creates level 0 without data. False for a format that is not a depth layout, also when
    // called again after that.
    bool Allocate() override;

private:
    KIV::Image::Format format;
    bool allocationResult = false;
};

// A 2D texture drawn into through an off-screen pixel buffer: make the buffer current with
// SetCurrentRenderTarget(texture->GetRenderTarget()), draw, and switch away; the switch copies
// the picture into the texture. No mipmaps unless a mipmap filter is set again; clamp to edge.
class KIV_RENDER_API Texture2DDynamic : public Texture2D
{
public:
    Texture2DDynamic();
    // Takes the texture off the pixel buffer's list, which may outlive it through other
    // references, and releases the texture's reference to it.
    ~Texture2DDynamic() override;

    // Makes a pixel buffer of the size and formats (codes as PixelBuffer::Initialise). False
    // when the buffer cannot be made.
    bool Initialise(const KIV::Core::Vector2<int>& size, KIV::Image::Format colour, KIV::Image::Format depth,
                    KIV::Image::Format stencil);
    // Draws through the given buffer, taking a reference to it; a buffer drawn through before
    // stops copying into the texture. False for a null buffer.
    bool Initialise(PixelBuffer* pixelBuffer);

    RenderTarget* GetRenderTarget() const;

private:
    KIV::Core::Reference<PixelBuffer> pixelBuffer;
};

}
