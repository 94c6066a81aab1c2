// Lights and light environments. A light is a placed object; a light environment is a value
// holding an ambient colour and up to eight lights, which BindLightEnvironment applies to the
// eight fixed-function GL lights, touching only the slots that changed since the last bind.
// The renderer keeps the record of what GL has; a new camera frame clears it (Camera.h).
#pragma once

#include "core/Colour.h"
#include "core/Transform.h"
#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Reference.h"

namespace KIV::Render
{

class KIV_RENDER_API Light : public KIV::Core::Transform, public ReferenceCountable
{
public:
    enum Type : int
    {
        TYPE_DIRECTIONAL = 0,  // shines along its local -z
        TYPE_POINT = 1,
        TYPE_SPOT = 2,         // at its position, along its local -z
    };

    explicit Light(Type type);
    ~Light() override;

    Type GetType() const { return type; }
    void SetDiffuseColour(const KIV::Core::Colour<float, 1>& colour) { diffuse = colour; }
    const KIV::Core::Colour<float, 1>& GetDiffuseColour() const { return diffuse; }
    void SetSpecularColour(const KIV::Core::Colour<float, 1>& colour) { specular = colour; }
    const KIV::Core::Colour<float, 1>& GetSpecularColour() const { return specular; }
    void SetAttenuation(float constant, float linear, float quadratic);
    float GetConstantAttenuation() const { return constantAttenuation; }
    float GetLinearAttenuation() const { return linearAttenuation; }
    float GetQuadraticAttenuation() const { return quadraticAttenuation; }
    void SetSpotExponent(float exponent) { spotExponent = exponent; }
    float GetSpotExponent() const { return spotExponent; }
    void SetSpotCutoff(float degrees) { spotCutoff = degrees; }
    float GetSpotCutoff() const { return spotCutoff; }

    // Switches GL light `index` (0-7) on and gives it this light's placement and colours. The
    // position goes through GL's current model-view matrix, as GL positions always do: call it
    // with the camera's view in place.
    void Enable(unsigned int index);

private:
    Type type;
    KIV::Core::Colour<float, 1> diffuse = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f);
    KIV::Core::Colour<float, 1> specular = KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f, 1.0f);
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    float spotExponent = 0.0f;
    float spotCutoff = 180.0f;
};

class KIV_RENDER_API LightEnvironment
{
public:
    static constexpr int MAX_LIGHTS = 8;

    LightEnvironment() = default;
    LightEnvironment(const LightEnvironment& other);             // shares the lights, one reference each
    LightEnvironment& operator=(const LightEnvironment& other);
    ~LightEnvironment();                                         // releases the lights

    void SetAmbientLight(const KIV::Core::Colour<float, 1>& colour) { ambient = colour; }
    const KIV::Core::Colour<float, 1>& GetAmbientLight() const { return ambient; }

    // Slots 0-7; others are ignored (null on reading). The environment holds a reference on
    // each light; null empties the slot.
    void SetLight(int index, Light* light);
    Light* GetLight(int index);
    const Light* GetLight(int index) const;
    bool AddLight(Light* light);  // the first empty slot; false for null or when all eight are taken

private:
    KIV::Core::Colour<float, 1> ambient = KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f, 1.0f);
    KIV::Core::Reference<Light> lights[MAX_LIGHTS];
};

// The record of what GL has now; the renderer owns it.
KIV_RENDER_API LightEnvironment& GetLightEnvironment();
// Applies the ambient colour (unless env is the record itself) and every slot whose light
// differs from the record's, then records env.
KIV_RENDER_API void BindLightEnvironment(LightEnvironment& env);

}
