// Children in a played game: landing from the door, hunger and starving (standing still while
// they fade), meals of meat and wheat by hunger and the meat still owed, growth through the
// stages and the drawn size, the pose by hunger, the counts "child" and "grown_child", and the
// look-for-food and turn timers on the set clock. The children live on planets 130 units out,
// past the end of the galaxy's walk (112 units), where nothing of the game comes near; their
// hunger and ages are set by single long steps on a planet without mass, and the game's
// passes of no time let them find food.
#include "game/objects/Child.h"

#include "game/objects/Items.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/String.h"

#include <algorithm>

using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

class ChildTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
        const KIV::Core::Colour<float, 1> black(0.0f, 0.0f, 0.0f);
        still = World::AddPlanet(Planet::TYPE_GRASS, 7, Vector2<float>(130.0f, 0.0f), 2.0f, 0.0f, black, 256);
        heavy = World::AddPlanet(Planet::TYPE_GRASS, 7, Vector2<float>(130.0f, 50.0f), 2.0f, 1.0f, black, 256);
    }

    // A boy of scale 1 standing on the planet at the angle (between terrain vertices).
    Child* MakeChild(Planet* planet, float angle)
    {
        auto* child = Game::Spawn<Child>(Vector2<float>(0.0f, 0.0f), true, 1.0f);
        child->PlaceOnPlanet(planet, angle);
        child->AlignToPlanet();
        return child;
    }

    // One pass of the game over every object, taking no time: only the clock moves children.
    void Pass() { game->Update(0.0f); }

    // Food at the child's feet: a pass puts it on the game's map of the planet, then, a
    // second later on the clock, the child walks on it once.
    template <typename Food>
    Food* Serve(Child* child)
    {
        auto* food = Game::Spawn<Food>(child->GetPosition());
        Pass();
        SetClock(GetClock() + 1.0);
        child->MoveLeft();
        Pass();
        return food;
    }

    // The shortest way to a grown child, from a newborn: 31 s (stage 1, hunger 0.129), 61 s
    // (0.6375), a meal of meat (stage 2, owing 2), one more owed piece, 45 s (0.5625), meat,
    // 46 s (0.575: too hungry) and wheat (0.075: grown, owing 3).
    void GrowUp(Child* child)
    {
        child->Update(31.0f);
        child->Update(61.0f);
        Serve<Meat>(child);
        Serve<Meat>(child);
        child->Update(45.0f);
        Serve<Meat>(child);
        child->Update(46.0f);
        Serve<Wheat>(child);
        ASSERT_EQ(child->GetStage(), Child::GROWN_STAGE);
    }

    // The guide shows its introduction, so a tip asked for waits in its queue.
    bool Asked(int tip) const
    {
        const Guide* guide = game->GetGuide();
        const auto& queue = guide->GetWaitingTips();
        return guide->GetCurrentTip() == tip || std::find(queue.begin(), queue.end(), tip) != queue.end();
    }

    bool Exists(const GameObject* object) const
    {
        const ObjectRegistry& objects = game->GetObjects();
        return std::any_of(objects.begin(), objects.end(), [object](const GameObject* o) { return o == object; });
    }

    Planet* still = nullptr;  // no mass: nothing falls, long steps are safe
    Planet* heavy = nullptr;  // radius 2, density 1
};

int Current(const char* key)
{
    return ScoreStatistics::GetCurrent(String(key));
}

}

TEST_F(ChildTest, UsageExample)
{
    // Born out of a door in the air with a push, flying (type 8) until it lands (type 3).
    const Vector2<float> door = heavy->GetPosition() + Vector2<float>(0.0f, 3.0f);
    auto* child = Game::Spawn<Child>(door, false, 0.9f);
    child->AddVelocity(Vector2<float>(0.005f, 0.0f));
    EXPECT_EQ(Current("child"), 1);
    EXPECT_EQ(child->GetType(), GameObject::TYPE_CHILD_FLYING);
    EXPECT_FALSE(child->IsCarryable());
    EXPECT_EQ(child->GetSpeed(), 0.45f);
    EXPECT_FLOAT_EQ(child->GetSize().x, 0.045f);
    EXPECT_EQ(child->GetStage(), 0);
    EXPECT_FLOAT_EQ(child->GetGrowth(), 0.4f);

    Frame();
    EXPECT_EQ(child->GetType(), GameObject::TYPE_CHILD_FLYING);
    for (int frame = 0; frame < 600 && !child->IsOnGround(); ++frame) {
        Frame();
    }
    ASSERT_TRUE(child->IsOnGround());
    EXPECT_EQ(child->GetType(), GameObject::TYPE_CHILD);
    EXPECT_EQ(child->GetNearestPlanet(), heavy);

    // It wanders and grows hungry as the seconds pass.
    Run(10.0);
    EXPECT_EQ(child->GetType(), GameObject::TYPE_CHILD);
    EXPECT_NEAR(child->GetHunger(), child->GetStageAge() / 240.0f, 1e-4f);
    EXPECT_GT(child->GetStageAge(), 10.0f);
}

TEST_F(ChildTest, AStarvingChildDiesPastOneStandsStillFadesAndGoes)
{
    Child* child = MakeChild(still, 0.5f);
    child->Update(120.0f);
    child->Update(120.0f);  // 240 / 240 is exactly 1: not yet
    EXPECT_EQ(child->GetHunger(), 1.0f);
    EXPECT_FALSE(child->IsDead());
    EXPECT_EQ(child->GetPose(), 2);

    // It starves on an update whose turn has come round on the clock, walking: it stops
    // and picks no new direction, then stands while it fades.
    SetClock(GetClock() + 6.1);
    child->MoveLeft();
    child->Update(0.01f);
    EXPECT_TRUE(child->IsDead());
    EXPECT_EQ(child->GetWalkSpeed(), 0.0f);
    EXPECT_FALSE(child->IsCarryable());
    EXPECT_EQ(child->GetStage(), 0);
    const Vector2<float> grave = child->GetPosition();
    child->Update(0.5f);
    EXPECT_LT(KIV::Core::Math::Magnitude(child->GetPosition() - grave), 1e-4f);  // walking would be 0.225
    EXPECT_NEAR(child->GetDeathTime(), 0.5f, 1e-6f);

    // The same for more children, each dying as its turn comes: none walks on.
    float angle = 1.0f;
    for (int other = 0; other < 10; ++other) {
        SCOPED_TRACE(other);
        Child* sibling = MakeChild(still, angle);
        angle += 0.31f;
        sibling->Update(120.0f);
        sibling->Update(120.0f);
        SetClock(GetClock() + 6.1);
        sibling->Update(0.01f);
        ASSERT_TRUE(sibling->IsDead());
        EXPECT_EQ(sibling->GetWalkSpeed(), 0.0f);
    }

    child->Update(0.9f);  // 1.4 s dead
    game->FlushRemovedObjects();
    ASSERT_TRUE(Exists(child));
    child->Update(0.1f);  // 1.5 s: not past the fade yet
    game->FlushRemovedObjects();
    ASSERT_TRUE(Exists(child));
    child->Update(0.01f);
    game->FlushRemovedObjects();
    EXPECT_FALSE(Exists(child));
    EXPECT_EQ(Current("child"), 10);
    EXPECT_EQ(ScoreStatistics::GetTotal(String("child")), 11);
    EXPECT_EQ(Current("grown_child"), 0);
}

TEST_F(ChildTest, TheMealsAChildTakesDependOnItsHunger)
{
    // Hunger from one step of t seconds in stage 0 is t / 240 (a step past 30 s may grow the
    // child, which changes nothing here: the owed piece is 1).
    struct Case
    {
        const char* name;
        float seconds;
        bool meat;  // or wheat
        bool eaten;
        float hunger;  // afterwards
    };
    const Case cases[] = {
        {"meat at 0.6 leaves 0", 144.0f, true, true, 0.0f},
        {"meat at 0.9 leaves 0", 216.0f, true, true, 0.0f},
        {"wheat at 0.9 leaves 0.4", 216.0f, false, true, 0.4f},
        {"wheat at 0.3 leaves 0", 72.0f, false, true, 0.0f},
        {"meat at exactly 0.25 is left", 60.0f, true, false, 0.25f},
        {"wheat at exactly 0.25 is left", 60.0f, false, false, 0.25f},
        {"meat at 0.2 is left", 48.0f, true, false, 0.2f},
        {"wheat at 0.2 is left", 48.0f, false, false, 0.2f},
    };
    float angle = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child* child = MakeChild(still, angle);
        angle += 0.31f;  // 0.6 apart: out of each other's reach
        child->Update(c.seconds);
        GameObject* food = c.meat ? static_cast<GameObject*>(Serve<Meat>(child)) : Serve<Wheat>(child);
        EXPECT_NEAR(child->GetHunger(), c.hunger, 1e-5f);
        EXPECT_EQ(Exists(food), !c.eaten);
        if (c.eaten) {
            EXPECT_EQ(child->GetWalkSpeed(), 0.0f);  // it stops to eat
            EXPECT_EQ(child->GetVelocity(), Vector2<float>(0.0f, 0.0f));
        } else {
            food->Remove();
        }
    }
}

TEST_F(ChildTest, AStandingChildNeverEats)
{
    Child* child = MakeChild(still, 0.5f);
    child->Update(200.0f);
    auto* meat = Game::Spawn<Meat>(child->GetPosition());
    Pass();
    SetClock(GetClock() + 1.0);
    child->StopHorizontal();
    Pass();
    EXPECT_TRUE(Exists(meat));
    EXPECT_NEAR(child->GetHunger(), 200.0f / 240.0f, 1e-5f);

    SetClock(GetClock() + 1.0);
    child->MoveLeft();
    Pass();
    EXPECT_FALSE(Exists(meat));
    EXPECT_EQ(child->GetHunger(), 0.0f);
}

TEST_F(ChildTest, GrowingUpTakesTimeALowHungerAndMeat)
{
    Child* child = MakeChild(still, 0.5f);
    {
        // The size eases from 0.4 toward 0.6 as 1 - (1 - t)^3 over the 30 s of the stage: at
        // 15 s, 0.4 x 0.125 + 0.6 x 0.875 = 0.575.
        SCOPED_TRACE("stage 0: 30 s and no meat");
        child->Update(15.0f);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.575f);
        child->Update(15.0f);
        EXPECT_EQ(child->GetStage(), 0);  // not more than 30 s yet
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.6f);
        child->Update(1.0f);
        EXPECT_EQ(child->GetStage(), 1);
        EXPECT_EQ(child->GetStageAge(), 0.0f);
        EXPECT_EQ(child->GetMeatOwed(), 1);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.6f);
        EXPECT_NEAR(child->GetHunger(), 31.0f / 240.0f, 1e-6f);
    }
    {
        SCOPED_TRACE("stage 1: 100 s and fed on wheat, but a piece of meat still owed");
        child->Update(30.0f);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.6f * 0.125f + 0.8f * 0.875f);  // halfway: 0.775
        child->Update(70.0f);  // hunger 0.129 + 100 x 2 / 240 = 0.9625
        auto* first = Game::Spawn<Wheat>(child->GetPosition());
        auto* second = Game::Spawn<Wheat>(child->GetPosition());
        Pass();
        SetClock(GetClock() + 1.0);
        child->MoveLeft();
        Pass();  // one look eats both: 0.9625 - 0.5 is still above 0.25
        EXPECT_FALSE(Exists(first));
        EXPECT_FALSE(Exists(second));
        EXPECT_EQ(child->GetHunger(), 0.0f);
        EXPECT_EQ(child->GetStage(), 1);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.8f);

        // Not hungry enough for the one piece it owes, until 31 s more (0.2583).
        Meat* meat = Serve<Meat>(child);
        EXPECT_TRUE(Exists(meat));
        meat->Remove();
        child->Update(31.0f);
        Serve<Meat>(child);
        EXPECT_EQ(child->GetStage(), 2);  // eaten and grown in the same update
        EXPECT_EQ(child->GetMeatOwed(), 2);
        EXPECT_EQ(child->GetHunger(), 0.0f);
        EXPECT_EQ(child->GetStageAge(), 0.0f);
    }
    {
        SCOPED_TRACE("stage 2: owing two pieces, it eats meat when fed");
        Serve<Meat>(child);
        EXPECT_EQ(child->GetMeatOwed(), 1);
        Meat* meat = Serve<Meat>(child);
        EXPECT_TRUE(Exists(meat));  // owing one, and fed
        meat->Remove();

        child->Update(45.0f);  // hunger 45 x 3 / 240 = 0.5625
        EXPECT_FLOAT_EQ(child->GetGrowth(), 0.8f * 0.125f + 1.0f * 0.875f);
        Serve<Meat>(child);
        EXPECT_EQ(child->GetMeatOwed(), 0);
        EXPECT_EQ(child->GetStage(), 2);  // 45 s is not 90
        child->Update(46.0f);  // 91 s, hunger 0.575: too hungry to grow
        EXPECT_EQ(child->GetStage(), 2);
        EXPECT_EQ(Current("grown_child"), 0);
        EXPECT_FALSE(Asked(14));
        Serve<Wheat>(child);  // 0.075
    }
    {
        SCOPED_TRACE("grown");
        EXPECT_EQ(child->GetStage(), Child::GROWN_STAGE);
        EXPECT_EQ(child->GetMeatOwed(), 3);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 1.0f);
        EXPECT_EQ(Current("grown_child"), 1);
        EXPECT_EQ(ScoreStatistics::GetTotal(String("grown_child")), 1);
        EXPECT_EQ(Current("child"), 1);
        EXPECT_TRUE(Asked(14));

        // Everything a further stage would need: 121 s, fed, nothing owed. There is none.
        Serve<Meat>(child);
        Serve<Meat>(child);
        child->Update(45.0f);  // 0.75
        // t = 45 / 120 = 0.375, e = 1 - 0.625^3 = 0.7558594: 1.0 x (1 - e) + 1.2 x e.
        EXPECT_FLOAT_EQ(child->GetGrowth(), 1.1511719f);
        Serve<Meat>(child);
        EXPECT_EQ(child->GetMeatOwed(), 0);
        child->Update(45.0f);
        Serve<Meat>(child);
        child->Update(31.0f);
        Serve<Meat>(child);
        EXPECT_EQ(child->GetHunger(), 0.0f);
        EXPECT_GT(child->GetStageAge(), 120.0f);
        EXPECT_EQ(child->GetStage(), Child::GROWN_STAGE);
        EXPECT_FLOAT_EQ(child->GetGrowth(), 1.2f);
        EXPECT_EQ(ScoreStatistics::GetTotal(String("grown_child")), 1);
    }
}

TEST_F(ChildTest, AGrownChildStarvesInAMinuteAndTakesItsCountsAlong)
{
    Child* child = MakeChild(still, 0.5f);
    GrowUp(child);
    Serve<Meat>(child);  // owing 3: eaten though fed
    ASSERT_EQ(child->GetHunger(), 0.0f);
    EXPECT_EQ(Current("grown_child"), 1);

    child->Update(60.0f);  // 60 x 4 / 240 = 1
    EXPECT_FALSE(child->IsDead());
    child->Update(0.01f);
    EXPECT_TRUE(child->IsDead());
    child->Update(1.6f);
    game->FlushRemovedObjects();
    EXPECT_FALSE(Exists(child));
    EXPECT_EQ(Current("grown_child"), 0);
    EXPECT_EQ(ScoreStatistics::GetTotal(String("grown_child")), 1);
    EXPECT_EQ(Current("child"), 0);
}

TEST_F(ChildTest, ThePoseFollowsHungerInThirds)
{
    struct Case
    {
        float seconds;  // one step in stage 0: hunger seconds / 240
        int pose;
    };
    const Case cases[] = {{0.0f, 0}, {79.0f, 0}, {80.0f, 1}, {159.0f, 1}, {160.0f, 2}, {239.0f, 2}};
    float angle = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Child* child = MakeChild(still, angle);
        angle += 0.31f;
        child->Update(c.seconds);
        EXPECT_EQ(child->GetPose(), c.pose);
    }
}

TEST_F(ChildTest, LookingForFoodAndTurningRunOnTheClock)
{
    {
        // After a look, the next comes 0.5 to 0.51 s later on the clock.
        SCOPED_TRACE("the look for food");
        Child* child = MakeChild(still, 0.5f);
        child->Update(200.0f);
        SetClock(GetClock() + 1.0);
        child->MoveLeft();
        Pass();  // looks: nothing there yet
        const double looked = GetClock();
        auto* meat = Game::Spawn<Meat>(child->GetPosition());
        for (const double later : {0.0, 0.3, 0.49}) {
            SCOPED_TRACE(later);
            SetClock(looked + later);
            child->MoveLeft();
            Pass();
            EXPECT_TRUE(Exists(meat));
        }
        SetClock(looked + 0.52);
        child->MoveLeft();
        Pass();
        EXPECT_FALSE(Exists(meat));
    }
    {
        // A turn picks the next one 5 to 6 s later on the clock; frame time does not count.
        SCOPED_TRACE("the turn");
        Child* child = MakeChild(still, 2.5f);
        SetClock(GetClock() + 1.0);
        Pass();
        const double turned = GetClock();
        child->SetWalkSpeed(0.123f);  // a speed no turn gives
        child->Update(10.0f);
        EXPECT_EQ(child->GetWalkSpeed(), 0.123f);
        for (const double later : {1.0, 3.0, 5.0}) {
            SCOPED_TRACE(later);
            SetClock(turned + later);
            Pass();
            EXPECT_EQ(child->GetWalkSpeed(), 0.123f);
        }
        SetClock(turned + 6.01);
        Pass();
        const float walk = child->GetWalkSpeed();
        EXPECT_TRUE(walk == 0.45f || walk == -0.45f || walk == 0.0f) << walk;
    }
}
