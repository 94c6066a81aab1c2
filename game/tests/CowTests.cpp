// Cows on the headless game: wandering, fences, meals of wheat and crops, thinning at the
// hunger deadlines, breeding and the calf's draws, death of age or hunger and the fade, the
// butcher's yield, carried cows, and the "cows" count. The cows live on a pasture of their own
// far from the played game's home, so nothing of the game comes near them. The game's pass
// files them under the pasture (the cows look around through that index); after it, a test
// seeds the generator and updates a cow itself. The values a seed gives were worked out once
// by hand from the generator's rule (state = state x 214013 + 2531011, the value bits 16 to
// 30 of the new state) and are written beside each test, with what the cow makes of them.
// A cow's update starts with its head, which takes one value and, when the step beats that
// value / 32767, a second for a new tilt: the tests' step of 0.001 beats none of theirs.
#include "game/objects/Cow.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/Fence.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PlantSpecies.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "system/Clock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

using RELPRSTTesting::AboutZ;

const KIV::Core::StringBase<char> COWS("cows");
const KIV::Core::StringBase<char> MEAT("meat");
const KIV::Core::StringBase<char> WHEAT("wheat");

class CowTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    // A short update: gravity keeps a cow pressed to the ground, and it hardly moves.
    static constexpr float STEP = 0.001f;

    void SetUp() override
    {
        GameWorldFixture::SetUp();
        PlantSpecies::Initialise();
        LoadGame(false);
        pasture = World::AddPlanet(Planet::TYPE_GRASS, 11, Vector2<float>(0.0f, 1000.0f), 2.0f, 1.0f,
                                   KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f), 256);
        ASSERT_NE(pasture, nullptr);
    }

    void TearDown() override
    {
        GameWorldFixture::TearDown();
        PlantSpecies::Free();
    }

    Cow* PlaceCow(float angle, bool male, float scale = 1.0f)
    {
        auto* cow = Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), male, scale);
        cow->PlaceOnPlanet(pasture, angle);
        cow->AlignToPlanet();
        return cow;
    }

    Vector2<float> Surface(float angle) const { return pasture->GetSurfacePosition(angle); }

    // The game's pass over every object: it files new objects under the pasture and lands
    // them. Each cow makes its first choice of direction in it.
    void Settle() { Frame(); }

    static double RealTime() { return KIV::System::Clock::GetRealTime(); }
    static void AtRealTime(double seconds) { SetClock(GetClock() + seconds - RealTime()); }

    // Seeds whose values after the head's suit a choice of direction: 7196 (x 10 / 32767 =
    // 2.2, left), 18467 (5.6, right) and 29216 (8.9, standing); each next value is the time
    // of the choice after it, 5 s and that / 32767 later.
    static constexpr unsigned WALK_LEFT = 3;   // the head's 48, then 7196, 9294
    static constexpr unsigned WALK_RIGHT = 1;  // 41, then 18467, 6334
    static constexpr unsigned STAND = 2;       // 45, then 29216, 24198, 17795
    // Seeds whose value after the head's decides a calf (below 0.075 x 32767 = 2457.5).
    static constexpr unsigned LUCKY = 33;     // 146, then 1968 and the calf's
    static constexpr unsigned UNLUCKY = 1;    // 41, then 18467, 6334

    bool IsRegistered(const void* object) const
    {
        const auto& objects = game->GetObjects();
        return std::any_of(objects.begin(), objects.end(), [object](const GameObject* o) { return o == object; });
    }

    Planet* pasture = nullptr;
};

}

TEST_F(CowTest, UsageExample)
{
    const int current = ScoreStatistics::GetCurrent(COWS);
    const int total = ScoreStatistics::GetTotal(COWS);
    // Lifespan 300 + 30u, bob phase pi u, hunger time now + 5u, drawn in that order, u the
    // value / 32767: seeded with 2024, the generator gives 6648, 4542 and 2449.
    Math::SeedRandom(2024);
    const double born = RealTime();
    Cow* cow = PlaceCow(0.5f, true, 0.9f);
    EXPECT_FLOAT_EQ(cow->GetLifespan(), 306.08661f);
    EXPECT_FLOAT_EQ(cow->GetBobPhase(), 0.4354721f);
    EXPECT_DOUBLE_EQ(cow->GetHungerTime(), born + 0.3736991485335856);
    EXPECT_EQ(cow->GetType(), GameObject::TYPE_COW);
    EXPECT_FLOAT_EQ(cow->GetSize().x, 0.9f * 0.15f);
    EXPECT_FLOAT_EQ(cow->GetSize().y, 0.9f * 0.1f);
    EXPECT_TRUE(cow->IsMale());
    EXPECT_TRUE(cow->IsCarryable());
    EXPECT_TRUE(cow->HasPhysics());
    EXPECT_EQ(cow->GetFatness(), 2);
    EXPECT_FLOAT_EQ(cow->GetGrowth(), 0.6f);
    EXPECT_FLOAT_EQ(cow->GetSpeed(), 0.12f);
    EXPECT_EQ(ScoreStatistics::GetCurrent(COWS), current + 1);
    EXPECT_EQ(ScoreStatistics::GetTotal(COWS), total + 1);

    // A few seconds of the game: it lands, makes up its mind and ages.
    Run(2.0);
    EXPECT_TRUE(cow->IsOnGround());
    EXPECT_EQ(cow->GetNearestPlanet(), pasture);
    EXPECT_GT(cow->GetNextTurnTime(), RealTime() + 3.0);
    EXPECT_NEAR(cow->GetAge(), 2.0f, 0.02f);

    // Gone from the world, gone from the current count; the total stays.
    cow->Remove();
    game->FlushRemovedObjects();
    EXPECT_EQ(ScoreStatistics::GetCurrent(COWS), current);
    EXPECT_EQ(ScoreStatistics::GetTotal(COWS), total + 1);
}

TEST_F(CowTest, WandersChoosingEveryFiveToSixSeconds)
{
    // r = 10u: below 3 it walks left (+0.12), from 3 below 6 right (-0.12), else it stands;
    // the next choice comes 5 + u seconds later.
    struct Case
    {
        const char* name;
        unsigned seed;
        float walkSpeed;
        double nextChoice;  // after 5 s, the seed's value after the choice / 32767
    };
    const Case cases[] = {
        {"left, three times in ten: r = 2.2", WALK_LEFT, 0.12f, 0.2836390270699179},
        {"right, three times in ten: r = 5.6", WALK_RIGHT, -0.12f, 0.19330423902096622},
        {"standing, four times in ten: r = 8.9", STAND, 0.0f, 0.73848689230018},
    };
    std::vector<Cow*> cows;
    for (int i = 0; i < 3; ++i) {
        cows.push_back(PlaceCow(1.0f + i * 1.5f, i % 2 == 0));
    }
    Settle();
    AtRealTime(RealTime() + 6.5);  // past every first choice
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Cow* cow = cows[i];
        cow->StopHorizontal();  // standing, it does not look around first
        Math::SeedRandom(c.seed);
        const double now = RealTime();
        cow->Update(STEP);
        const double next = now + 5.0 + c.nextChoice;
        EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), c.walkSpeed);
        EXPECT_DOUBLE_EQ(cow->GetNextTurnTime(), next);

        // Nothing new until that time has passed; then the next choice.
        cow->MoveRight();
        AtRealTime(next - 0.01);
        cow->Update(STEP);
        EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), -0.12f);
        EXPECT_DOUBLE_EQ(cow->GetNextTurnTime(), next);
        AtRealTime(next + 0.01);
        cow->Update(STEP);
        EXPECT_GE(cow->GetNextTurnTime(), next + 5.01);
        EXPECT_LE(cow->GetNextTurnTime(), next + 6.01);
        AtRealTime(now);
    }
}

TEST_F(CowTest, ThinsAtEachHungerDeadlineAndStarvesAtTheLast)
{
    // Seeded with 77 the generator gives the lifespan's 290, the bob phase's 16146 and the
    // first hunger deadline's 20523, 5 x 20523 / 32767 s from its birth.
    Math::SeedRandom(77);
    const double born = RealTime();
    Cow* cow = PlaceCow(0.0f, false);
    double deadline = born + 3.1316568498794517;
    Settle();

    for (int fatness = 2; fatness >= 1; --fatness) {
        SCOPED_TRACE(fatness);
        cow->StopHorizontal();
        AtRealTime(deadline + 80.0 - 0.01);
        cow->Update(STEP);
        EXPECT_EQ(cow->GetFatness(), fatness);

        // Past 80 s: one level less, and the next deadline 0 to 5 s from now. Seeded with
        // 4242 the generator gives the head's 13891, then 22171: 5 x 22171 / 32767 s.
        cow->StopHorizontal();
        AtRealTime(deadline + 80.0 + 0.01);
        Math::SeedRandom(4242);
        const double now = RealTime();
        cow->Update(STEP);
        deadline = now + 3.3831293679616685;
        EXPECT_EQ(cow->GetFatness(), fatness - 1);
        EXPECT_DOUBLE_EQ(cow->GetHungerTime(), deadline);
        EXPECT_FALSE(cow->IsDead());
    }

    // At fatness 0 the next deadline kills it, and a cow that dies stays where it is: the
    // choice of direction due in the same update is not made (a seed whose choice would
    // walk shows it).
    cow->StopHorizontal();
    AtRealTime(deadline + 80.0 + 0.01);
    Math::SeedRandom(WALK_RIGHT);
    cow->Update(STEP);
    EXPECT_TRUE(cow->IsDead());
    EXPECT_FALSE(cow->IsCarryable());
    EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.0f);
    EXPECT_EQ(cow->GetFatness(), 0);
}

TEST_F(CowTest, DiesOfAgeStandsStillAndFadesOut)
{
    Cow* cow = PlaceCow(0.7f, true);
    Settle();
    const int current = ScoreStatistics::GetCurrent(COWS);
    AtRealTime(RealTime() + 7.0);  // past the first choice of direction, before any hunger
    cow->SetAge(cow->GetLifespan() - STEP / 2.0f);
    cow->StopHorizontal();
    Math::SeedRandom(WALK_RIGHT);
    cow->Update(STEP);
    EXPECT_TRUE(cow->IsDead());
    EXPECT_FALSE(cow->IsCarryable());
    EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.0f);  // the due choice would have walked
    EXPECT_FLOAT_EQ(cow->GetDeathTime(), 0.0f);

    // 1.5 s of fading, and it leaves on the first update beyond.
    for (int i = 0; i < 3; ++i) {
        cow->Update(0.5f);
    }
    EXPECT_FLOAT_EQ(cow->GetDeathTime(), 1.5f);
    game->FlushRemovedObjects();
    ASSERT_TRUE(IsRegistered(cow));
    EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.0f);
    cow->Update(0.01f);
    game->FlushRemovedObjects();
    EXPECT_FALSE(IsRegistered(cow));
    EXPECT_EQ(ScoreStatistics::GetCurrent(COWS), current - 1);
}

TEST_F(CowTest, GrowsFromSixTenthsToFullSizeInFourFifteenthsOfItsLife)
{
    // min(age / lifespan x 1.5, 0.4) + 0.6
    Cow* cow = PlaceCow(0.0f, false);
    const float lifespan = cow->GetLifespan();
    struct Case
    {
        float share;
        float growth;
    };
    const Case cases[] = {{0.0f, 0.6f}, {1.0f / 15.0f, 0.7f}, {2.0f / 15.0f, 0.8f}, {4.0f / 15.0f, 1.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        cow->SetAge(c.share * lifespan);
        EXPECT_NEAR(cow->GetGrowth(), c.growth, 1e-6f);
    }
}

TEST_F(CowTest, EatsWheatWhileWalkingAtMostEveryThirtySeconds)
{
    Cow* cow = PlaceCow(1.0f, true);
    Wheat* first = Game::Spawn<Wheat>(Surface(1.0f));
    Settle();
    const double deadline = cow->GetHungerTime();
    const int wheat = ScoreStatistics::GetCurrent(WHEAT);

    // Standing, it never looks around, so it never eats.
    cow->StopHorizontal();
    AtRealTime(RealTime() + 1.0);
    cow->Update(STEP);
    game->FlushRemovedObjects();
    EXPECT_TRUE(IsRegistered(first));
    EXPECT_EQ(cow->GetFatness(), 2);

    // Walking, it eats what lies at its feet and stops.
    cow->MoveLeft();
    cow->AddVelocity(Vector2<float>(0.0f, 0.001f));
    const double meal = RealTime();
    cow->Update(STEP);
    EXPECT_EQ(cow->GetFatness(), 3);
    EXPECT_DOUBLE_EQ(cow->GetLastMealTime(), meal);
    EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.0f);
    EXPECT_EQ(cow->GetVelocity(), Vector2<float>(0.0f, 0.0f));
    EXPECT_DOUBLE_EQ(cow->GetHungerTime(), deadline);  // meals never move the deadline
    game->FlushRemovedObjects();
    EXPECT_FALSE(IsRegistered(first));
    EXPECT_EQ(ScoreStatistics::GetCurrent(WHEAT), wheat - 1);

    // More than 30 s after the last meal, and only below fatness 3.
    Wheat* second = Game::Spawn<Wheat>(Surface(1.0f));
    Settle();
    struct Case
    {
        const char* name;
        double sinceMeal;
        int fatness;
        bool eats;
    };
    const Case cases[] = {
        {"29.9 s after the last meal", 29.9, 2, false},
        {"30.1 s after, but full", 30.1, 3, false},
        {"30.5 s after and not full", 30.5, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cow->SetFatness(c.fatness);
        cow->MoveLeft();
        AtRealTime(meal + c.sinceMeal);
        cow->Update(STEP);
        game->FlushRemovedObjects();
        EXPECT_EQ(IsRegistered(second), !c.eats);
        EXPECT_EQ(cow->GetFatness(), c.fatness + (c.eats ? 1 : 0));
    }
}

TEST_F(CowTest, EatsCropsByHarvestingThem)
{
    // A young crop yields nothing: the cow kills it and stays hungry. A crop past its mature
    // age yields one wheat, which the cow eats at once: none is left lying, though the
    // wheat total counts it.
    Cow* hungry = PlaceCow(2.0f, false);
    auto* young = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, nullptr, 0.0f, AboutZ(2.0f));
    young->PlaceOnPlanet(pasture, 2.0f);
    Cow* fed = PlaceCow(4.0f, true);
    auto* grown = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, nullptr, 0.0f, AboutZ(4.0f));
    grown->PlaceOnPlanet(pasture, 4.0f);
    for (int i = 0; i < 10000 && grown->GetAge() <= 25.0f; ++i) {
        grown->Update(0.1f);
    }
    ASSERT_GT(grown->GetAge(), 25.0f);
    ASSERT_LT(grown->GetAge(), grown->GetLifetime());
    Settle();
    const int wheat = ScoreStatistics::GetCurrent(WHEAT);
    const int wheatTotal = ScoreStatistics::GetTotal(WHEAT);

    hungry->MoveLeft();
    fed->MoveLeft();
    const double now = RealTime() + 0.5;
    AtRealTime(now);
    hungry->Update(STEP);
    fed->Update(STEP);
    game->FlushRemovedObjects();

    EXPECT_TRUE(young->IsDying());
    EXPECT_EQ(hungry->GetFatness(), 2);
    EXPECT_DOUBLE_EQ(hungry->GetLastMealTime(), 0.0);
    EXPECT_FLOAT_EQ(hungry->GetWalkSpeed(), 0.12f);

    EXPECT_TRUE(grown->IsDying());
    EXPECT_EQ(fed->GetFatness(), 3);
    EXPECT_DOUBLE_EQ(fed->GetLastMealTime(), now);
    EXPECT_FLOAT_EQ(fed->GetWalkSpeed(), 0.0f);
    EXPECT_EQ(ScoreStatistics::GetCurrent(WHEAT), wheat);
    EXPECT_EQ(ScoreStatistics::GetTotal(WHEAT), wheatTotal + 1);
}

TEST_F(CowTest, BreedsWithAWillingMateOfTheOtherSex)
{
    // Both older than 50 s and younger than 250 s, of two sexes, fatter than 1, neither
    // waiting, the mate free, both on the ground, closer than a squared distance of 0.02,
    // neither dead; then a calf with probability 0.075. A mate that is not willing costs no
    // draw; a willing one costs one, whether or not a calf comes of it.
    struct Case
    {
        const char* name;
        bool mateMale;
        float apart;  // along the ground
        std::function<void(Cow* self, Cow* mate)> change;
        bool willing;
        bool lucky;
    };
    const auto nothing = [](Cow*, Cow*) {};
    const Case cases[] = {
        {"a willing pair", false, 0.0f, nothing, true, true},
        {"a willing pair, unlucky this time", false, 0.0f, nothing, true, false},
        {"a female finding a male", true, 0.0f, nothing, true, true},
        {"the same sex", true, 0.0f, nothing, false, true},
        {"a mate of exactly 50 s", false, 0.0f, [](Cow*, Cow* mate) { mate->SetAge(50.0f); }, false, true},
        {"a mate of exactly 250 s", false, 0.0f, [](Cow*, Cow* mate) { mate->SetAge(250.0f); }, false, true},
        {"older than 250 s itself", false, 0.0f, [](Cow* self, Cow*) { self->SetAge(260.0f); }, false, true},
        {"a thin mate", false, 0.0f, [](Cow*, Cow* mate) { mate->SetFatness(1); }, false, true},
        {"thin itself", false, 0.0f, [](Cow* self, Cow*) { self->SetFatness(1); }, false, true},
        {"a carried mate", false, 0.0f, [](Cow*, Cow* mate) { mate->SetFree(false); }, false, true},
        {"a dead mate", false, 0.0f, [](Cow*, Cow* mate) { mate->Die(); }, false, true},
        {"a mate in the air", false, 0.0f,
         [](Cow*, Cow* mate) {
             mate->StopHorizontal();  // it must not look around itself
             const Vector2<float> position = mate->GetPosition();
             mate->SetPosition(position + Math::Rotate(mate->GetRotation(), Vector2<float>(0.0f, 0.05f)));
             mate->Update(STEP);
             ASSERT_FALSE(mate->IsOnGround());
         },
         false, true},
        {"a mate 0.2 away", false, 0.2f, nothing, false, true},
    };
    const int count = static_cast<int>(std::size(cases));
    std::vector<Cow*> selves;
    std::vector<Cow*> mates;
    for (int i = 0; i < count; ++i) {
        const float angle = 0.3f + i * 0.5f;
        // Only the third case's own cow is a female.
        selves.push_back(PlaceCow(angle, i != 2));
        mates.push_back(Game::Spawn<Cow>(Vector2<float>(0.0f, 0.0f), cases[i].mateMale, 1.0f));
        mates.back()->PlaceOnPlanet(pasture, angle);
        mates.back()->AlignToPlanet();
        if (cases[i].apart > 0.0f) {
            // Along the surface, by the tangent at the cow.
            const Vector2<float> r = Surface(angle) - pasture->GetPosition();
            const Vector2<float> along = Vector2<float>(r.y, -r.x) / Math::Magnitude(r);
            mates.back()->SetPosition(Surface(angle) + along * cases[i].apart);
        }
    }
    Settle();
    AtRealTime(RealTime() + 1.0);

    // The look around ends with the time of the next, 0.25 s and a hundredth of the value
    // after the chance's / 32767 later; one that draws no chance takes the chance's value.
    constexpr double LUCKY_UNWILLING_SCAN = 0.0006006042664876247;  // 1968
    constexpr double LUCKY_CALF_SCAN = 0.00947416608172857;         // 31044, after the calf's
    constexpr double UNLUCKY_SCAN = 0.0019330423902096622;          // 6334, after a willing mate's chance
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Cow* self = selves[i];
        Cow* mate = mates[i];
        self->SetAge(100.0f);
        mate->SetAge(100.0f);
        c.change(self, mate);
        self->MoveLeft();
        const int objects = game->GetObjectCount();
        const int cows = ScoreStatistics::GetCurrent(COWS);
        Math::SeedRandom(c.lucky ? LUCKY : UNLUCKY);
        const double now = RealTime();
        self->Update(STEP);
        double scan = c.lucky ? LUCKY_UNWILLING_SCAN : UNLUCKY_SCAN;
        if (c.willing && c.lucky) {
            // The calf's draws after the chance's 1968: scale 0.8 + 0.2 x 20932 / 32767, sex
            // (10094, even: male), then its own lifespan (21556), bob phase (10307) and
            // hunger time (12772), then the side it is kicked to (1221, odd: -1).
            const float scale = 0.92776269f;
            const bool male = true;
            const float lifespan = 319.73572f;
            const float bob = 0.98820144f;
            const double hunger = now + 1.9489120151371808;
            const float side = -1.0f;
            scan = LUCKY_CALF_SCAN;

            ASSERT_EQ(game->GetObjectCount(), objects + 1);
            auto* calf = dynamic_cast<Cow*>(*game->GetObjects().rbegin());
            ASSERT_NE(calf, nullptr);
            EXPECT_EQ(calf->IsMale(), male);
            EXPECT_FLOAT_EQ(calf->GetSize().x, scale * 0.15f);
            EXPECT_FLOAT_EQ(calf->GetSize().y, scale * 0.1f);
            EXPECT_FLOAT_EQ(calf->GetLifespan(), lifespan);
            EXPECT_FLOAT_EQ(calf->GetBobPhase(), bob);
            EXPECT_DOUBLE_EQ(calf->GetHungerTime(), hunger);
            const Vector2<float> kick = Math::Rotate(self->GetRotation(), Vector2<float>(side * 0.015f, 0.015f));
            EXPECT_NEAR(calf->GetVelocity().x, kick.x, 1e-7f);
            EXPECT_NEAR(calf->GetVelocity().y, kick.y, 1e-7f);
            EXPECT_NEAR(calf->GetPosition().x, self->GetPosition().x, 1e-6f);
            EXPECT_NEAR(calf->GetPosition().y, self->GetPosition().y, 1e-6f);
            EXPECT_FLOAT_EQ(calf->GetGrowth(), 0.6f);
            EXPECT_EQ(ScoreStatistics::GetCurrent(COWS), cows + 1);
            // Only the female waits.
            Cow* mother = self->IsMale() ? mate : self;
            Cow* father = self->IsMale() ? self : mate;
            EXPECT_FLOAT_EQ(mother->GetBreedingPause(), 30.0f);
            EXPECT_FLOAT_EQ(father->GetBreedingPause(), 0.0f);
        } else {
            EXPECT_EQ(game->GetObjectCount(), objects);
            EXPECT_FLOAT_EQ(self->GetBreedingPause(), 0.0f);
            EXPECT_FLOAT_EQ(mate->GetBreedingPause(), 0.0f);
        }
        EXPECT_DOUBLE_EQ(self->GetNextScanTime(), now + 0.25 + scan);
        self->StopHorizontal();
    }
}

TEST_F(CowTest, AMotherWaitsThirtySecondsAndAStandingCowNeverBreeds)
{
    Cow* bull = PlaceCow(2.0f, true);
    Cow* mother = PlaceCow(2.0f, false);
    Settle();
    for (Cow* cow : {bull, mother}) {
        cow->SetAge(100.0f);
        cow->StopHorizontal();
    }
    // Standing, the bull does not look around at all.
    AtRealTime(RealTime() + 1.0);
    Math::SeedRandom(LUCKY);
    bull->Update(STEP);
    EXPECT_DOUBLE_EQ(bull->GetNextScanTime(), 0.0);
    EXPECT_FLOAT_EQ(mother->GetBreedingPause(), 0.0f);

    const int objects = game->GetObjectCount();
    bull->MoveLeft();
    Math::SeedRandom(LUCKY);
    bull->Update(STEP);
    ASSERT_EQ(game->GetObjectCount(), objects + 1);
    ASSERT_FLOAT_EQ(mother->GetBreedingPause(), 30.0f);

    // Her pause runs on her own updates' time; until it is over no second calf comes.
    AtRealTime(RealTime() + 1.0);
    Math::SeedRandom(LUCKY);
    bull->Update(STEP);
    EXPECT_EQ(game->GetObjectCount(), objects + 1);
    for (int quarter = 0; quarter < 120; ++quarter) {
        mother->StopHorizontal();
        mother->Update(0.25f);  // the game's longest frame
    }
    EXPECT_FLOAT_EQ(mother->GetBreedingPause(), 0.0f);
    bull->MoveLeft();
    AtRealTime(RealTime() + 1.0);
    Math::SeedRandom(LUCKY);
    bull->Update(STEP);
    EXPECT_EQ(game->GetObjectCount(), objects + 2);
}

TEST_F(CowTest, TurnsAtAFenceAheadAndWalksOnPastOneBehind)
{
    // A fence within a squared distance of 0.05 that lies in the walking direction stops
    // the cow and makes it choose a direction at once (here: to stand).
    struct Case
    {
        const char* name;
        bool walkLeft;
        float fenceDistance;  // ahead of a cow walking left
        bool stops;
    };
    const Case cases[] = {
        {"walking toward a fence 0.2 away", true, 0.2f, true},
        {"walking away from it", false, 0.2f, false},
        {"walking toward a fence 0.25 away", true, 0.25f, false},
    };
    std::vector<Cow*> cows;
    for (int i = 0; i < 3; ++i) {
        const float angle = 1.0f + i * 1.2f;
        cows.push_back(PlaceCow(angle, true));
        const Vector2<float> r = Surface(angle) - pasture->GetPosition();
        const Vector2<float> ahead = Vector2<float>(r.y, -r.x) / Math::Magnitude(r);
        Game::Spawn<Fence>(Surface(angle) + ahead * cases[i].fenceDistance);
    }
    Settle();
    AtRealTime(RealTime() + 1.0);
    // Seeded with STAND: after the head, the next look's time takes 29216, the choice 24198
    // (x 10 / 32767 = 7.4: to stand) and its time 17795, 5 + 17795 / 32767 s on.
    constexpr double STOPPED_NEXT_CHOICE = 0.54307687612537;
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Cow* cow = cows[i];
        if (c.walkLeft) {
            cow->MoveLeft();
        } else {
            cow->MoveRight();
        }
        const float speed = cow->GetWalkSpeed();
        const double turn = cow->GetNextTurnTime();
        Math::SeedRandom(STAND);
        const double now = RealTime();
        cow->Update(STEP);
        if (c.stops) {
            EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.0f);
            EXPECT_DOUBLE_EQ(cow->GetNextTurnTime(), now + 5.0 + STOPPED_NEXT_CHOICE);
        } else {
            EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), speed);
            EXPECT_DOUBLE_EQ(cow->GetNextTurnTime(), turn);
        }
    }
}

TEST_F(CowTest, FencesKeepACowPennedWhileTheGameRuns)
{
    // Fences 0.6 units either side along the ground; the cow sets off toward one. Over two
    // minutes of frames it stops short of them every time, whichever way it wanders.
    Cow* cow = PlaceCow(3.0f, false);
    const Vector2<float> r = Surface(3.0f) - pasture->GetPosition();
    const Vector2<float> ahead = Vector2<float>(r.y, -r.x) / Math::Magnitude(r);
    Fence* front = Game::Spawn<Fence>(Surface(3.0f) + ahead * 0.6f);
    Fence* back = Game::Spawn<Fence>(Surface(3.0f) - ahead * 0.6f);
    Settle();
    cow->MoveLeft();
    const float frontAngle = pasture->GetAngleOfPoint(front->GetPosition());
    const float backAngle = pasture->GetAngleOfPoint(back->GetPosition());
    ASSERT_LT(frontAngle, backAngle);
    float nearest = 1.0f;
    for (int frame = 0; frame < 120 * 60; ++frame) {
        Frame();
        const Vector2<float> position = cow->GetPosition();
        const float angle = pasture->GetAngleOfPoint(position);
        ASSERT_GT(angle, frontAngle) << "after " << frame << " frames";
        ASSERT_LT(angle, backAngle) << "after " << frame << " frames";
        nearest = std::min({nearest, Math::Magnitude(front->GetPosition() - position),
                            Math::Magnitude(back->GetPosition() - position)});
    }
    // It came within the fence's reach of 0.2236 (the first time after about 3 s of walking
    // 0.12 a second) and was turned there.
    EXPECT_LT(nearest, 0.2237f);
    EXPECT_FALSE(cow->IsDead());
}

TEST_F(CowTest, ButcheringYieldsMeatByFatnessAndGrowth)
{
    // trunc(fatness / 3 x growth x 3) pieces: a grown cow its fatness, a newborn calf (growth
    // 0.6) 0, 1 and 1 at fatness 1, 2 and 3. True even for none.
    struct Case
    {
        int fatness;
        bool grown;
        int meat;
    };
    const Case cases[] = {
        {1, true, 1}, {2, true, 2}, {3, true, 3}, {0, true, 0},
        {1, false, 0}, {2, false, 1}, {3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fatness " << c.fatness << (c.grown ? ", grown" : ", newborn"));
        Cow* cow = PlaceCow(5.0f, false);
        cow->SetFatness(c.fatness);
        cow->SetAge(c.grown ? cow->GetLifespan() : 0.0f);
        const int meat = ScoreStatistics::GetCurrent(MEAT);
        std::vector<GameObject*> products;
        EXPECT_TRUE(cow->Interact(nullptr, &products));
        EXPECT_TRUE(cow->IsDead());
        EXPECT_FALSE(cow->IsCarryable());
        ASSERT_EQ(static_cast<int>(products.size()), c.meat);
        for (GameObject* product : products) {
            EXPECT_NE(dynamic_cast<Meat*>(product), nullptr);
            EXPECT_EQ(product->GetPosition(), cow->GetPosition());
        }
        EXPECT_EQ(ScoreStatistics::GetCurrent(MEAT), meat + c.meat);
        // Dead, it yields no more.
        EXPECT_FALSE(cow->Interact(nullptr, &products));
        EXPECT_EQ(static_cast<int>(products.size()), c.meat);
    }
    {
        SCOPED_TRACE("without a product list the meat is made all the same");
        Cow* cow = PlaceCow(5.0f, true);
        cow->SetAge(cow->GetLifespan());
        const int meat = ScoreStatistics::GetCurrent(MEAT);
        EXPECT_TRUE(cow->Interact(nullptr, nullptr));
        EXPECT_EQ(ScoreStatistics::GetCurrent(MEAT), meat + 2);
    }
}

TEST_F(CowTest, ACarriedCowOnlyNodsItsHead)
{
    Cow* cow = PlaceCow(5.5f, true);
    auto* truck = Game::Spawn<ActorSpace>(Surface(5.5f), Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, 0.04f, 0.0f), false);
    Settle();
    cow->MoveLeft();
    ASSERT_TRUE(truck->PickUp(cow));
    const float age = cow->GetAge();
    const double turn = cow->GetNextTurnTime();
    const Quaternion head = cow->GetHeadRotation();

    // Past its hunger deadline and its next choice of direction, with its head turning.
    AtRealTime(cow->GetHungerTime() + 81.0);
    for (int i = 0; i < 60; ++i) {
        cow->Update(0.5f);
    }
    EXPECT_FLOAT_EQ(cow->GetAge(), age);
    EXPECT_EQ(cow->GetFatness(), 2);
    EXPECT_DOUBLE_EQ(cow->GetNextTurnTime(), turn);
    EXPECT_FLOAT_EQ(cow->GetWalkSpeed(), 0.12f);
    EXPECT_FALSE(cow->GetHeadRotation() == head);
    // Held, it cannot be butchered.
    EXPECT_FALSE(cow->Interact(nullptr, nullptr));
    EXPECT_FALSE(cow->IsDead());
}
