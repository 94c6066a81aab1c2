// The texture base under Mesa: filter and wrap bookkeeping, what Bind hands to GL, depth
// textures and textures drawn through a pixel buffer.
#include "render/Texture.h"

#include "render/RenderTarget.h"
#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"
#include "render/tests/TextureReadBack.h"

#include "core/Colour.h"
#include "core/tests/LogCapture.h"
#include "image/Bitmap.h"

#include <gtest/gtest.h>

using namespace KIV::Render;
using namespace TextureReadBack;
using KIV::Core::Vector2;

TEST(Texture, UsageExample)
{
    RequireRenderer();
    // Made on the heap because the test ends by dropping the last reference, which destroys the
    // object.
    Texture2D* texture = new Texture2D();
    EXPECT_NE(texture->GetHandle(), 0u);
    EXPECT_EQ(texture->GetTarget(), unsigned(GL_TEXTURE_2D));
    EXPECT_FALSE(texture->IsAllocated());

    texture->SetMagnificationFilter(Texture::FILTER_NEAREST);
    texture->SetMinificationFilter(Texture::FILTER_NEAREST);
    // Without a mipmap filter the minification filter goes to GL in its plain form, which is why
    // GL_NEAREST is expected below and not one of the mipmap variants.
    texture->SetMipmapFilter(Texture::FILTER_NONE);
    texture->SetAddressingMode(Texture::ADDRESS_CLAMP);
    texture->Bind();   // the settings reach GL here

    // Bind without a sampler is expected to leave unit 0 active and 2D texturing enabled on it, so
    // fixed-function drawing can follow directly.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture->GetHandle());
    // Parameter binds with glBindTexture and sends no settings, so it shows what the Bind above
    // gave to GL.
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_WRAP_R), GL_REPEAT);   // not an axis of a 2D texture
    // Bind switched texturing on; left on, it would carry over into whatever draws next.
    glDisable(GL_TEXTURE_2D);

    // Kept aside because the texture cannot be asked for it after the release.
    const GLuint name = texture->GetHandle();
    texture->RemoveReference();   // the last reference deletes the GL texture too
    EXPECT_FALSE(glIsTexture(name));
}

TEST(Texture, Defaults)
{
    RequireRenderer();
    // Nothing is set on this texture before the checks, so they read what the constructor chose.
    Texture2D texture;
    EXPECT_EQ(texture.GetMagnificationFilter(), Texture::FILTER_LINEAR);
    EXPECT_EQ(texture.GetMinificationFilter(), Texture::FILTER_LINEAR);
    EXPECT_EQ(texture.GetMipmapFilter(), Texture::FILTER_NEAREST);
    for (unsigned int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(texture.GetAddressingMode(axis), Texture::ADDRESS_REPEAT);
    }
    EXPECT_EQ(texture.GetDimensions(), Vector2<int>(0, 0));
    EXPECT_TRUE(Texture::GetAutomaticMipmapGeneration());
    texture.Bind();
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // GL has one value for both settings: linear within a level and nearest between levels become
    // GL_LINEAR_MIPMAP_NEAREST.
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    glDisable(GL_TEXTURE_2D);

    // A cube map starts with the first two axes clamped while the third still repeats, unlike the
    // 2D texture, which repeats on all three.
    TextureCubeMap cube;
    EXPECT_EQ(cube.GetAddressingMode(0), Texture::ADDRESS_CLAMP);
    EXPECT_EQ(cube.GetAddressingMode(1), Texture::ADDRESS_CLAMP);
    EXPECT_EQ(cube.GetAddressingMode(2), Texture::ADDRESS_REPEAT);
}

// Two settings share the one GL minification parameter, so each setter must change its own half
// and keep the other. Starting from linear and mipmap nearest, setting nearest and then mipmap
// linear has to end at GL_NEAREST_MIPMAP_LINEAR.
TEST(Texture, MinificationFromFilterAndMipmapFilter)
{
    RequireRenderer();
    struct Case
    {
        const char* name;
        // The values are filter numbers: 0 is none, 1 nearest and 2 linear. They are kept as int
        // so that a row can also hold 7, which no filter has.
        std::vector<std::pair<char, int>> steps;   // 'i' minification, 'm' mipmap filter
        GLint expected;
        // What the getters must report, separately from the combined GL value. With the mipmap
        // filter at none, GL holds GL_NEAREST while the texture still answers for both halves.
        Texture::Filter readFilter;
        Texture::Filter readMipmap;
    };
    const Case cases[] = {
        {"nearest, then mipmap linear", {{'i', 1}, {'m', 2}}, GL_NEAREST_MIPMAP_LINEAR, Texture::FILTER_NEAREST,
         Texture::FILTER_LINEAR},
        {"then mipmap none", {{'i', 1}, {'m', 2}, {'m', 0}}, GL_NEAREST, Texture::FILTER_NEAREST, Texture::FILTER_NONE},
        {"mipmap none, then linear", {{'m', 0}, {'i', 2}}, GL_LINEAR, Texture::FILTER_LINEAR, Texture::FILTER_NONE},
        {"linear, mipmap linear", {{'m', 2}}, GL_LINEAR_MIPMAP_LINEAR, Texture::FILTER_LINEAR, Texture::FILTER_LINEAR},
        {"nearest keeps mipmap nearest", {{'i', 1}}, GL_NEAREST_MIPMAP_NEAREST, Texture::FILTER_NEAREST,
         Texture::FILTER_NEAREST},
        {"filter none changes nothing", {{'i', 0}}, GL_LINEAR_MIPMAP_NEAREST, Texture::FILTER_LINEAR,
         Texture::FILTER_NEAREST},
        {"an unknown mipmap filter is ignored", {{'m', 7}, {'i', 1}}, GL_NEAREST_MIPMAP_NEAREST,
         Texture::FILTER_NEAREST, Texture::FILTER_NEAREST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new texture for each row, since the steps are counted from the defaults.
        Texture2D texture;
        // Applied strictly in order: the row with mipmap none before linear checks that a later
        // minification filter does not bring mipmapping back.
        for (const auto& [kind, value] : c.steps) {
            if (kind == 'i') {
                texture.SetMinificationFilter(static_cast<Texture::Filter>(value));
            } else {
                texture.SetMipmapFilter(static_cast<Texture::Filter>(value));
            }
        }
        EXPECT_EQ(texture.GetMinificationFilter(), c.readFilter);
        EXPECT_EQ(texture.GetMipmapFilter(), c.readMipmap);
        texture.Bind();
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), c.expected);
        glDisable(GL_TEXTURE_2D);
    }
}

TEST(Texture, AddressingModes)
{
    RequireRenderer();
    struct Case
    {
        // An int rather than the enum, so a row can hold 9, a mode that does not exist.
        int mode;
        GLint wrap;
        Texture::AddressingMode readBack;
    };
    const Case cases[] = {
        {0, GL_REPEAT, Texture::ADDRESS_REPEAT},
        {1, GL_CLAMP_TO_EDGE, Texture::ADDRESS_CLAMP},
        {2, GL_MIRRORED_REPEAT, Texture::ADDRESS_MIRRORED_REPEAT},
        {3, 0x8743, Texture::ADDRESS_MIRROR_CLAMP},
        {9, GL_REPEAT, Texture::ADDRESS_REPEAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Texture2D texture;
        // Axis 1 is set first and checked again later, so a write to axis 0 or to the missing axis
        // 3 that landed on it would be noticed.
        texture.SetAddressingMode(1, Texture::ADDRESS_CLAMP);
        // Mode 9 is expected to end as repeat, both in the texture and in GL, so an unknown number
        // never reaches GL as a wrap mode.
        texture.SetAddressingMode(0, static_cast<Texture::AddressingMode>(c.mode));
        texture.SetAddressingMode(3, Texture::ADDRESS_CLAMP);   // no such axis: ignored
        EXPECT_EQ(texture.GetAddressingMode(0), c.readBack);
        EXPECT_EQ(texture.GetAddressingMode(1), Texture::ADDRESS_CLAMP);
        // Asking for an axis that does not exist answers repeat, even right after an attempt to
        // set it to clamp.
        EXPECT_EQ(texture.GetAddressingMode(3), Texture::ADDRESS_REPEAT);
        texture.Bind();
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(Parameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        glDisable(GL_TEXTURE_2D);
    }
}

// Bind sends the settings to the texture object; those changed since the last Bind must get
// there too, and each texture object keeps its own.
TEST(Texture, SettingsChangedBetweenBinds)
{
    RequireRenderer();
    // One setter, the GL parameter it must reach and the value expected there. The expected value
    // has to differ from the texture's default, or the check made before the second Bind would
    // fail: a max level of 3 works because GL starts at 1000.
    struct Case
    {
        const char* name;
        void (*change)(Texture&);
        GLenum parameter;
        GLint expected;
    };
    const Case cases[] = {
        {"magnification", [](Texture& t) { t.SetMagnificationFilter(Texture::FILTER_NEAREST); }, GL_TEXTURE_MAG_FILTER,
         GL_NEAREST},
        {"minification", [](Texture& t) { t.SetMinificationFilter(Texture::FILTER_NEAREST); }, GL_TEXTURE_MIN_FILTER,
         GL_NEAREST_MIPMAP_NEAREST},
        {"mipmap filter", [](Texture& t) { t.SetMipmapFilter(Texture::FILTER_NONE); }, GL_TEXTURE_MIN_FILTER, GL_LINEAR},
        {"wrap s", [](Texture& t) { t.SetAddressingMode(0, Texture::ADDRESS_MIRRORED_REPEAT); }, GL_TEXTURE_WRAP_S,
         GL_MIRRORED_REPEAT},
        {"wrap t", [](Texture& t) { t.SetAddressingMode(1, Texture::ADDRESS_CLAMP); }, GL_TEXTURE_WRAP_T,
         GL_CLAMP_TO_EDGE},
        {"every axis", [](Texture& t) { t.SetAddressingMode(Texture::ADDRESS_CLAMP); }, GL_TEXTURE_WRAP_S,
         GL_CLAMP_TO_EDGE},
        {"base level", [](Texture& t) { t.SetLevelRange(2, 1000); }, GL_TEXTURE_BASE_LEVEL, 2},
        {"max level", [](Texture& t) { t.SetLevelRange(0, 3); }, GL_TEXTURE_MAX_LEVEL, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D changed;
        Texture2D untouched;
        // Both textures are bound once before anything changes, so their defaults have already
        // been sent. The change must then be noticed as a difference from what was sent, not
        // covered by a first Bind.
        changed.Bind();
        untouched.Bind();
        // The value the second texture has to keep while the first one is changed and bound around
        // it.
        const GLint before = Parameter(untouched, c.parameter);

        c.change(changed);
        // The setter only records the new value. Parameter does bind the GL object, but not
        // through Bind, so it cannot send the value by accident.
        EXPECT_NE(Parameter(changed, c.parameter), c.expected);   // not before the next Bind
        changed.Bind();
        EXPECT_EQ(Parameter(changed, c.parameter), c.expected);
        // Binding the other texture in between checks that one texture's settings are not written
        // into the other.
        untouched.Bind();
        EXPECT_EQ(Parameter(untouched, c.parameter), before);
        // Returning to the changed texture must not put back the value it had before, nor the one
        // the other texture uses.
        changed.Bind();
        EXPECT_EQ(Parameter(changed, c.parameter), c.expected);
        glDisable(GL_TEXTURE_2D);
    }
}

namespace
{

// Stands in for a real sampler: it notes what Bind passes and makes no GL call, so any GL state
// seen afterwards comes from the texture's own code.
struct RecordingSampler : TextureSampler
{
    void SetupSampler(unsigned int target, unsigned int texture) override
    {
        // The parameters hide the fields of the same names, so without this-> each would be
        // assigned to itself.
        this->target = target;
        this->texture = texture;
    }
    unsigned int target = 0;
    unsigned int texture = 0;
};

}

TEST(Texture, BindThroughASampler)
{
    RequireRenderer();
    Texture2D texture;
    RecordingSampler sampler;
    // Starts from a known disabled state; otherwise texturing left on earlier would look as if
    // Bind had enabled it.
    glDisable(GL_TEXTURE_2D);
    texture.Bind(&sampler);
    EXPECT_EQ(sampler.target, unsigned(GL_TEXTURE_2D));
    EXPECT_EQ(sampler.texture, texture.GetHandle());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));   // the sampler binds it, not the texture
}

TEST(Texture, DepthTexture)
{
    RequireRenderer();
    struct Case
    {
        KIV::Image::Format format;
        bool allocated;
        // Read only for the rows that allocate; the 0 in the refused row is never compared.
        GLint internal;
    };
    const Case cases[] = {
        {KIV::Image::FORMAT_D16, true, GL_DEPTH_COMPONENT16},
        {KIV::Image::FORMAT_D24, true, GL_DEPTH_COMPONENT24},
        {KIV::Image::FORMAT_R8G8B8A8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Width and height differ, so a swap of the two would show in the width check below.
        Texture2DDepth depth(Vector2<int>(16, 8), c.format);
        EXPECT_EQ(depth.Allocate(), c.allocated);
        EXPECT_EQ(depth.Allocate(), c.allocated);   // a failure stays a failure
        // This holds for the refused colour format as well, so IsAllocated alone does not tell
        // that the texture has storage. The result of Allocate does.
        EXPECT_TRUE(depth.IsAllocated());
        if (c.allocated) {
            EXPECT_EQ(InternalFormat(depth), c.internal);
            EXPECT_EQ(LevelParameter(depth, GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 16);
        }
    }
}

TEST(Texture, DrawnThroughAPixelBuffer)
{
    RequireRenderer();
    // The screen target is shared by the whole process, so one is made only when an earlier test
    // has not already done so.
    if (!GetScreenRenderTarget()) {
        SetScreenRenderTarget(new RenderTarget());
    }
    // Null selects the screen. Starting from there makes the later switch to the pixel buffer, and
    // the one back, real changes of target.
    SetCurrentRenderTarget(nullptr);

    Texture2DDynamic* texture = new Texture2DDynamic();
    EXPECT_EQ(texture->GetMipmapFilter(), Texture::FILTER_NONE);
    EXPECT_EQ(texture->GetAddressingMode(0), Texture::ADDRESS_CLAMP);
    // Size first, then the colour, depth and stencil formats. The texture makes a pixel buffer of
    // its own here, unlike in the test further down, where buffers are shared.
    ASSERT_TRUE(texture->Initialise(Vector2<int>(5, 3), KIV::Image::FORMAT_R8G8B8A8, KIV::Image::FORMAT_D24,
                                    KIV::Image::FORMAT_S8));
    EXPECT_EQ(texture->GetDimensions(), Vector2<int>(5, 3));
    ASSERT_NE(texture->GetRenderTarget(), nullptr);
    EXPECT_EQ(texture->GetRenderTarget()->GetReferenceCount(), 1);   // the texture's only

    // Clear must follow this switch, so that it paints the pixel buffer and not the screen.
    SetCurrentRenderTarget(texture->GetRenderTarget());
    texture->GetRenderTarget()->Clear(1, KIV::Core::Colour<float, 1>(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    SetCurrentRenderTarget(nullptr);   // switching away copies the picture into the texture

    const Bytes texels = Texels(*texture, GL_RGBA, 4);
    // Must stop the test on failure, since the loop below takes four bytes at a time and would run
    // past the end of a shorter buffer.
    ASSERT_EQ(texels.size(), 5u * 3u * 4u);
    for (size_t i = 0; i < texels.size(); i += 4) {
        // The clear colour 1, 0, 1, 1 is stored as 255, 0, 255, 255. A colour of only zeros and
        // ones leaves no rounding to allow for.
        EXPECT_EQ(Bytes(texels.begin() + i, texels.begin() + i + 4), Bytes({255, 0, 255, 255})) << "texel " << i / 4;
    }
    // Starts at -1 so that a query that wrote nothing cannot pass for framebuffer 0.
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);   // the screen's again
    texture->RemoveReference();

    // Neither a zero width nor a null buffer is accepted, and after both refusals the texture must
    // still have no render target.
    Texture2DDynamic unusable;
    EXPECT_FALSE(unusable.Initialise(Vector2<int>(0, 4), KIV::Image::FORMAT_R8G8B8A8, KIV::Image::FORMAT_NONE,
                                     KIV::Image::FORMAT_NONE));
    EXPECT_FALSE(unusable.Initialise(nullptr));
    EXPECT_EQ(unusable.GetRenderTarget(), nullptr);
}

namespace
{

// A texture whose level 0 is one colour, to see whether anything wrote into it since.
Texture2D* MakeFilledTexture(const Vector2<int>& size, const Bytes& texel)
{
    // The caller owns this one reference and has to release it.
    Texture2D* texture = new Texture2D();
    Bytes texels;
    for (int i = 0; i < size.x * size.y; ++i) {
        texels.insert(texels.end(), texel.begin(), texel.end());
    }
    glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
    // Writes through GL directly, so the texture's own record of its size is not updated; the
    // tests need only the texels. Rows of four-byte texels meet GL's default unpack alignment at
    // any width.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

// The order matters: the clear goes to the current target, and it is switching back to the screen
// that copies the picture into the textures attached to it.
void Fill(RenderTarget* target, const KIV::Core::Colour<float, 1>& colour)
{
    SetCurrentRenderTarget(target);
    target->Clear(1, colour, 1.0f, 0);
    SetCurrentRenderTarget(nullptr);
}

bool AllTexels(const Texture& texture, const Bytes& texel)
{
    const Bytes texels = Texels(texture, GL_RGBA, 4);
    // Without this an image that does not exist would pass, as the loop would find no texel to
    // object to.
    if (texels.empty()) {
        return false;
    }
    for (size_t i = 0; i < texels.size(); i += 4) {
        if (Bytes(texels.begin() + i, texels.begin() + i + 4) != texel) {
            return false;
        }
    }
    return true;
}

}

// A pixel buffer can be shared and outlive the textures drawn through it; once a texture is
// gone or draws through another buffer, the buffer must stop copying into its GL name, which
// GL hands out again to the next texture made.
TEST(Texture, PixelBufferLetsGoOfTexturesThatLeaveIt)
{
    RequireRenderer();
    if (!GetScreenRenderTarget()) {
        SetScreenRenderTarget(new RenderTarget());
    }
    SetCurrentRenderTarget(nullptr);
    const Vector2<int> size(4, 4);
    const KIV::Core::Colour<float, 1> red(1.0f, 0.0f, 0.0f, 1.0f);
    const KIV::Core::Colour<float, 1> blue(0.0f, 0.0f, 1.0f, 1.0f);
    const Bytes redTexel = {255, 0, 0, 255};
    const Bytes blueTexel = {0, 0, 255, 255};
    const Bytes greenTexel = {0, 255, 0, 255};

    PixelBuffer* buffer = new PixelBuffer();
    // Sized like the filled textures, 4 x 4, so a copy into the wrong texture would fit and
    // visibly replace its colour.
    ASSERT_TRUE(buffer->Initialise(size, 3, 0, 0, false));
    // Empties GL's error queue, so the checks below report only errors raised from here on.
    while (glGetError() != GL_NO_ERROR) {
    }

    {
        SCOPED_TRACE("texture destroyed first; a new texture may take its name");
        Texture2DDynamic* leaving = new Texture2DDynamic();
        Texture2DDynamic* staying = new Texture2DDynamic();
        ASSERT_TRUE(leaving->Initialise(buffer));
        ASSERT_TRUE(staying->Initialise(buffer));
        // One reference for the test and one for each of the two textures.
        EXPECT_EQ(buffer->GetReferenceCount(), 3);
        // Read before the release, for the check on the old name further down.
        const GLuint name = leaving->GetHandle();
        // The last reference goes, so the texture must leave the buffer and give back its share: 3
        // falls to 2.
        leaving->RemoveReference();
        EXPECT_EQ(buffer->GetReferenceCount(), 2);

        // Made straight after the deletion, when GL is most likely to hand out the freed name. If
        // the buffer still copied into that name, the green would turn red.
        Texture2D* newcomer = MakeFilledTexture(size, greenTexel);
        Fill(buffer, red);
        EXPECT_TRUE(AllTexels(*staying, redTexel));        // the other texture still gets the picture
        EXPECT_TRUE(AllTexels(*newcomer, greenTexel));
        // When the name was not reused, a stale copy would betray itself differently: binding an
        // unused name creates a texture under it, and glIsTexture would then answer true.
        if (newcomer->GetHandle() != name) {
            EXPECT_FALSE(glIsTexture(name));               // no texture made again under the old name
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        newcomer->RemoveReference();
        staying->RemoveReference();
        // With both textures gone only the test's reference is left, which the next two blocks
        // rely on for their own counts.
        EXPECT_EQ(buffer->GetReferenceCount(), 1);
    }
    {
        SCOPED_TRACE("texture moved to another buffer");
        PixelBuffer* other = new PixelBuffer();
        ASSERT_TRUE(other->Initialise(size, 3, 0, 0, false));
        Texture2DDynamic* texture = new Texture2DDynamic();
        ASSERT_TRUE(texture->Initialise(buffer));
        // Moving to the second buffer must release the first, so the count below is back to the
        // test's own 1.
        ASSERT_TRUE(texture->Initialise(other));
        EXPECT_EQ(texture->GetRenderTarget(), other);
        EXPECT_EQ(buffer->GetReferenceCount(), 1);
        // Blue goes in first and red second. Were the texture still attached to the old buffer,
        // the red fill would be the last to write and the texture would not end up blue.
        Fill(other, blue);
        Fill(buffer, red);                                  // no longer this texture's buffer
        EXPECT_TRUE(AllTexels(*texture, blueTexel));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The texture leaves first and the test's reference to the second buffer follows, which
        // ends both.
        texture->RemoveReference();
        other->RemoveReference();
    }
    {
        SCOPED_TRACE("initialised twice with the same buffer, then destroyed");
        Texture2DDynamic* texture = new Texture2DDynamic();
        ASSERT_TRUE(texture->Initialise(buffer));
        // Repeating the same buffer must neither add a reference nor leave a second attachment.
        // The count stays at 2: the test and the texture.
        ASSERT_TRUE(texture->Initialise(buffer));
        EXPECT_EQ(buffer->GetReferenceCount(), 2);
        // Shows that the texture is still attached after the repeated call, in case the second one
        // had detached it.
        Fill(buffer, blue);
        EXPECT_TRUE(AllTexels(*texture, blueTexel));
        texture->RemoveReference();
        Texture2D* newcomer = MakeFilledTexture(size, greenTexel);
        // An attachment recorded twice but removed once would still be copied into here, painting
        // the newcomer red if it took over the old name.
        Fill(buffer, red);
        EXPECT_TRUE(AllTexels(*newcomer, greenTexel));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        newcomer->RemoveReference();
    }
    buffer->RemoveReference();
}

// One level sampled alone for a draw, then the range set back, as the planet bands draw: the
// texture's record and its GL object agree all along, starting from what an image upload
// with mipmaps gave the object, and a new parameter generation sends no level again.
TEST(Texture, LevelRangeSetForADrawAndBack)
{
    RequireRenderer();
    // The contents are never compared; the size matters, because it decides how many levels there
    // are.
    KIV::Image::Bitmap* bitmap = new KIV::Image::Bitmap(Vector2<int>(16, 8), KIV::Image::FORMAT_R8G8B8A8, nullptr, true, true);
    Texture2DStatic* texture = new Texture2DStatic(bitmap, bitmap);
    bitmap->RemoveReference();
    ASSERT_TRUE(texture->Allocate());
    // Checked before the first Bind: the upload itself sets the level range in GL, and the
    // texture's record must already agree with it.
    EXPECT_EQ(texture->GetBaseLevel(), Parameter(*texture, GL_TEXTURE_BASE_LEVEL));
    EXPECT_EQ(texture->GetMaxLevel(), Parameter(*texture, GL_TEXTURE_MAX_LEVEL));
    // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, numbered 0 to 4.
    EXPECT_EQ(texture->GetMaxLevel(), 4);   // 16 x 8 has five levels
    texture->Bind();
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAX_LEVEL), 4);

    // All four values are read before anything changes, so the restore further down needs no
    // knowledge of the defaults.
    const int base = texture->GetBaseLevel();
    const int max = texture->GetMaxLevel();
    const Texture::Filter minification = texture->GetMinificationFilter();
    const Texture::Filter mipmaps = texture->GetMipmapFilter();
    // Leaves only level 2, the 4 x 2 picture, to be sampled.
    texture->SetLevelRange(2, 2);
    // With a single level there is nothing to blend between, so the GL filter is expected to be
    // plain GL_LINEAR.
    texture->SetMipmapFilter(Texture::FILTER_NONE);
    texture->SetMinificationFilter(Texture::FILTER_LINEAR);
    texture->Bind();
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_BASE_LEVEL), 2);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAX_LEVEL), 2);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // Sets only the record; GL keeps the range 2 to 2 until the Bind below sends the old one.
    texture->SetLevelRange(base, max);
    texture->SetMipmapFilter(mipmaps);
    texture->SetMinificationFilter(minification);
    texture->Bind();
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_BASE_LEVEL), 0);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAX_LEVEL), 4);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);

    // A sampler state sets filters and wraps behind the texture, never its levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The raw call above changed GL while the texture's own settings stayed as they were.
    // Forgetting what was applied makes the next Bind send the filter again instead of relying on
    // the last time; the level range must come through unchanged.
    Texture::ForgetAppliedParameters();
    texture->Bind();
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(Parameter(*texture, GL_TEXTURE_MAX_LEVEL), 4);
    glDisable(GL_TEXTURE_2D);
    texture->RemoveReference();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Texels in through Upload and back through ReadTexels, in either layout, with the texture
// bound before and the pixel store left as they were.
TEST(Texture, UploadAndReadTexelsBack)
{
    RequireRenderer();
    const Vector2<int> size(3, 2);   // rows of 12 bytes, of 3 in alpha: no alignment of 4 fits
    std::vector<unsigned char> rgba;
    for (int i = 0; i < size.x * size.y; ++i) {
        // Each channel follows its own pattern, so swapped channels are caught: texel 2 is 20,
        // 102, 198, 80. Alpha rises by 40 per texel, which gives the 0 to 200 listed for the alpha
        // layout.
        rgba.insert(rgba.end(), {static_cast<unsigned char>(10 * i), static_cast<unsigned char>(100 + i),
                                 static_cast<unsigned char>(200 - i), static_cast<unsigned char>(40 * i)});
    }
    // Serves as the texture that was bound before, which ReadTexels has to put back.
    Texture2D other;
    other.Bind();
    // Neither value is GL's default of 4, so code that reset to 4 instead of restoring would be
    // caught. A pack alignment of 8 would also pad the 12-byte rows to 16 if ReadTexels left it in
    // force.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);

    Texture2D texture;
    ASSERT_TRUE(texture.Upload(size, rgba));
    EXPECT_TRUE(texture.IsAllocated());
    // Upload must record the size as well as send the texels, since ReadTexels depends on that
    // record.
    EXPECT_EQ(texture.GetDimensions(), size);
    EXPECT_EQ(InternalFormat(texture), GL_RGBA8);

    struct Case
    {
        Texture::Channels channels;
        std::vector<unsigned char> expected;
    } cases[] = {{Texture::CHANNELS_RGBA, rgba}, {Texture::CHANNELS_ALPHA, {0, 40, 80, 120, 160, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // InternalFormat above, and the previous round, may have left another texture bound, so
        // the starting point is set again for each case.
        glBindTexture(GL_TEXTURE_2D, other.GetHandle());
        // Starts with one stray byte, so the comparison fails if the result is appended to the
        // vector instead of replacing its contents.
        std::vector<unsigned char> texels(1, 7);
        ASSERT_TRUE(texture.ReadTexels(c.channels, texels));
        EXPECT_EQ(texels, c.expected);
        GLint bound = 0;
        GLint packing = 0;
        GLint unpacking = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packing);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpacking);
        EXPECT_EQ(GLuint(bound), other.GetHandle());
        EXPECT_EQ(packing, 8);
        EXPECT_EQ(unpacking, 2);
    }
    // Back to GL's defaults, so the odd alignments do not reach later uploads and reads.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    // Bound through the renderer, the uploaded texture samples with its own parameters.
    texture.SetMagnificationFilter(Texture::FILTER_NEAREST);
    texture.SetMipmapFilter(Texture::FILTER_NONE);
    texture.Bind();
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // Only the magnification and mipmap filters were changed. The minification filter is still
    // linear, and without mipmaps that is GL_LINEAR.
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Texture, ReadTexelsAndUploadRefuseWhatTheyCannotServe)
{
    RequireRenderer();
    // Recognisable contents, checked after both refusals: a failed read must leave the caller's
    // vector alone.
    std::vector<unsigned char> texels = {1, 2, 3};
    Texture2D empty;
    EXPECT_FALSE(empty.ReadTexels(Texture::CHANNELS_RGBA, texels));
    // ReadTexels refuses a cube map too, whichever channels are asked for.
    TextureCubeMap cube;
    EXPECT_FALSE(cube.ReadTexels(Texture::CHANNELS_ALPHA, texels));
    EXPECT_EQ(texels, (std::vector<unsigned char>{1, 2, 3}));
    {
        // An image given to the object behind the texture's back, larger than the record:
        // read into a buffer of the recorded size, it would run past its end.
        KIV::Core::Testing::LogCapture log;
        Texture2D texture;
        // Records a size of 2 x 2, with exactly the 16 bytes that takes.
        ASSERT_TRUE(texture.Upload({2, 2}, std::vector<unsigned char>(16, 9)));
        glBindTexture(GL_TEXTURE_2D, texture.GetHandle());
        const std::vector<unsigned char> larger(64 * 64 * 4, 5);
        // The object now holds 16384 bytes in level 0 while the texture still records 16.
        // ReadTexels has to ask GL for the level's size and compare before it reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, larger.data());
        std::vector<unsigned char> read;
        EXPECT_FALSE(texture.ReadTexels(Texture::CHANNELS_RGBA, read));
        EXPECT_TRUE(read.empty());
        EXPECT_TRUE(log.Contains("Texture: level 0 is 64 x 64, not the 2 x 2 recorded"));
    }

    // Each row breaks one condition. The first two bring 64 bytes, so only the size can be at
    // fault; the last has a valid 4 x 4 size, which needs 64 bytes, and is one short.
    struct Case
    {
        const char* name;
        Vector2<int> size;
        size_t bytes;
    } cases[] = {{"no width", {0, 4}, 64}, {"negative height", {4, -1}, 64}, {"too few bytes", {4, 4}, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KIV::Core::Testing::LogCapture log;
        Texture2D texture;
        EXPECT_FALSE(texture.Upload(c.size, std::vector<unsigned char>(c.bytes)));
        // A refused upload must not leave the texture looking as if it had an image.
        EXPECT_FALSE(texture.IsAllocated());
        EXPECT_TRUE(log.Contains("Texture: cannot upload"));
    }
    // The refusals have to happen before GL is given bad arguments, so no GL error may be pending
    // at the end.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
