/*
 * Keeps the planets of the one current world and dresses each new planet in its bands. The static
 * functions reach the world through a shared pointer and do nothing, or return an empty answer,
 * while it is null. CreatePlanet draws a planet's numbers, lays an asteroid belt for grass and
 * tundra planets, adds the planet to the list and then builds its atmosphere and scenery. The
 * update, visibility and render passes walk that list in the order the planets were made.
 * Nearest-planet searches use a squared measure, which the belt also uses to keep its asteroids
 * apart.
 */
#include "game/world/World.h"

#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/URL.h"
#include "core/Vector3.h"

#include <limits>
#include <new>

using KIV::Core::Colour;
using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

// Does not own the world: the unique_ptr that Create hands out does, and the destructor clears
// this pointer.
World* World::current = nullptr;

namespace
{

constexpr Colour<float, 1> BLACK(0.0f, 0.0f, 0.0f, 1.0f);
constexpr Colour<float, 1> WHITE(1.0f, 1.0f, 1.0f, 1.0f);
constexpr Colour<float, 1> SKY(0.42f, 0.68f, 1.0f, 1.0f);
// Alpha 0 at a cloud band's lower edge makes the band fade in from nothing toward its white top.
constexpr Colour<float, 1> CLOUD_BASE(0.0f, 0.0f, 1.0f, 0.0f);

const char* const GRASS = "data/sprites/grass.tga";
const char* const CLOUDS = "data/sprites/clouds.tga";
const char* const TUNDRA_BACK = "data/sprites/tundra_bg.tga";
const char* const TUNDRA_FRONT = "data/sprites/tundra_fg.tga";
const char* const ROCKS = "data/sprites/rocks.tga";

// The repeat count k x r x pi, truncated.
int Repeat(float k, float radius)
{
    // A whole count makes the texture meet itself where the ring closes. With k = 3 and radius 10
    // the product is 94.2, so 94 copies share a circumference of 62.8, each about 0.67 long.
    return Math::ToInt(k * radius * Math::PI);
}

// One scenery band configured: altitudes, colours and a texture (none for a null name); the
// caller adds its motion and builds it.
PlanetLayer* Configure(PlanetLayer* layer, float base, float top, bool terrain, const Colour<float, 1>& baseColour,
                       const Colour<float, 1>& topColour, const char* texture, int repeat)
{
    layer->SetAltitudes(base, top, terrain);
    layer->SetColours(baseColour, topColour);
    if (texture) {
        // Must come before Build, which writes the repeat count into the strip's texture
        // coordinates.
        layer->SetTexture(KIV::Core::URL(texture), repeat);
    }
    return layer;
}

// Squared distance to the centre minus the squared radius: negative inside the planet, 0 on its
// circle, and no square root needed. It is not the gap to the surface: 12 away from the centre of
// a planet of radius 10 it gives 144 - 100 = 44, where the gap is 2.
float PowerDistance(const Planet& planet, const Vector2<float>& point)
{
    const float radius = planet.GetRadius();
    return Math::SquaredMagnitude(point - planet.GetPosition()) - radius * radius;
}

void AddScenery(Planet* planet)
{
    if (!planet) {
        return;
    }
    const float r = planet->GetRadius();
    PlanetLayer* layer = nullptr;
    switch (planet->GetType()) {
    case Planet::TYPE_GRASS: {
        constexpr Colour<float, 1> grey(0.2f, 0.2f, 0.2f, 1.0f);
        layer = Configure(planet->AddBackLayer(), 0.0f, 0.7f, true, grey, grey, GRASS, Repeat(3.0f, r));
        // The sway offset is s x 0.2 + (1 - s) x 0.3 with s a sine between -1 and 1, so the top
        // edge leans between 0.2 and 0.4 to the side, once back and forth in 3 seconds.
        layer->SetSway(0.2f, 0.3f, 3.0f);
        layer->Build(*planet);
        layer = Configure(planet->AddFrontLayer(), -0.05f, 0.5f, true, BLACK, BLACK, GRASS, Repeat(3.5f, r));
        layer->SetSway(0.3f, 0.4f, 3.0f);
        layer->Build(*planet);
        // The three cloud bands overlap in altitude and turn at 3, 4 and 5 degrees a second, so
        // they slide past one another; the lowest and fastest goes to the front layers.
        layer = Configure(planet->AddBackLayer(), 1.05f, 1.65f, false, CLOUD_BASE, WHITE, CLOUDS, 2);
        layer->SetRotation(2.0943952f, -3.0f);
        layer->Build(*planet);
        layer = Configure(planet->AddBackLayer(), 0.85f, 1.45f, false, CLOUD_BASE, WHITE, CLOUDS, 3);
        layer->SetRotation(4.1887903f, -4.0f);
        layer->Build(*planet);
        layer = Configure(planet->AddFrontLayer(), 0.65f, 1.25f, false, CLOUD_BASE, WHITE, CLOUDS, 4);
        layer->SetRotation(6.2831855f, -5.0f);
        layer->Build(*planet);
        break;
    }
    case Planet::TYPE_TUNDRA: {
        constexpr Colour<float, 1> hills(0.15f, 0.15f, 0.15f, 1.0f);
        constexpr Colour<float, 1> shrubs(0.07f, 0.07f, 0.07f, 1.0f);
        Configure(planet->AddBackLayer(), 0.0f, 0.3f, true, hills, hills, TUNDRA_BACK, Repeat(0.4f, r))->Build(*planet);
        Configure(planet->AddBackLayer(), 0.0f, 0.4f, true, shrubs, shrubs, TUNDRA_FRONT, Repeat(0.4f, r))->Build(*planet);
        Configure(planet->AddFrontLayer(), 0.0f, 0.3f, true, BLACK, BLACK, TUNDRA_FRONT, Repeat(0.5f, r))->Build(*planet);
        break;
    }
    case Planet::TYPE_MOON: {
        constexpr Colour<float, 1> rocks(0.1f, 0.1f, 0.1f, 1.0f);
        Configure(planet->AddBackLayer(), 0.0f, 0.15f, true, rocks, rocks, ROCKS, 5)->Build(*planet);
        Configure(planet->AddFrontLayer(), 0.0f, 0.12f, true, BLACK, BLACK, ROCKS, 8)->Build(*planet);
        break;
    }
    default:
        break;  // asteroids have none
    }
}

}

World::~World()
{
    // A newer world may have become current since this one was made; its pointer must survive this
    // destructor.
    if (current == this) {
        current = nullptr;
    }
}

std::unique_ptr<World> World::Create()
{
    // A failed allocation gives null rather than an exception, and then there is no current world
    // either. The caller must keep the returned pointer, since letting it go destroys the world.
    std::unique_ptr<World> world(new (std::nothrow) World());
    current = world.get();
    return world;
}

void World::Destroy(std::unique_ptr<World> world)
{
    world.reset();
}

int World::GetPlanetCount()
{
    return current ? static_cast<int>(current->planets.size()) : 0;
}

Planet* World::GetPlanet(int i)
{
    if (!current || i < 0 || i >= static_cast<int>(current->planets.size())) {
        return nullptr;
    }
    return current->planets[static_cast<size_t>(i)].get();
}

void World::Update(float dt)
{
    if (!current) {
        return;
    }
    for (const std::unique_ptr<Planet>& planet : current->planets) {
        planet->Update(dt);
    }
}

void World::UpdateVisibility(const VisibleCircle& circle)
{
    if (!current) {
        return;
    }
    for (const std::unique_ptr<Planet>& planet : current->planets) {
        planet->UpdateVisibility(circle);
    }
}

void World::RenderBack()
{
    if (!current) {
        return;
    }
    for (const std::unique_ptr<Planet>& planet : current->planets) {
        planet->RenderBack();
    }
}

void World::RenderFront()
{
    if (!current) {
        return;
    }
    for (const std::unique_ptr<Planet>& planet : current->planets) {
        planet->RenderFront();
    }
}

Planet* World::FindNearestPlanet(const Vector2<float>& point)
{
    return current ? FindNearestPlanet(current->planets, point) : nullptr;
}

Planet* World::FindNearestPlanet(const std::vector<std::unique_ptr<Planet>>& planets, const Vector2<float>& point)
{
    Planet* nearest = nullptr;
    float best = 0.0f;
    for (const std::unique_ptr<Planet>& planet : planets) {
        const float distance = PowerDistance(*planet, point);
        if (!nearest || distance < best) {  // strict: a tie keeps the planet made first
            nearest = planet.get();
            best = distance;
        }
    }
    return nearest;
}

// Returns the same squared measure as PowerDistance, not a length. With no world, or no planet
// left after the exclusion, it returns the largest float, so a test for enough room passes.
float World::DistanceToNearestPlanet(const Vector2<float>& point, int excludedType)
{
    float best = std::numeric_limits<float>::max();
    if (!current) {
        return best;
    }
    for (const std::unique_ptr<Planet>& planet : current->planets) {
        if (planet->GetType() == excludedType) {
            continue;
        }
        const float distance = PowerDistance(*planet, point);
        if (distance < best) {
            best = distance;
        }
    }
    return best;
}

Planet* World::AddPlanet(int type, int seed, const Vector2<float>& centre, float radius, float density,
                         const Colour<float, 1>& colour, int segments)
{
    if (!current) {
        return nullptr;
    }
    // The list owns the planet. Each one is allocated on its own, so pointers handed out earlier
    // stay valid when the vector grows.
    current->planets.push_back(std::make_unique<Planet>(type, seed, centre, radius, density, colour, segments));
    return current->planets.back().get();
}

Planet* World::CreatePlanet(int type, const Vector2<float>& centre, float orbitMin, float orbitMax, float radiusMin,
                            float radiusMax, float density)
{
    if (!current) {
        return nullptr;
    }
    const int seed = Math::Rand() % 2147483647;

    Vector2<float> position = centre;
    // An orbitMax of 0, as CreatePlanetAt passes, puts the planet exactly on the centre and skips
    // the draws for distance and angle, which shifts the random numbers that follow.
    if (orbitMax > 0.0f) {
        const float distance = Math::RandomRange(orbitMin, orbitMax);
        const float angle = static_cast<float>(Math::RandomFraction() * Math::TWO_PI);
        KIV::Core::Quaternion q;
        Math::ConstructQuaternion(q, 0.0f, 0.0f, angle);
        Vector3<float> offset;
        Math::RotateVector(offset, q, Vector3<float>(0.0f, distance, 0.0f));
        position = Vector2<float>(centre.x + offset.x, centre.y + offset.y);
    }
    const float radius = Math::RandomRange(radiusMin, radiusMax);

    Planet* planet = nullptr;
    switch (type) {
    case Planet::TYPE_GRASS:
    case Planet::TYPE_TUNDRA:
        // The belt toward the previous grassland or tundra planet is laid before this planet
        // joins the list, so its asteroids are tested against the planets already there.
        FillAsteroids(centre, radius);
        planet = AddPlanet(type, seed, position, radius, density, BLACK, 256);
        AddAtmosphere(planet);
        AddScenery(planet);
        break;
    case Planet::TYPE_MOON:
        planet = AddPlanet(type, seed, position, radius, density, BLACK, 256);
        AddScenery(planet);
        break;
    case Planet::TYPE_ASTEROID:
        planet = AddPlanet(type, seed, position, radius, density, BLACK, 32);
        break;
    default:
        return nullptr;  // no such type; its draws are spent all the same
    }
    return planet;
}

Planet* World::CreatePlanetAt(int type, const Vector2<float>& centre, float radiusMin, float radiusMax, float density)
{
    return CreatePlanet(type, centre, 0.0f, 0.0f, radiusMin, radiusMax, density);
}

// Lays asteroids along the straight line from the centre of the previous call to this one. Only
// grass and tundra planets call it, so moons and single asteroids never become an end of a belt.
void World::FillAsteroids(const Vector2<float>& centre, float radius)
{
    if (!current) {
        return;
    }
    World& world = *current;
    // Equal centres give no direction to normalise, so no belt is laid and only the radius is kept
    // for the next one.
    if (centre == world.lastCentre) {
        world.lastRadius = radius;
        return;
    }
    const Vector2<float> last = world.lastCentre;
    Vector2<float> direction;
    Math::Normalise(direction, centre - last);
    const Vector2<float> start = last + direction * (world.lastRadius + 1.5f);
    const Vector2<float> end = centre - direction * (1.5f * radius);
    // One asteroid at most for each 2.5 of length. From radius 10 at x = 0 to radius 10 at x =
    // 100, the belt runs from 11.5 to 85, and 73.5 / 2.5 gives 29 steps, at 14, 16.5 and so on up
    // to 84.
    const int count = Math::ToInt(Math::Magnitude(start - end) / 2.5f);
    Vector2<float> q = start + direction * 2.5f;
    for (int i = 0; i < count; ++i) {
        // Both shifts are drawn before the test, so a rejected spot still spends them, while size
        // and seed are drawn only for an accepted one. Each shift moves the spot up to 0.75 either
        // way on its axis.
        const float a = static_cast<float>(Math::RandomFraction() * 1.5);
        const float b = static_cast<float>(Math::RandomFraction() * 1.5);
        const Vector2<float> candidate(q.x + b - 0.75f, q.y + a - 0.75f);
        // The limit is on the squared measure: beside an asteroid of radius 0.5 the centres must
        // be more than 1.5 apart, since 2.25 - 0.25 = 2. Asteroids just added count too, as
        // AddPlanet puts them in the list at once.
        if (DistanceToNearestPlanet(candidate, -1) > 2.0f) {
            const float size = static_cast<float>(0.25 + Math::RandomFraction() * 0.25);
            const int seed = Math::Rand();
            AddPlanet(Planet::TYPE_ASTEROID, seed, candidate, size, 1.0f, BLACK, 32);
        }
        q += direction * 2.5f;
    }
    // Kept even when every spot was rejected, so the next belt starts from this centre.
    world.lastCentre = centre;
    world.lastRadius = radius;
}

void World::AddAtmosphere(Planet* planet)
{
    if (!planet) {
        return;
    }
    struct Band
    {
        float base, top;
        bool terrain;
        Colour<float, 1> baseColour, topColour;
    };
    // The last three bands share altitude and colour where they meet, at 0.4 and 0.8, so a change
    // to one edge needs the same change to its neighbour or a step shows. The second band has
    // equal altitudes and follows the terrain, so Build makes it span from the terrain to the base
    // circle. The alpha of 0 at 2.0 and 2.5 lets the sky fade out.
    static const Band BANDS[5] = {
        {0.0f, 2.0f, false, SKY, Colour<float, 1>(0.05f, 0.07f, 0.27f, 0.0f)},
        {0.0f, 0.0f, true, WHITE, WHITE},
        {0.0f, 0.4f, false, WHITE, SKY},
        {0.4f, 0.8f, false, SKY, Colour<float, 1>(0.14f, 0.34f, 0.93f, 0.75f)},
        {0.8f, 2.5f, false, Colour<float, 1>(0.14f, 0.34f, 0.93f, 0.75f), Colour<float, 1>(0.05f, 0.076f, 0.27f, 0.0f)},
    };
    for (const Band& band : BANDS) {
        PlanetLayer* layer = planet->AddBackLayer();
        layer->SetAltitudes(band.base, band.top, band.terrain);
        layer->SetColours(band.baseColour, band.topColour);
        layer->Build(*planet);
    }
}
