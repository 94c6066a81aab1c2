// Walking actors on their own: steering, the held jump and its lean, standing upright in the
// air, and carrying one object (taking it, refusing a second, dropping it where it rides,
// letting go when it leaves the world or when the carrier goes first), and the guide's tip
// for what it takes. Each test puts the
// actor in a world of its own planets, so the expected values follow from the formulas.
#include "game/objects/ActorPlanetary.h"

#include "game/objects/Cow.h"
#include "game/objects/Items.h"
#include "game/objects/Seed.h"
#include "game/tests/GameWorldFixture.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <functional>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;

namespace
{

using RELPRSTTesting::OwnWorld;
using RELPRSTTesting::AboutZ;

constexpr float SPEED = 0.7f;

// The direction a rotation about z turns the up axis (0, 1) to.
Vector2<float> Up(float angle)
{
    return Vector2<float>(-std::sin(angle), std::cos(angle));
}

void ExpectRotation(const Quaternion& actual, float angle)
{
    const Quaternion expected = AboutZ(angle);
    // q and -q are the same turn.
    const float sign = actual.w * expected.w + actual.z * expected.z < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.z * sign, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w * sign, expected.w, 1e-5f);
}

void ExpectNear(const Vector2<float>& actual, const Vector2<float>& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Objects are spawned into the game current when they are made; a demonstration never updates
// them itself, so each test steps its own and the game deletes them at the end.
class ActorTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(true);
    }

    ActorPlanetary* MakeActor(const Vector2<float>& position)
    {
        return Game::Spawn<ActorPlanetary>(position, Vector2<float>(0.3f, 0.3f), SPEED, GameObject::TYPE_SETTLER);
    }

    GameObject* MakeItem(const Vector2<float>& position)
    {
        auto* item = Game::Spawn<GameObject>(position, Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
        item->SetPhysics(true);
        return item;
    }

    // Stands the actor on the planet at the angle (between terrain vertices, where the ground
    // holds it) and lets it land.
    void Stand(ActorPlanetary* actor, Planet* planet, float angle)
    {
        actor->PlaceOnPlanet(planet, angle);
        actor->AlignToPlanet();
        actor->Update(FRAME);
        ASSERT_TRUE(actor->IsOnGround());
    }
};

}

TEST_F(ActorTest, UsageExample)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    ActorPlanetary* walker = MakeActor(Vector2<float>(0.0f, 0.0f));
    EXPECT_TRUE(walker->HasPhysics());
    EXPECT_TRUE(walker->IsEmpty());
    EXPECT_FALSE(walker->IsFull());
    Stand(walker, planet, 0.5f);

    // Left walks toward smaller angles, which on top of the planet is +x; it stays upright.
    const float start = planet->GetAngleOfPoint(walker->GetPosition());
    walker->MoveLeft();
    for (int frame = 0; frame < 30; ++frame) {
        walker->Update(FRAME);
    }
    const float walked = planet->GetAngleOfPoint(walker->GetPosition());
    EXPECT_LT(walked, start);
    EXPECT_TRUE(walker->IsOnGround());
    ExpectRotation(walker->GetRotation(), walked);

    // It picks a crate up, carries it above its head, and puts it down where it rode.
    GameObject* crate = MakeItem(walker->GetPosition());
    EXPECT_TRUE(walker->PickUp(crate));
    EXPECT_TRUE(walker->IsFull());
    EXPECT_EQ(walker->GetCarried(), crate);
    walker->MoveRight();
    walker->Update(FRAME);
    EXPECT_GT(planet->GetAngleOfPoint(walker->GetPosition()), walked);
    EXPECT_EQ(walker->Drop(), crate);
    EXPECT_TRUE(walker->IsEmpty());
    EXPECT_EQ(walker->Drop(), nullptr);
}

TEST_F(ActorTest, SteeringSetsWalkingAndJumping)
{
    struct Case
    {
        const char* name;
        void (ActorPlanetary::*operation)();
        float walk;    // walking speed afterwards, from 0.25 and not jumping
        bool jumping;  // afterwards, from jumping
    };
    const Case cases[] = {
        {"left", &ActorPlanetary::MoveLeft, SPEED, true},
        {"right", &ActorPlanetary::MoveRight, -SPEED, true},
        {"horizontal released", &ActorPlanetary::StopHorizontal, 0.0f, true},
        {"up", &ActorPlanetary::MoveUp, 0.25f, true},
        {"down does nothing", &ActorPlanetary::MoveDown, 0.25f, true},
        {"vertical released", &ActorPlanetary::StopVertical, 0.25f, false},
    };
    OwnWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorPlanetary* actor = MakeActor(Vector2<float>(0.0f, 5.0f));
        actor->AddVelocity(Vector2<float>(0.01f, 0.02f));
        actor->SetWalkSpeed(0.25f);
        (actor->*c.operation)();
        EXPECT_EQ(actor->GetWalkSpeed(), c.walk);
        EXPECT_EQ(actor->GetVelocity(), Vector2<float>(0.01f, 0.02f));

        ActorPlanetary* jumper = MakeActor(Vector2<float>(0.0f, 5.0f));
        jumper->MoveUp();
        (jumper->*c.operation)();
        EXPECT_EQ(jumper->IsJumping(), c.jumping);
    }
}

TEST_F(ActorTest, AHeldJumpHopsAlongTheUpAxisAgainAtEveryLanding)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f);
    {
        SCOPED_TRACE("standing: straight up, every landing");
        ActorPlanetary* hopper = MakeActor(Vector2<float>(0.0f, 0.0f));
        Stand(hopper, planet, 0.5f);
        hopper->MoveUp();
        int jumps = 0;
        for (int frame = 0; frame < 600; ++frame) {
            hopper->Update(FRAME);
            if (hopper->IsOnGround()) {
                // Landed this update and pushed off at once along its own up axis, which
                // points away from the centre.
                ++jumps;
                const float angle = planet->GetAngleOfPoint(hopper->GetPosition());
                ExpectNear(hopper->GetVelocity(), Up(angle) * ActorPlanetary::JUMP_IMPULSE, 2e-4f);
            }
        }
        EXPECT_GE(jumps, 3);

        hopper->StopVertical();
        for (int frame = 0; frame < 240; ++frame) {
            hopper->Update(FRAME);
        }
        EXPECT_TRUE(hopper->IsOnGround());
        EXPECT_EQ(hopper->GetVelocity(), Vector2<float>(0.0f, 0.0f));
    }
    {
        SCOPED_TRACE("walking: leaning 45 degrees the way it walks");
        for (const float walk : {SPEED, -SPEED}) {
            ActorPlanetary* hopper = MakeActor(Vector2<float>(0.0f, 0.0f));
            Stand(hopper, planet, 0.5f);
            walk > 0.0f ? hopper->MoveLeft() : hopper->MoveRight();
            hopper->MoveUp();
            hopper->Update(FRAME);
            ASSERT_TRUE(hopper->IsOnGround());
            // Left (positive) walks toward smaller angles: the jump turns clockwise by 45.
            const float angle = planet->GetAngleOfPoint(hopper->GetPosition());
            const float lean = walk > 0.0f ? -Math::PI / 4.0f : Math::PI / 4.0f;
            ExpectNear(hopper->GetVelocity(), Up(angle + lean) * ActorPlanetary::JUMP_IMPULSE, 2e-4f);
        }
    }
}

TEST_F(ActorTest, InTheAirItIsTurnedUprightOnEveryUpdate)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(3.0f, -1.0f), 2.0f, 1.0f);
    ActorPlanetary* flier = MakeActor(Vector2<float>(3.0f, 3.0f));
    flier->AddVelocity(Vector2<float>(0.05f, 0.0f));
    for (int frame = 0; frame < 20; ++frame) {
        // Whatever tips it over between updates, each update ends with it upright.
        flier->SetLocalRotation(AboutZ(0.3f * frame));
        flier->Update(FRAME);
        ASSERT_FALSE(flier->IsOnGround());
        ExpectRotation(flier->GetRotation(), planet->GetAngleOfPoint(flier->GetPosition()));
    }
    EXPECT_GT(planet->GetAngleOfPoint(flier->GetPosition()), 4.5f);  // it flew round to the right
}

TEST_F(ActorTest, ACarriedObjectRidesAboveTheHeadAndTurnsWithIt)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
    ActorPlanetary* carrier = MakeActor(Vector2<float>(0.0f, 0.0f));
    Stand(carrier, planet, 0.5f);
    GameObject* sheaf = MakeItem(Vector2<float>(1.0f, 0.0f));
    sheaf->SetCarryable(false);  // the carrier does not ask: the game offers only carryables

    ASSERT_TRUE(carrier->PickUp(sheaf));
    EXPECT_EQ(sheaf->GetHolder(), carrier);
    EXPECT_FALSE(sheaf->HasPhysics());
    EXPECT_FALSE(sheaf->IsFree());
    EXPECT_EQ(sheaf->GetParentTransform(), carrier);
    EXPECT_EQ(sheaf->GetLocalTranslation().x, 0.0f);
    EXPECT_EQ(sheaf->GetLocalTranslation().y, ActorPlanetary::CARRY_HEIGHT);
    const float standing = planet->GetAngleOfPoint(carrier->GetPosition());
    ExpectNear(sheaf->GetPosition(), carrier->GetPosition() + Up(standing) * 0.22f, 1e-5f);

    // Walking round the planet, it stays 0.22 along the carrier's up axis.
    carrier->MoveRight();
    for (int frame = 0; frame < 60; ++frame) {
        carrier->Update(FRAME);
        sheaf->Update(FRAME);
    }
    const float angle = planet->GetAngleOfPoint(carrier->GetPosition());
    EXPECT_GT(angle, standing + 0.15f);
    ExpectNear(sheaf->GetPosition(), carrier->GetPosition() + Up(angle) * 0.22f, 1e-5f);
}

TEST_F(ActorTest, PickingUpWhileHoldingChangesNothing)
{
    OwnWorld world;
    ActorPlanetary* carrier = MakeActor(Vector2<float>(0.0f, 5.0f));
    GameObject* first = MakeItem(Vector2<float>(0.0f, 5.0f));
    GameObject* second = MakeItem(Vector2<float>(1.0f, 5.0f));
    ASSERT_TRUE(carrier->PickUp(first));

    EXPECT_FALSE(carrier->PickUp(second));
    EXPECT_EQ(carrier->GetCarried(), first);
    EXPECT_EQ(first->GetHolder(), carrier);
    EXPECT_EQ(second->GetHolder(), nullptr);
    EXPECT_EQ(second->GetParentTransform(), nullptr);
    EXPECT_TRUE(second->HasPhysics());
    EXPECT_TRUE(second->IsFree());
    EXPECT_EQ(second->GetPosition(), Vector2<float>(1.0f, 5.0f));
}

TEST_F(ActorTest, AHeldObjectKeepsItsVelocityAndFallsFromWhereItRodeWithIt)
{
    OwnWorld world;
    Planet* planet = world.Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);  // no pull: motion alone
    ActorPlanetary* carrier = MakeActor(Vector2<float>(0.0f, 0.0f));
    Stand(carrier, planet, 0.5f);
    GameObject* stone = MakeItem(carrier->GetPosition());
    stone->AddVelocity(Vector2<float>(0.001f, 0.002f));
    ASSERT_TRUE(carrier->PickUp(stone));

    for (int frame = 0; frame < 10; ++frame) {
        carrier->Update(FRAME);
        stone->Update(FRAME);
    }
    EXPECT_EQ(stone->GetVelocity(), Vector2<float>(0.001f, 0.002f));
    EXPECT_EQ(stone->GetLocalTranslation().y, ActorPlanetary::CARRY_HEIGHT);

    const float standing = planet->GetAngleOfPoint(carrier->GetPosition());
    const Vector2<float> above = carrier->GetPosition() + Up(standing) * 0.22f;
    EXPECT_EQ(carrier->Drop(), stone);
    EXPECT_EQ(stone->GetHolder(), nullptr);
    EXPECT_EQ(stone->GetParentTransform(), nullptr);
    EXPECT_TRUE(stone->HasPhysics());
    EXPECT_TRUE(stone->IsFree());
    ExpectNear(stone->GetPosition(), above, 1e-5f);
    stone->Update(FRAME);
    ExpectNear(stone->GetPosition(), above + Vector2<float>(0.001f, 0.002f), 1e-5f);
}

TEST_F(ActorTest, ReleaseLetsGoOnlyOfTheCarriedObject)
{
    OwnWorld world;
    const int before = game->GetObjectCount();
    ActorPlanetary* carrier = MakeActor(Vector2<float>(0.0f, 5.0f));
    GameObject* held = MakeItem(Vector2<float>(0.0f, 5.0f));
    GameObject* other = MakeItem(Vector2<float>(1.0f, 5.0f));
    ASSERT_TRUE(carrier->PickUp(held));

    carrier->Release(other);
    carrier->Release(nullptr);
    EXPECT_EQ(carrier->GetCarried(), held);
    EXPECT_EQ(held->GetHolder(), carrier);
    EXPECT_FALSE(held->HasPhysics());

    // Leaving the world, the held object is let go of first.
    held->Remove();
    EXPECT_TRUE(carrier->IsEmpty());
    EXPECT_EQ(held->GetHolder(), nullptr);
    EXPECT_EQ(held->GetParentTransform(), nullptr);
    ExpectNear(held->GetPosition(), Vector2<float>(0.0f, 5.22f), 1e-6f);
    game->FlushRemovedObjects();
    EXPECT_EQ(game->GetObjectCount(), before + 2);
}

TEST_F(ActorTest, ACarriedObjectOutlivesItsCarrier)
{
    OwnWorld world;
    const int before = game->GetObjectCount();
    GameObject* log = MakeItem(Vector2<float>(0.0f, 5.0f));
    ActorPlanetary* carrier = MakeActor(Vector2<float>(0.0f, 5.0f));
    ASSERT_TRUE(carrier->PickUp(log));
    carrier->Remove();
    game->FlushRemovedObjects();

    EXPECT_EQ(log->GetHolder(), nullptr);
    EXPECT_EQ(log->GetParentTransform(), nullptr);
    EXPECT_TRUE(log->HasPhysics());
    EXPECT_TRUE(log->IsFree());
    ExpectNear(log->GetPosition(), Vector2<float>(0.0f, 5.22f), 1e-6f);
    log->Remove();  // would tell a freed holder to let go
    game->FlushRemovedObjects();
    EXPECT_EQ(game->GetObjectCount(), before);
}

TEST_F(ActorTest, AtUnloadCarriersGoBeforeOlderObjectsTheyHoldAndAfterNewerOnes)
{
    // The game deletes newest first; neither order may touch a freed object (the sanitizer
    // build tells).
    GameObject* older = MakeItem(Vector2<float>(0.0f, 5.0f));
    ActorPlanetary* first = MakeActor(Vector2<float>(0.0f, 5.0f));
    ActorPlanetary* second = MakeActor(Vector2<float>(2.0f, 5.0f));
    GameObject* newer = MakeItem(Vector2<float>(2.0f, 5.0f));
    ASSERT_TRUE(first->PickUp(older));
    ASSERT_TRUE(second->PickUp(newer));
    game->Unload();
    EXPECT_EQ(game->GetObjectCount(), 0);
}

TEST_F(ActorTest, PickingUpAsksForTheTipOfWhatItTakes)
{
    // A played game's guide shows its introduction and queues the tips asked for meanwhile;
    // each case asks for its own.
    game.reset();
    LoadGame(false);
    struct Case
    {
        const char* name;
        std::function<GameObject*()> make;
        int tip;  // -1: none
    };
    const Vector2<float> at(0.0f, 5.0f);
    const Case cases[] = {
        {"wood", [&] { return Game::Spawn<Wood>(at); }, 6},
        {"meat", [&] { return Game::Spawn<Meat>(at); }, 8},
        {"wheat", [&] { return Game::Spawn<Wheat>(at); }, 7},
        {"a cow", [&] { return Game::Spawn<Cow>(at, true, 1.0f); }, 9},
        {"a seed",
         [&] { return Game::Spawn<Seed>(PlantSpecies::TREE, 1, 1.0f, nullptr, 0.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)); }, 10},
        {"anything else", [&] { return MakeItem(at); }, -1},
    };
    const Guide* guide = game->GetGuide();
    ASSERT_NE(guide, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int current = guide->GetCurrentTip();
        const std::size_t waiting = guide->GetWaitingTips().size();
        ActorPlanetary* carrier = MakeActor(at);
        ASSERT_TRUE(carrier->PickUp(c.make()));
        if (c.tip < 0) {
            EXPECT_EQ(guide->GetCurrentTip(), current);
            EXPECT_EQ(guide->GetWaitingTips().size(), waiting);
        } else {
            const auto& queue = guide->GetWaitingTips();
            EXPECT_TRUE(guide->GetCurrentTip() == c.tip || std::find(queue.begin(), queue.end(), c.tip) != queue.end());
        }
    }
}
