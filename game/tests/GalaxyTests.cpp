// The galaxy of a played game from a fixed seed, checked against values worked out
// independently from the generation's formulas (the draw order, the random walk, the moons'
// rings and the asteroid belts' candidate test), and a long run of the game on the headless
// fixture that must stay finite and consistent.
#include "game/tests/GameWorldFixture.h"

#include "game/objects/Child.h"
#include "game/objects/Cow.h"
#include "game/objects/GameObject.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PlantSpecies.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"

#include <cmath>
#include <map>
#include <string>

using KIV::Core::Vector2;
using RELPRSTTesting::GameWorldFixture;

namespace
{

struct ExpectedPlanet
{
    int type;
    int seed;  // the generator's draw that seeded the terrain
    float x;
    float y;
    float radius;
};

// Generator seed 20261216: home, its moon, then five steps of the walk, each planet after
// the asteroids of the belt that leads to it (1, 3, 5, 7 and 9 kept), with moons after the
// first, third and fourth steps' planets.
const ExpectedPlanet GOLDEN[] = {
        {0, 6052, 0.0000f, 0.0000f, 2.0000f},
        {2, 2167, -4.6658f, -4.1455f, 1.0120f},
        {3, 808, -5.9140f, -5.4084f, 0.3629f},
        {1, 11743, -11.7267f, -9.3533f, 3.0198f},
        {3, 27496, -12.8950f, -16.0778f, 0.3159f},
        {3, 10850, -12.8866f, -19.1303f, 0.4069f},
        {3, 20137, -12.2485f, -21.0685f, 0.2984f},
        {1, 25751, -13.4162f, -27.2738f, 3.0063f},
        {2, 28160, -8.0987f, -31.6332f, 1.0807f},
        {3, 13941, -19.1110f, -31.6564f, 0.4956f},
        {3, 18415, -21.4883f, -32.4302f, 0.3563f},
        {3, 29685, -23.1068f, -34.5074f, 0.4836f},
        {3, 30511, -25.6539f, -35.5450f, 0.4253f},
        {3, 8, -28.1507f, -37.1472f, 0.4842f},
        {1, 3674, -31.1938f, -39.5424f, 1.9920f},
        {3, 7201, -35.8842f, -41.5339f, 0.2941f},
        {3, 23906, -38.1570f, -42.8530f, 0.2767f},
        {3, 8258, -41.1354f, -44.8078f, 0.4572f},
        {3, 431, -43.4355f, -44.9588f, 0.4179f},
        {3, 26890, -46.0478f, -46.0245f, 0.3518f},
        {3, 24701, -47.4306f, -46.9540f, 0.2661f},
        {3, 18319, -50.3191f, -48.0952f, 0.2926f},
        {0, 24332, -54.6989f, -50.4672f, 1.8742f},
        {2, 5053, -60.2163f, -46.7640f, 1.0171f},
        {3, 26078, -56.3474f, -56.3148f, 0.4595f},
        {3, 28255, -58.0125f, -58.4105f, 0.3428f},
        {3, 26326, -57.8185f, -60.2371f, 0.4709f},
        {3, 5015, -59.1552f, -63.2375f, 0.2733f},
        {3, 14014, -59.5428f, -64.6512f, 0.2542f},
        {3, 25203, -61.3997f, -67.1122f, 0.4084f},
        {3, 16492, -61.4916f, -69.3537f, 0.4760f},
        {3, 29364, -62.5132f, -73.0348f, 0.2655f},
        {3, 29099, -64.0078f, -75.4549f, 0.3944f},
        {1, 5291, -65.5075f, -79.6329f, 2.5899f},
};

float Distance(const Vector2<float>& a, const Vector2<float>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}


// What the statistics say exists, counted in the registry: every living thing and item,
// and the root plants that seeds planted (a dying root has already been taken off).
std::map<std::string, int> CountByKey(const Game& game)
{
    std::map<std::string, int> counts;
    for (GameObject* object : game.GetObjects()) {
        if (dynamic_cast<Cow*>(object)) {
            ++counts["cows"];
        } else if (auto* child = dynamic_cast<Child*>(object)) {
            ++counts["child"];
            counts["grown_child"] += child->GetStage() == 3 ? 1 : 0;
        } else if (dynamic_cast<Meat*>(object)) {
            ++counts["meat"];
        } else if (dynamic_cast<Wheat*>(object)) {
            ++counts["wheat"];
        } else if (dynamic_cast<Wood*>(object)) {
            ++counts["wood"];
        } else if (auto* plant = dynamic_cast<Plant*>(object);
                   plant && !dynamic_cast<Seed*>(plant) && !plant->GetParent() && !plant->IsDying()) {
            ++counts[plant->GetSpecies() == PlantSpecies::TREE ? "trees" : "crops"];
        }
    }
    return counts;
}

}

class Galaxy : public GameWorldFixture
{
};

TEST_F(Galaxy, GoldenFromAFixedSeed)
{
    LoadGame(false);
    const int expected = static_cast<int>(sizeof(GOLDEN) / sizeof(GOLDEN[0]));
    ASSERT_EQ(World::GetPlanetCount(), expected);
    for (int i = 0; i < expected; ++i) {
        SCOPED_TRACE(i);
        const Planet* planet = World::GetPlanet(i);
        EXPECT_EQ(planet->GetType(), GOLDEN[i].type);
        EXPECT_NEAR(planet->GetPosition().x, GOLDEN[i].x, 1e-3f);
        EXPECT_NEAR(planet->GetPosition().y, GOLDEN[i].y, 1e-3f);
        EXPECT_NEAR(planet->GetRadius(), GOLDEN[i].radius, 1e-3f);
        EXPECT_EQ(planet->GetSegmentCount(), GOLDEN[i].type == Planet::TYPE_ASTEROID ? 32 : 256);
    }
    EXPECT_EQ(game->GetHomePlanet(), World::GetPlanet(0));
}

TEST_F(Galaxy, WalkStepsGrowByAFifth)
{
    // Whatever the seed: the explorable planets lie 15, 18, 21.6, 25.92 and 31.104 apart,
    // and every moon sits on its ring around the planet made just before it.
    for (unsigned seed : {1u, 77u, 4096u, 31337u}) {
        SCOPED_TRACE(seed);
        KIV::Core::Math::SeedRandom(seed);
        LoadGame(false);
        std::vector<const Planet*> explorable;
        int moons = 0;
        for (int i = 0; i < World::GetPlanetCount(); ++i) {
            const Planet* planet = World::GetPlanet(i);
            if (planet->IsExplorable()) {
                explorable.push_back(planet);
            } else if (planet->GetType() == Planet::TYPE_MOON) {
                ++moons;
                const Planet* parent = explorable.back();
                const float f = (parent->GetRadius() - 1.5f) * 0.5f;
                const float ring = Distance(planet->GetPosition(), parent->GetPosition());
                if (parent == explorable.front()) {
                    EXPECT_GE(ring, 6.0f - 1e-4f);
                    EXPECT_LE(ring, 7.0f + 1e-4f);
                } else {
                    EXPECT_GE(ring, 5.5f + f - 1e-4f);
                    EXPECT_LE(ring, 6.5f + f + 1e-4f);
                }
            }
        }
        ASSERT_EQ(explorable.size(), 6u);
        EXPECT_GE(moons, 1);
        EXPECT_LE(moons, 6);
        float length = 15.0f;
        for (size_t i = 1; i < explorable.size(); ++i) {
            EXPECT_NEAR(Distance(explorable[i]->GetPosition(), explorable[i - 1]->GetPosition()), length, 1e-3f);
            length *= 1.2f;
        }
    }
}

TEST_F(Galaxy, DemonstrationHasOnePlanet)
{
    LoadGame(true);
    ASSERT_EQ(World::GetPlanetCount(), 1);
    EXPECT_EQ(World::GetPlanet(0)->GetType(), Planet::TYPE_GRASS);
    EXPECT_FLOAT_EQ(World::GetPlanet(0)->GetRadius(), 2.0f);
    EXPECT_EQ(game->GetHomePlanet(), nullptr);
    EXPECT_FLOAT_EQ(game->GetFastForwardTime(), 0.0f);
}

// Ten minutes of frames at 60 a second of a new game left alone: its cows wander, breed and
// starve, its plants grow, seed and die, its food spoils; and objects dropped all over the
// galaxy (one at the home planet's very centre, where plant parts are made) fall and land.
// Nothing may turn non-finite, every object always has a nearest planet, and the statistics'
// current counts always match what the registry holds.
TEST_F(Galaxy, TenMinuteSoak)
{
    LoadGame(false);
    std::vector<GameObject*> dropped;
    for (int i = 0; i < World::GetPlanetCount(); i += 3) {
        const Planet* planet = World::GetPlanet(i);
        const Vector2<float> centre = planet->GetPosition();
        for (const Vector2<float>& offset : {Vector2<float>(0.0f, planet->GetRadius() + 1.0f),
                                            Vector2<float>(-planet->GetRadius() - 0.5f, 0.3f), Vector2<float>(0.0f, 0.0f)}) {
            auto* object = Game::Spawn<GameObject>(centre + offset, Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
            object->SetPhysics(true);
            object->AddContactPoint(Vector2<float>(0.1f, 0.05f));
            object->SetSpin(0.5f);
            dropped.push_back(object);
        }
    }

    const char* const KEYS[] = {"cows", "child", "grown_child", "meat", "wheat", "wood", "trees", "crops"};
    for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
        Frame();
        if (frame % 600 != 599) {
            continue;
        }
        SCOPED_TRACE(frame);
        for (GameObject* object : game->GetObjects()) {
            const Vector2<float> position = object->GetPosition();
            ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
            ASSERT_TRUE(std::isfinite(object->GetVelocity().x) && std::isfinite(object->GetVelocity().y));
            ASSERT_NE(object->GetNearestPlanet(), nullptr);
        }
        const std::map<std::string, int> counts = CountByKey(*game);
        for (const char* key : KEYS) {
            const auto found = counts.find(key);
            ASSERT_EQ(ScoreStatistics::GetCurrent(KIV::Core::StringBase<char>(key)), found == counts.end() ? 0 : found->second)
                << key;
        }
        ASSERT_LT(game->GetObjectCount(), 20000);
    }
    // Everything that started outside a planet has come to rest on one.
    for (GameObject* object : dropped) {
        const Planet* planet = object->GetNearestPlanet();
        const float height = Distance(object->GetPosition(), planet->GetPosition());
        if (height > 1e-3f) {
            EXPECT_TRUE(object->IsOnGround());
            EXPECT_LT(height, planet->GetRadius() + 1.0f);
        }
    }
}
