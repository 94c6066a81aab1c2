// Image textures under Mesa: which bitmap and GL layouts each face's sources upload as, the
// texels GL holds afterwards (odd widths included), and the failures.
#include "render/TextureStatic.h"

#include "render/tests/RendererTestContext.h"
#include "render/tests/TextureReadBack.h"

#include "core/tests/LogCapture.h"
#include "image/Bitmap.h"

#include <gtest/gtest.h>

using namespace KIV::Render;
using namespace TextureReadBack;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;
using KIV::Image::Bitmap;
using KIV::Image::Format;

namespace
{

// A bitmap of the size and format holding 1, 2, 3 ... (one reference for the caller).
Bitmap* Counting(int width, int height, Format format, unsigned char start = 1)
{
    // The bitmap gets no data here; the loop below writes its bytes in place.
    Bitmap* bitmap = new Bitmap(Vector2<int>(width, height), format, nullptr, true, true);
    for (unsigned i = 0; i < bitmap->GetDataSize(); ++i) {
        // Steps of 7 give 1, 8, 15 and so on from the default start, wrapping past 255. As 7
        // shares no factor with 256, a value comes back only after 256 bytes, so swapped channels
        // or shifted rows show up in a comparison.
        bitmap->GetData()[i] = static_cast<unsigned char>(start + i * 7);
    }
    return bitmap;
}

// Copies the bytes out, so an expectation outlives the bitmap it came from.
Bytes Data(const Bitmap* bitmap)
{
    return Bytes(bitmap->GetData(), bitmap->GetData() + bitmap->GetDataSize());
}

}

TEST(TextureStatic, UsageExample)
{
    RequireRenderer();
    // A sprite: one RGBA bitmap as colour and alpha, five texels wide.
    Bitmap* picture = Counting(5, 3, KIV::Image::FORMAT_R8G8B8A8);
    const Bytes pixels = Data(picture);
    Texture2DStatic* sprite = new Texture2DStatic(picture, picture);
    EXPECT_EQ(picture->GetReferenceCount(), 3);   // ours, and one for each source
    // The sprite's two references keep the bitmap alive from here until Allocate has uploaded it.
    picture->RemoveReference();

    ASSERT_TRUE(sprite->Allocate());
    sprite->SetAddressingMode(Texture::ADDRESS_CLAMP);
    EXPECT_EQ(sprite->GetDimensions(), Vector2<int>(5, 3));
    // The one bitmap given as both sources keeps its alpha. The same layout given as colour alone
    // uploads as RGB8, as the table in the next test shows.
    EXPECT_EQ(InternalFormat(*sprite), GL_RGBA8);
    EXPECT_EQ(Texels(*sprite, GL_RGBA, 4), pixels);   // row 0 of the bitmap is row 0 of the texture
    sprite->RemoveReference();   // the uploaded face had released its sources: the bitmap is gone
}

TEST(TextureStatic, UploadsBySources)
{
    RequireRenderer();
    using namespace KIV::Image;
    // Decides which constructor arguments receive the source bitmap and the mask in the switch
    // below.
    enum Role
    {
        COLOUR,
        ALPHA,
        SAME,       // one bitmap as both
        MERGED,     // colour, and a separate 8-bit alpha bitmap
    };
    struct Case
    {
        const char* name;
        Role role;
        Format format;
        int width;
        // The sized format GL must report for level 0, not the format the bitmap is sent in.
        GLint internal;
        GLenum readFormat;
        // Must agree with readFormat, because Texels sizes its buffer from this count while GL
        // writes by the format: GL_RGB goes with 3, GL_LUMINANCE_ALPHA with 2.
        int readBytes;
        // The texels read back, from the source bytes.
        Bytes (*expected)(const Bytes& source, const Bytes& alpha);
    };
    auto asIs = [](const Bytes& source, const Bytes&) { return source; };
    // Keeps three bytes of every four, so a 60-byte RGBA source leaves 45 bytes.
    auto rgbOfRGBA = [](const Bytes& source, const Bytes&) {
        Bytes out;
        for (size_t i = 0; i < source.size(); i += 4) {
            out.insert(out.end(), {source[i], source[i + 1], source[i + 2]});
        }
        return out;
    };
    // RGB has no alpha to take, so each three source bytes become one 255: 45 bytes give 15.
    auto opaque = [](const Bytes& source, const Bytes&) { return Bytes(source.size() / 3, 255); };
    // The mask index moves one byte while the colour index moves three, so texel 1 takes source
    // bytes 3 to 5 and mask byte 1.
    auto merged = [](const Bytes& source, const Bytes& alpha) {
        Bytes out;
        for (size_t i = 0, a = 0; i < source.size(); i += 3, ++a) {
            out.insert(out.end(), {source[i], source[i + 1], source[i + 2], alpha[a]});
        }
        return out;
    };
    // Grey and mask both hold one byte per texel, so one index serves both.
    auto mergedGrey = [](const Bytes& source, const Bytes& alpha) {
        Bytes out;
        for (size_t i = 0; i < source.size(); ++i) {
            out.insert(out.end(), {source[i], alpha[i]});
        }
        return out;
    };
    // Starts at 1 because alpha is the second byte of each pair.
    auto alphaOfLA = [](const Bytes& source, const Bytes&) {
        Bytes out;
        for (size_t i = 1; i < source.size(); i += 2) {
            out.push_back(source[i]);
        }
        return out;
    };
    // Widths of 5 and 3 make most rows miss a 4-byte boundary: five RGB texels take 15 bytes,
    // three grey ones take 3. An upload that assumed padded rows would skew every row after the
    // first. The lambdas capture nothing, which lets them convert to the plain function pointer in
    // Case.
    const Case cases[] = {
        {"colour RGBA: RGB8 from RGBA", COLOUR, FORMAT_R8G8B8A8, 5, GL_RGB8, GL_RGB, 3, rgbOfRGBA},
        {"colour RGB: RGB8, odd width", COLOUR, FORMAT_R8G8B8, 5, GL_RGB8, GL_RGB, 3, asIs},
        {"colour grey: L8, odd width", COLOUR, FORMAT_L8, 3, GL_LUMINANCE8, GL_LUMINANCE, 1, asIs},
        {"colour alpha layout: L8", COLOUR, FORMAT_A8, 3, GL_LUMINANCE8, GL_LUMINANCE, 1, asIs},
        {"colour grey and alpha: L8A8", COLOUR, FORMAT_L8A8, 3, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, asIs},
        {"same RGBA: RGBA8", SAME, FORMAT_R8G8B8A8, 5, GL_RGBA8, GL_RGBA, 4, asIs},
        {"same L8A8: L8A8", SAME, FORMAT_L8A8, 3, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, asIs},
        {"RGB and a mask: RGBA8", MERGED, FORMAT_R8G8B8, 5, GL_RGBA8, GL_RGBA, 4, merged},
        {"grey and a mask: L8A8", MERGED, FORMAT_L8, 3, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, mergedGrey},
        {"alpha only, alpha layout: A8", ALPHA, FORMAT_A8, 5, GL_ALPHA8, GL_ALPHA, 1, asIs},
        {"alpha only, grey: A8", ALPHA, FORMAT_L8, 3, GL_ALPHA8, GL_ALPHA, 1, asIs},
        {"alpha only, RGB: A8, opaque", ALPHA, FORMAT_R8G8B8, 5, GL_ALPHA8, GL_ALPHA, 1, opaque},
        {"alpha only, grey and alpha: stripped", ALPHA, FORMAT_L8A8, 3, GL_ALPHA8, GL_ALPHA, 1, alphaOfLA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap* source = Counting(c.width, 3, c.format);
        // Made for all roles but handed over only for MERGED. Starting at 100 keeps its bytes
        // apart from those of the source, so mixing the two up would fail the comparison.
        Bitmap* mask = Counting(c.width, 3, FORMAT_L8, 100);
        // Both copies must be taken before the references are dropped below, as the bitmaps may be
        // gone by the time of the comparison.
        const Bytes sourceBytes = Data(source);
        const Bytes maskBytes = Data(mask);
        Texture2DStatic* texture = nullptr;
        switch (c.role) {
        case COLOUR: texture = new Texture2DStatic(source, nullptr); break;
        case ALPHA: texture = new Texture2DStatic(nullptr, source); break;
        case SAME: texture = new Texture2DStatic(source, source); break;
        case MERGED: texture = new Texture2DStatic(source, mask); break;
        }
        // From here the texture's own references are what keeps its sources alive. Outside MERGED
        // nothing else holds the mask, so it is destroyed right away.
        source->RemoveReference();
        mask->RemoveReference();

        ASSERT_TRUE(texture->Allocate());
        EXPECT_EQ(InternalFormat(*texture), c.internal);
        EXPECT_EQ(LevelParameter(*texture, GL_TEXTURE_2D, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(Texels(*texture, c.readFormat, c.readBytes), c.expected(sourceBytes, maskBytes));

        // The upload's pixel-store and transfer settings are put back.
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);
        // Starts at a value the test does not accept, so a query that wrote nothing would fail.
        // The default red bias is 0.
        GLfloat bias = -1.0f;
        glGetFloatv(GL_RED_BIAS, &bias);
        EXPECT_EQ(bias, 0.0f);
        texture->RemoveReference();
    }
}

TEST(TextureStatic, AllocatesOnce)
{
    RequireRenderer();
    Bitmap* first = Counting(2, 2, KIV::Image::FORMAT_R8G8B8A8);
    Texture2DStatic texture(first, first);
    first->RemoveReference();
    ASSERT_TRUE(texture.Allocate());
    // Read back from GL rather than copied from the bitmap, so the later comparison is between two
    // states of the texture itself.
    const Bytes uploaded = Texels(texture, GL_RGBA, 4);

    // Starts at 50 instead of 1, so a second upload would change the texels. The size and format
    // stay the same, leaving the bytes as the only difference.
    Bitmap* second = Counting(2, 2, KIV::Image::FORMAT_R8G8B8A8, 50);
    // A 2D texture has the single face 0.
    texture.SetColourSource(second, 0);
    second->RemoveReference();
    EXPECT_TRUE(texture.Allocate());   // nothing is uploaded again
    EXPECT_EQ(Texels(texture, GL_RGBA, 4), uploaded);
}

TEST(TextureStatic, CubeMapFaces)
{
    RequireRenderer();
    TextureCubeMapStatic* cube = new TextureCubeMapStatic();
    std::vector<Bytes> faces;
    for (int face = 0; face < 6; ++face) {
        // Starts of 0, 20, 40 up to 100 give each face its own bytes, so a picture sent to the
        // wrong face is caught. A row of three RGB texels is 9 bytes, again off a 4-byte boundary.
        Bitmap* bitmap = Counting(3, 3, KIV::Image::FORMAT_R8G8B8, static_cast<unsigned char>(face * 20));
        faces.push_back(Data(bitmap));
        cube->SetColourSource(bitmap, face);
        bitmap->RemoveReference();
    }
    ASSERT_TRUE(cube->Allocate());
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        // GL numbers the six face targets consecutively from positive X, so face 3 is
        // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
        const unsigned int target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        EXPECT_EQ(InternalFormat(*cube, target), GL_RGB8);
        EXPECT_EQ(Texels(*cube, GL_RGB, 3, target), faces[face]);
    }
    EXPECT_TRUE(cube->Allocate());   // every face built: nothing left to do
    cube->RemoveReference();
}

TEST(TextureStatic, Failures)
{
    RequireRenderer();
    using namespace KIV::Image;
    struct Case
    {
        const char* name;
        Format colourFormat;   // FORMAT_NONE: no source
        Format alphaFormat;
        // The colour bitmap is 2 wide, so 3 here makes the sizes disagree; the value is unused
        // when alphaFormat is FORMAT_NONE.
        int alphaWidth;
        const char* cause;     // logged before the texture's own line; null: none
    };
    const Case cases[] = {
        {"no sources", FORMAT_NONE, FORMAT_NONE, 2, nullptr},
        {"colour of a packed 16-bit layout", FORMAT_R5G6B5, FORMAT_NONE, 2,
         "a colour source of format 6 cannot be uploaded"},
        {"colour of a packed layout with alpha", FORMAT_R5G5B5A1, FORMAT_NONE, 2,
         "a colour source of format 5 cannot be uploaded"},
        {"sources of different sizes", FORMAT_R8G8B8, FORMAT_L8, 3, "cannot merge a 2 x 2 colour bitmap"},
        {"alpha of a depth layout", FORMAT_NONE, FORMAT_D16, 2, "holds no colour or alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap* colour = c.colourFormat != FORMAT_NONE ? Counting(2, 2, c.colourFormat) : nullptr;
        Bitmap* alpha = c.alphaFormat != FORMAT_NONE ? Counting(c.alphaWidth, 2, c.alphaFormat) : nullptr;
        // Takes its own references, so the loop below can drop the test's and the bitmaps stay
        // valid for both calls to Allocate.
        Texture2DStatic texture(colour, alpha);
        for (Bitmap* bitmap : {colour, alpha}) {
            if (bitmap) {
                bitmap->RemoveReference();
            }
        }
        // Has to exist before Allocate, since it is the lines logged during that call that are
        // checked. Being inside the loop, it starts afresh for each case.
        LogCapture log;
        EXPECT_FALSE(texture.Allocate());
        // Stops the test here, as back() and front() on an empty vector are undefined.
        ASSERT_FALSE(log.lines.empty());
        // The cause is logged first and the texture's own line last, which is why this looks at
        // the back and the cause is searched for in the whole log.
        EXPECT_EQ(log.lines.back().text, "Unable to load static 2D texture!\n");
        EXPECT_EQ(log.lines.back().channel, "kiv.render");
        EXPECT_EQ(log.lines.back().type, KIV::Core::Log::Error);
        if (c.cause) {
            EXPECT_TRUE(log.Contains(c.cause)) << log.lines.front().text;
        }
        // Nothing was uploaded, and the failure is what a second call reports too.
        EXPECT_EQ(LevelParameter(texture, GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
        EXPECT_FALSE(texture.Allocate());
    }

    LogCapture log;
    // Constructed without sources, so the failure is reported with the cube map's own message
    // rather than the 2D one.
    TextureCubeMapStatic cube;   // no faces given
    EXPECT_FALSE(cube.Allocate());
    EXPECT_TRUE(log.Contains("Unable to load static cube-map texture!"));
}
