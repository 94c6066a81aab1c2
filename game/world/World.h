// The owner of every planet of a running game: it makes the galaxy's planets with their
// scenery (the game decides where, the world decides how), fills the space between
// neighbouring planets with asteroids, and answers the nearest-planet questions of gravity,
// contact, the camera and the arrows.
//
// The operations are static and act on the current world. Each game owns its own world and
// makes it current while it updates, draws or handles input, so a demonstration behind the
// menus and a played game never share planets. Random draws come from Math::Rand, in the
// order the galaxy's tests rely on.
#pragma once

#include "core/Colour.h"
#include "core/Vector2.h"

#include <memory>
#include <vector>

class Planet;
struct VisibleCircle;

class World
{
public:
    // Lifetime. Create makes a new empty world and makes it current; the caller owns it. When
    // it cannot be allocated the result is null and no world is current. Destroy deletes a
    // world with its planets (null does nothing); a world that goes, by Destroy or by its
    // owner letting go, leaves no world current when it was the current one, and leaves the
    // current one alone otherwise, so the current world never dangles.
    [[nodiscard]] static std::unique_ptr<World> Create();
    static void Destroy(std::unique_ptr<World> world);
    static World* GetCurrent() { return current; }
    static void SetCurrent(World* world) { current = world; }  // null allowed; the owner keeps it

    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The planets, in creation order; 0 and null without a current world.
    static int GetPlanetCount();
    static Planet* GetPlanet(int i);
    const std::vector<std::unique_ptr<Planet>>& GetPlanets() const { return planets; }  // this world's, current or not

    // Per frame, in the game's order: update, visibility, back layers, (objects), front.
    static void Update(float dt);
    static void UpdateVisibility(const VisibleCircle& circle);
    static void RenderBack();
    static void RenderFront();

    // Nearness by "power distance", |p - centre|^2 - radius^2, negative inside a planet.
    // Ties go to the planet made first; null without planets. The second form asks of any
    // list of planets the question the current world answers of its own.
    static Planet* FindNearestPlanet(const KIV::Core::Vector2<float>& point);
    static Planet* FindNearestPlanet(const std::vector<std::unique_ptr<Planet>>& planets,
                                     const KIV::Core::Vector2<float>& point);
    // The smallest power distance over planets not of the excluded type (-1 excludes none);
    // the largest float when none counts.
    static float DistanceToNearestPlanet(const KIV::Core::Vector2<float>& point, int excludedType);

    // Making planets
    static Planet* AddPlanet(int type, int seed, const KIV::Core::Vector2<float>& centre, float radius, float density,
                             const KIV::Core::Colour<float, 1>& colour, int segments);
    // The factory: a planet of the type at the centre, or somewhere on a circle of radius
    // orbitMin to orbitMax around it, with a radius of radiusMin to radiusMax, its asteroid
    // belt and scenery. Null for a type outside 0 to 3 (after its draws) or without a world.
    static Planet* CreatePlanet(int type, const KIV::Core::Vector2<float>& centre, float orbitMin, float orbitMax,
                                float radiusMin, float radiusMax, float density);
    static Planet* CreatePlanetAt(int type, const KIV::Core::Vector2<float>& centre, float radiusMin, float radiusMax,
                                  float density);
    static void FillAsteroids(const KIV::Core::Vector2<float>& centre, float radius);
    static void AddAtmosphere(Planet* planet);

private:
    World() = default;

    static World* current;

    std::vector<std::unique_ptr<Planet>> planets;  // in creation order
    KIV::Core::Vector2<float> lastCentre = KIV::Core::Vector2<float>(0.0f, 0.0f);  // last grassland or tundra planet
    float lastRadius = 0.0f;
};
