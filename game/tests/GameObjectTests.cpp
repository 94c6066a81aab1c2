// World objects on their own: the physics step (gravity, motion, contact, walking, landing,
// spin), alignment, the hop and the distance to a point. Each test puts its objects in a
// world of its own planets, so the expected values follow from the formulas by hand; a
// planet of density 0 has no mass, for the tests of contact alone.
#include "game/objects/GameObject.h"

#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Quaternion.h"

#include <cfloat>
#include <cmath>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;

namespace
{

using RELPRSTTesting::OwnWorld;
using RELPRSTTesting::AboutZ;

// An object whose contact points the test chooses (none at all, or the origin and more).
class Shaped : public GameObject
{
public:
    Shaped(const Vector2<float>& position, const std::vector<Vector2<float>>& points)
        : GameObject(position, Vector2<float>(0.3f, 0.3f), TYPE_ITEM)
    {
        contactPoints = points;
    }
};

// An object that keeps count of where it was put, as plants do.
class Placed : public GameObject
{
public:
    explicit Placed(const Vector2<float>& position) : GameObject(position, Vector2<float>(0.3f, 0.3f), TYPE_ITEM) {}
    void SetPosition(const Vector2<float>& position) override
    {
        ++placements;
        GameObject::SetPosition(position);
    }
    int placements = 0;
};

void ExpectRotation(const Quaternion& actual, float angle)
{
    const Quaternion expected = AboutZ(angle);
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Objects are spawned into the game that is current when they are made, so a demonstration is
// loaded (it never updates objects itself: each test steps its own) to own and delete them.
class GameObjectTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(true);
    }

    GameObject* Make(const Vector2<float>& position, bool physics = true)
    {
        auto* object = Game::Spawn<GameObject>(position, Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
        object->SetPhysics(physics);
        return object;
    }
};

}

TEST_F(GameObjectTest, UsageExample)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    const int before = game->GetObjectCount();
    GameObject* crate = Make(Vector2<float>(0.0f, 2.8f), false);
    EXPECT_EQ(game->GetObjects().count(crate), 1u);  // the game owns it from now on
    EXPECT_TRUE(crate->IsVisible());
    EXPECT_TRUE(crate->IsFree());
    EXPECT_FALSE(crate->IsCarryable());
    EXPECT_EQ(crate->GetAlpha(), 255);
    ASSERT_EQ(crate->GetContactPoints().size(), 1u);
    EXPECT_EQ(crate->GetContactPoints()[0], Vector2<float>(0.0f, 0.0f));

    // With physics it falls, lands and rests on the terrain under it.
    crate->SetPhysics(true);
    for (int frame = 0; frame < 240 && !crate->IsOnGround(); ++frame) {
        crate->Update(FRAME);
    }
    EXPECT_TRUE(crate->IsOnGround());
    EXPECT_EQ(crate->GetNearestPlanet(), planet);
    EXPECT_GT(crate->GetLastImpact(), 0.0f);
    crate->Update(FRAME);
    EXPECT_TRUE(crate->IsOnGround());
    const Vector2<float> position = crate->GetPosition();
    EXPECT_NEAR(Math::Magnitude(position), planet->GetSurfaceAltitude(planet->GetAngleOfPoint(position)), 0.01f);

    // It leaves through the game, which deletes it at the end of its next update.
    crate->Remove();
    game->FlushRemovedObjects();
    EXPECT_EQ(game->GetObjectCount(), before);
}

TEST_F(GameObjectTest, WithoutPhysicsItStaysButKnowsItsPlanet)
{
    OwnWorld world;
    Planet* home = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    Planet* far = world.Add(Vector2<float>(20.0f, 0.0f), 2.0f, 1.0f);
    GameObject* post = Make(Vector2<float>(0.0f, 5.0f), false);
    post->AddVelocity(Vector2<float>(0.1f, 0.0f));
    post->Update(0.5f);
    EXPECT_EQ(post->GetPosition(), Vector2<float>(0.0f, 5.0f));
    EXPECT_EQ(post->GetVelocity(), Vector2<float>(0.1f, 0.0f));
    EXPECT_EQ(post->GetNearestPlanet(), home);
    EXPECT_FALSE(post->IsOnGround());

    post->SetPosition(Vector2<float>(20.0f, 5.0f));
    post->Update(0.5f);
    EXPECT_EQ(post->GetNearestPlanet(), far);
    EXPECT_EQ(post->GetPosition(), Vector2<float>(20.0f, 5.0f));
}

TEST_F(GameObjectTest, GravityAndMotionBothGrowWithTheStep)
{
    // A planet of radius 1 and density 1 has the mass 4.2e9, so G m M = 6.67428e-12 x 4.2e9
    // = 0.028031976, and a planet 5 away adds 0.028031976 / 5^3 = 2.2425581e-4 a second
    // along the direction to it. A velocity is the distance of a sixtieth of a second, so a
    // half-second update moves the object by thirty of them.
    struct Case
    {
        const char* name;
        std::vector<Vector2<float>> planets;
        float dt;
        Vector2<float> pull;
    };
    const Case cases[] = {
        {"a planet 5 below, half a second", {{0.0f, -5.0f}}, 0.5f, {0.0f, -1.1212790e-4f}},
        {"a quarter second pulls half as much", {{0.0f, -5.0f}}, 0.25f, {0.0f, -5.6063952e-5f}},
        {"no time: no pull and no motion", {{0.0f, -5.0f}}, 0.0f, {0.0f, 0.0f}},
        {"8 to the side, falling off as the cube", {{8.0f, 0.0f}}, 0.5f, {2.7374977e-5f, 0.0f}},
        {"along the diagonal (3, 4)", {{3.0f, 4.0f}}, 0.5f, {6.7276742e-5f, 8.9702323e-5f}},
        {"exactly 10 away pulls nothing", {{6.0f, 8.0f}}, 0.5f, {0.0f, 0.0f}},
        {"just inside 10 pulls", {{0.0f, -9.5f}}, 0.5f, {0.0f, -1.6347559e-5f}},
        {"two opposite planets cancel", {{0.0f, -5.0f}, {0.0f, 5.0f}}, 0.5f, {0.0f, 0.0f}},
        {"two planets add up", {{0.0f, -5.0f}, {8.0f, 0.0f}}, 0.5f, {2.7374977e-5f, -1.1212790e-4f}},
    };
    const Vector2<float> start(0.1f, 0.02f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnWorld world;
        for (const Vector2<float>& centre : c.planets) {
            world.Add(centre, 1.0f, 1.0f);
        }
        GameObject* stone = Make(Vector2<float>(0.0f, 0.0f));
        stone->AddVelocity(start);
        stone->Update(c.dt);
        ExpectNear(stone->GetVelocity() - start, c.pull, 2e-8f);
        ExpectNear(stone->GetPosition(), (start + c.pull) * (c.dt * 60.0f), 1e-6f);
        EXPECT_FALSE(stone->IsOnGround());
    }
}

TEST_F(GameObjectTest, ASecondOfMotionIsTheSameAtAnyFrameRate)
{
    // A slow machine draws fewer frames; what happens in a second must not depend on it.
    // Coasting is exact; a fall differs only by the coarser steps of the integration.
    struct Outcome
    {
        Vector2<float> coasted;
        Vector2<float> fell;
    };
    auto secondAt = [this](int rate) {
        Outcome outcome;
        {
            OwnWorld world;  // empty space
            GameObject* drifter = Make(Vector2<float>(0.0f, 0.0f));
            drifter->AddVelocity(Vector2<float>(0.01f, -0.005f));
            for (int i = 0; i < rate; ++i) {
                drifter->Update(1.0f / static_cast<float>(rate));
            }
            outcome.coasted = drifter->GetPosition();
        }
        {
            OwnWorld world;
            world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
            GameObject* stone = Make(Vector2<float>(0.0f, 3.0f));
            for (int i = 0; i < rate; ++i) {
                stone->Update(1.0f / static_cast<float>(rate));
            }
            outcome.fell = stone->GetPosition();
        }
        return outcome;
    };
    const Outcome tuned = secondAt(60);
    ExpectNear(tuned.coasted, Vector2<float>(0.6f, -0.3f), 1e-5f);
    ASSERT_LT(tuned.fell.y, 2.9f);  // it did fall, and not yet to the ground
    for (int rate : {10, 15, 30, 144}) {
        SCOPED_TRACE(rate);
        const Outcome outcome = secondAt(rate);
        ExpectNear(outcome.coasted, tuned.coasted, 1e-5f);
        EXPECT_NEAR(3.0f - outcome.fell.y, 3.0f - tuned.fell.y, 0.1f * (3.0f - tuned.fell.y));
    }
}

TEST_F(GameObjectTest, AtAPlanetsCentreOrWithoutPlanetsNothingBreaks)
{
    {
        SCOPED_TRACE("at the centre, and a hair beside it");
        OwnWorld world;
        Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
        for (const Vector2<float>& start : {Vector2<float>(0.0f, 0.0f), Vector2<float>(1e-7f, 0.0f)}) {
            GameObject* part = Make(start);
            part->Update(FRAME);
            // No pull from a planet it sits inside of; it touches the ground at once and is
            // put on the surface in its direction (straight up from the very centre).
            EXPECT_EQ(part->GetVelocity(), Vector2<float>(0.0f, 0.0f));
            EXPECT_TRUE(part->IsOnGround());
            const Vector2<float> position = part->GetPosition();
            ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
            ExpectNear(position, planet->GetSurfacePosition(planet->GetAngleOfPoint(start)), 1e-6f);
        }
        EXPECT_EQ(planet->GetSurfacePosition(0.0f), Vector2<float>(0.0f, planet->GetSurfaceAltitude(0.0f)));
    }
    {
        SCOPED_TRACE("a world without planets");
        OwnWorld world;
        GameObject* drifter = Make(Vector2<float>(1.0f, 1.0f));
        drifter->AddVelocity(Vector2<float>(0.1f, 0.0f));
        drifter->SetSpin(0.5f);
        drifter->Update(0.25f);
        EXPECT_EQ(drifter->GetNearestPlanet(), nullptr);
        EXPECT_FALSE(drifter->IsOnGround());
        ExpectNear(drifter->GetPosition(), Vector2<float>(2.5f, 1.0f), 1e-6f);
        const Quaternion turned = drifter->GetRotation();
        drifter->AlignToPlanet();  // nothing to align to
        EXPECT_EQ(drifter->GetRotation(), turned);
    }
}

TEST_F(GameObjectTest, ContactPointsLiftTheObjectOntoTheSurface)
{
    // The origin stands 0.05 above the terrain at the top of the planet; a point that dips
    // below puts the object where that point lies on the surface, and the first point found
    // touching ends the search.
    struct Case
    {
        const char* name;
        float above;  // the origin's height over the terrain at angle 0
        float rotation;
        std::vector<Vector2<float>> extra;
        float lift;  // the origin's height over the terrain afterwards
    };
    const Case cases[] = {
        {"the origin below the ground", -0.05f, 0.0f, {}, 0.0f},
        {"a second point below, upright", 0.05f, 0.0f, {{0.0f, -0.1f}}, 0.1f},
        {"the same point on an object turned a quarter", 0.05f, Math::PI / 2.0f, {{-0.1f, 0.0f}}, 0.1f},
        {"the first touching point ends the search", 0.05f, 0.0f, {{0.0f, -0.1f}, {0.0f, -0.2f}}, 0.1f},
        {"a point in the air is passed over", 0.05f, 0.0f, {{0.0f, 0.3f}, {0.0f, -0.15f}}, 0.15f},
    };
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    const float ground = planet->GetSurfaceAltitude(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* sheaf = Make(Vector2<float>(0.0f, ground + c.above));
        sheaf->SetLocalRotation(AboutZ(c.rotation));
        for (const Vector2<float>& point : c.extra) {
            sheaf->AddContactPoint(point);
        }
        sheaf->Update(FRAME);
        EXPECT_TRUE(sheaf->IsOnGround());
        ExpectNear(sheaf->GetPosition(), Vector2<float>(0.0f, ground + c.lift), 1e-5f);
        ExpectRotation(sheaf->GetRotation(), c.rotation);
    }

    GameObject* high = Make(Vector2<float>(0.0f, ground + 0.05f));
    high->AddContactPoint(Vector2<float>(0.0f, -0.04f));
    high->Update(FRAME);
    EXPECT_FALSE(high->IsOnGround());
    EXPECT_EQ(high->GetPosition(), Vector2<float>(0.0f, ground + 0.05f));
}

TEST_F(GameObjectTest, WalkingHappensOnlyOnTheGround)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    const float ground = planet->GetSurfaceAltitude(0.0f);
    {
        // At the top the surface runs along x: 0.6 units a second for half a second is 0.3
        // toward +x (smaller angles), then the object is put back on the surface there.
        SCOPED_TRACE("forwards and backwards on the ground");
        for (float speed : {0.6f, -0.6f}) {
            GameObject* walker = Make(Vector2<float>(0.0f, ground - 0.01f));
            walker->SetWalkSpeed(speed);
            walker->Update(0.5f);
            const Vector2<float> walked(speed * 0.5f, ground - 0.01f);
            EXPECT_TRUE(walker->IsOnGround());
            ExpectNear(walker->GetPosition(), planet->GetSurfacePosition(planet->GetAngleOfPoint(walked)), 1e-6f);
            EXPECT_GT(walker->GetPosition().x * speed, 0.0f);  // positive speeds walk toward +x here
        }
    }
    {
        SCOPED_TRACE("in the air");
        GameObject* jumper = Make(Vector2<float>(0.0f, ground + 1.0f));
        jumper->SetWalkSpeed(0.6f);
        jumper->AddVelocity(Vector2<float>(0.0f, -0.004f));  // 0.12 in half a second
        jumper->Update(0.5f);
        EXPECT_FALSE(jumper->IsOnGround());
        ExpectNear(jumper->GetPosition(), Vector2<float>(0.0f, ground + 0.88f), 1e-6f);
    }
}

TEST_F(GameObjectTest, LandingStopsDeadAndKeepsTheImpact)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    const float ground = planet->GetSurfaceAltitude(0.0f);
    GameObject* calf = Make(Vector2<float>(0.0f, ground + 0.03f));
    calf->AddVelocity(Vector2<float>(0.004f, -0.05f));
    calf->SetSpin(0.3f);
    calf->Update(FRAME);
    EXPECT_TRUE(calf->IsOnGround());
    EXPECT_FLOAT_EQ(calf->GetLastImpact(), 0.004f * 0.004f + 0.05f * 0.05f);  // 0.002516
    EXPECT_EQ(calf->GetVelocity(), Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(calf->GetSpin(), 0.0f);
    ExpectRotation(calf->GetRotation(), 0.0f);  // the spin stopped before it turned
    const Vector2<float> touched(0.004f, ground - 0.02f);
    ExpectNear(calf->GetPosition(), planet->GetSurfacePosition(planet->GetAngleOfPoint(touched)), 1e-6f);
}

TEST_F(GameObjectTest, SpinTurnsAndDecaysToRest)
{
    OwnWorld world;  // no planets: nothing lands, nothing pulls
    {
        SCOPED_TRACE("quarter-second steps");
        // 0.5 turns 0.125 and decays by 1.2 x 0.25 = 0.3 to 0.2; then 0.2 turns 0.05 and
        // would decay past 0, so it stops there; a stopped spin turns nothing more.
        const float steps[][2] = {{0.2f, 0.125f}, {0.0f, 0.175f}, {0.0f, 0.175f}};
        for (float sign : {1.0f, -1.0f}) {
            GameObject* seed = Make(Vector2<float>(0.0f, 0.0f));
            seed->SetSpin(0.5f * sign);
            for (const auto& step : steps) {
                seed->Update(0.25f);
                EXPECT_NEAR(seed->GetSpin(), step[0] * sign, 1e-6f);
                ExpectRotation(seed->GetRotation(), step[1] * sign);
            }
        }
    }
    {
        SCOPED_TRACE("frames of 1/60 s: at rest after 0.5 / 1.2 = 0.41667 s, never reversed");
        GameObject* seed = Make(Vector2<float>(0.0f, 0.0f));
        seed->SetSpin(0.5f);
        for (int frame = 1; frame <= 30; ++frame) {
            seed->Update(FRAME);
            EXPECT_GE(seed->GetSpin(), 0.0f);
            if (frame == 24) {
                EXPECT_NEAR(seed->GetSpin(), 0.02f, 1e-5f);
            }
        }
        EXPECT_EQ(seed->GetSpin(), 0.0f);
    }
}

TEST_F(GameObjectTest, AlignAndPlaceOnAPlanet)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(3.0f, -1.0f), 2.0f, 1.0f);
    auto* fence = Game::Spawn<Placed>(Vector2<float>(0.0f, 0.0f));
    fence->PlaceOnPlanet(planet, 1.0f);
    EXPECT_EQ(fence->placements, 1);  // through the kind's own SetPosition
    EXPECT_EQ(fence->GetPosition(), planet->GetSurfacePosition(1.0f));

    fence->SetSpin(2.0f);
    fence->AlignToPlanet();
    ExpectRotation(fence->GetRotation(), planet->GetAngleOfPoint(fence->GetPosition()));
    EXPECT_NEAR(planet->GetAngleOfPoint(fence->GetPosition()), 1.0f, 0.01f);
    EXPECT_EQ(fence->GetSpin(), 0.0f);
}

TEST_F(GameObjectTest, HopLeansUpToAQuarterTurnEitherWay)
{
    OwnWorld world;
    {
        // a = pi/4 - r/32767 x pi/2 turns the impulse (0, 0.01) on top of the object's own
        // turn, so it points a + rotation from the object's up. The seeds 20057 and 30091 draw
        // 0 and 32767, a lean of a whole eighth of a turn either way.
        SCOPED_TRACE("the draw decides the lean");
        const float rotations[] = {0.0f, Math::PI / 2.0f, -1.0f};
        struct Case
        {
            unsigned seed;
            Vector2<float> velocity[3];  // for each of the rotations
        };
        const Case cases[] = {
            {1u, {{-0.00705715639f, 0.00708495191f}, {-0.00708495161f, -0.0070571567f}, {0.00214878359f, 0.0097664082f}}},  // draws 41
            {2u, {{-0.00705579774f, 0.00708630498f}, {-0.00708630467f, -0.00705579805f}, {0.00215065624f, 0.00976599599f}}},  // draws 45
            {99u, {{-0.00694764525f, 0.00719237273f}, {-0.00719237243f, -0.00694764556f}, {0.00229834422f, 0.00973229746f}}},  // draws 361
            {20261216u, {{-0.004752738f, 0.00879837948f}, {-0.00879837927f, -0.00475273839f}, {0.00483566575f, 0.00875307585f}}},  // draws 6052
            {20057u, {{-0.00707106797f, 0.00707106766f}, {-0.00707106735f, -0.00707106828f}, {0.00212958394f, 0.00977061269f}}},  // draws 0
            {30091u, {{0.00707106797f, 0.00707106766f}, {-0.00707106797f, 0.00707106766f}, {0.00977061259f, -0.00212958437f}}},  // draws 32767
        };
        for (const Case& c : cases) {
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", turned by " << rotations[k]);
                Math::SeedRandom(c.seed);
                GameObject* child = Make(Vector2<float>(0.0f, 0.0f), false);
                child->SetLocalRotation(AboutZ(rotations[k]));
                child->Hop();
                ExpectNear(child->GetVelocity(), c.velocity[k], 1e-8f);
            }
        }
    }
    {
        SCOPED_TRACE("many hops of an upright object");
        Math::SeedRandom(5);
        GameObject* child = Make(Vector2<float>(0.0f, 0.0f), false);
        bool left = false;
        bool right = false;
        for (int i = 0; i < 200; ++i) {
            child->ClearVelocity();
            child->Hop();
            const Vector2<float> v = child->GetVelocity();
            EXPECT_NEAR(Math::Magnitude(v), 0.01f, 1e-7f);
            EXPECT_GE(v.y, 0.01f * std::cos(Math::PI / 4.0f) - 1e-7f);
            left = left || v.x < 0.0f;
            right = right || v.x > 0.0f;
        }
        EXPECT_TRUE(left && right);
    }
}

TEST_F(GameObjectTest, DistanceToAPointOverTheContactPoints)
{
    OwnWorld world;
    GameObject* cow = Make(Vector2<float>(1.0f, 2.0f), false);
    cow->SetLocalRotation(AboutZ(Math::PI / 2.0f));
    cow->AddContactPoint(Vector2<float>(0.5f, 0.0f));  // turned, it lies 0.5 above the origin
    struct Case
    {
        const char* name;
        Vector2<float> point;
        float expected;
    };
    const Case cases[] = {
        {"on the origin", {1.0f, 2.0f}, 0.0f},
        {"on the turned point", {1.0f, 2.5f}, 0.0f},
        {"nearer the turned point", {1.0f, 3.0f}, 0.25f},
        {"nearer the origin", {1.0f, 1.0f}, 1.0f},
        {"to the side", {4.0f, 2.0f}, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(cow->DistanceSquaredTo(c.point), c.expected, 1e-6f);
    }

    auto* ghost = Game::Spawn<Shaped>(Vector2<float>(0.0f, 0.0f), std::vector<Vector2<float>>());
    EXPECT_EQ(ghost->DistanceSquaredTo(Vector2<float>(0.0f, 0.0f)), FLT_MAX);
}
