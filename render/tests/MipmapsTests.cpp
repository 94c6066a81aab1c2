// Mipmap levels built on the CPU: the arithmetic on a small picture, then image textures'
// levels under Mesa against the levels Mesa generates itself from the same level 0.
#include "render/Mipmaps.h"

#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"

#include "image/Bitmap.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace KIV::Render;
using KIV::Core::Vector2;
using KIV::Image::Bitmap;
using Bytes = std::vector<unsigned char>;

namespace
{

// Pseudo-random bytes, the same on every run.
Bytes Noise(size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (unsigned char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

Bytes ReadLevel(unsigned int handle, int level, GLenum format, int channels)
{
    glBindTexture(GL_TEXTURE_2D, handle);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    Bytes texels(static_cast<size_t>(width) * height * channels);
    if (!texels.empty()) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    return texels;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    }
    return largest;
}

// The same level 0 uploaded as a texture whose levels the driver makes.
GLuint DriverMipmapped(GLint internal, GLenum layout, const Vector2<int>& size, const Bytes& pixels)
{
    GLuint reference = 0;
    glGenTextures(1, &reference);
    glBindTexture(GL_TEXTURE_2D, reference);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, layout, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return reference;
}

}

TEST(Mipmaps, UsageExample)
{
    // Four by two RGBA texels halve to two by one: each the rounded mean of a row pair's means.
    const unsigned char level0[] = {
        0,  0,   0,   255, 10, 20,  30,  255, 100, 0, 0, 0,   200, 0, 0, 0,
        1,  255, 0,   255, 11, 21,  31,  255, 101, 0, 0, 255, 201, 0, 0, 255,
    };
    ASSERT_EQ(Mipmaps::NextLevelSize(Vector2<int>(4, 2)), Vector2<int>(2, 1));
    ASSERT_EQ(Mipmaps::CountLevels(Vector2<int>(4, 2)), 3);
    unsigned char level1[8] = {};
    Mipmaps::BuildNextLevel(level0, Vector2<int>(4, 2), 4, level1);
    // Red of the first: (0 + 10 + 1) / 2 = 5, (1 + 11 + 1) / 2 = 6, (5 + 6 + 1) / 2 = 6.
    const unsigned char expected[] = {6, 74, 16, 255, 151, 0, 0, 128};
    EXPECT_EQ(Bytes(level1, level1 + 8), Bytes(expected, expected + 8));
}

TEST(Mipmaps, LevelSizes)
{
    struct Case
    {
        Vector2<int> size;
        Vector2<int> next;
        int levels;
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}, 1},      {{2, 2}, {1, 1}, 2},         {{5, 3}, {2, 1}, 3},
        {{80, 256}, {40, 128}, 9}, {{2048, 128}, {1024, 64}, 12}, {{1, 9}, {1, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y);
        EXPECT_EQ(Mipmaps::NextLevelSize(c.size), c.next);
        EXPECT_EQ(Mipmaps::CountLevels(c.size), c.levels);
    }
}

// Every level of an image texture, sizes that halve exactly and sizes that do not, against a
// texture of the same level 0 whose levels the driver made (GL_GENERATE_MIPMAP): at most one
// level apart per channel, at every level, so that the texture samples as it did when the
// driver made them.
TEST(Mipmaps, TextureLevelsMatchTheDriversOwn)
{
    RequireRenderer();
    using namespace KIV::Image;
    struct Case
    {
        Vector2<int> size;
        Format format;
        bool colour;        // the bitmap as the texture's colour source
        bool alpha;         // and as its alpha source
        GLint internal;     // as the texture uploads it
        GLenum layout;
        GLenum readFormat;
        int readChannels;
    };
    const Case cases[] = {
        {{128, 128}, FORMAT_R8G8B8A8, true, true, GL_RGBA8, GL_RGBA, GL_RGBA, 4},
        {{80, 256}, FORMAT_R8G8B8A8, true, true, GL_RGBA8, GL_RGBA, GL_RGBA, 4},
        {{128, 192}, FORMAT_R8G8B8A8, true, true, GL_RGBA8, GL_RGBA, GL_RGBA, 4},
        {{2048, 16}, FORMAT_R8G8B8A8, true, true, GL_RGBA8, GL_RGBA, GL_RGBA, 4},
        {{13, 11}, FORMAT_R8G8B8A8, true, false, GL_RGB8, GL_RGBA, GL_RGB, 3},
        {{33, 17}, FORMAT_R8G8B8, true, false, GL_RGB8, GL_RGB, GL_RGB, 3},
        {{7, 3}, FORMAT_L8, true, false, GL_LUMINANCE8, GL_LUMINANCE, GL_LUMINANCE, 1},
        {{100, 60}, FORMAT_L8A8, true, true, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 2},
        {{30, 20}, FORMAT_A8, false, true, GL_ALPHA8, GL_ALPHA, GL_ALPHA, 1},
        {{1, 9}, FORMAT_R8G8B8A8, true, true, GL_RGBA8, GL_RGBA, GL_RGBA, 4},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << ", format " << int(c.format));
        Bitmap* bitmap = new Bitmap(c.size, c.format, nullptr, true, true);
        const Bytes pixels = Noise(bitmap->GetDataSize(), seed++);
        std::copy(pixels.begin(), pixels.end(), bitmap->GetData());
        Texture2DStatic* texture = new Texture2DStatic(c.colour ? bitmap : nullptr, c.alpha ? bitmap : nullptr);
        bitmap->RemoveReference();
        ASSERT_TRUE(texture->Allocate());

        const GLuint reference = DriverMipmapped(c.internal, c.layout, c.size, pixels);

        const int levels = Mipmaps::CountLevels(c.size);
        for (int level = 0; level < levels; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level);
            const Bytes ours = ReadLevel(texture->GetHandle(), level, c.readFormat, c.readChannels);
            const Bytes drivers = ReadLevel(reference, level, c.readFormat, c.readChannels);
            ASSERT_FALSE(ours.empty());
            ASSERT_EQ(ours.size(), drivers.size());
            EXPECT_LE(LargestDifference(ours, drivers), 1);
        }
        EXPECT_TRUE(ReadLevel(texture->GetHandle(), levels, c.readFormat, c.readChannels).empty());
        glDeleteTextures(1, &reference);
        texture->RemoveReference();
    }
}

// Without mipmaps wanted, only level 0 is uploaded.
TEST(Mipmaps, NoLevelsWhenNotWanted)
{
    RequireRenderer();
    const auto levelsOf = [](bool generation, Texture::Filter mipmapFilter) {
        Texture::SetAutomaticMipmapGeneration(generation);
        Bitmap* bitmap = new Bitmap(Vector2<int>(8, 8), KIV::Image::FORMAT_R8G8B8A8, nullptr, true, true);
        Texture2DStatic* texture = new Texture2DStatic(bitmap, bitmap);
        bitmap->RemoveReference();
        texture->SetMipmapFilter(mipmapFilter);
        texture->Allocate();
        const bool levels = !ReadLevel(texture->GetHandle(), 1, GL_RGBA, 4).empty();
        texture->RemoveReference();
        Texture::SetAutomaticMipmapGeneration(true);
        return levels;
    };
    EXPECT_TRUE(levelsOf(true, Texture::FILTER_NEAREST));
    EXPECT_FALSE(levelsOf(false, Texture::FILTER_NEAREST));
    EXPECT_FALSE(levelsOf(true, Texture::FILTER_NONE));
}

// Drawn minified to one pixel, a texture samples its last level, as one whose levels the
// driver made: the texture's level range reaches the 1 by 1 level.
TEST(Mipmaps, MinifiedToAPixelSamplesTheLastLevel)
{
    RequireRenderer();
    const auto drawnPixel = [](GLuint handle) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glViewport(0, 0, 1, 1);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, handle);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        Bytes pixel(4);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
        return pixel;
    };
    // Four quadrants of one colour each: the levels above the last keep them apart, the last
    // is their mean.
    const Vector2<int> sizes[] = {{128, 128}, {2048, 16}, {80, 256}};
    for (const Vector2<int>& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        Bitmap* bitmap = new Bitmap(size, KIV::Image::FORMAT_R8G8B8A8, nullptr, true, true);
        Bytes pixels(bitmap->GetDataSize());
        const unsigned char quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                const unsigned char* colour = quadrants[(y < size.y / 2 ? 0 : 2) + (x < size.x / 2 ? 0 : 1)];
                std::copy(colour, colour + 4, &pixels[(static_cast<size_t>(y) * size.x + x) * 4]);
            }
        }
        std::copy(pixels.begin(), pixels.end(), bitmap->GetData());
        Texture2DStatic* texture = new Texture2DStatic(bitmap, bitmap);
        bitmap->RemoveReference();
        ASSERT_TRUE(texture->Allocate());

        const GLuint reference = DriverMipmapped(GL_RGBA8, GL_RGBA, size, pixels);

        EXPECT_LE(LargestDifference(drawnPixel(texture->GetHandle()), drawnPixel(reference)), 1);
        glDeleteTextures(1, &reference);
        texture->RemoveReference();
    }
}
