// The world without a display: worlds made, made current and destroyed, the nearest-planet
// questions, the planet factory's draws and scenery tables, the asteroid belts and the
// atmosphere. The factory's draws are checked against worked rows: for a seed, the planet's seed,
// radius and place, the asteroids and the next draw left over, worked out once by hand from the
// generator's sequence and the factory's formulas (U(a, b) = a + draw / 32767.0 x (b - a)).
#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"
#include "game/world/World.h"

#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using KIV::Core::Colour;
using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

constexpr float LARGEST = 3.4028235e38f;
const Colour<float, 1> BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Colour<float, 1> WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Colour<float, 1> SKY(0.42f, 0.68f, 1.0f, 1.0f);

// Every test starts with a fresh current world and leaves none.
class WorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = World::Create();
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override
    {
        World::Destroy(std::move(world));
        EXPECT_EQ(World::GetCurrent(), nullptr);
    }
    static void Seed(unsigned seed) { Math::SeedRandom(seed); }

    std::unique_ptr<World> world;  // current from SetUp
};

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void ExpectColour(const Colour<float, 1>& actual, const Colour<float, 1>& expected)
{
    EXPECT_FLOAT_EQ(actual.red, expected.red);
    EXPECT_FLOAT_EQ(actual.green, expected.green);
    EXPECT_FLOAT_EQ(actual.blue, expected.blue);
    EXPECT_FLOAT_EQ(actual.alpha, expected.alpha);
}

// One row of a scenery table.
struct Band
{
    float base, top;
    bool terrain;
    Colour<float, 1> baseColour, topColour;
    int repeat;
    float swayA, swayB, swayPeriod;
    float angle, speed;
};

void ExpectBand(const PlanetLayer* layer, const Band& band)
{
    EXPECT_FLOAT_EQ(layer->GetBaseAltitude(), band.base);
    EXPECT_FLOAT_EQ(layer->GetTopAltitude(), band.top);
    EXPECT_EQ(layer->FollowsTerrain(), band.terrain);
    ExpectColour(layer->GetBaseColour(), band.baseColour);
    ExpectColour(layer->GetTopColour(), band.topColour);
    EXPECT_EQ(layer->GetRepeatCount(), band.repeat);
    EXPECT_FLOAT_EQ(layer->GetSwayA(), band.swayA);
    EXPECT_FLOAT_EQ(layer->GetSwayB(), band.swayB);
    EXPECT_FLOAT_EQ(layer->GetSwayPeriod(), band.swayPeriod);
    EXPECT_FLOAT_EQ(layer->GetAngle(), band.angle);
    EXPECT_FLOAT_EQ(layer->GetSpeed(), band.speed);
    EXPECT_EQ(layer->GetSegmentCount(), 256);
    EXPECT_FALSE(layer->HasTexture());  // no renderer, no textures: untextured bands
}

void ExpectBands(const std::vector<std::unique_ptr<PlanetLayer>>& layers, const std::vector<Band>& bands)
{
    ASSERT_EQ(layers.size(), bands.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectBand(layers[i].get(), bands[i]);
    }
}

const std::vector<Band> ATMOSPHERE = {
    {0.0f, 2.0f, false, SKY, Colour<float, 1>(0.05f, 0.07f, 0.27f, 0.0f), 0, 0, 0, 0, 0, 0},
    {0.0f, 0.0f, true, WHITE, WHITE, 0, 0, 0, 0, 0, 0},
    {0.0f, 0.4f, false, WHITE, SKY, 0, 0, 0, 0, 0, 0},
    {0.4f, 0.8f, false, SKY, Colour<float, 1>(0.14f, 0.34f, 0.93f, 0.75f), 0, 0, 0, 0, 0, 0},
    {0.8f, 2.5f, false, Colour<float, 1>(0.14f, 0.34f, 0.93f, 0.75f), Colour<float, 1>(0.05f, 0.076f, 0.27f, 0.0f), 0, 0, 0,
     0, 0, 0},
};

std::vector<Band> Concatenate(std::vector<Band> a, const std::vector<Band>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An asteroid as the belt lays it: candidates every 2.5 from the last planet's edge plus 1.5
// toward the new planet, each jittered by up to 0.75 (the y jitter drawn first) and kept when
// its power distance to every planet so far is above 2; then its radius and its seed.
struct Body
{
    Vector2<float> centre;
    float radius;
    int seed;
};

void ExpectAsteroid(const Planet* planet, const Body& body)
{
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(planet->GetType(), Planet::TYPE_ASTEROID);
    EXPECT_EQ(planet->GetSegmentCount(), 32);
    ExpectNear(planet->GetPosition(), body.centre, 1e-5f);
    EXPECT_FLOAT_EQ(planet->GetRadius(), body.radius);
    EXPECT_FLOAT_EQ(planet->GetMass(), body.radius * body.radius * body.radius * 4.2e9f);
    EXPECT_TRUE(planet->GetFrontLayers().empty());
    EXPECT_TRUE(planet->GetBackLayers().empty());
    // The terrain is the one of its seed.
    const Planet twin(Planet::TYPE_ASTEROID, body.seed, body.centre, body.radius, 1.0f, BLACK, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(planet->GetHeight(i), twin.GetHeight(i));
    }
}

}

TEST_F(WorldTest, UsageExample)
{
    // The seed 2024 draws 6648 (the planet's seed), 4542 (its radius, fixed at 2), then 2449.
    Seed(2024);
    Planet* home = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);

    ASSERT_NE(home, nullptr);
    EXPECT_EQ(World::GetPlanetCount(), 1);  // the first planet: no belt to lay
    EXPECT_EQ(World::GetPlanet(0), home);
    EXPECT_EQ(home->GetType(), Planet::TYPE_GRASS);
    EXPECT_EQ(home->GetRadius(), 2.0f);
    EXPECT_EQ(home->GetPosition(), Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(home->GetSegmentCount(), 256);
    const Planet twin(Planet::TYPE_GRASS, 6648, Vector2<float>(), 2.0f, 1.0f, BLACK, 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(home->GetHeight(i), twin.GetHeight(i));
    }
    EXPECT_EQ(Math::Rand(), 2449);  // two draws, no more

    // Standing on it, and far from it, it is the nearest planet.
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 2.1f)), home);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(500.0f, -300.0f)), home);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(Vector2<float>(0.0f, 3.0f), -1), 5.0f);

    // A second frame of clouds: the first cloud band has drifted 3 degrees back.
    World::Update(1.0f);
    EXPECT_FLOAT_EQ(home->GetBackLayers()[6]->GetAngle(), 359.0943952f);
}

TEST(World, WithoutACurrentWorldEveryOperationIsSafe)
{
    World* const previous = World::GetCurrent();
    World::SetCurrent(nullptr);
    World::Destroy(nullptr);  // nothing to destroy
    EXPECT_EQ(World::GetPlanetCount(), 0);
    EXPECT_EQ(World::GetPlanet(0), nullptr);
    World::Update(1.0f);
    World::UpdateVisibility(VisibleCircle());
    World::RenderBack();
    World::RenderFront();
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(1.0f, 2.0f)), nullptr);
    EXPECT_EQ(World::DistanceToNearestPlanet(Vector2<float>(1.0f, 2.0f), -1), LARGEST);
    EXPECT_EQ(World::AddPlanet(0, 1, Vector2<float>(), 2.0f, 1.0f, BLACK, 256), nullptr);
    EXPECT_EQ(World::CreatePlanetAt(0, Vector2<float>(), 2.0f, 2.0f, 1.0f), nullptr);
    EXPECT_EQ(World::CreatePlanet(2, Vector2<float>(), 6.0f, 7.0f, 1.0f, 1.0f, 1.0f), nullptr);
    World::FillAsteroids(Vector2<float>(15.0f, 0.0f), 2.0f);
    World::AddAtmosphere(nullptr);
    EXPECT_EQ(World::GetCurrent(), nullptr);
    World::SetCurrent(previous);
}

TEST(World, EachWorldKeepsItsOwnPlanets)
{
    std::unique_ptr<World> first = World::Create();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(World::GetCurrent(), first.get());
    Planet* a = World::AddPlanet(0, 1, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f, BLACK, 256);
    std::unique_ptr<World> second = World::Create();  // the first is left alone
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(World::GetCurrent(), second.get());
    EXPECT_EQ(World::GetPlanetCount(), 0);
    Planet* b = World::AddPlanet(1, 2, Vector2<float>(0.0f, 0.0f), 3.0f, 1.0f, BLACK, 256);
    World::AddPlanet(3, 3, Vector2<float>(9.0f, 0.0f), 0.3f, 1.0f, BLACK, 32);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 1.0f)), b);

    World::SetCurrent(first.get());
    EXPECT_EQ(World::GetPlanetCount(), 1);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 1.0f)), a);
    World::Destroy(std::move(first));  // the first and its planet
    EXPECT_EQ(World::GetCurrent(), nullptr);

    World::SetCurrent(second.get());
    EXPECT_EQ(World::GetPlanetCount(), 2);
    EXPECT_EQ(World::GetPlanet(0), b);
    EXPECT_EQ(World::GetPlanet(2), nullptr);
    EXPECT_EQ(World::GetPlanet(-1), nullptr);
    World::Destroy(std::move(second));
}

TEST(World, AWorldThatGoesLeavesNoCurrentWorldBehind)
{
    // Whichever way a world goes, by Destroy or by its owner letting go, the current world
    // is never left pointing at it; and a world that was not current takes nothing with it.
    struct Case
    {
        const char* how;
        void (*destroy)(std::unique_ptr<World> world);
    };
    const Case cases[] = {
        {"Destroy", [](std::unique_ptr<World> world) { World::Destroy(std::move(world)); }},
        {"its owner", [](std::unique_ptr<World> world) { world.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::unique_ptr<World> kept = World::Create();
        Planet* planet = World::AddPlanet(0, 1, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f, BLACK, 256);
        std::unique_ptr<World> other = World::Create();
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(other, nullptr);

        World::SetCurrent(kept.get());
        c.destroy(std::move(other));  // not current
        EXPECT_EQ(World::GetCurrent(), kept.get());
        EXPECT_EQ(World::GetPlanet(0), planet);

        c.destroy(std::move(kept));  // current
        EXPECT_EQ(World::GetCurrent(), nullptr);
        EXPECT_EQ(World::GetPlanetCount(), 0);
    }
}

TEST_F(WorldTest, AnEmptyWorldHasNoNearestPlanet)
{
    EXPECT_EQ(World::GetPlanetCount(), 0);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 0.0f)), nullptr);
    EXPECT_EQ(World::DistanceToNearestPlanet(Vector2<float>(0.0f, 0.0f), -1), LARGEST);
    EXPECT_EQ(World::DistanceToNearestPlanet(Vector2<float>(0.0f, 0.0f), 3), LARGEST);
}

TEST_F(WorldTest, NearestIsBySquaredDistanceLessSquaredRadius)
{
    Planet* big = World::AddPlanet(0, 1, Vector2<float>(0.0f, 0.0f), 4.0f, 1.0f, BLACK, 256);
    Planet* small = World::AddPlanet(2, 2, Vector2<float>(10.0f, 0.0f), 1.0f, 1.0f, BLACK, 256);
    // At x = 6: 36 - 16 = 20 for the big one against 16 - 1 = 15 for the small one, although
    // the big one's surface is nearer.
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(6.0f, 0.0f)), small);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(Vector2<float>(6.0f, 0.0f), -1), 15.0f);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(5.0f, 0.0f)), big);  // 9 against 24
    // Inside a planet the value is negative, and that planet wins.
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(1.0f, 1.0f)), big);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(Vector2<float>(1.0f, 1.0f), -1), -14.0f);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(10.0f, 0.5f)), small);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(Vector2<float>(10.0f, 0.5f), -1), -0.75f);
}

TEST_F(WorldTest, TiesGoToThePlanetMadeFirst)
{
    Planet* left = World::AddPlanet(2, 1, Vector2<float>(-5.0f, 0.0f), 1.0f, 1.0f, BLACK, 256);
    Planet* right = World::AddPlanet(2, 2, Vector2<float>(5.0f, 0.0f), 1.0f, 1.0f, BLACK, 256);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 3.0f)), left);
    world = World::Create();  // the old world goes once the new one is current
    ASSERT_EQ(World::GetCurrent(), world.get());
    right = World::AddPlanet(2, 2, Vector2<float>(5.0f, 0.0f), 1.0f, 1.0f, BLACK, 256);
    left = World::AddPlanet(2, 1, Vector2<float>(-5.0f, 0.0f), 1.0f, 1.0f, BLACK, 256);
    EXPECT_EQ(World::FindNearestPlanet(Vector2<float>(0.0f, 3.0f)), right);
    EXPECT_NE(left, right);
}

TEST_F(WorldTest, DistanceCanLeaveOutAType)
{
    World::AddPlanet(Planet::TYPE_GRASS, 1, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f, BLACK, 256);
    World::AddPlanet(Planet::TYPE_ASTEROID, 2, Vector2<float>(5.0f, 0.0f), 0.5f, 1.0f, BLACK, 32);
    const Vector2<float> p(5.0f, 1.0f);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(p, -1), 0.75f);        // the asteroid
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(p, Planet::TYPE_ASTEROID), 22.0f);  // 26 - 4
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(p, Planet::TYPE_GRASS), 0.75f);
    EXPECT_FLOAT_EQ(World::DistanceToNearestPlanet(p, Planet::TYPE_MOON), 0.75f);
}

TEST_F(WorldTest, AnUnknownTypeSpendsItsDrawsAndMakesNothing)
{
    // The draw after the spent ones: the third of the seed without an orbit (seed, radius), the
    // fifth with one (seed, distance, angle, radius).
    struct Case
    {
        const char* name;
        int type;
        float orbitMin, orbitMax, radiusMin, radiusMax;
        unsigned seed;
        int next;
    };
    const Case cases[] = {
        {"type 4 at a point", 4, 0.0f, 0.0f, 1.5f, 3.5f, 777, 8067},
        {"type 4 on an orbit", 4, 6.0f, 7.0f, 0.8f, 1.1f, 778, 5434},
        {"a negative type", -1, 0.0f, 0.0f, 1.5f, 3.5f, 779, 11027},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed(c.seed);
        const Vector2<float> centre(1.0f, 1.0f);
        const Planet* planet = c.orbitMax > 0.0f
            ? World::CreatePlanet(c.type, centre, c.orbitMin, c.orbitMax, c.radiusMin, c.radiusMax, 1.0f)
            : World::CreatePlanetAt(c.type, centre, c.radiusMin, c.radiusMax, 1.0f);
        EXPECT_EQ(planet, nullptr);
        EXPECT_EQ(Math::Rand(), c.next);
        EXPECT_EQ(World::GetPlanetCount(), 0);
    }
    // No belt was laid either: a grassland at the origin is still the first planet.
    World::CreatePlanetAt(0, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(World::GetPlanetCount(), 1);
}

TEST_F(WorldTest, AGrasslandPlanetHasItsAtmosphereGrassAndClouds)
{
    Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    ASSERT_NE(planet, nullptr);
    const Colour<float, 1> grey(0.2f, 0.2f, 0.2f, 1.0f);
    const Colour<float, 1> cloudBase(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Math::ToInt(3.0f * 2.0f * Math::PI), 18);
    EXPECT_EQ(Math::ToInt(3.5f * 2.0f * Math::PI), 21);
    ExpectBands(planet->GetBackLayers(), Concatenate(ATMOSPHERE, {
                                                                     {0.0f, 0.7f, true, grey, grey, 18, 0.2f, 0.3f, 3.0f, 0, 0},
                                                                     {1.05f, 1.65f, false, cloudBase, WHITE, 2, 0, 0, 0, 2.0943952f, -3.0f},
                                                                     {0.85f, 1.45f, false, cloudBase, WHITE, 3, 0, 0, 0, 4.1887903f, -4.0f},
                                                                 }));
    ExpectBands(planet->GetFrontLayers(), {
                                              {-0.05f, 0.5f, true, BLACK, BLACK, 21, 0.3f, 0.4f, 3.0f, 0, 0},
                                              {0.65f, 1.25f, false, cloudBase, WHITE, 4, 0, 0, 0, 6.2831855f, -5.0f},
                                          });
    // Built: the grass rises from the terrain, the clouds from the base circle.
    ExpectNear(planet->GetBackLayers()[5]->GetStrip()[0].top, planet->GetSurfacePoint(0) + Vector2<float>(0.0f, 0.7f), 1e-5f);
    ExpectNear(planet->GetBackLayers()[6]->GetStrip()[0].top, Vector2<float>(0.0f, 3.65f), 1e-5f);
    EXPECT_EQ(planet->GetBackLayers()[5]->GetStrip()[256].topTexture.x, 18.0f);
    // The bounding circle reaches the outer sky band.
    planet->UpdateVisibility(VisibleCircle());
    EXPECT_FLOAT_EQ(planet->GetBoundingRadius(), 4.5f);
}

TEST_F(WorldTest, ATundraPlanetHasItsHillsAndShrubs)
{
    Planet* planet = World::CreatePlanetAt(Planet::TYPE_TUNDRA, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    ASSERT_NE(planet, nullptr);
    EXPECT_EQ(planet->GetType(), Planet::TYPE_TUNDRA);
    const Colour<float, 1> hills(0.15f, 0.15f, 0.15f, 1.0f);
    const Colour<float, 1> shrubs(0.07f, 0.07f, 0.07f, 1.0f);
    // ToInt(0.4 x 2 x pi) = 2 and ToInt(0.5 x 2 x pi) = 3.
    ExpectBands(planet->GetBackLayers(), Concatenate(ATMOSPHERE, {
                                                                     {0.0f, 0.3f, true, hills, hills, 2, 0, 0, 0, 0, 0},
                                                                     {0.0f, 0.4f, true, shrubs, shrubs, 2, 0, 0, 0, 0, 0},
                                                                 }));
    ExpectBands(planet->GetFrontLayers(), {{0.0f, 0.3f, true, BLACK, BLACK, 3, 0, 0, 0, 0, 0}});
}

TEST_F(WorldTest, RepeatCountsFollowTheRadius)
{
    // The radius is U(1.5, 3.5) of the seed's second draw; the grass is repeated ToInt(3 x r x pi)
    // times behind and ToInt(3.5 x r x pi) in front, the tundra ToInt(0.4 x r x pi) and
    // ToInt(0.5 x r x pi).
    struct Case
    {
        int type;
        unsigned seed;
        float radius;
        int back, front;
    };
    const Case cases[] = {
        {Planet::TYPE_TUNDRA, 5, 3.25133514f, 4, 5},
        {Planet::TYPE_TUNDRA, 6, 1.9073f, 2, 2},
        {Planet::TYPE_TUNDRA, 7, 2.56338692f, 3, 4},
        {Planet::TYPE_GRASS, 5, 3.25133514f, 30, 35},
        {Planet::TYPE_GRASS, 6, 1.9073f, 17, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", seed " << c.seed);
        Seed(c.seed);
        Planet* planet = World::CreatePlanetAt(c.type, Vector2<float>(0.0f, 0.0f), 1.5f, 3.5f, 1.0f);
        ASSERT_NE(planet, nullptr);
        EXPECT_FLOAT_EQ(planet->GetRadius(), c.radius);
        EXPECT_EQ(planet->GetBackLayers()[5]->GetRepeatCount(), c.back);
        EXPECT_EQ(planet->GetFrontLayers()[0]->GetRepeatCount(), c.front);
    }
}

TEST_F(WorldTest, AMoonIsPlacedOnItsRingWithRocksAndNoAir)
{
    World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    // The seed 31 draws the moon's seed 139, the distance U(6, 7) = 6.40406513, the angle
    // 3.44600129 (the draw / 32767.0 x 2 pi) and the radius U(0.8, 1.1) = 1.05180514: (0, d)
    // turned by the angle is (-d sin a, d cos a).
    Seed(31);
    Planet* moon = World::CreatePlanet(Planet::TYPE_MOON, Vector2<float>(0.0f, 0.0f), 6.0f, 7.0f, 0.8f, 1.1f, 1.0f);
    EXPECT_EQ(Math::Rand(), 927);  // the fifth draw: four spent

    ASSERT_NE(moon, nullptr);
    EXPECT_EQ(World::GetPlanetCount(), 2);  // a moon lays no belt
    EXPECT_EQ(moon->GetType(), Planet::TYPE_MOON);
    EXPECT_EQ(moon->GetSegmentCount(), 256);
    EXPECT_FLOAT_EQ(moon->GetRadius(), 1.05180514f);
    ExpectNear(moon->GetPosition(), Vector2<float>(1.91948438f, -6.1096344f));
    const Planet twin(Planet::TYPE_MOON, 139, moon->GetPosition(), 1.05180514f, 1.0f, BLACK, 256);
    EXPECT_EQ(moon->GetHeight(100), twin.GetHeight(100));
    const Colour<float, 1> rocks(0.1f, 0.1f, 0.1f, 1.0f);
    ExpectBands(moon->GetBackLayers(), {{0.0f, 0.15f, true, rocks, rocks, 5, 0, 0, 0, 0, 0}});
    ExpectBands(moon->GetFrontLayers(), {{0.0f, 0.12f, true, BLACK, BLACK, 8, 0, 0, 0, 0, 0}});

    // The moon did not move the belt's start: another grassland at the origin lays none.
    World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(World::GetPlanetCount(), 3);
}

TEST_F(WorldTest, AnAsteroidHasThirtyTwoSegmentsAndNoScenery)
{
    // The seed 8 draws the asteroid's seed 64, then its radius U(0.25, 0.5) = 0.4649266.
    Seed(8);
    Planet* asteroid = World::CreatePlanetAt(Planet::TYPE_ASTEROID, Vector2<float>(3.0f, 4.0f), 0.25f, 0.5f, 1.0f);
    ExpectAsteroid(asteroid, {Vector2<float>(3.0f, 4.0f), 0.4649266f, 64});
    EXPECT_EQ(World::GetPlanetCount(), 1);
}

TEST_F(WorldTest, TheFirstPlanetLaysNoBeltAndTheNextOneThreeCandidates)
{
    // Radii 2 and 2, 15 apart: candidates from 3.5 to 12, ToInt((15 - 3.5 - 3) / 2.5) = 3.
    // After the home planet's two draws, the seed 4711 draws the tundra's seed 31126 and its
    // radius; the first candidate is kept, the second (draws 5320, 1209) lands at
    // (7.805, -0.507), within 2 of the first asteroid in power distance, and draws no more; the
    // third is kept. 2 + 2 + 4 + 2 + 4 draws, then 5126.
    Seed(4711);
    Planet* home = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    EXPECT_EQ(World::GetPlanetCount(), 1);

    Planet* next = World::CreatePlanetAt(Planet::TYPE_TUNDRA, Vector2<float>(15.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    const Body belt[] = {
        {Vector2<float>(6.59902477f, -0.481238753f), 0.431783497f, 4453},
        {Vector2<float>(10.5351038f, 0.621639132f), 0.475913256f, 27719},
    };
    EXPECT_EQ(Math::Rand(), 5126);

    // The belt comes before the planet it leads to.
    ASSERT_EQ(World::GetPlanetCount(), 4);
    EXPECT_EQ(World::GetPlanet(0), home);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ExpectAsteroid(World::GetPlanet(i + 1), belt[i]);
    }
    EXPECT_EQ(World::GetPlanet(3), next);
    const Planet twin(Planet::TYPE_TUNDRA, 31126, Vector2<float>(15.0f, 0.0f), 2.0f, 1.0f, BLACK, 256);
    EXPECT_EQ(next->GetHeight(0), twin.GetHeight(0));
}

TEST_F(WorldTest, AnEmptyStretchKeepsEveryCandidate)
{
    // The first call only sets the last radius (the last centre is the origin already).
    World::FillAsteroids(Vector2<float>(0.0f, 0.0f), 2.0f);
    EXPECT_EQ(World::GetPlanetCount(), 0);
    Seed(99);
    World::FillAsteroids(Vector2<float>(15.0f, 0.0f), 2.0f);
    // Nothing to collide with: all three kept, 3 x 4 draws of the seed 99.
    const Body belt[] = {
        {Vector2<float>(6.31364632f, -0.733474255f), 0.405026406f, 25409},
        {Vector2<float>(8.08541393f, -0.100413501f), 0.414693147f, 4629},
        {Vector2<float>(10.7891245f, -0.443426311f), 0.432943195f, 32461},
    };
    ASSERT_EQ(World::GetPlanetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Planet* asteroid = World::GetPlanet(i);
        ExpectAsteroid(asteroid, belt[i]);
        // Each one within the jitter of its slot at 6, 8.5 and 11.
        EXPECT_NEAR(asteroid->GetPosition().x, 6.0f + 2.5f * static_cast<float>(i), 0.75f);
        EXPECT_NEAR(asteroid->GetPosition().y, 0.0f, 0.75f);
        EXPECT_GE(asteroid->GetRadius(), 0.25f);
        EXPECT_LE(asteroid->GetRadius(), 0.5f);
    }
    EXPECT_EQ(Math::Rand(), 30203);  // the thirteenth draw

    // The next belt starts from there: 15 further on with radius 1, four candidates from
    // 15 + 3.5 to 28.5, every one clear of the first belt and kept.
    World::FillAsteroids(Vector2<float>(30.0f, 0.0f), 1.0f);
    const Body after[] = {
        {Vector2<float>(21.2619171f, 0.748535156f), 0.467108667f, 9718},
        {Vector2<float>(23.6837749f, -0.0462126732f), 0.380420864f, 4231},
        {Vector2<float>(25.2863941f, 0.367343664f), 0.49584949f, 22360},
        {Vector2<float>(28.139431f, -0.0725806355f), 0.461348295f, 15988},
    };
    ASSERT_EQ(World::GetPlanetCount(), 7);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectAsteroid(World::GetPlanet(i + 3), after[i]);
    }
    EXPECT_EQ(Math::Rand(), 18783);
}

TEST_F(WorldTest, ACandidateNearAPlanetIsNotKeptAndDrawsNoMore)
{
    World::FillAsteroids(Vector2<float>(0.0f, 0.0f), 2.0f);
    // A planet over the whole stretch: every candidate lies inside it.
    World::AddPlanet(Planet::TYPE_MOON, 1, Vector2<float>(8.5f, 0.0f), 5.0f, 1.0f, BLACK, 256);
    Seed(12);
    World::FillAsteroids(Vector2<float>(15.0f, 0.0f), 2.0f);
    EXPECT_EQ(World::GetPlanetCount(), 1);
    // Two draws a candidate, none for a radius or a seed: the seventh draw of the seed 12 is next.
    EXPECT_EQ(Math::Rand(), 12947);
}

TEST_F(WorldTest, PlanetsCloseTogetherStillGetCandidatesBeyondTheNewOne)
{
    // 4 apart with radii 2 and 2: start 3.5, end 1, one candidate, placed at 6 (past the new
    // planet's centre) and kept when clear of every planet already there.
    World::FillAsteroids(Vector2<float>(0.0f, 0.0f), 2.0f);
    Seed(3);
    World::FillAsteroids(Vector2<float>(4.0f, 0.0f), 2.0f);
    ASSERT_EQ(World::GetPlanetCount(), 1);
    ExpectAsteroid(World::GetPlanet(0), {Vector2<float>(5.57941675f, -0.747802675f), 0.320909768f, 9091});
    EXPECT_GT(World::GetPlanet(0)->GetPosition().x, 4.0f);
    EXPECT_EQ(Math::Rand(), 7031);  // one candidate's four draws of the seed 3
}

TEST_F(WorldTest, EveryKeptAsteroidIsClearOfThePlanetsBeforeIt)
{
    // Over many seeds, along a path of three planets: each asteroid lies within the jitter of
    // a slot on its stretch, has a radius from 0.25 to 0.5, and its power distance to every
    // planet already in the list when it was laid is above 2.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        world = World::Create();  // the last seed's world goes
        ASSERT_NE(world, nullptr);
        Seed(seed);
        World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
        World::CreatePlanetAt(Planet::TYPE_TUNDRA, Vector2<float>(0.0f, -15.0f), 1.5f, 3.5f, 1.0f);
        World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(12.0f, -27.0f), 1.5f, 3.5f, 1.0f);
        int asteroids = 0;
        for (int i = 0; i < World::GetPlanetCount(); ++i) {
            const Planet* planet = World::GetPlanet(i);
            if (planet->GetType() != Planet::TYPE_ASTEROID) {
                continue;
            }
            ++asteroids;
            EXPECT_GE(planet->GetRadius(), 0.25f);
            EXPECT_LE(planet->GetRadius(), 0.5f);
            const Vector2<float> at = planet->GetPosition();
            for (int j = 0; j < i; ++j) {
                const Planet* before = World::GetPlanet(j);
                const Vector2<float> d = at - before->GetPosition();
                EXPECT_GT(d.x * d.x + d.y * d.y - before->GetRadius() * before->GetRadius(), 2.0f) << "planet " << j;
            }
            // On the first stretch x stays within the jitter of 0; on the second, the slots lie
            // on the line from (0, -15) toward (12, -27), where x + y = -15.
            if (at.y > -15.0f) {
                EXPECT_LE(std::fabs(at.x), 0.75f);
            } else {
                EXPECT_LE(std::fabs(at.x + at.y + 15.0f), 1.5f);
            }
        }
        EXPECT_LE(asteroids, 3 + 4);  // at most three candidates on the first stretch, four on the second
    }
}

TEST_F(WorldTest, TheAtmosphereIsFiveStillBackLayers)
{
    Planet* planet = World::AddPlanet(Planet::TYPE_GRASS, 5, Vector2<float>(1.0f, 2.0f), 2.0f, 1.0f, BLACK, 256);
    World::AddAtmosphere(planet);
    EXPECT_TRUE(planet->GetFrontLayers().empty());
    ExpectBands(planet->GetBackLayers(), ATMOSPHERE);
    for (const auto& layer : planet->GetBackLayers()) {
        EXPECT_EQ(layer->GetRepeatCount(), 0);
    }
    // The second band runs between the terrain and the plain base circle.
    const PlanetLayer* band = planet->GetBackLayers()[1].get();
    ExpectNear(band->GetStrip()[0].base, planet->GetSurfacePoint(0), 1e-5f);
    ExpectNear(band->GetStrip()[0].top, Vector2<float>(0.0f, 2.0f), 1e-5f);
    // The others lie at their altitudes above the circle.
    ExpectNear(planet->GetBackLayers()[4]->GetStrip()[0].top, Vector2<float>(0.0f, 4.5f), 1e-5f);
    ExpectNear(planet->GetBackLayers()[4]->GetStrip()[0].base, Vector2<float>(0.0f, 2.8f), 1e-5f);
}
