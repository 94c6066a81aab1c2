#include "render/Light.h"

#include "render/Camera.h"
#include "render/tests/RendererTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

using Colourf = KIV::Core::Colour<float, 1>;
using KIV::Core::Matrix;
using KIV::Core::Vector3;
using namespace KIV::Render;

namespace
{

std::array<float, 4> LightValue(int index, GLenum name)
{
    std::array<float, 4> value = {-9, -9, -9, -9};
    glGetLightfv(GLenum(GL_LIGHT0 + index), name, value.data());
    return value;
}

float LightScalar(int index, GLenum name)
{
    return LightValue(index, name)[0];
}

void ExpectNear(const std::array<float, 4>& actual, const std::array<float, 4>& expected, int count = 4)
{
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
    }
}

// A frame under an orthographic camera: the model-view matrix is the identity, so GL keeps
// light positions as given. Every test leaves the lights off and the record empty.
struct RendererBound
{
    RendererBound() { RequireRenderer(); }
};

struct LitFrame : RendererBound
{
    // The camera comes after the renderer is bound: its viewport is the window's.
    LitFrame() : camera(Camera::PROJECTION_ORTHOGRAPHIC) { camera.BeginFrame(); }
    ~LitFrame()
    {
        camera.BeginFrame();
        camera.EndFrame();
    }
    Camera camera;
};

// A light turned so that its local -z points along +x and placed at (1, 2, 3).
Matrix TurnedAndPlaced()
{
    Matrix m;
    m[0] = 0.0f;  m[1] = 0.0f;  m[2] = 1.0f;   // local x to world +z
    m[8] = -1.0f; m[9] = 0.0f;  m[10] = 0.0f;  // local z to world -x
    m[12] = 1.0f; m[13] = 2.0f; m[14] = 3.0f;
    return m;
}

}

TEST(Light, UsageExample)
{
    LitFrame frame;
    Light* lamp = new Light(Light::TYPE_POINT);
    lamp->SetLocalTranslation(Vector3<float>(1.0f, 2.0f, 3.0f));
    lamp->SetDiffuseColour(Colourf(1.0f, 0.5f, 0.25f, 1.0f));
    lamp->SetAttenuation(1.0f, 0.5f, 0.125f);

    LightEnvironment environment;
    environment.SetAmbientLight(Colourf(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_TRUE(environment.AddLight(lamp));
    lamp->RemoveReference();  // the environment holds it now
    BindLightEnvironment(environment);

    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    ExpectNear(LightValue(0, GL_POSITION), {1, 2, 3, 1});
    ExpectNear(LightValue(0, GL_DIFFUSE), {1, 0.5f, 0.25f, 1});
    EXPECT_EQ(LightScalar(0, GL_LINEAR_ATTENUATION), 0.5f);
    std::array<float, 4> ambient = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient.data());
    ExpectNear(ambient, {0.2f, 0.2f, 0.2f, 1});
    EXPECT_EQ(GetLightEnvironment().GetLight(0), lamp);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Light, Defaults)
{
    Light light(Light::TYPE_SPOT);
    EXPECT_EQ(light.GetType(), Light::TYPE_SPOT);
    EXPECT_EQ(light.GetDiffuseColour(), Colourf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(light.GetSpecularColour(), Colourf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(light.GetConstantAttenuation(), 1.0f);
    EXPECT_EQ(light.GetLinearAttenuation(), 0.0f);
    EXPECT_EQ(light.GetQuadraticAttenuation(), 0.0f);
    EXPECT_EQ(light.GetSpotExponent(), 0.0f);
    EXPECT_EQ(light.GetSpotCutoff(), 180.0f);
    LightEnvironment environment;
    EXPECT_EQ(environment.GetAmbientLight(), Colourf(0.0f, 0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(environment.GetLight(i), nullptr);
    }
}

TEST(Light, EnableByType)
{
    LitFrame frame;
    struct Case
    {
        Light::Type type;
        std::array<float, 4> position;
        std::array<float, 4> direction;  // spot direction (x, y, z)
        float cutoff;
    } cases[] = {
        // Directional: its -z, turned, as a direction (w 0); the place does not matter.
        {Light::TYPE_DIRECTIONAL, {1, 0, 0, 0}, {0, 0, -1, 0}, 180.0f},
        {Light::TYPE_POINT, {1, 2, 3, 1}, {0, 0, -1, 0}, 180.0f},
        {Light::TYPE_SPOT, {1, 2, 3, 1}, {1, 0, 0, 0}, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Light light(c.type);
        light.SetLocalTransform(TurnedAndPlaced());
        light.SetSpecularColour(Colourf(0.5f, 0.5f, 0.5f, 1.0f));
        light.SetSpotCutoff(30.0f);
        light.SetSpotExponent(4.0f);
        light.SetAttenuation(2.0f, 3.0f, 4.0f);
        // Left over from an earlier light in the slot: every type sets its own.
        glLightf(GL_LIGHT3, GL_SPOT_CUTOFF, 45.0f);
        GLfloat down[3] = {0, 0, -1};
        glLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, down);
        glLightf(GL_LIGHT3, GL_CONSTANT_ATTENUATION, 1.0f);
        light.Enable(3);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
        ExpectNear(LightValue(3, GL_POSITION), c.position);
        ExpectNear(LightValue(3, GL_SPOT_DIRECTION), c.direction, 3);
        EXPECT_EQ(LightScalar(3, GL_SPOT_CUTOFF), c.cutoff);
        ExpectNear(LightValue(3, GL_SPECULAR), {0.5f, 0.5f, 0.5f, 1});
        if (c.type == Light::TYPE_SPOT) {
            EXPECT_EQ(LightScalar(3, GL_SPOT_EXPONENT), 4.0f);
        }
        EXPECT_EQ(LightScalar(3, GL_CONSTANT_ATTENUATION), c.type == Light::TYPE_DIRECTIONAL ? 1.0f : 2.0f);
        glDisable(GL_LIGHT3);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Light, SameEnvironmentTwiceMakesNoLightCalls)
{
    LitFrame frame;
    Light* light = new Light(Light::TYPE_POINT);
    LightEnvironment environment;
    environment.SetLight(2, light);
    light->RemoveReference();
    BindLightEnvironment(environment);
    ASSERT_TRUE(glIsEnabled(GL_LIGHT2));

    // Switched off behind the renderer's back: a second bind finds nothing changed.
    glDisable(GL_LIGHT2);
    BindLightEnvironment(environment);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    BindLightEnvironment(GetLightEnvironment());
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));

    // A new frame forgets what was bound: the next bind applies every light again.
    frame.camera.BeginFrame();
    BindLightEnvironment(environment);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
}

TEST(Light, NewFrameSwitchesOffLightsItForgets)
{
    LitFrame frame;
    Light* light = new Light(Light::TYPE_DIRECTIONAL);
    LightEnvironment lit;
    lit.SetLight(0, light);
    light->RemoveReference();
    BindLightEnvironment(lit);
    ASSERT_TRUE(glIsEnabled(GL_LIGHT0));

    // The next frame's environment has nothing in slot 0: the light must not shine on.
    frame.camera.BeginFrame();
    EXPECT_EQ(GetLightEnvironment().GetLight(0), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    LightEnvironment dark;
    BindLightEnvironment(dark);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST(Light, EnvironmentSlotsAndReferences)
{
    Light* light = new Light(Light::TYPE_POINT);
    {
        LightEnvironment environment;
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(environment.AddLight(light)) << i;
        }
        EXPECT_EQ(light->GetReferenceCount(), 9);
        Light* extra = new Light(Light::TYPE_POINT);
        EXPECT_FALSE(environment.AddLight(extra));  // all eight taken: nothing changes
        EXPECT_EQ(extra->GetReferenceCount(), 1);
        extra->RemoveReference();
        EXPECT_FALSE(environment.AddLight(nullptr));

        {
            LightEnvironment copy(environment);
            EXPECT_EQ(light->GetReferenceCount(), 17);
            LightEnvironment assigned;
            assigned = copy;
            EXPECT_EQ(light->GetReferenceCount(), 25);
            assigned = LightEnvironment();
            EXPECT_EQ(light->GetReferenceCount(), 17);
        }
        EXPECT_EQ(light->GetReferenceCount(), 9);

        environment.SetLight(0, light);  // the same light again stays alive
        EXPECT_EQ(light->GetReferenceCount(), 9);
        environment.SetLight(1, nullptr);
        EXPECT_EQ(environment.GetLight(1), nullptr);
        EXPECT_EQ(light->GetReferenceCount(), 8);
        environment.SetLight(8, light);  // outside the eight slots: ignored
        environment.SetLight(-1, light);
        EXPECT_EQ(environment.GetLight(8), nullptr);
        EXPECT_EQ(environment.GetLight(-1), nullptr);
        EXPECT_EQ(light->GetReferenceCount(), 8);
    }
    EXPECT_EQ(light->GetReferenceCount(), 1);
    light->RemoveReference();
}
