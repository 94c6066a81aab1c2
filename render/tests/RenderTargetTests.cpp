/*
 * Checks the screen target and pixel buffers on a live GL context by clearing them and reading
 * pixels, depth and GL state back. The tests share one window and one screen target through
 * RequireScreen, which each of them calls first. Passing nullptr to SetCurrentRenderTarget is the
 * way back to the screen, and a test that switches to a pixel buffer goes back before it ends,
 * because the next one expects the screen to be current.
 */
#include "render/RenderTarget.h"

#include "render/Buffer.h"
#include "render/GLExtensions.h"
#include "render/tests/RendererTestContext.h"

#include <gtest/gtest.h>

#include <vector>

using KIV::Core::Colour;
using KIV::Core::Vector2;
using namespace KIV::Render;

namespace
{

// Four bytes in the order GL_RGBA with GL_UNSIGNED_BYTE writes them, so GL can fill one Pixel or a
// whole array directly. Reordering or adding fields would break the readbacks.
struct Pixel
{
    unsigned char r, g, b, a;
};

Pixel ReadPixel(int x, int y)
{
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

// A screen target is made only when none is set, as on first use or after a test that shut the
// renderer down. The nullptr call then makes it current.
void RequireScreen()
{
    RequireRenderer();
    if (!GetScreenRenderTarget()) {
        SetScreenRenderTarget(new RenderTarget());
        SetCurrentRenderTarget(nullptr);
    }
}

}

TEST(RenderTarget, UsageExample)
{
    RequireScreen();
    RenderTarget* screen = GetCurrentRenderTarget();
    ASSERT_EQ(screen, GetScreenRenderTarget());
    EXPECT_EQ(screen->GetDimensions(), Vector2<int>(64, 64));
    screen->Clear(RenderTarget::CLEAR_ALL, Colour<float, 1>(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    const Pixel p = ReadPixel(10, 10);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(p.a, 255);
}

TEST(RenderTarget, ClearFlags)
{
    RequireScreen();
    RenderTarget* screen = GetCurrentRenderTarget();
    struct Case
    {
        unsigned int flags;
        bool colourCleared;
        bool depthCleared;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}, {0, false, false}, {4, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Every case starts from red and depth 0.5, then clears to green and depth 1.0 with the
        // flags under test. Green at 255 therefore shows that colour was cleared, and a depth
        // above 0.9 that depth was.
        screen->Clear(RenderTarget::CLEAR_ALL, Colour<float, 1>(1.0f, 0.0f, 0.0f, 1.0f), 0.5f, 0);
        screen->Clear(c.flags, Colour<float, 1>(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        EXPECT_EQ(ReadPixel(5, 5).g == 255, c.colourCleared);
        float depth = 0.0f;
        glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_EQ(depth > 0.9f, c.depthCleared);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(RenderTarget, PixelBufferFillsEveryTexture)
{
    RequireScreen();
    PixelBuffer* buffer = new PixelBuffer();
    ASSERT_TRUE(buffer->Initialise({16, 8}, 3, 12, 14, false));
    EXPECT_EQ(buffer->GetDimensions(), Vector2<int>(16, 8));
    GLuint textures[2];
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // A null image only reserves storage, so the yellow found later has to come from the
        // clear.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        buffer->AddTextureHandle(GL_TEXTURE_2D, texture);
    }

    // Arrays left on by the previous target are switched off at the change.
    SetVertexArrayBindings(1);
    SetCurrentRenderTarget(buffer);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    buffer->Clear(1, Colour<float, 1>(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    SetCurrentRenderTarget(nullptr);
    SetCurrentRenderTarget(nullptr);  // the same target again: nothing

    for (GLuint texture : textures) {
        SCOPED_TRACE(texture);
        // 16 * 8 is 128 pixels, so index 127 is the corner opposite index 0.
        std::vector<Pixel> pixels(16 * 8);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(pixels[0].r, 255);
        EXPECT_EQ(pixels[127].g, 255);
        EXPECT_EQ(pixels[127].b, 0);
    }
    // The screen kept its own image.
    GetCurrentRenderTarget()->Clear(1, Colour<float, 1>(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(ReadPixel(1, 1).r, 0);
    glDeleteTextures(2, textures);
    buffer->RemoveReference();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The current target is held without a reference, so the last release of a current pixel
// buffer must hand over to the screen rather than leave a freed target current.
TEST(RenderTarget, ReleasingTheCurrentPixelBuffer)
{
    RequireScreen();
    PixelBuffer* buffer = new PixelBuffer();
    ASSERT_TRUE(buffer->Initialise({16, 8}, 3, 12, 14, false));
    SetCurrentRenderTarget(buffer);
    ASSERT_EQ(GetCurrentRenderTarget(), buffer);
    buffer->RemoveReference();
    EXPECT_EQ(GetCurrentRenderTarget(), GetScreenRenderTarget());
    // Starts at -1 so that the 0 expected below, the window's own framebuffer, must come from the
    // query.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    // Switching targets afterwards touches only live ones.
    PixelBuffer* next = new PixelBuffer();
    ASSERT_TRUE(next->Initialise({16, 8}, 3, 12, 14, false));
    SetCurrentRenderTarget(next);
    SetCurrentRenderTarget(nullptr);
    next->RemoveReference();
    EXPECT_EQ(GetCurrentRenderTarget(), GetScreenRenderTarget());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(RenderTarget, PixelBufferFailures)
{
    RequireScreen();
    // A width of 0 makes Initialise fail and leaves the handle at 0. The object still exists, so
    // binding, unbinding and releasing it must work.
    PixelBuffer* empty = new PixelBuffer();
    EXPECT_FALSE(empty->Initialise({0, 8}, 3, 12, 14, false));
    EXPECT_EQ(empty->GetPixelBufferHandle(), 0u);
    empty->Bind();    // nothing to bind
    empty->Unbind();
    empty->RemoveReference();
}
