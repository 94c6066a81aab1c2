// A round body of the galaxy: a centre, a base radius and a ring of terrain heights made once
// from seeded value noise, drawn as a black filled outline with scenery bands behind and in
// front of the game objects. Objects walk on its surface, fall toward it and are placed on it
// by angle; the game camera's visible circle culls it by a bounding circle, and a grassland or
// tundra planet once seen records that it was explored (the game hands that on to the score).
//
// Angles are radians counter-clockwise from the planet's up direction (0, 1): the surface at
// angle a lies in the direction (-sin a, cos a) from the centre. The world owns every planet.
#pragma once

#include "game/world/PlanetSky.h"
#include "game/world/VisibleCircle.h"

#include "core/Colour.h"
#include "core/Transform.h"
#include "core/Vector2.h"

#include <limits>
#include <memory>
#include <vector>

class PlanetLayer;

class Planet : public KIV::Core::Transform
{
public:
    enum Type : int
    {
        TYPE_GRASS = 0,
        TYPE_TUNDRA = 1,
        TYPE_MOON = 2,
        TYPE_ASTEROID = 3,
    };

    static constexpr float GRAVITY = 6.67428e-12f;
    static constexpr float GRAVITY_RANGE_SQUARED = 100.0f;  // planets closer than 10 units pull

    // Builds the terrain from the seed (the same seed, radius and count give the same
    // heights) and places the planet at the position; visible, no layers, no orbit.
    Planet(int type, int seed, const KIV::Core::Vector2<float>& position, float radius, float density,
           const KIV::Core::Colour<float, 1>& colour, int segments);
    ~Planet() override;  // deletes every layer, front list first
    Planet(const Planet&) = delete;
    Planet& operator=(const Planet&) = delete;

    // What it is
    int GetType() const { return type; }
    bool IsExplorable() const { return type == TYPE_GRASS || type == TYPE_TUNDRA; }
    float GetRadius() const { return radius; }
    float GetMass() const { return mass; }  // radius^3 x 4.2e9 x density
    float GetDensity() const { return density; }
    int GetSeed() const { return seed; }  // of the terrain: the same seed, radius and count give the same heights
    KIV::Core::Vector2<float> GetPosition() const;
    float GetRotation() const { return 0.0f; }  // planets never turn
    int GetSegmentCount() const { return static_cast<int>(heights.size()); }
    float GetHeight(int i) const { return heights[i]; }  // i in [0, segments)
    const std::vector<float>& GetHeights() const { return heights; }
    bool IsVisible() const { return visible; }
    bool IsExplored() const { return explored; }  // an explorable planet seen at least once
    float GetBoundingRadius() const { return boundingRadius; }  // -1 before the first visibility test

    // The surface. Angles outside [0, 2 pi] are wrapped and a non-finite angle counts as 0,
    // so a caller's NaN never becomes an index.
    float GetSurfaceAltitude(float angle) const;                       // distance of the terrain from the centre
    KIV::Core::Vector2<float> GetSurfacePoint(int i) const;            // terrain vertex i, relative to the centre
    KIV::Core::Vector2<float> GetSurfacePosition(float angle) const;   // world position of the terrain
    float GetAngleOfPoint(const KIV::Core::Vector2<float>& point) const;  // [0, 2 pi]; 0 at the centre itself
    KIV::Core::Vector2<float> GetSurfaceNormal(float angle) const;     // unit, perpendicular to the segment

    // Gravity: the velocity (per update, as objects keep it) that a unit mass at the point
    // gains toward the centre in dt seconds, G x mass x dt / distance^2; none from
    // GRAVITY_RANGE_SQUARED on, nor at the centre itself, which has no direction to fall in.
    KIV::Core::Vector2<float> GetPull(const KIV::Core::Vector2<float>& point, float dt) const;

    // Orbit (nothing in the game starts one; every planet stays where it was made)
    void SetOrbit(Planet* parent, float period);

    // Frame
    virtual void Update(float dt);  // the orbit, then every front and back layer
    // Against the camera's visible circle, which the drawing that follows also culls its rings
    // by; a grassland or tundra planet seen is explored from then on.
    void UpdateVisibility(const VisibleCircle& circle);
    // The back layers, when visible. The plain ones the list starts with are drawn together
    // as one sky (PlanetSky.h); fills between the terrain and the base circle among them are
    // drawn first, since they meet the sky only inside the opaque body, drawn over both.
    void RenderBack() const;
    void RenderFront() const;       // the front layers, then the body, when visible
    // The radius of the disc around the centre that RenderBack and RenderFront together cover
    // with opaque colour wherever they are drawn (the body, the opaque fills up to the base
    // circle and the opaque stretches of its sky that reach them), so that nothing drawn
    // before them there shows; 0 for a translucent planet.
    float GetOpaqueRadius() const;

    // Scenery: a new layer for this planet's segment count, for the caller to configure
    // and build; the planet owns it.
    PlanetLayer* AddFrontLayer();
    PlanetLayer* AddBackLayer();
    const std::vector<std::unique_ptr<PlanetLayer>>& GetFrontLayers() const { return frontLayers; }
    const std::vector<std::unique_ptr<PlanetLayer>>& GetBackLayers() const { return backLayers; }

private:
    int type = TYPE_GRASS;
    int seed = 0;
    float radius = 0.0f;
    float density = 0.0f;
    float mass = 0.0f;
    std::vector<float> heights;  // one a segment, relative to the base radius
    std::vector<KIV::Core::Vector2<float>> points;  // the terrain vertices, relative to the centre, made once
    std::vector<int> bodyTriangles;  // three indices into points a triangle, -1 for the centre
    float bodyInnerRadius = 0.0f;    // of the largest disc around the centre inside the outline
    KIV::Core::Colour<float, 1> colour;
    Planet* orbitParent = nullptr;  // not owned
    float orbitDistance = 0.0f;
    float orbitPeriod = 0.0f;
    float orbitAngle = 0.0f;
    std::vector<std::unique_ptr<PlanetLayer>> frontLayers;
    std::vector<std::unique_ptr<PlanetLayer>> backLayers;
    bool visible = true;
    bool explored = false;
    float boundingRadius = -1.0f;
    // The circle of the last visibility test; unbounded before the first, so a planet never
    // tested is drawn whole.
    VisibleCircle view = {KIV::Core::Vector2<float>(0.0f, 0.0f), std::numeric_limits<float>::infinity()};
    mutable PlanetSky sky;  // the leading plain back layers, drawn as one
};
