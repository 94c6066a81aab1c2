/*
 * Compiles short effect texts against a live GL context and reads GL's own state back to check
 * what a pass does to it. The tests first put GL into the known settings of RendererState, then
 * register the GL states on a context before compiling, since the effect text names those states.
 * From there the path is technique, Validate, SetState and, in the first two tests, ResetState,
 * which must bring back the values RendererState set. GL state is shared by the whole process, so
 * each test sets its own starting point.
 */
#include "render/effects/FxStatesGL.h"

#include "render/GLExtensions.h"
#include "render/effects/FxEffect.h"

#include "render/tests/GLTestContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

using namespace KIV::Render;

namespace
{

// The renderer's own settings, which resetting a pass comes back to.
void RendererState()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthMask(GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Starts at -1, which none of the callers expect, so a query that GL rejects and leaves unwritten
// can't pass for 0 or GL_FALSE.
GLint Integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// A failed compile is reported with the context's listing but does not stop the test: gtest's
// ASSERT macros need a void function. Callers therefore assert that the result is not null before
// using it.
std::unique_ptr<FxEffect> Compile(FxContext& context, const std::string& text)
{
    auto effect = std::unique_ptr<FxEffect>(FxEffect::Create(context, text.data(), static_cast<unsigned>(text.size())));
    EXPECT_NE(effect, nullptr) << context.GetLastListing();
    return effect;
}

}

TEST(FxStatesGL, UsageExample)
{
    GLTestContext::Require();
    RendererState();
    FxContext context;
    RegisterGLStates(context);
    // Each state here is the opposite of what RendererState set, so a state the pass failed to
    // apply shows up in the checks below.
    const auto effect = Compile(context, R"(
        technique Overlay {
            pass {
                DepthTestEnable = false;
                BlendEnable = true;
                BlendFunc = int2(SrcAlpha, OneMinusSrcAlpha);
                CullFaceEnable = false;
                AlphaTestEnable = false;
                DepthMask = false;
                LightingEnable = true;
            }
        })");
    ASSERT_NE(effect, nullptr);
    FxTechnique* technique = effect->GetTechniques()[0].get();
    ASSERT_TRUE(technique->Validate());
    FxPass* pass = technique->GetPasses()[0].get();

    ASSERT_TRUE(pass->SetState());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));

    // The expected values from here on are those of RendererState, not GL's defaults: depth test,
    // culling and alpha test come back on, for example.
    pass->ResetState();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ZERO);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FxStatesGL, SamplersBindTheirTextureAndStates)
{
    GLTestContext::Require();
    RendererState();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char pixel[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Differs from the sampler's Linear, so the GL_LINEAR read back later has to come from the
    // pass. Nearest and ClampToEdge likewise differ from GL's defaults for a new texture, while
    // Repeat is the default already.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    // Unbound again so that finding the texture bound after SetState is the pass's doing.
    glBindTexture(GL_TEXTURE_2D, 0);

    FxContext context;
    RegisterGLStates(context);
    const auto effect = Compile(context, R"(
        texture image;
        sampler2D imageSampler = sampler_state { Texture = <image>; MinFilter = Linear; MagFilter = Nearest;
                                                 WrapS = ClampToEdge; WrapT = Repeat; };
        technique Textured { pass { Texture2DEnable[0] = true; Texture2D[0] = imageSampler; } })");
    ASSERT_NE(effect, nullptr);
    // The effect text only declares the texture, so the sampler gets the actual GL name here,
    // before the pass is applied.
    ASSERT_TRUE(effect->GetNamedParameter("imageSampler")->SetupSampler(name));
    FxTechnique* technique = effect->GetTechniques()[0].get();
    ASSERT_TRUE(technique->Validate());
    FxPass* pass = technique->GetPasses()[0].get();

    ASSERT_TRUE(pass->SetState());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    GLint value = 0;
    // These queries read whichever texture is bound to the target, so they rely on the binding
    // checked just above.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);

    pass->ResetState();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &name);
}

TEST(FxStatesGL, AnUnvalidatedPassChangesNothing)
{
    GLTestContext::Require();
    RendererState();
    FxContext context;
    RegisterGLStates(context);
    // The text defines no v, so the pass can't validate. BlendEnable stands before the program to
    // show that SetState refuses the pass as a whole instead of applying the states ahead of the
    // bad one.
    const auto effect = Compile(context, "technique T { pass { BlendEnable = true; VertexProgram = compile arbvp1 v(); } }");
    ASSERT_NE(effect, nullptr);
    FxTechnique* technique = effect->GetTechniques()[0].get();
    EXPECT_FALSE(technique->Validate());
    EXPECT_FALSE(technique->GetPasses()[0]->SetState());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}
