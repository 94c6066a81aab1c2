// A round trip in the spacetruck on the headless game, played through the player's keys: the
// settler harvests a tree, loads its wood, flies to the nearest planet, lands, refuels there
// with the wood and flies home again. A small pilot in the test presses the keys a player
// would, closing the loop on what the player sees: the navigation arrow for the way, the
// truck's pose and motion, and the planets on screen. Nothing is moved by hand.
#include "game/tests/GameWorldFixture.h"
#include "game/tests/FlightComputer.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PrairieSettler.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/ElementGame.h"
#include "game/ui/NavigationArrows.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"
#include "system/OSKeyCode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using KIV::Core::Math;
using KIV::Core::StringBase;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using namespace KIV::System::OSKeyCode;

namespace
{

using RELPRSTTesting::Flight::Dot;
using RELPRSTTesting::Flight::Length;
using RELPRSTTesting::Flight::Unit;
using RELPRSTTesting::Flight::Wrap;
namespace Flight = RELPRSTTesting::Flight;

Vector2<float> Nose(GameObject* object)
{
    Vector3<float> out;
    Math::RotateVector(out, object->GetRotation(), Vector3<float>(0.0f, 1.0f, 0.0f));
    return Vector2<float>(out.x, out.y);
}

// One leg of a flight, from the ground to a standstill on the destination's ground.
struct Leg
{
    bool landed = false;
    int frames = 0;
    int thrustFrames = 0;
    int turnFrames = 0;
    int framesByArrow = 0;  // steered by the destination's arrow, the destination off screen
    bool lost = false;      // the destination off screen and no arrow to it
    float touchdownSpeed = 0.0f;  // per update
    float touchdownTilt = 0.0f;   // radians from the planet's up
};

}

class Spaceflight : public RELPRSTTesting::GameWorldFixture
{
protected:
    // The keys as the game element turns them into actions.
    void Press(int key)
    {
        if (const GameKeys::Action action = keys.OnKeyDown(key)) {
            game->HandleInput(action);
        }
    }
    void Release(int key)
    {
        if (const GameKeys::Action action = keys.OnKeyUp(key)) {
            game->HandleInput(action);
        }
    }
    // Holds the key down or lets go, pressing only on a change, as fingers do.
    void Hold(int key, bool down, bool& held)
    {
        if (down && !held) {
            Press(key);
        } else if (!down && held) {
            Release(key);
        }
        held = down;
    }

    // Time passing in the longest steps the game takes.
    void Wait(double seconds)
    {
        for (int steps = static_cast<int>(seconds / Game::MAX_TIME_STEP + 0.5); steps > 0; --steps) {
            Frame(Game::MAX_TIME_STEP);
        }
    }

    float AngleOn(const Planet* planet, GameObject* object) { return planet->GetAngleOfPoint(object->GetPosition()); }

    // Walks the settler along his planet to the angle (Left toward smaller angles); false
    // when he does not get there within the time.
    bool WalkTo(float angle, float seconds = 30.0f)
    {
        PrairieSettler* settler = game->GetSettler();
        bool left = false;
        bool right = false;
        for (int frame = 0; frame < seconds * 60.0f; ++frame) {
            const Planet* planet = settler->GetNearestPlanet();
            const float error = Wrap(angle - AngleOn(planet, settler));
            // A step is about a third of a degree: stop within one.
            const bool there = std::fabs(error) < 0.004f;
            Hold(KeyLeft, !there && error < 0.0f, left);
            Hold(KeyRight, !there && error > 0.0f, right);
            if (there && settler->IsOnGround()) {
                return true;
            }
            Frame();
        }
        Hold(KeyLeft, false, left);
        Hold(KeyRight, false, right);
        return false;
    }

    Leg Fly(const Planet* destination, float seconds);

    GameKeys keys;
};

namespace
{

constexpr float SCREEN = RELPRSTTesting::Flight::SCREEN;

// Where the arrows point from the truck.
std::vector<NavigationArrow> LookAtTheArrows(ActorSpace* truck)
{
    const Vector2<float> p = truck->GetPosition();
    NavigationArrows arrows;
    arrows.Rebuild(p, [p](const Vector2<float>& centre, float radius) { return Length(centre - p) < SCREEN + radius; });
    return arrows.GetArrows();
}

// The planet the arrow points at: of those it can mean (grassland and tundra) whose centre
// lies its way, the nearest, since an arrow leads to the nearest and later planets of the
// galaxy's walk may lie on much the same line.
const Planet* PlanetTheArrowMeans(ActorSpace* truck, const NavigationArrow& arrow)
{
    const Vector2<float> p = truck->GetPosition();
    const Planet* meant = nullptr;
    for (int i = 0; i < World::GetPlanetCount(); ++i) {
        const Planet* planet = World::GetPlanet(i);
        const Vector2<float> way = planet->GetPosition() - p;
        if (planet->IsExplorable() && Dot(Unit(way), arrow.direction) > 0.9999f &&
            (!meant || Length(way) < Length(meant->GetPosition() - p))) {
            meant = planet;
        }
    }
    return meant;
}

}

Leg Spaceflight::Fly(const Planet* destination, float seconds)
{
    Leg leg;
    ActorSpace* truck = game->GetSpacetruck();
    bool left = false;
    bool right = false;
    bool up = false;
    // The pilot's picture: the truck as it is at each frame, among the world's planets.
    const Flight::Planets& planets = game->GetWorld()->GetPlanets();
    Flight::Pilot pilot(truck->GetNearestPlanet(), destination);
    for (; leg.frames < seconds * 60.0f; ++leg.frames) {
        Flight::Craft craft;
        craft.position = truck->GetPosition();
        craft.velocity = truck->GetVelocity();
        craft.nose = Nose(truck);
        craft.spin = truck->GetSpin();
        craft.onGround = truck->IsOnGround();
        if (craft.onGround && pilot.IsAirborne()) {
            break;
        }
        const Flight::Keys keys = pilot.Steer(craft, planets);
        if (!pilot.SeesDestination()) {
            // Out of sight, the way is the one the destination's arrow shows.
            const NavigationArrow* arrow = nullptr;
            const std::vector<NavigationArrow> arrows = LookAtTheArrows(truck);
            for (const NavigationArrow& each : arrows) {
                arrow = PlanetTheArrowMeans(truck, each) == destination ? &each : arrow;
            }
            if (!arrow) {
                leg.lost = true;
                break;
            }
            ++leg.framesByArrow;
        }
        Hold(KeyLeft, keys.left, left);
        Hold(KeyRight, keys.right, right);
        Hold(KeyUp, keys.up, up);
        leg.thrustFrames += up ? 1 : 0;
        leg.turnFrames += left || right ? 1 : 0;
        Frame();
        if (pilot.IsAirborne() && truck->IsOnGround()) {
            leg.touchdownSpeed = std::sqrt(truck->GetLastImpact());
            leg.touchdownTilt = std::acos(
                std::clamp(Dot(Nose(truck), Unit(truck->GetPosition() - destination->GetPosition())), -1.0f, 1.0f));
        }
    }
    Hold(KeyLeft, false, left);
    Hold(KeyRight, false, right);
    Hold(KeyUp, false, up);
    leg.landed = truck->IsOnGround() && truck->GetNearestPlanet() == destination;
    return leg;
}

namespace
{

// The statistic's total, or its current count.
int Total(const char* key)
{
    return ScoreStatistics::GetTotal(StringBase<char>(key));
}

int Current(const char* key)
{
    return ScoreStatistics::GetCurrent(StringBase<char>(key));
}

std::string Describe(const Leg& leg)
{
    char text[192];
    std::snprintf(text, sizeof(text),
                  "%d frames, %d with thrust, %d turning, %d by the arrow%s; touchdown at %.4f a frame, %.3f rad",
                  leg.frames, leg.thrustFrames, leg.turnFrames, leg.framesByArrow, leg.lost ? ", then lost" : "",
                  leg.touchdownSpeed, leg.touchdownTilt);
    return text;
}

}

TEST_F(Spaceflight, HarvestLoadFlyToTheNearestPlanetRefuelThereAndFlyHome)
{
    LoadGame(false);
    Run(1.0);
    Planet* home = game->GetHomePlanet();
    PrairieSettler* settler = game->GetSettler();
    ActorSpace* truck = game->GetSpacetruck();
    ASSERT_NE(truck, nullptr);
    const int trees = Current("trees");
    ASSERT_EQ(trees, 3);

    // The tree nearest the truck gives its wood, which goes into the cargo bay piece by
    // piece: a new game's tank is full, and wood used beside a full truck would only make
    // a fence.
    Plant* tree = nullptr;
    for (GameObject* object : game->GetObjects()) {
        auto* plant = dynamic_cast<Plant*>(object);
        if (plant && !dynamic_cast<Seed*>(plant) && !plant->GetParent() && plant->GetSpecies() == PlantSpecies::TREE &&
            (!tree || plant->DistanceSquaredTo(truck->GetPosition()) < tree->DistanceSquaredTo(truck->GetPosition()))) {
            tree = plant;
        }
    }
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WalkTo(AngleOn(home, tree)));
    // The start's trees are about 45 s old; at a minute and a quarter they yield two pieces
    // or more, so one can stay aboard.
    Wait(30.0);
    const std::set<GameObject*> before(game->GetObjects().begin(), game->GetObjects().end());
    Press(KeyAlt);
    EXPECT_TRUE(tree->IsDying());
    std::vector<Wood*> wood;
    for (GameObject* object : game->GetObjects()) {
        if (auto* piece = dynamic_cast<Wood*>(object); piece && !before.count(object)) {
            wood.push_back(piece);
        }
    }
    ASSERT_GE(wood.size(), 2u);
    EXPECT_EQ(Total("wood"), static_cast<int>(wood.size()));
    EXPECT_EQ(Current("trees"), trees - 1);
    Run(1.5);  // the wood hops out and lands
    for (Wood* piece : wood) {
        ASSERT_TRUE(WalkTo(AngleOn(home, piece)));
        Press(KeyControl);
        ASSERT_EQ(piece->GetHolder(), settler);
        ASSERT_TRUE(WalkTo(AngleOn(home, truck)));
        Press(KeyControl);
        ASSERT_EQ(piece->GetHolder(), truck);
    }
    EXPECT_EQ(truck->GetCargo().size(), wood.size());
    EXPECT_FLOAT_EQ(truck->GetFuel(), 1.0f);

    // In, and off toward what the arrow points at: with home on screen it is the only one,
    // and it means the nearest grassland or tundra planet. Home's moon is nearer, but the
    // arrow and the explored share count only the planets one can settle.
    Press(KeySpace);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
    EXPECT_EQ(game->GetControlledActor(), truck);
    EXPECT_FALSE(settler->IsVisible());
    EXPECT_EQ(Total("spacetruck_use"), 1);
    std::vector<NavigationArrow> arrows = LookAtTheArrows(truck);
    ASSERT_EQ(arrows.size(), 1u);
    const Planet* destination = PlanetTheArrowMeans(truck, arrows[0]);
    ASSERT_NE(destination, nullptr);
    const Planet* nearest = nullptr;
    for (int i = 1; i < World::GetPlanetCount(); ++i) {
        const Planet* planet = World::GetPlanet(i);
        if (planet->IsExplorable() && (!nearest || Length(planet->GetPosition()) < Length(nearest->GetPosition()))) {
            nearest = planet;
        }
    }
    EXPECT_EQ(destination, nearest);
    EXPECT_NEAR(Length(destination->GetPosition()), 15.0f, 1e-3f);  // the galaxy's first step

    const Leg out = Fly(destination, 60.0f);
    ASSERT_TRUE(out.landed) << Describe(out);
    EXPECT_GT(out.framesByArrow, 0) << Describe(out);  // the arrow showed the way while out of sight
    EXPECT_EQ(truck->GetDamage(), 0) << Describe(out);
    EXPECT_FALSE(truck->IsInDitch()) << Describe(out);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
    // The lamps read what the keys burnt.
    const float burnt = (out.thrustFrames * ActorSpace::THRUST_FUEL + out.turnFrames * ActorSpace::TURN_FUEL) * FRAME;
    EXPECT_NEAR(truck->GetFuel(), 1.0f - burnt, 0.005f);

    // Unload the last piece, climb out, and put it in the tank.
    Wood* fuel = wood.back();
    Press(KeyControl);
    EXPECT_EQ(fuel->GetHolder(), nullptr);
    EXPECT_EQ(truck->GetCargo().size(), wood.size() - 1);
    Press(KeySpace);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);
    EXPECT_EQ(game->GetControlledActor(), settler);
    EXPECT_TRUE(settler->IsVisible());
    const float firstStay = out.frames * FRAME;
    EXPECT_NEAR(Total("spacetruck_time"), firstStay, 1.0f);
    Run(1.0);
    ASSERT_EQ(settler->GetNearestPlanet(), destination);
    ASSERT_TRUE(WalkTo(AngleOn(destination, fuel)));
    Press(KeyControl);
    ASSERT_EQ(fuel->GetHolder(), settler);
    ASSERT_TRUE(WalkTo(AngleOn(destination, truck)));
    const float tank = truck->GetFuel();
    Press(KeySpace);
    EXPECT_FLOAT_EQ(truck->GetFuel(), std::min(tank + 0.5f, 1.0f));
    EXPECT_TRUE(settler->IsEmpty());
    Frame();
    EXPECT_EQ(Current("wood"), static_cast<int>(wood.size()) - 1);

    // Home, by the home arrow: the planet arrow is gone while one stands on a planet.
    Press(KeySpace);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
    EXPECT_EQ(Total("spacetruck_use"), 2);
    arrows = LookAtTheArrows(truck);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(PlanetTheArrowMeans(truck, arrows[0]), home);
    const Leg back = Fly(home, 60.0f);
    ASSERT_TRUE(back.landed) << Describe(back);
    EXPECT_GT(back.framesByArrow, 0) << Describe(back);  // the arrow showed the way while out of sight
    EXPECT_EQ(truck->GetDamage(), 0) << Describe(back);
    EXPECT_FALSE(truck->IsInDitch()) << Describe(back);
    Press(KeySpace);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);
    Run(0.5);
    EXPECT_EQ(settler->GetNearestPlanet(), home);
    EXPECT_TRUE(settler->IsOnGround());
    EXPECT_EQ(game->GetControlledActor(), settler);

    EXPECT_EQ(Total("spacetruck_use"), 2);
    EXPECT_NEAR(Total("spacetruck_time"), firstStay + back.frames * FRAME, 2.0f);
    EXPECT_EQ(Total("wood"), static_cast<int>(wood.size()));
    EXPECT_EQ(Current("trees"), trees - 1);
    EXPECT_EQ(truck->GetCargo().size(), wood.size() - 1);  // still aboard when the game unloads
}
