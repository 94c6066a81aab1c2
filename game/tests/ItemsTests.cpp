// Meat, wheat and wood in a played game on the headless fixture: lifetimes drawn at birth,
// spoiling only while nothing holds them, the fade out, who may eat and when, what wood goes
// to (the first intact spacetruck within reach, else the first house that needs wood, else a
// fence at the user's feet), and the statistics counts. The tests work on a planet away from
// home, where the game puts nothing of its own, with spacetrucks whose state the test sets.
#include "game/objects/Items.h"

#include "game/objects/ActorPlanetary.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/Fence.h"
#include "game/objects/House.h"
#include "game/objects/PrairieSettler.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/String.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

const float STEP = 0.25f;

// A settler whose hunger the test sets, who records what he is fed.
class HungrySettler : public PrairieSettler
{
public:
    HungrySettler(const Vector2<float>& position, float hunger)
        : PrairieSettler(position, Vector2<float>(0.3f, 0.3f), 0.7f, TYPE_SETTLER), hunger(hunger)
    {
    }
    float GetHunger() const override { return hunger; }
    void Feed(float amount) override
    {
        fed.push_back(amount);
        hunger = std::max(0.0f, hunger - amount);
    }

    float hunger = 0.0f;
    std::vector<float> fed;
};

// A spacetruck in the state the test gives it, recording the wood it takes.
class StagedTruck : public ActorSpace
{
public:
    StagedTruck(const Vector2<float>& position, bool damaged, float fuel, bool intact = true)
        : ActorSpace(position, Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, 0.04f, 0.0f), false),
          damaged(damaged), fuel(fuel), intact(intact)
    {
        SetPhysics(false);
    }
    bool IsDamaged() const override { return damaged; }
    float GetFuel() const override { return fuel; }
    void AddFuel(float amount) override { added.push_back(amount); }
    void Repair() override { ++repairs; }
    bool IsIntact() const override { return intact; }

    bool damaged = false;
    float fuel = 1.0f;
    bool intact = true;
    std::vector<float> added;
    int repairs = 0;
};

class Items : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
        for (int i = 0; i < World::GetPlanetCount() && !planet; ++i) {
            Planet* candidate = World::GetPlanet(i);
            if (candidate != game->GetHomePlanet() && candidate->IsExplorable()) {
                planet = candidate;
            }
        }
        ASSERT_NE(planet, nullptr);
    }

    Vector2<float> Surface(float angle) const { return planet->GetSurfacePosition(angle); }
    // The surface point's direction from the centre, at the multiple of its distance.
    Vector2<float> Above(float angle, float factor) const
    {
        return planet->GetPosition() + (Surface(angle) - planet->GetPosition()) * factor;
    }

    // Steps the whole game, which files the objects by their nearest planets.
    void Step(int updates = 1)
    {
        for (int i = 0; i < updates; ++i) {
            game->Update(STEP);
        }
    }

    // Steps one object alone, and lets the game delete it when it removed itself.
    void StepAlone(GameObject* object, int updates)
    {
        for (int i = 0; i < updates; ++i) {
            object->Update(STEP);
            game->FlushRemovedObjects();
        }
    }

    bool IsInGame(const GameObject* object) const
    {
        const auto& objects = game->GetObjects();
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }

    template <typename T>
    std::vector<T*> All() const
    {
        std::vector<T*> found;
        for (GameObject* object : game->GetObjects()) {
            if (auto* t = dynamic_cast<T*>(object)) {
                found.push_back(t);
            }
        }
        return found;
    }

    // A walker standing on the planet at the angle, and wood at its feet, both filed.
    ActorPlanetary* StandingWalker(float angle = 0.4f)
    {
        auto* walker = Game::Spawn<ActorPlanetary>(Surface(angle), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
        Step(2);
        EXPECT_TRUE(walker->IsOnGround());
        return walker;
    }

    // Puts an object at the squared distance d2 beside the user, level, upright.
    static void Beside(GameObject* object, GameObject* user, float d2)
    {
        object->SetPosition(user->GetPosition() + Vector2<float>(std::sqrt(d2), 0.0f));
        object->SetLocalRotation(KIV::Core::Quaternion());
    }

    Planet* planet = nullptr;
};

struct FoodKind
{
    const char* name;
    std::function<GameObject*(const Vector2<float>&)> make;
    float longest;
    float feeds;
};

const FoodKind FOODS[] = {
    {"meat", [](const Vector2<float>& at) -> GameObject* { return Game::Spawn<Meat>(at); }, 150.0f, 1.0f},
    {"wheat", [](const Vector2<float>& at) -> GameObject* { return Game::Spawn<Wheat>(at); }, 240.0f, 0.5f},
};

}

TEST_F(Items, UsageExample)
{
    // The settler finds meat, grows hungry and eats it; wood he carries to the truck.
    auto* settler = Game::Spawn<PrairieSettler>(Surface(0.2f), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
    auto* meat = Game::Spawn<Meat>(Surface(0.2f));
    EXPECT_EQ(meat->GetType(), GameObject::TYPE_ITEM);
    EXPECT_TRUE(meat->IsCarryable());
    EXPECT_TRUE(meat->HasPhysics());
    EXPECT_EQ(meat->GetSize(), Vector2<float>(0.3f, 0.3f));

    EXPECT_FALSE(meat->Use(settler));  // not hungry yet
    while (settler->GetHunger() <= 0.11f) {
        Step();
    }
    EXPECT_TRUE(meat->Use(settler));
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    Step();
    EXPECT_FALSE(IsInGame(meat));
}

TEST_F(Items, FoodLivesItsDrawnLifetimeThenFadesOut)
{
    // The lifetime is the first draw at birth, meat 120 + the draw / 32767.0 x 30 seconds and
    // wheat 180 + the draw / 32767.0 x 60. The fixture's seed draws 6052 first; 20057 draws 0
    // and 30091 draws 32767, the two ends of the range.
    struct Case
    {
        const FoodKind& kind;
        unsigned seed;
        float lifetime;
    };
    const Case cases[] = {
        {FOODS[0], SEED, 125.540939f}, {FOODS[0], 20057, 120.0f}, {FOODS[0], 30091, 150.0f},
        {FOODS[1], SEED, 191.081879f}, {FOODS[1], 20057, 180.0f}, {FOODS[1], 30091, 240.0f},
    };
    for (const Case& c : cases) {
        const FoodKind& kind = c.kind;
        SCOPED_TRACE(testing::Message() << kind.name << ", seed " << c.seed);
        const String key(kind.name);
        const int before = ScoreStatistics::GetCurrent(key);

        Math::SeedRandom(c.seed);
        auto* food = static_cast<Food*>(kind.make(Surface(1.0f)));
        const float lifetime = c.lifetime;
        EXPECT_EQ(food->GetLifetime(), lifetime);
        EXPECT_EQ(ScoreStatistics::GetCurrent(key), before + 1);

        // Quarter seconds come off exactly; it spoils on the step that takes it to 0 or below.
        const int spoilingStep = static_cast<int>(std::ceil(lifetime / STEP));
        StepAlone(food, spoilingStep - 1);
        EXPECT_FALSE(food->IsFading());
        EXPECT_FALSE(food->IsUsed());
        EXPECT_EQ(food->GetAlpha(), 255);
        EXPECT_TRUE(food->IsOnGround());
        StepAlone(food, 1);
        EXPECT_TRUE(food->IsFading());
        EXPECT_TRUE(food->IsUsed());

        // trunc((1 - t / 1.5) x 255) for t = 0.25 ... 1.25; gone at 1.5. Where the exact
        // value is whole, single precision may land just below it and truncate one lower.
        for (int alpha : {212, 170, 127, 85, 42}) {
            StepAlone(food, 1);
            ASSERT_TRUE(IsInGame(food));
            EXPECT_LE(food->GetAlpha(), alpha);
            EXPECT_GE(food->GetAlpha(), alpha - 1);
        }
        StepAlone(food, 1);
        EXPECT_FALSE(IsInGame(food));
        EXPECT_EQ(ScoreStatistics::GetCurrent(key), before);
    }
}

TEST_F(Items, HeldFoodKeeps)
{
    for (const FoodKind& kind : FOODS) {
        SCOPED_TRACE(kind.name);
        auto* carrier = Game::Spawn<ActorPlanetary>(Surface(2.0f), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
        auto* food = static_cast<Food*>(kind.make(Surface(2.0f)));
        StepAlone(food, 4);
        const float left = food->GetLifetime();

        // Carried for longer than it could ever last, it neither spoils nor fades.
        ASSERT_TRUE(carrier->PickUp(food));
        StepAlone(food, static_cast<int>(kind.longest / STEP) + 40);
        EXPECT_EQ(food->GetLifetime(), left);
        EXPECT_FALSE(food->IsFading());

        // Put down, its lifetime runs on from where it stopped.
        EXPECT_EQ(carrier->Drop(), food);
        StepAlone(food, 4);
        EXPECT_EQ(food->GetLifetime(), left - 4 * STEP);

        // A spoilt item picked up while it fades stops fading too.
        StepAlone(food, static_cast<int>(std::ceil(food->GetLifetime() / STEP)) + 1);
        ASSERT_TRUE(food->IsFading());
        const unsigned char alpha = food->GetAlpha();
        ASSERT_TRUE(carrier->PickUp(food));
        StepAlone(food, 40);
        EXPECT_TRUE(IsInGame(food));
        EXPECT_EQ(food->GetAlpha(), alpha);
        carrier->Drop();
    }
}

TEST_F(Items, OnlyASettlerHungrierThanATenthEats)
{
    struct Case
    {
        const char* name;
        float hunger;
        bool eats;
    };
    const Case cases[] = {
        {"not hungry", 0.0f, false},
        {"exactly a tenth", 0.1f, false},
        {"a little more", 0.11f, true},
        {"starving", 0.95f, true},
    };
    for (const FoodKind& kind : FOODS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.name);
            auto* settler = Game::Spawn<HungrySettler>(Surface(3.0f), c.hunger);
            auto* food = static_cast<Food*>(kind.make(Surface(3.0f)));
            EXPECT_EQ(food->Use(settler), c.eats);
            EXPECT_EQ(food->IsUsed(), c.eats);
            EXPECT_EQ(settler->fed, c.eats ? std::vector<float>{kind.feeds} : std::vector<float>{});
            // Eaten food leaves at the end of the update; refused food stays.
            game->FlushRemovedObjects();
            EXPECT_EQ(IsInGame(food), !c.eats);
            if (!c.eats) {
                food->Remove();
            }
            settler->Remove();
            game->FlushRemovedObjects();
        }
    }
}

TEST_F(Items, FoodRefusesOtherUsersAndASecondMeal)
{
    for (const FoodKind& kind : FOODS) {
        SCOPED_TRACE(kind.name);
        auto* walker = Game::Spawn<ActorPlanetary>(Surface(3.5f), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_COW);
        auto* settler = Game::Spawn<HungrySettler>(Surface(3.5f), 0.9f);
        auto* food = static_cast<Food*>(kind.make(Surface(3.5f)));
        EXPECT_FALSE(food->Use(nullptr));
        EXPECT_FALSE(food->Use(walker));
        EXPECT_FALSE(food->IsUsed());

        // Eaten once, it cannot be eaten again before it is gone.
        EXPECT_TRUE(food->Use(settler));
        EXPECT_FALSE(food->Use(settler));
        EXPECT_EQ(settler->fed.size(), 1u);

        // Spoilt food is used up too: a hungry settler cannot eat it while it fades.
        auto* old = static_cast<Food*>(kind.make(Surface(3.5f)));
        StepAlone(old, static_cast<int>(std::ceil(old->GetLifetime() / STEP)));
        ASSERT_TRUE(old->IsFading());
        EXPECT_FALSE(old->Use(settler));
        EXPECT_EQ(settler->fed.size(), 1u);
        EXPECT_TRUE(IsInGame(old));
    }
}

TEST_F(Items, WoodIsCountedAndNeverSpoils)
{
    const String key("wood");
    const int total = ScoreStatistics::GetTotal(key);
    const int current = ScoreStatistics::GetCurrent(key);
    auto* wood = Game::Spawn<Wood>(Surface(4.0f));
    EXPECT_EQ(wood->GetType(), GameObject::TYPE_ITEM);
    EXPECT_TRUE(wood->IsCarryable());
    EXPECT_TRUE(wood->HasPhysics());
    EXPECT_EQ(wood->GetSize(), Vector2<float>(0.3f, 0.3f));
    EXPECT_EQ(ScoreStatistics::GetTotal(key), total + 1);
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), current + 1);

    StepAlone(wood, 1200);  // five minutes
    EXPECT_TRUE(IsInGame(wood));
    EXPECT_EQ(wood->GetAlpha(), 255);
    EXPECT_TRUE(wood->IsOnGround());

    wood->Remove();
    game->FlushRemovedObjects();
    EXPECT_EQ(ScoreStatistics::GetTotal(key), total + 1);
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), current);
}

TEST_F(Items, WoodInTheAirOrUsedIsRefused)
{
    auto* flying = Game::Spawn<ActorPlanetary>(Above(4.5f, 1.5f), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
    auto* wood = Game::Spawn<Wood>(Surface(4.5f));
    const size_t fences = All<Fence>().size();
    EXPECT_FALSE(flying->IsOnGround());
    EXPECT_FALSE(wood->Use(flying));
    EXPECT_FALSE(wood->Use(nullptr));
    EXPECT_FALSE(wood->IsUsed());
    game->FlushRemovedObjects();
    EXPECT_TRUE(IsInGame(wood));
    EXPECT_EQ(All<Fence>().size(), fences);

    // Used once, a second use in the same update does nothing more.
    ActorPlanetary* walker = StandingWalker(4.5f);
    EXPECT_TRUE(wood->Use(walker));
    EXPECT_FALSE(wood->Use(walker));
    EXPECT_EQ(All<Fence>().size(), fences + 1);
}

TEST_F(Items, WoodRefuelsOrRepairsTheTruckWithinReach)
{
    struct Case
    {
        const char* name;
        bool damaged;
        float fuel;
        float d2;
        bool fuelled;
        bool repaired;
    };
    const Case cases[] = {
        {"damaged, half a tank", true, 0.5f, 0.05f, true, false},
        {"damaged, nearly empty", true, 0.0f, 0.05f, true, false},
        {"damaged, more than half", true, 0.51f, 0.05f, false, true},
        {"damaged, full", true, 1.0f, 0.05f, false, true},
        {"sound, nearly full", false, 0.99f, 0.05f, true, false},
        {"sound, empty", false, 0.0f, 0.05f, true, false},
        {"sound and full takes nothing", false, 1.0f, 0.05f, false, false},
        {"just within reach", false, 0.5f, 0.1499f, true, false},
        {"just out of reach", false, 0.5f, 0.1501f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorPlanetary* walker = StandingWalker();
        auto* truck = Game::Spawn<StagedTruck>(Surface(0.4f), c.damaged, c.fuel);
        auto* wood = Game::Spawn<Wood>(walker->GetPosition());
        const size_t fences = All<Fence>().size();
        Step();
        Beside(truck, walker, c.d2);
        ASSERT_NEAR(truck->DistanceSquaredTo(walker->GetPosition()), c.d2, 2e-5f);

        // Whatever the truck does, the wood is used up; a truck that takes nothing leaves it
        // to a fence.
        EXPECT_TRUE(wood->Use(walker));
        EXPECT_EQ(truck->added, c.fuelled ? std::vector<float>{0.5f} : std::vector<float>{});
        EXPECT_EQ(truck->repairs, c.repaired ? 1 : 0);
        EXPECT_EQ(All<Fence>().size(), fences + (c.fuelled || c.repaired ? 0 : 1));
        game->FlushRemovedObjects();
        EXPECT_FALSE(IsInGame(wood));
        walker->Remove();
        truck->Remove();
        game->FlushRemovedObjects();
    }
}

TEST_F(Items, AWreckTakesNoWood)
{
    // A destroyed truck lingers while it fades out; it is passed over for the next truck.
    ActorPlanetary* walker = StandingWalker();
    auto* wreck = Game::Spawn<StagedTruck>(Surface(0.4f), true, 0.2f, false);
    auto* truck = Game::Spawn<StagedTruck>(Surface(0.4f), false, 0.5f);
    auto* wood = Game::Spawn<Wood>(walker->GetPosition());
    Step();
    Beside(wreck, walker, 0.01f);
    Beside(truck, walker, 0.1f);
    EXPECT_TRUE(wood->Use(walker));
    EXPECT_TRUE(wreck->added.empty());
    EXPECT_EQ(wreck->repairs, 0);
    EXPECT_EQ(truck->added, std::vector<float>{0.5f});

    // With only the wreck about, the wood becomes a fence.
    truck->Remove();
    auto* more = Game::Spawn<Wood>(walker->GetPosition());
    Step();
    const size_t fences = All<Fence>().size();
    EXPECT_TRUE(more->Use(walker));
    EXPECT_TRUE(wreck->added.empty());
    EXPECT_EQ(wreck->repairs, 0);
    EXPECT_EQ(All<Fence>().size(), fences + 1);
}

TEST_F(Items, OnlyTheFirstTruckAndTheFirstHouseCount)
{
    ActorPlanetary* walker = StandingWalker();
    auto* far = Game::Spawn<StagedTruck>(Surface(0.4f), false, 0.5f);
    auto* near = Game::Spawn<StagedTruck>(Surface(0.4f), false, 0.5f);
    auto* farHouse = Game::Spawn<House>(Surface(0.4f), Vector2<float>(1.0f, 1.0f));
    auto* nearHouse = Game::Spawn<House>(Surface(0.4f), Vector2<float>(1.0f, 1.0f));
    farHouse->SetPhysics(false);
    nearHouse->SetPhysics(false);
    auto* wood = Game::Spawn<Wood>(walker->GetPosition());
    Step();
    Beside(far, walker, 0.5f);
    Beside(near, walker, 0.01f);
    Beside(farHouse, walker, 0.5f);
    Beside(nearHouse, walker, 0.01f);

    std::vector<GameObject*> trucks;
    ASSERT_TRUE(FindSpacetrucksOnPlanet(trucks, planet));
    EXPECT_EQ(trucks, (std::vector<GameObject*>{far, near}));
    std::vector<GameObject*> houses;
    ASSERT_TRUE(FindHousesOnPlanet(houses, planet));
    EXPECT_EQ(houses, (std::vector<GameObject*>{farHouse, nearHouse}));

    const size_t fences = All<Fence>().size();
    EXPECT_TRUE(wood->Use(walker));
    EXPECT_TRUE(near->added.empty());
    EXPECT_EQ(nearHouse->GetPart(House::PART_CHIMNEY).delivered, 0);
    EXPECT_EQ(All<Fence>().size(), fences + 1);
}

TEST_F(Items, WoodGoesToTheTruckThenTheHouseThenAFence)
{
    struct Case
    {
        const char* name;
        float truckFuel;  // the truck is sound
        float truckD2;
        int houseWood;    // delivered before
        float houseD2;
        const char* taker;
    };
    const Case cases[] = {
        {"a truck that needs fuel goes first", 0.5f, 0.1f, 0, 0.1f, "truck"},
        {"a full truck leaves it to the house", 1.0f, 0.1f, 0, 0.1f, "house"},
        {"a truck out of reach too", 0.5f, 0.2f, 0, 0.1f, "house"},
        {"the house just within reach", 1.0f, 0.1f, 2, 0.1499f, "house"},
        {"the house just out of reach", 1.0f, 0.1f, 0, 0.1501f, "fence"},
        {"a finished house needs none", 1.0f, 0.1f, 5, 0.01f, "fence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActorPlanetary* walker = StandingWalker();
        auto* truck = Game::Spawn<StagedTruck>(Surface(0.4f), false, c.truckFuel);
        auto* house = Game::Spawn<House>(Surface(0.4f), Vector2<float>(1.0f, 1.0f));
        house->SetPhysics(false);
        for (int i = 0; i < c.houseWood; ++i) {
            house->AddWood();
        }
        auto* wood = Game::Spawn<Wood>(walker->GetPosition());
        Step();
        Beside(truck, walker, c.truckD2);
        Beside(house, walker, c.houseD2);
        const size_t fences = All<Fence>().size();
        const bool needed = house->NeedsWood();

        EXPECT_TRUE(wood->Use(walker));
        EXPECT_EQ(!truck->added.empty(), std::string(c.taker) == "truck");
        int delivered = 0;
        for (int part = 0; part < 3; ++part) {
            delivered += house->GetPart(part).delivered;
        }
        EXPECT_EQ(delivered, 10 + c.houseWood + (std::string(c.taker) == "house" ? 1 : 0));
        EXPECT_EQ(All<Fence>().size(), fences + (std::string(c.taker) == "fence" ? 1 : 0));
        EXPECT_EQ(needed, c.houseWood < 5);

        game->FlushRemovedObjects();
        EXPECT_FALSE(IsInGame(wood));
        walker->Remove();
        truck->Remove();
        house->Remove();
        game->FlushRemovedObjects();
    }
}

TEST_F(Items, AFenceRisesAtTheUsersFeet)
{
    ActorPlanetary* walker = StandingWalker(5.0f);
    auto* wood = Game::Spawn<Wood>(walker->GetPosition());
    Step();
    const Vector2<float> feet = walker->GetPosition();
    const std::vector<Fence*> before = All<Fence>();
    EXPECT_TRUE(wood->Use(walker));
    std::vector<Fence*> after = All<Fence>();
    ASSERT_EQ(after.size(), before.size() + 1);
    Fence* fence = after.back();
    EXPECT_EQ(fence->GetPosition(), feet);
    EXPECT_EQ(fence->GetType(), GameObject::TYPE_FENCE);
    EXPECT_FALSE(fence->HasPhysics());
    EXPECT_FALSE(fence->IsCarryable());

    // It stays there, and the walker goes on.
    walker->MoveLeft();
    Step(40);
    EXPECT_EQ(fence->GetPosition(), feet);
    EXPECT_TRUE(IsInGame(fence));
    EXPECT_FALSE(IsInGame(wood));
}

TEST_F(Items, TheFindersAnswerForThePlanetOnly)
{
    std::vector<GameObject*> out;
    EXPECT_FALSE(FindSpacetrucksOnPlanet(out, nullptr));
    EXPECT_FALSE(FindHousesOnPlanet(out, nullptr));
    // Before an update has filed them, the game knows of nothing on the planet.
    auto* truck = Game::Spawn<StagedTruck>(Surface(1.5f), false, 1.0f);
    EXPECT_FALSE(FindSpacetrucksOnPlanet(out, planet));
    Game::Spawn<Wood>(Surface(1.5f));
    Step();
    EXPECT_FALSE(FindHousesOnPlanet(out, planet));  // other objects, but no house
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(FindSpacetrucksOnPlanet(out, planet));
    EXPECT_EQ(out, std::vector<GameObject*>{truck});
    // The list is added to, not replaced.
    EXPECT_TRUE(FindSpacetrucksOnPlanet(out, planet));
    EXPECT_EQ(out.size(), 2u);
}
