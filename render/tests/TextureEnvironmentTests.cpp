// Unit 0's texture environment for a stretch of drawing, under Mesa: what a texel drawn in
// each mode gives, and the mode and active unit given back at the end.
#include "render/TextureEnvironment.h"

#include "render/Texture.h"
#include "render/tests/RendererTestContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace KIV::Render;
using KIV::Core::Colour;

namespace
{

using Pixel = std::array<int, 3>;

// One pixel of the texture's single texel, drawn in a grey vertex colour and blended by its
// alpha over black: the window may keep no alpha of its own to read back.
Pixel DrawnTexel(Texture& texture)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, 1, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    texture.Bind();
    glColor4f(0.25f, 0.25f, 0.25f, 1.0f);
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
    unsigned char rgba[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return {rgba[0], rgba[1], rgba[2]};
}

void ExpectNear(const Pixel& actual, const Pixel& expected)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(actual[i] - expected[i]), 1) << "channel " << i << ": " << actual[i] << " for " << expected[i];
    }
}

GLint EnvironmentMode()
{
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    return mode;
}

}

TEST(TextureEnvironment, UsageExample)
{
    RequireRenderer();
    Texture2D texture;
    ASSERT_TRUE(texture.Upload({1, 1}, {200, 100, 50, 255}));
    texture.SetMipmapFilter(Texture::FILTER_NONE);

    ExpectNear(DrawnTexel(texture), {50, 25, 13});   // GL's default: texel x vertex colour
    {
        TextureEnvironment environment;
        environment.Begin(TextureEnvironment::MODE_REPLACE);
        EXPECT_TRUE(environment.IsBegun());
        ExpectNear(DrawnTexel(texture), {200, 100, 50});
        environment.Begin(TextureEnvironment::MODE_MODULATE_CONSTANT, Colour<float, 1>(0.5f, 1.0f, 0.2f, 0.5f));
        ExpectNear(DrawnTexel(texture), {50, 50, 5});   // (100, 100, 10) at half alpha
        environment.End();
        EXPECT_FALSE(environment.IsBegun());
        ExpectNear(DrawnTexel(texture), {50, 25, 13});
        environment.Begin(TextureEnvironment::MODE_REPLACE);
    }   // ended as it goes
    EXPECT_EQ(EnvironmentMode(), GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Whatever unit was active and whatever mode unit 0 had, the stretch draws on unit 0 and its
// end gives both back.
TEST(TextureEnvironment, GivesBackTheModeAndUnitItFound)
{
    RequireRenderer();
    struct Case
    {
        GLint mode;
        GLenum unit;
    } cases[] = {{GL_MODULATE, GL_TEXTURE0}, {GL_ADD, GL_TEXTURE0}, {GL_DECAL, GL_TEXTURE1}, {GL_COMBINE, GL_TEXTURE1}};
    for (const Case& c : cases) {
        for (const TextureEnvironment::Mode mode :
             {TextureEnvironment::MODE_REPLACE, TextureEnvironment::MODE_MODULATE_CONSTANT}) {
            SCOPED_TRACE(testing::Message() << "found " << c.mode << " on unit " << (c.unit - GL_TEXTURE0) << ", set "
                                            << mode);
            glActiveTexture(GL_TEXTURE0);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
            glActiveTexture(c.unit);

            TextureEnvironment environment;
            environment.Begin(mode);
            GLint active = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            EXPECT_EQ(active, GL_TEXTURE0);
            EXPECT_EQ(EnvironmentMode(), mode == TextureEnvironment::MODE_REPLACE ? GL_REPLACE : GL_COMBINE);
            environment.End();

            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            EXPECT_EQ(GLenum(active), c.unit);
            glActiveTexture(GL_TEXTURE0);
            EXPECT_EQ(EnvironmentMode(), c.mode);
        }
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
