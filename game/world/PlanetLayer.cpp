// The band the game requires: its configuration, its strip and the frame Render draws it in.
// Inside that frame, which triangles reach the rasterizer is the drawer's speed work
// (PlanetBandDrawer.h says what it saves).
#include "game/world/PlanetLayer.h"

#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float DEGREES_PER_RADIAN = 57.2957763671875f;

// The wrap of the angle (both ways) and of the sway timer (downward only): whole periods taken
// off one at a time, so values in the usual range come out exactly as the loops give them; a
// value that is not finite restarts at 0, and one so far out that the loops would never end
// is first brought near by fmod.
float Wrap(float value, float period, bool raiseNegative)
{
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    if (std::fabs(value) > 1000.0f * period) {
        value = std::fmod(value, period);
    }
    while (value > period) {
        value -= period;
    }
    while (raiseNegative && value < 0.0f) {
        value += period;
    }
    return value;
}

Vector2<float> Rotated(const KIV::Core::Quaternion& q, const Vector3<float>& v)
{
    Vector3<float> out;
    Math::RotateVector(out, q, v);
    return Vector2<float>(out.x, out.y);
}

}

PlanetLayer::PlanetLayer(int segments)
    : segments(std::max(segments, 1)),
      drawer(*this)
{
    strip.resize(static_cast<size_t>(this->segments) + 1);
}

PlanetLayer::~PlanetLayer() = default;

void PlanetLayer::SetAltitudes(float base, float top, bool follows)
{
    baseAltitude = base;
    topAltitude = top;
    followsTerrain = follows;
}

void PlanetLayer::SetColours(const KIV::Core::Colour<float, 1>& base, const KIV::Core::Colour<float, 1>& top)
{
    baseColour = base;
    topColour = top;
}

void PlanetLayer::SetSway(float a, float b, float period)
{
    swayA = a;
    swayB = b;
    swayPeriod = period;
    swayTimer = 0.0f;
}

void PlanetLayer::SetRotation(float startAngle, float degreesPerSecond)
{
    angle = startAngle;
    speed = degreesPerSecond;
}

void PlanetLayer::SetTexture(const KIV::Core::URL& url, int repeat)
{
    texture = KIV::Core::AdoptReference(KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(url));
    if (texture) {
        texture->SetAddressingMode(0, KIV::Render::Texture::ADDRESS_REPEAT);
        texture->SetAddressingMode(1, KIV::Render::Texture::ADDRESS_CLAMP);
    }
    repeatCount = repeat;
    drawer.TextureChanged();
}

bool PlanetLayer::HasTexture() const
{
    return texture != nullptr && texture->IsLoaded();
}

float PlanetLayer::GetMaxAltitude() const
{
    return std::max(baseAltitude, topAltitude);
}

void PlanetLayer::Build(const Planet& planet)
{
    const float radius = planet.GetRadius();
    const Vector2<float> centre = planet.GetPosition();
    const float n = static_cast<float>(segments);
    for (int i = 0; i <= segments; ++i) {
        VertexPair& pair = strip[static_cast<size_t>(i)];
        const float part = static_cast<float>(i) / n;
        const float theta = part * Math::TWO_PI;
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, theta);

        // Both edges start on the base circle; a band that follows the terrain rises from it,
        // and its top edge too unless the top lies no higher than the base, so that a band of
        // equal altitudes spans from the terrain to the circle.
        pair.top = Rotated(q, Vector3<float>(0.0f, radius, 0.0f));
        pair.base = pair.top;
        if (followsTerrain) {
            pair.base = planet.GetSurfacePosition(theta) - centre;
            if (baseAltitude < topAltitude) {
                pair.top = pair.base;
            }
        }

        const Vector2<float> up = Rotated(q, Vector3<float>(0.0f, 1.0f, 0.0f));
        const Vector2<float> side = Rotated(q, Vector3<float>(1.0f, 0.0f, 0.0f));
        pair.top += up * topAltitude;
        pair.base += up * baseAltitude;
        pair.topSway = side;
        pair.baseSway = side;
        const float u = part * static_cast<float>(repeatCount);
        pair.topTexture = Vector2<float>(u, 0.0f);
        pair.baseTexture = Vector2<float>(u, 1.0f);
    }
    drawer.StripBuilt();
}

void PlanetLayer::Update(float dt)
{
    angle = Wrap(angle + speed * dt, 360.0f, true);
    if (swayPeriod > 0.0f) {
        swayTimer = Wrap(swayTimer + dt, swayPeriod, false);
    }
}

float PlanetLayer::GetSwayOffset(int i) const
{
    if (!(swayPeriod > 0.0f)) {
        return 0.0f;
    }
    const float s = Math::Sin(2.0f * Math::PI * (static_cast<float>(i) / static_cast<float>(segments) + swayTimer / swayPeriod));
    return s * swayA + (1.0f - s) * swayB;
}

void PlanetLayer::Render(const Vector2<float>& centre, float rotation) const
{
    Render(centre, rotation, PlanetArc());
}

// The frame the game's drawing asks for; which of the strip's triangles are sent within it is
// the drawer's.
void PlanetLayer::Render(const Vector2<float>& centre, float rotation, const PlanetArc& arc) const
{
    glPushMatrix();
    glTranslatef(centre.x, centre.y, 0.0f);
    glRotatef(rotation * DEGREES_PER_RADIAN + angle, 0.0f, 0.0f, 1.0f);
    const bool textured = HasTexture();
    if (textured) {
        texture->Bind(nullptr);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawer.Draw(rotation + angle / DEGREES_PER_RADIAN, arc, textured ? texture.Get() : nullptr);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}
