// Lights on the fixed-function GL lights.
#include "render/Light.h"

#include "core/Math.h"
#include "render/RendererState.h"

#include <GL/gl.h>

namespace KIV::Render
{

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Vector3;

namespace
{

// GL reads four floats for a colour, so the components are copied out in its order: red, green,
// blue, alpha.
void SetColour(GLenum light, GLenum name, const KIV::Core::Colour<float, 1>& colour)
{
    const GLfloat value[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    glLightfv(light, name, value);
}

}

Light::Light(Type type) : type(type)
{
}

Light::~Light() = default;

// Only stores the factors; GL gets them the next time Enable runs for a point or spot light. GL
// then scales the light by 1 / (constant + linear * d + quadratic * d * d): with 1, 0 and 0.25, a
// surface at distance 2 gets 1 / (1 + 0 + 1), half the light.
void Light::SetAttenuation(float constant, float linear, float quadratic)
{
    constantAttenuation = constant;
    linearAttenuation = linear;
    quadraticAttenuation = quadratic;
}

void Light::Enable(unsigned int index)
{
    const GLenum light = GLenum(GL_LIGHT0 + index);
    glEnable(light);
    const Matrix& world = GetWorldTransform();
    if (type == TYPE_POINT || type == TYPE_SPOT) {
        // Elements 12 to 14 are the world translation. The fourth component 1 makes this a place,
        // so GL measures distances from it and the attenuation applies.
        const GLfloat position[4] = {world[12], world[13], world[14], 1.0f};
        glLightfv(light, GL_POSITION, position);
        glLightf(light, GL_CONSTANT_ATTENUATION, constantAttenuation);
        glLightf(light, GL_LINEAR_ATTENUATION, linearAttenuation);
        glLightf(light, GL_QUADRATIC_ATTENUATION, quadraticAttenuation);
    } else {
        Vector3<float> direction;
        Math::RotateVector(direction, world, Vector3<float>(0.0f, 0.0f, -1.0f));
        // The fourth component 0 puts the light infinitely far away; GL does not attenuate such a
        // light, so the factors are not sent.
        const GLfloat position[4] = {direction.x, direction.y, direction.z, 0.0f};
        glLightfv(light, GL_POSITION, position);
    }
    SetColour(light, GL_DIFFUSE, diffuse);
    SetColour(light, GL_SPECULAR, specular);
    if (type == TYPE_SPOT) {
        Vector3<float> direction;
        Math::RotateVector(direction, world, Vector3<float>(0.0f, 0.0f, -1.0f));
        const GLfloat value[3] = {direction.x, direction.y, direction.z};
        glLightfv(light, GL_SPOT_DIRECTION, value);
        glLightf(light, GL_SPOT_CUTOFF, spotCutoff);
        glLightf(light, GL_SPOT_EXPONENT, spotExponent);
    } else {
        // GL keeps a slot's cutoff until it is set again. Without 180, which means no cone, a
        // point light taking over a spot light's slot would still be cut to that cone.
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    }
}

LightEnvironment::LightEnvironment(const LightEnvironment& other) = default;
LightEnvironment& LightEnvironment::operator=(const LightEnvironment& other) = default;
LightEnvironment::~LightEnvironment() = default;

void LightEnvironment::SetLight(int index, Light* light)
{
    if (index < 0 || index >= MAX_LIGHTS) {
        return;
    }
    lights[index].Reset(light);  // safe when the slot holds the light already
}

Light* LightEnvironment::GetLight(int index)
{
    return index >= 0 && index < MAX_LIGHTS ? lights[index].Get() : nullptr;
}

const Light* LightEnvironment::GetLight(int index) const
{
    return index >= 0 && index < MAX_LIGHTS ? lights[index].Get() : nullptr;
}

// Checks only for an empty slot, so the same light added twice takes two. With slots 0 and 2
// taken, the next light goes to slot 1.
bool LightEnvironment::AddLight(Light* light)
{
    if (!light) {
        return false;
    }
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (!lights[i]) {
            SetLight(i, light);
            return true;
        }
    }
    return false;
}

LightEnvironment& GetLightEnvironment()
{
    return GetRendererState().lights;
}

// Slots are compared by light pointer alone: a light changed while it stays in its slot is not
// sent again until the record's slot changes. With A, B on record and A, C in env, slot 0 is
// skipped, slot 1 gets C, and slots 2 to 7, null in both, are skipped.
void BindLightEnvironment(LightEnvironment& env)
{
    LightEnvironment& bound = GetLightEnvironment();
    if (&env != &bound) {
        const KIV::Core::Colour<float, 1>& ambient = env.GetAmbientLight();
        const GLfloat value[4] = {ambient.red, ambient.green, ambient.blue, ambient.alpha};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, value);
        bound.SetAmbientLight(ambient);
    }
    for (int i = 0; i < LightEnvironment::MAX_LIGHTS; ++i) {
        Light* light = env.GetLight(i);
        if (light == bound.GetLight(i)) {
            continue;
        }
        if (light) {
            glEnable(GLenum(GL_LIGHT0 + i));
            light->Enable(unsigned(i));
        } else {
            glDisable(GLenum(GL_LIGHT0 + i));
        }
        bound.SetLight(i, light);
    }
}

}
