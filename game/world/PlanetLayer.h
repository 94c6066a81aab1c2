// One ring-shaped band of scenery around a planet (sky gradient, grass, clouds, tundra hills,
// rocks): a strip of quads between a base edge and a top edge, each at an altitude above the
// planet's base circle or its terrain, shaded by a gradient from the base colour to the top
// colour, optionally textured (the texture repeats around the ring, s wraps and t clamps,
// v = 0 on the top edge), and optionally animated by turning (clouds) or by swaying its top
// edge sideways (grass). The planet owns its layers; the world's factory configures each one
// and then builds it once: configuration after Build reaches the picture only where it is
// read at draw time (colours, texture, motion).
//
// This is the band the game requires: its data, its strip and what Render draws (the strip,
// placed, turned and shaded, leaving texturing off and blending on). Which triangles of the
// strip reach the rasterizer, and how, is speed work that keeps the picture: PlanetBandDrawer.
#pragma once

#include "game/world/AlphaFootprint.h"
#include "game/world/PlanetArc.h"
#include "game/world/PlanetBandDrawer.h"

#include "core/Colour.h"
#include "core/Reference.h"
#include "core/URL.h"
#include "core/Vector2.h"

#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

class Planet;

class PlanetLayer
{
public:
    explicit PlanetLayer(int segments);  // white, altitudes 0, no texture, still
    ~PlanetLayer();                      // lets go of the texture
    PlanetLayer(const PlanetLayer&) = delete;
    PlanetLayer& operator=(const PlanetLayer&) = delete;

    // Configuration
    void SetAltitudes(float base, float top, bool followsTerrain);
    void SetColours(const KIV::Core::Colour<float, 1>& base, const KIV::Core::Colour<float, 1>& top);
    void SetSway(float a, float b, float period);  // also restarts the sway timer
    void SetRotation(float angle, float speed);    // start angle in degrees, degrees a second
    // The texture through the resource manager; a texture that does not load leaves the band
    // untextured (logged once by the loader), and the repeat count is kept either way.
    void SetTexture(const KIV::Core::URL& url, int repeat);
    float GetMaxAltitude() const;  // the larger of the two altitudes

    // Geometry and frame
    void Build(const Planet& planet);  // fills the strip from the planet's radius and terrain
    void Update(float dt);             // turns the band and advances the sway
    // Draws the band around the centre, turned by an extra rotation in radians. Leaves
    // texturing off and blending on (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
    void Render(const KIV::Core::Vector2<float>& centre, float rotation) const;
    // The same, only the segments that reach the arc (with those the sway leans into it).
    void Render(const KIV::Core::Vector2<float>& centre, float rotation, const PlanetArc& arc) const;

    // One pair of the strip: pair i lies at angle i / n x 2 pi; pair n closes the ring.
    struct VertexPair
    {
        KIV::Core::Vector2<float> top;
        KIV::Core::Vector2<float> topTexture;
        KIV::Core::Vector2<float> topSway;  // unit vector along the ring
        KIV::Core::Vector2<float> base;
        KIV::Core::Vector2<float> baseTexture;
        KIV::Core::Vector2<float> baseSway;
    };

    // Read access for the drawer, the tests and the planet's bounding circle
    const std::vector<VertexPair>& GetStrip() const { return strip; }
    int GetSegmentCount() const { return segments; }
    float GetBaseAltitude() const { return baseAltitude; }
    float GetTopAltitude() const { return topAltitude; }
    bool FollowsTerrain() const { return followsTerrain; }
    const KIV::Core::Colour<float, 1>& GetBaseColour() const { return baseColour; }
    const KIV::Core::Colour<float, 1>& GetTopColour() const { return topColour; }
    float GetAngle() const { return angle; }
    float GetSpeed() const { return speed; }
    float GetSwayA() const { return swayA; }
    float GetSwayB() const { return swayB; }
    float GetSwayPeriod() const { return swayPeriod; }
    float GetSwayTimer() const { return swayTimer; }
    int GetRepeatCount() const { return repeatCount; }
    const KIV::Render::Texture2DStatic* GetTexture() const { return texture.Get(); }
    // Whether the band draws textured: a texture came back from the request and has loaded
    // (a texture that failed to load is held but never bound).
    bool HasTexture() const;
    // The sideways offset of pair i's top vertex at the current sway time (0 without sway).
    float GetSwayOffset(int i) const;

    // What the drawer makes of the band, for tests (PlanetBandDrawer says what each is)
    using Reach = AlphaFootprint::Reach;
    std::vector<int> GetDrawnPairs() const { return drawer.GetDrawnPairs(); }
    const std::vector<Reach>* GetReaches(int level) const { return drawer.GetReaches(level); }
    int GetLevelCount() const { return drawer.GetLevelCount(); }

private:
    float baseAltitude = 0.0f;
    float topAltitude = 0.0f;
    bool followsTerrain = false;
    KIV::Core::Colour<float, 1> baseColour = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f);
    KIV::Core::Colour<float, 1> topColour = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f);
    float angle = 0.0f;  // degrees, kept in [0, 360]
    float speed = 0.0f;  // degrees a second
    float swayA = 0.0f;
    float swayB = 0.0f;
    float swayPeriod = 0.0f;  // 0: no sway
    float swayTimer = 0.0f;
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;
    int repeatCount = 0;
    std::vector<VertexPair> strip;  // segments + 1 pairs
    int segments = 0;
    // What the drawing works out from the band and keeps across frames: a band is drawn
    // through a const reference, and only the drawer's caches change.
    mutable PlanetBandDrawer drawer;
};
