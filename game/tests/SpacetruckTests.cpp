// The spacetruck on the headless game: thrust and fuel, turning only in the air, touchdowns
// that damage or ditch it, destruction and the wreck's fade, the five cargo slots and the
// order cargo comes out, refuelling and repair, the fuel lamps, the exhausts and the plume,
// and the truck leaving the world or the game while it holds cargo. Most tests put the truck
// in a world of their own planets and step it by hand; a planet of density 0 has no pull, so
// a touchdown happens at exactly the speed the test gives.
#include "game/objects/ActorSpace.h"

#include "game/objects/Cow.h"
#include "game/objects/Items.h"
#include "game/objects/PrairieSettler.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/ui/ElementGame.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

using RELPRSTTesting::OwnWorld;
using RELPRSTTesting::AboutZ;

Vector2<float> Turned(float angle, const Vector2<float>& v)
{
    Vector3<float> out;
    Math::RotateVector(out, AboutZ(angle), Vector3<float>(v.x, v.y, 0.0f));
    return Vector2<float>(out.x, out.y);
}

void ExpectRotation(const Quaternion& actual, float angle)
{
    const Quaternion expected = AboutZ(angle);
    // q and -q are one rotation.
    const float sign = actual.w * expected.w + actual.z * expected.z < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, sign * expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, sign * expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, sign * expected.w, 1e-5f);
}

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

bool IsRegistered(const Game& game, const void* object)
{
    // By address alone: the object may be gone, and the registry's order reads its serial.
    const auto& objects = game.GetObjects();
    return std::any_of(objects.begin(), objects.end(), [object](const GameObject* o) { return o == object; });
}

// Objects are spawned into the game that is current when they are made, so a demonstration is
// loaded (it never updates objects itself: each test steps its own) to own and delete them.
class SpacetruckTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(true);
    }

    static ActorSpace* MakeTruck(const Vector2<float>& position, float angle = 0.0f)
    {
        auto* truck = Game::Spawn<ActorSpace>(position, Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, 0.04f, 0.0f), false);
        truck->SetLocalRotation(AboutZ(angle));
        return truck;
    }

    static GameObject* MakeCrate()
    {
        auto* crate = Game::Spawn<GameObject>(Vector2<float>(5.0f, 5.0f), Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
        crate->SetPhysics(true);
        return crate;
    }

    // Drops the truck onto the planet at the surface angle, turned by the tilt from upright,
    // at the speed: one update in the air, and the touchdown on the next. The planet must
    // have no pull, so the impact is the squared speed. Thrusting starts after the first
    // update, so it never slows the fall.
    static void Touchdown(ActorSpace* truck, const Planet* planet, float angle, float tilt, float speed,
                          bool thrusting = false)
    {
        const Vector2<float> up = Turned(angle, Vector2<float>(0.0f, 1.0f));
        // Upside down the top touches first, 0.55 beyond the origin.
        const float clearance = 1.5f * speed + (std::cos(tilt) < 0.0f ? 0.55f : 0.0f);
        truck->SetPosition(planet->GetSurfacePosition(angle) + up * clearance);
        truck->SetLocalRotation(AboutZ(angle + tilt));
        truck->ClearVelocity();
        truck->AddVelocity(up * -speed);
        truck->Update(FRAME);
        ASSERT_FALSE(truck->IsOnGround());
        if (thrusting) {
            truck->MoveUp();
        }
        truck->Update(FRAME);
        ASSERT_TRUE(truck->IsOnGround());
    }
};

}

TEST_F(SpacetruckTest, UsageExample)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    truck->PlaceOnPlanet(planet, 0.5f);
    truck->AlignToPlanet();

    EXPECT_EQ(truck->GetType(), GameObject::TYPE_SPACETRUCK);
    EXPECT_TRUE(truck->HasPhysics());
    ASSERT_EQ(truck->GetContactPoints().size(), 2u);
    EXPECT_EQ(truck->GetContactPoints()[1], Vector2<float>(0.0f, 0.55f));
    EXPECT_FLOAT_EQ(truck->GetFuel(), 1.0f);
    EXPECT_TRUE(truck->IsIntact());
    EXPECT_FALSE(truck->IsDamaged());
    EXPECT_FALSE(truck->IsInDitch());
    EXPECT_TRUE(truck->IsEmpty());
    EXPECT_TRUE(truck->IsLanded());
    // Two exhausts sized for 240 and 120 particles a second of 5 and 2.5 seconds, and a
    // plume of 5 a second for 2.5 seconds (12.5, rounded up), the only one lit at the start.
    EXPECT_EQ(truck->GetEmitter(0).GetCapacity(), 1200);
    EXPECT_EQ(truck->GetEmitter(1).GetCapacity(), 300);
    EXPECT_EQ(truck->GetEmitter(2).GetCapacity(), 13);
    EXPECT_FLOAT_EQ(truck->GetEmitter(0).GetRate(), 0.0f);
    EXPECT_FLOAT_EQ(truck->GetEmitter(2).GetRate(), 5.0f);

    // It rests on the ground without harm, loads a crate and lifts off with it.
    for (int frame = 0; frame < 30; ++frame) {
        truck->Update(FRAME);
    }
    EXPECT_TRUE(truck->IsOnGround());
    EXPECT_FALSE(truck->IsDamaged());
    GameObject* crate = MakeCrate();
    EXPECT_TRUE(truck->PickUp(crate));
    EXPECT_EQ(crate->GetHolder(), truck);
    truck->MoveUp();
    for (int frame = 0; frame < 60; ++frame) {
        truck->Update(FRAME);
    }
    EXPECT_FALSE(truck->IsOnGround());
    EXPECT_FALSE(truck->IsLanded());
    EXPECT_GT(Math::Magnitude(truck->GetPosition()), planet->GetSurfaceAltitude(0.5f));
    EXPECT_NEAR(truck->GetFuel(), 1.0f - 1.0f * ActorSpace::THRUST_FUEL, 1e-5f);
    EXPECT_EQ(truck->Drop(), crate);
    EXPECT_TRUE(crate->HasPhysics());
}

TEST_F(SpacetruckTest, ThrustAddsVelocityAlongTheTrucksAxesAndBurnsFuel)
{
    // Half a second of thrust (0, 0.04) a second gives (0, 0.02) turned by the truck, added
    // after the move, so the truck starts moving on the next update, by thirty of those
    // sixtieth-of-a-second velocities in its half second; fuel 1 - 0.5 x 0.04.
    struct Case
    {
        const char* name;
        float angle;
        Vector3<float> thrust;
        Vector2<float> velocity;
    };
    const Case cases[] = {
        {"upright", 0.0f, {0.0f, 0.04f, 0.0f}, {0.0f, 0.02f}},
        {"a quarter turn left", Math::PI / 2.0f, {0.0f, 0.04f, 0.0f}, {-0.02f, 0.0f}},
        {"upside down", Math::PI, {0.0f, 0.04f, 0.0f}, {0.0f, -0.02f}},
        {"a stronger engine", 0.0f, {0.0f, 0.08f, 0.0f}, {0.0f, 0.04f}},
    };
    OwnWorld world;  // no planets: no pull, no ground
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* truck = Game::Spawn<ActorSpace>(Vector2<float>(1.0f, 2.0f), Vector2<float>(0.25f, 0.8f), c.thrust, false);
        truck->SetLocalRotation(AboutZ(c.angle));
        truck->MoveUp();
        EXPECT_FLOAT_EQ(truck->GetThrust(), 1.0f);
        truck->Update(0.5f);
        ExpectNear(truck->GetVelocity(), c.velocity);
        ExpectNear(truck->GetPosition(), Vector2<float>(1.0f, 2.0f));
        EXPECT_FLOAT_EQ(truck->GetFuel(), 0.98f);
        EXPECT_FLOAT_EQ(truck->GetExhaust(), 1.0f);
        truck->Update(0.5f);
        ExpectNear(truck->GetPosition(), Vector2<float>(1.0f, 2.0f) + c.velocity * 30.0f);
        ExpectNear(truck->GetVelocity(), c.velocity * 2.0f);
        EXPECT_FLOAT_EQ(truck->GetFuel(), 0.96f);

        truck->MoveDown();  // does nothing
        truck->StopVertical();
        truck->Update(0.5f);
        ExpectNear(truck->GetVelocity(), c.velocity * 2.0f);
        EXPECT_FLOAT_EQ(truck->GetFuel(), 0.96f);
    }
}

TEST_F(SpacetruckTest, TurnsOnlyInTheAirAndWithFuel)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    {
        SCOPED_TRACE("on the ground the turn is ignored; stopping works anywhere");
        ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
        truck->PlaceOnPlanet(planet, 0.0f);
        truck->Update(FRAME);
        ASSERT_TRUE(truck->IsOnGround());
        truck->MoveLeft();
        EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
        truck->MoveRight();
        EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
        truck->StopHorizontal();
        EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
    }
    {
        SCOPED_TRACE("in the air: a spin of 0.75 radians a second whatever the frame time");
        ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 8.0f));
        truck->SetPhysics(false);  // hold it in the air; the turn does not need physics
        truck->MoveLeft();
        EXPECT_FLOAT_EQ(truck->GetTurn(), -45.0f);
        truck->Update(0.1f);
        EXPECT_NEAR(truck->GetSpin(), -0.75f, 1e-6f);
        EXPECT_NEAR(truck->GetFuel(), 1.0f - 0.1f / 90.0f, 1e-6f);
        truck->Update(1.0f / 60.0f);
        EXPECT_NEAR(truck->GetSpin(), -0.75f, 1e-6f);
        truck->MoveRight();
        EXPECT_FLOAT_EQ(truck->GetTurn(), 45.0f);
        truck->MoveLeft();
        truck->Update(0.1f);
        EXPECT_NEAR(truck->GetFuel(), 1.0f - (0.2f + 1.0f / 60.0f) / 90.0f, 1e-6f);
        truck->SetPhysics(true);
        // Ten updates of 0.1 s and sixty of 1/60 s each turn it by 0.75.
        for (int i = 0; i < 10; ++i) {
            truck->Update(0.1f);
        }
        ExpectRotation(truck->GetRotation(), -0.75f);
        for (int i = 0; i < 60; ++i) {
            truck->Update(1.0f / 60.0f);
        }
        ExpectRotation(truck->GetRotation(), -1.5f);
        truck->StopHorizontal();
        EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
    }
}

TEST_F(SpacetruckTest, RunningOutOfFuelStopsTurnAndThrustOnThatUpdate)
{
    OwnWorld world;
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    truck->MoveLeft();
    truck->MoveUp();
    // 24 s of both: 24 / 90 + 24 x 0.04 = 1.2267 of a full tank of 1.
    truck->Update(24.0f);
    EXPECT_FLOAT_EQ(truck->GetFuel(), 0.0f);
    EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
    EXPECT_FLOAT_EQ(truck->GetThrust(), 0.0f);
    ExpectNear(truck->GetVelocity(), Vector2<float>(0.0f, 0.96f));  // that update's thrust still counts

    // Empty, nothing starts again.
    truck->MoveUp();
    truck->MoveLeft();
    truck->MoveRight();
    EXPECT_FLOAT_EQ(truck->GetThrust(), 0.0f);
    EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);

    // Wood brings it back.
    truck->AddFuel(0.5f);
    truck->MoveUp();
    EXPECT_FLOAT_EQ(truck->GetThrust(), 1.0f);
}

TEST_F(SpacetruckTest, TouchdownsDamageWhenTooFastAndDitchWhenTooSteep)
{
    // Damage above a squared speed of 0.003 per update; a ditch above 0.5235988 radians
    // (30 degrees) of tilt, which also damages, once. Upside down, the product of the two up
    // directions is -1, whose arc cosine must be pi and not NaN (which would read as upright).
    struct Case
    {
        const char* name;
        float angle;
        float tilt;
        float speed;  // per update
        int damage;
        bool ditch;
    };
    const Case cases[] = {
        {"upright and gentle", 0.0f, 0.0f, std::sqrt(0.0029f), 0, false},
        {"just under the damaging speed", 0.0f, 0.0f, std::sqrt(0.003f * 0.9999f), 0, false},
        {"just over the damaging speed", 0.0f, 0.0f, std::sqrt(0.003f * 1.0001f), 1, false},
        {"just under 30 degrees", 1.0f, 0.5235988f - 0.002f, 0.03f, 0, false},
        {"just under 30 degrees the other way", 1.0f, -(0.5235988f - 0.002f), 0.03f, 0, false},
        {"just over 30 degrees", 1.0f, 0.5235988f + 0.002f, 0.03f, 1, true},
        {"steep and fast is damaged once", 2.0f, 0.8f, 0.1f, 1, true},
        {"upside down", 4.0f, Math::PI, 0.03f, 1, true},
    };
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
        Touchdown(truck, planet, c.angle, c.tilt, c.speed, true);
        EXPECT_NEAR(truck->GetLastImpact(), c.speed * c.speed, 1e-9f);
        EXPECT_EQ(truck->GetDamage(), c.damage);
        EXPECT_EQ(truck->IsDamaged(), c.damage > 0);
        EXPECT_EQ(truck->IsInDitch(), c.ditch);
        EXPECT_TRUE(truck->IsIntact());
        EXPECT_TRUE(truck->IsLanded());
        // A ditch stops the engine; a touchdown any other way leaves it running.
        EXPECT_FLOAT_EQ(truck->GetThrust(), c.ditch ? 0.0f : 1.0f);

        // Standing there does no more harm.
        truck->StopVertical();
        truck->Update(FRAME);
        truck->Update(FRAME);
        EXPECT_EQ(truck->GetDamage(), c.damage);
    }
}

TEST_F(SpacetruckTest, TouchdownStopsTheTurn)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    truck->SetPosition(planet->GetSurfacePosition(0.0f) + Vector2<float>(0.0f, 0.015f));
    truck->AddVelocity(Vector2<float>(0.0f, -0.01f));
    truck->Update(FRAME);
    ASSERT_FALSE(truck->IsOnGround());
    truck->MoveRight();  // in the air, so it takes
    EXPECT_FLOAT_EQ(truck->GetTurn(), 45.0f);
    truck->Update(FRAME);
    ASSERT_TRUE(truck->IsOnGround());
    EXPECT_FLOAT_EQ(truck->GetTurn(), 0.0f);
}

TEST_F(SpacetruckTest, FullThrustLiftsItOffAnyStretchOfGround)
{
    // Standing on the ground puts the truck on the straight line between two terrain
    // vertices, a hair inside the altitude the contact test reads. On a big planet that gap
    // is wider than one update of thrust beats the pull by, which held a truck set down in
    // the middle of a stretch on the ground for as long as it thrust.
    struct Case
    {
        const char* name;
        float radius;
        float share;  // of the way along a stretch of terrain
    };
    const Case cases[] = {
        {"home-sized, at a vertex", 2.0f, 0.0f},
        {"home-sized, mid-stretch", 2.0f, 0.5f},
        {"largest, a quarter along", 3.5f, 0.25f},
        {"largest, mid-stretch", 3.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnWorld world;
        Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), c.radius, 1.0f);
        const float angle = (40.0f + c.share) * 2.0f * Math::PI / static_cast<float>(planet->GetSegmentCount());
        ActorSpace* truck = MakeTruck(planet->GetSurfacePosition(angle), angle);
        for (int i = 0; i < 10; ++i) {
            truck->Update(FRAME);
        }
        ASSERT_TRUE(truck->IsOnGround());
        truck->MoveUp();
        int frames = 0;
        while (truck->IsOnGround() && frames < 120) {
            truck->Update(FRAME);
            ++frames;
        }
        EXPECT_LT(frames, 5);
        for (int i = 0; i < 60; ++i) {
            truck->Update(FRAME);
        }
        EXPECT_FALSE(truck->IsOnGround());
        EXPECT_GT(Math::Magnitude(truck->GetPosition()) - planet->GetSurfaceAltitude(angle), 0.05f);
        truck->Remove();
        game->FlushRemovedObjects();
    }
}

TEST_F(SpacetruckTest, PullingOutOfADitchStandsItUpright)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    Touchdown(truck, planet, 1.2f, 1.0f, 0.03f);
    ASSERT_TRUE(truck->IsInDitch());
    truck->PullOutOfDitch();
    EXPECT_FALSE(truck->IsInDitch());
    const float angle = planet->GetAngleOfPoint(truck->GetPosition());
    EXPECT_NEAR(angle, 1.2f, 1e-3f);
    ExpectRotation(truck->GetRotation(), angle);
    ExpectNear(truck->GetPosition(), planet->GetSurfacePosition(angle));
    EXPECT_EQ(truck->GetDamage(), 1);  // pulling out repairs nothing
}

TEST_F(SpacetruckTest, ThreeDamagesDestroyItAndTheWreckFadesForSixSeconds)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    for (int crash = 1; crash <= 3; ++crash) {
        SCOPED_TRACE(crash);
        EXPECT_TRUE(truck->IsIntact());
        Touchdown(truck, planet, 0.0f, 0.0f, 0.1f);
        EXPECT_EQ(truck->GetDamage(), crash);
    }
    EXPECT_FALSE(truck->IsIntact());
    EXPECT_FLOAT_EQ(truck->GetFadeTime(), 0.0f);
    EXPECT_EQ(truck->GetAlpha(), 255);

    // alpha = trunc((1 - t / 6) x 255)
    truck->Update(0.5f);
    EXPECT_EQ(truck->GetAlpha(), 233);  // 233.75
    truck->Update(2.5f);
    EXPECT_EQ(truck->GetAlpha(), 127);  // 127.5

    // A wreck still falls and lands, and counts the damage on.
    Touchdown(truck, planet, 0.0f, 0.0f, 0.1f);
    EXPECT_EQ(truck->GetDamage(), 4);
    EXPECT_FALSE(truck->IsIntact());
    EXPECT_EQ(truck->GetAlpha(), 126);  // t = 3 + 2/60: 126.08

    truck->Update(2.0f);
    EXPECT_EQ(truck->GetAlpha(), 41);  // t = 5.0333: 41.08
    truck->Update(0.96f);
    EXPECT_EQ(truck->GetAlpha(), 0);  // t = 5.9933: 0.28
    game->FlushRemovedObjects();
    EXPECT_TRUE(IsRegistered(*game, truck));

    truck->Update(0.01f);  // t = 6.0033: it leaves, and the game deletes it at the flush
    EXPECT_TRUE(IsRegistered(*game, truck));
    game->FlushRemovedObjects();
    EXPECT_FALSE(IsRegistered(*game, truck));
}

TEST_F(SpacetruckTest, FiveCargoSlotsFromTheTopDown)
{
    // Slot n = (-0.05, 0.25)(1 - n/4) + (-0.05, 0.045)(n/4).
    const float heights[ActorSpace::CARGO_SLOTS] = {0.25f, 0.19875f, 0.1475f, 0.09625f, 0.045f};
    for (int n = 0; n < ActorSpace::CARGO_SLOTS; ++n) {
        SCOPED_TRACE(n);
        ExpectNear(ActorSpace::GetCargoSlot(n), Vector2<float>(-0.05f, heights[n]), 1e-6f);
    }

    OwnWorld world;
    // Upside down at (1, 2): slot (x, y) lies at (1 - x, 2 - y) in the world.
    ActorSpace* truck = MakeTruck(Vector2<float>(1.0f, 2.0f), Math::PI);
    std::vector<GameObject*> crates;
    for (int n = 0; n < ActorSpace::CARGO_SLOTS; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(truck->IsFull());
        GameObject* crate = MakeCrate();
        crates.push_back(crate);
        ASSERT_TRUE(truck->PickUp(crate));
        EXPECT_FALSE(crate->HasPhysics());
        EXPECT_FALSE(crate->IsFree());
        EXPECT_EQ(crate->GetHolder(), truck);
        EXPECT_EQ(crate->GetParentTransform(), truck);
        ExpectNear(crate->GetPosition(), Vector2<float>(1.05f, 2.0f - heights[n]));
        EXPECT_FALSE(truck->IsEmpty());
    }
    EXPECT_TRUE(truck->IsFull());
    EXPECT_EQ(truck->GetCargo(), std::vector<GameObject*>(crates.rbegin(), crates.rend()));

    GameObject* sixth = MakeCrate();
    EXPECT_FALSE(truck->PickUp(sixth));
    EXPECT_TRUE(sixth->HasPhysics());
    EXPECT_TRUE(sixth->IsFree());
    EXPECT_EQ(sixth->GetHolder(), nullptr);
    EXPECT_EQ(sixth->GetParentTransform(), nullptr);
    ExpectNear(sixth->GetPosition(), Vector2<float>(5.0f, 5.0f));

    // Each update lays the cargo on its side: its own rotation a quarter turn clockwise of
    // the truck's, which it is drawn with.
    truck->Update(FRAME);
    for (GameObject* crate : crates) {
        ExpectRotation(crate->GetRotation(), Math::PI / 2.0f);
    }

    // Out comes the most recently loaded first, at the truck's position plus the slot of the
    // last place (in world axes, not turned with the truck), falling again.
    for (int n = ActorSpace::CARGO_SLOTS - 1; n >= 0; --n) {
        SCOPED_TRACE(n);
        GameObject* crate = truck->Drop();
        ASSERT_EQ(crate, crates[n]);
        EXPECT_TRUE(crate->HasPhysics());
        EXPECT_TRUE(crate->IsFree());
        EXPECT_EQ(crate->GetHolder(), nullptr);
        EXPECT_EQ(crate->GetParentTransform(), nullptr);
        ExpectNear(crate->GetPosition(), Vector2<float>(0.95f, 2.0f + heights[n]));
    }
    EXPECT_TRUE(truck->IsEmpty());
    EXPECT_EQ(truck->Drop(), nullptr);
}

TEST_F(SpacetruckTest, ReleasedCargoLeavesAndTheRestMoveUp)
{
    OwnWorld world;
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    GameObject* first = MakeCrate();
    GameObject* second = MakeCrate();
    GameObject* third = MakeCrate();
    for (GameObject* crate : {first, second, third}) {
        truck->PickUp(crate);
    }
    // The list is third, second, first; the second is at place 1 and comes out at slot 1.
    truck->Release(second);
    EXPECT_EQ(truck->GetCargo(), (std::vector<GameObject*>{third, first}));
    EXPECT_EQ(second->GetHolder(), nullptr);
    EXPECT_TRUE(second->HasPhysics());
    EXPECT_EQ(second->GetParentTransform(), nullptr);
    ExpectNear(second->GetPosition(), ActorSpace::GetCargoSlot(1));
    // The rest are laid out again by place, the newest at the top.
    ExpectNear(third->GetPosition(), ActorSpace::GetCargoSlot(0));
    ExpectNear(first->GetPosition(), ActorSpace::GetCargoSlot(1));

    // Releasing what it does not hold changes nothing.
    truck->Release(second);
    EXPECT_EQ(truck->GetCargo(), (std::vector<GameObject*>{third, first}));
    ExpectNear(second->GetPosition(), ActorSpace::GetCargoSlot(1));

    // Cargo leaving the world (eaten, spoilt) is let go of on its way out.
    first->Remove();
    EXPECT_EQ(truck->GetCargo(), std::vector<GameObject*>{third});
    EXPECT_EQ(first->GetHolder(), nullptr);
    game->FlushRemovedObjects();
    ExpectNear(third->GetPosition(), ActorSpace::GetCargoSlot(0));
    EXPECT_EQ(truck->Drop(), third);
}

TEST_F(SpacetruckTest, FuelAndRepairNeverPassTheirLimits)
{
    OwnWorld world;
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    truck->MoveUp();
    truck->Update(17.5f);  // 0.7 of the tank
    truck->StopVertical();
    ASSERT_NEAR(truck->GetFuel(), 0.3f, 1e-6f);
    truck->AddFuel(0.5f);
    EXPECT_NEAR(truck->GetFuel(), 0.8f, 1e-6f);
    truck->AddFuel(0.5f);
    EXPECT_FLOAT_EQ(truck->GetFuel(), 1.0f);
    truck->AddFuel(0.5f);
    EXPECT_FLOAT_EQ(truck->GetFuel(), 1.0f);

    Planet* planet = world.Add(Vector2<float>(0.0f, 20.0f), 2.0f, 0.0f);
    Touchdown(truck, planet, 0.0f, 0.0f, 0.1f);
    Touchdown(truck, planet, 0.0f, 0.0f, 0.1f);
    ASSERT_EQ(truck->GetDamage(), 2);
    truck->Repair();
    EXPECT_EQ(truck->GetDamage(), 1);
    EXPECT_TRUE(truck->IsDamaged());
    truck->Repair();
    EXPECT_EQ(truck->GetDamage(), 0);
    EXPECT_FALSE(truck->IsDamaged());
    truck->Repair();
    EXPECT_EQ(truck->GetDamage(), 0);
}

TEST_F(SpacetruckTest, FuelLamps)
{
    // n = min(trunc(fuel x 6 + 1), 6), and none for an empty tank.
    struct Case
    {
        float fuel;
        int lamps;
    };
    const Case cases[] = {
        {1.0f, 6}, {0.99f, 6}, {0.8334f, 6}, {0.8333f, 5}, {0.5f, 4}, {0.34f, 3},
        {0.3f, 2}, {0.1f, 1}, {1e-6f, 1}, {0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        EXPECT_EQ(ActorSpace::CountLamps(c.fuel), c.lamps);
    }
}

TEST_F(SpacetruckTest, ExhaustsFollowTheThrustAndThePlumeTheCabin)
{
    OwnWorld world;
    // A quarter turn left at (2, 3): the truck's -y axis is world +x, its +x axis world +y,
    // and an offset (x, y) lies at (2 - y, 3 + x).
    ActorSpace* truck = MakeTruck(Vector2<float>(2.0f, 3.0f), Math::PI / 2.0f);
    truck->MoveUp();
    truck->Update(0.1f);
    ExpectNear(truck->GetEmitter(0).GetPosition(), Vector2<float>(1.984f, 2.955f));
    ExpectNear(truck->GetEmitter(1).GetPosition(), Vector2<float>(1.984f, 2.885f));
    ExpectNear(truck->GetEmitter(2).GetPosition(), Vector2<float>(1.688f, 3.105f));
    ExpectNear(truck->GetEmitter(0).GetDirection(), Vector2<float>(1.0f, 0.0f));
    ExpectNear(truck->GetEmitter(1).GetDirection(), Vector2<float>(1.0f, 0.0f));
    ExpectNear(truck->GetEmitter(2).GetDirection(), Vector2<float>(0.0f, 1.0f));

    // Exhaust 1 while thrusting, then 3 a second less, clamped at 0: gone within a third
    // of a second. The exhausts' rates follow it; the plume is lit only with the settler in.
    truck->StopVertical();
    const float exhausts[] = {1.0f, 0.7f, 0.4f, 0.1f, 0.0f, 0.0f};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) {
            truck->Update(0.1f);
        }
        EXPECT_NEAR(truck->GetExhaust(), exhausts[step], 1e-5f);
        EXPECT_NEAR(truck->GetEmitter(0).GetRate(), 240.0f * exhausts[step], 1e-3f);
        EXPECT_NEAR(truck->GetEmitter(1).GetRate(), 120.0f * exhausts[step], 1e-3f);
        EXPECT_FLOAT_EQ(truck->GetEmitter(2).GetRate(), 0.0f);
    }
    game->SetMode(Game::GAME_MODE_IN_SPACETRUCK);
    truck->Update(0.1f);
    EXPECT_FLOAT_EQ(truck->GetEmitter(2).GetRate(), 5.0f);
    game->SetMode(Game::GAME_MODE_ON_FOOT);
    truck->Update(0.1f);
    EXPECT_FLOAT_EQ(truck->GetEmitter(2).GetRate(), 0.0f);
}

TEST_F(SpacetruckTest, LeavingTheWorldItLetsGoOfItsCargoAndTheCamera)
{
    OwnWorld world;
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
    GameObject* crate = MakeCrate();
    ASSERT_TRUE(truck->PickUp(crate));
    game->GetCamera().SetTarget(truck);

    truck->Remove();
    EXPECT_TRUE(truck->IsEmpty());
    EXPECT_EQ(crate->GetHolder(), nullptr);
    EXPECT_EQ(crate->GetParentTransform(), nullptr);
    EXPECT_TRUE(crate->HasPhysics());
    EXPECT_TRUE(crate->IsFree());
    game->FlushRemovedObjects();
    EXPECT_FALSE(IsRegistered(*game, truck));
    EXPECT_EQ(game->GetCamera().GetTarget(), nullptr);

    // The crate lives on and leaves without reaching for the freed truck.
    EXPECT_TRUE(IsRegistered(*game, crate));
    crate->Update(FRAME);
    crate->Remove();
    game->FlushRemovedObjects();
    EXPECT_FALSE(IsRegistered(*game, crate));
}

TEST_F(SpacetruckTest, UnloadingTheGameWhileItHoldsCargo)
{
    // The game deletes newest first, so cargo made before the truck outlives it and cargo
    // made after goes first; neither way may anything reach for a freed object. Meanwhile
    // the settler carries a sheaf made after him and the game's own truck holds a log.
    LoadGame(false);
    PrairieSettler* settler = game->GetSettler();
    ASSERT_TRUE(settler->PickUp(Game::Spawn<Wheat>(settler->GetPosition())));
    ActorSpace* own = game->GetSpacetruck();
    ASSERT_TRUE(own->PickUp(Game::Spawn<Wood>(own->GetPosition())));
    const int cowsBefore = ScoreStatistics::GetCurrent(KIV::Core::StringBase<char>("cows"));
    auto* older = Game::Spawn<Cow>(Vector2<float>(0.0f, 50.0f), true, 1.0f);
    ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 50.0f));
    GameObject* newer = MakeCrate();
    auto* calf = Game::Spawn<Cow>(Vector2<float>(0.0f, 50.0f), false, 0.8f);
    for (GameObject* cargo : std::vector<GameObject*>{older, newer, calf}) {
        ASSERT_TRUE(truck->PickUp(cargo));
    }
    EXPECT_EQ(ScoreStatistics::GetCurrent(KIV::Core::StringBase<char>("cows")), cowsBefore + 2);
    Frame();
    game->Unload();
    EXPECT_FALSE(game->IsLoaded());
    EXPECT_EQ(game->GetObjectCount(), 0);
    for (const char* key : {"cows", "wheat", "wood"}) {
        EXPECT_EQ(ScoreStatistics::GetCurrent(KIV::Core::StringBase<char>(key)), 0) << key;
    }
}

TEST_F(SpacetruckTest, UpsideDownIsADitchAllRoundThePlanet)
{
    // Upside down the two up directions are opposite, and their product often rounds to a
    // hair below -1, whose arc cosine is NaN: unclamped, that would pass for a gentle landing.
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    for (int i = 0; i < 63; ++i) {
        const float angle = i * 0.1f;
        SCOPED_TRACE(angle);
        ActorSpace* truck = MakeTruck(Vector2<float>(0.0f, 0.0f));
        Touchdown(truck, planet, angle, Math::PI, 0.03f);
        EXPECT_TRUE(truck->IsInDitch());
        EXPECT_EQ(truck->GetDamage(), 1);
        truck->Remove();
    }
    game->FlushRemovedObjects();
}

TEST_F(SpacetruckTest, StarvingInTheFlyingTruckThenCrashingItThreeTimes)
{
    // The settler starves at the controls with the engine running; the game ignores the
    // dead man's keys, so the truck flies on, and the test brings it down hard three times.
    // The wreck fades and goes: nothing the game steers or follows may still point at it.
    LoadGame(false);
    PrairieSettler* settler = game->GetSettler();
    ActorSpace* truck = game->GetSpacetruck();
    ASSERT_NE(settler, nullptr);
    ASSERT_NE(truck, nullptr);
    Run(1.0);
    settler->SetPosition(truck->GetPosition());
    Frame();
    game->HandleInput(GameKeys::ACTION_USE);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
    ASSERT_EQ(game->GetControlledActor(), truck);
    game->GetCamera().SetTarget(truck);  // as the drawing does while the settler flies

    while (settler->GetHunger() < 0.99f) {
        Frame(0.25);
    }
    game->HandleInput(GameKeys::ACTION_UP);
    for (int frame = 0; frame < 600 && !settler->IsDead(); ++frame) {
        Frame();
    }
    ASSERT_TRUE(settler->IsDead());
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_DEAD);
    game->HandleInput(GameKeys::ACTION_VERTICAL_RELEASED);
    EXPECT_FLOAT_EQ(truck->GetThrust(), 1.0f);
    EXPECT_FALSE(truck->IsOnGround());

    const Planet* home = game->GetHomePlanet();
    for (int crash = 1; crash <= 3; ++crash) {
        SCOPED_TRACE(crash);
        const float angle = home->GetAngleOfPoint(truck->GetPosition());
        const Vector2<float> up = Turned(angle, Vector2<float>(0.0f, 1.0f));
        truck->SetPosition(home->GetSurfacePosition(angle) + up * 0.5f);
        truck->SetLocalRotation(AboutZ(angle));
        truck->ClearVelocity();
        truck->AddVelocity(up * -0.08f);
        Frame();
        ASSERT_FALSE(truck->IsOnGround());
        for (int frame = 0; frame < 60 && !truck->IsOnGround(); ++frame) {
            Frame();
        }
        ASSERT_TRUE(truck->IsOnGround());
        EXPECT_EQ(truck->GetDamage(), crash);
    }
    EXPECT_FALSE(truck->IsIntact());
    EXPECT_EQ(game->GetSpacetruck(), nullptr);
    EXPECT_EQ(game->GetControlledActor(), settler);
    EXPECT_NE(game->GetCamera().GetTarget(), truck);

    Run(6.5);
    EXPECT_FALSE(IsRegistered(*game, truck));
    const auto freed = reinterpret_cast<std::uintptr_t>(truck);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(game->GetControlledActor()), freed);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(game->GetCamera().GetTarget()), freed);
    for (int action = GameKeys::ACTION_UP; action <= GameKeys::ACTION_INTERACT; ++action) {
        game->HandleInput(static_cast<GameKeys::Action>(action));
    }
    Run(1.0);
    EXPECT_EQ(game->GetControlledActor(), settler);
}
