// Seeds on the headless game: ripening on the plant (a tree seed hanging below its twig, a
// crop seed held small on its head), dropping, resting, being lifted, sinking, and planting
// roots where the spacing to the species' nearest plant allows; what a plant's death does to
// its seeds; and the start-up second of a played game, in which the loose seeds take root.
#include "game/objects/Seed.h"

#include "game/Game.h"
#include "game/objects/ActorPlanetary.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/PlantFixture.h"

#include "core/Math.h"
#include "core/String.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

// Seeded with it the generator gives 4068, 213, 12761, 8758, 23056, 7717 (state = state x
// 214013 + 2531011, the value bits 16 to 30 of the new state, worked out by hand).
constexpr unsigned SOME_SEED = 1234;

class SeedTest : public RELPRSTTesting::PlantFixture
{
protected:
    // A seed lying loose on the surface at the angle, turned upright there.
    Seed* MakeLooseSeed(int species, float angle)
    {
        const int part = species == PlantSpecies::TREE ? 1 : 3;
        auto* seed = Game::Spawn<Seed>(species, part, 1.0f, nullptr, 0.0f, Quaternion());
        seed->PlaceOnPlanet(home, angle);
        seed->AlignToPlanet();
        return seed;
    }

    // Updates this seed alone, frame by frame, until it reaches the stage; the time taken.
    static float UpdateUntilStage(Seed* seed, int stage, float limit)
    {
        float elapsed = 0.0f;
        while (seed->GetStage() != stage && elapsed < limit) {
            seed->Update(FRAME);
            elapsed += FRAME;
        }
        EXPECT_EQ(seed->GetStage(), stage);
        return elapsed;
    }

    static float AngleOf(const Quaternion& q) { return 2.0f * std::atan2(q.z, q.w); }

    // The plant roots (no parent, not seeds) made after the serial, in creation order.
    std::vector<Plant*> RootsAfter(std::uint64_t serial) const
    {
        std::vector<Plant*> roots;
        for (Plant* plant : MadeAfter<Plant>(serial)) {
            if (!plant->GetParent() && !dynamic_cast<Seed*>(plant)) {
                roots.push_back(plant);
            }
        }
        return roots;
    }
};

}

TEST_F(SeedTest, UsageExample)
{
    // A loose crop seed lands, rests 8 seconds, sinks for 2 and plants 2 to 4 crops.
    ScoreStatistics::Reset();
    Math::SeedRandom(SOME_SEED);
    Seed* seed = MakeLooseSeed(PlantSpecies::CROP, 0.35f);
    const auto serial = seed->GetSerial();
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_LOOSE);
    EXPECT_TRUE(seed->HasPhysics());
    EXPECT_FALSE(seed->IsCarryable());
    EXPECT_FLOAT_EQ(seed->GetLifetime(), 48.72448f);  // made without a parent, it is a root: U(45, 75) of 4068

    StepUntil([&] { return seed->GetStage() == Seed::STAGE_RESTING; }, 2.0f);
    ASSERT_EQ(seed->GetStage(), Seed::STAGE_RESTING);
    EXPECT_NEAR(StepUntil([&] { return seed->GetStage() == Seed::STAGE_SINKING; }, 10.0f), 8.0f, 2.0f * FRAME);
    EXPECT_FALSE(seed->IsCarryable());
    EXPECT_NEAR(StepUntil([&] { return !IsRegistered(serial); }, 5.0f), 2.0f, 2.0f * FRAME);

    // The seed's first draw since it was made is the count, 2 + 213 mod 3.
    const int count = 2;
    const std::vector<Plant*> roots = RootsAfter(serial);
    ASSERT_EQ(static_cast<int>(roots.size()), count);
    for (Plant* root : roots) {
        EXPECT_EQ(root->GetSpecies(), PlantSpecies::CROP);
        EXPECT_EQ(root->GetPartType(), 0);
    }
    EXPECT_EQ(ScoreStatistics::GetTotal(String("crops")), count);
    EXPECT_EQ(ScoreStatistics::GetCurrent(String("crops")), count);
    EXPECT_EQ(ScoreStatistics::GetPeak(String("crops")), count);
}

TEST_F(SeedTest, OnAPlantItRipensAndWithoutOneItStartsLoose)
{
    // The head, a root, draws its lifetime (4068) and the loose seed its own, U(150, 210) of 213.
    Math::SeedRandom(SOME_SEED);
    Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
    auto* onPlant = Game::Spawn<Seed>(PlantSpecies::CROP, 3, 1.0f, head, 0.0f, Quaternion());
    auto* loose = Game::Spawn<Seed>(PlantSpecies::TREE, 1, 1.0f, nullptr, 0.0f, Quaternion());
    struct Case
    {
        const char* name;
        Seed* seed;
        int stage;
        bool physics;
        float lifetime;
    };
    const Case cases[] = {
        {"on a plant", onPlant, Seed::STAGE_RIPENING, false, 0.0f},
        {"without a plant", loose, Seed::STAGE_LOOSE, true, 150.39003f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.seed->GetStage(), c.stage);
        EXPECT_EQ(c.seed->GetStageTimer(), 0.0f);
        EXPECT_EQ(c.seed->HasPhysics(), c.physics);
        EXPECT_FALSE(c.seed->IsCarryable());
        EXPECT_FLOAT_EQ(c.seed->GetLifetime(), c.lifetime);
    }
    EXPECT_EQ(Math::Rand(), 12761);
}

TEST_F(SeedTest, ATreeSeedHangsFromItsTwigRipensDropsAndPlantsOneTree)
{
    // A twig of scale 0.1 standing 1 above the top of the planet grows to full length
    // 0.8 x 0.1 = 0.08 in one update; rule 3 gives it a seed when the draw after its
    // lifetime is at most 0.15 x 32767 and the count draw is 16384 or more: seeded with 24
    // the generator gives 116 (the lifetime), 3537 and 23994.
    ScoreStatistics::Reset();
    Math::SeedRandom(24);
    Plant* twig = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 0.1f, nullptr, 0.0f, Quaternion());
    twig->SetPosition(Vector2<float>(0.0f, 3.0f));
    twig->Update(30.0f);
    ASSERT_EQ(twig->GetChildren().size(), 1u);
    auto* seed = dynamic_cast<Seed*>(twig->GetChildren()[0]);
    ASSERT_NE(seed, nullptr);
    const auto serial = seed->GetSerial();
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_RIPENING);

    // It hangs below the twig's tip (0, 3.08), upright on the planet, lowered by its own
    // length 0.2 x growth, and grows to full size in 12 seconds.
    Step(FRAME);
    EXPECT_NEAR(seed->GetGrowth(), FRAME / 12.0f, 1e-6f);
    ExpectNear(seed->GetPosition(), Vector2<float>(0.0f, 3.08f - 0.2f * seed->GetGrowth()));
    ExpectRotation(seed->GetRotation(), 0.0f);
    EXPECT_FALSE(seed->IsSettled());
    float elapsed = FRAME + StepUntil([&] { return seed->GetGrowth() >= 1.0f; }, 20.0f);
    EXPECT_NEAR(elapsed, 12.0f, 2.0f * FRAME);
    Step(FRAME);
    elapsed += FRAME;
    EXPECT_TRUE(seed->IsSettled());
    ExpectNear(seed->GetPosition(), Vector2<float>(0.0f, 2.88f));

    // Ripe after 90 seconds on the twig, it falls and can be carried.
    elapsed += StepUntil([&] { return seed->GetStage() != Seed::STAGE_RIPENING; }, 100.0f);
    EXPECT_NEAR(elapsed, 90.0f, 2.0f * FRAME);
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_LOOSE);
    EXPECT_TRUE(seed->HasPhysics());
    EXPECT_TRUE(seed->IsCarryable());
    EXPECT_EQ(seed->GetStageTimer(), 0.0f);

    StepUntil([&] { return seed->GetStage() == Seed::STAGE_RESTING; }, 10.0f);
    ASSERT_EQ(seed->GetStage(), Seed::STAGE_RESTING);
    const Vector2<float> landed = seed->GetPosition();
    EXPECT_NEAR(Math::Magnitude(landed), home->GetSurfaceAltitude(0.0f), 0.01f);
    EXPECT_NEAR(StepUntil([&] { return seed->GetStage() == Seed::STAGE_SINKING; }, 20.0f), 12.0f, 2.0f * FRAME);
    EXPECT_FALSE(seed->IsCarryable());
    const Vector2<float> sunk = seed->GetPosition();
    const float turned = AngleOf(seed->GetRotation());
    EXPECT_NEAR(StepUntil([&] { return !IsRegistered(serial); }, 5.0f), 2.0f, 2.0f * FRAME);

    // One tree, where the seed lay and turned as it was; the twig lost its child.
    const std::vector<Plant*> roots = RootsAfter(serial);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetSpecies(), PlantSpecies::TREE);
    ExpectNear(roots[0]->GetPosition(), sunk);
    ExpectRotation(roots[0]->GetRelativeRotation(), turned);
    EXPECT_TRUE(twig->GetChildren().empty());
    EXPECT_EQ(ScoreStatistics::GetTotal(String("trees")), 1);
}

TEST_F(SeedTest, ACropSeedStaysSmallOnItsHeadAndSinksByItsHeight)
{
    // The head is a root here; its longest lifetime, 75 seconds (a draw of 32767), outlasts
    // the seed's 50 on the plant, 8 resting and 2 sinking.
    Math::SeedRandom(FIRST_DRAW_32767);
    Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
    head->SetPosition(home->GetSurfacePosition(0.0f) + Vector2<float>(0.0f, 0.3f));
    head->Update(6.0f);  // grown: rule 4 gives it its one seed
    ASSERT_EQ(head->GetChildren().size(), 1u);
    auto* seed = dynamic_cast<Seed*>(head->GetChildren()[0]);
    ASSERT_NE(seed, nullptr);

    // Growing in a second, it is held at its attached limit of 0.1 while on the head.
    StepFor(2.0f);
    EXPECT_FLOAT_EQ(seed->GetGrowth(), 0.1f);
    const float ripe = 2.0f + StepUntil([&] { return seed->GetStage() != Seed::STAGE_RIPENING; }, 60.0f);
    EXPECT_NEAR(ripe, 50.0f, 2.0f * FRAME);
    StepUntil([&] { return seed->GetStage() == Seed::STAGE_RESTING; }, 10.0f);
    ASSERT_EQ(seed->GetStage(), Seed::STAGE_RESTING);
    EXPECT_FLOAT_EQ(seed->GetGrowth(), 0.1f);  // its head still stands
    EXPECT_NEAR(StepUntil([&] { return seed->GetStage() == Seed::STAGE_SINKING; }, 10.0f), 8.0f, 2.0f * FRAME);

    // The offset of the update that began the sinking came from the timer before it moved:
    // none. Each later one lowers the sprite by timer / 2 of its height 0.15, along the
    // seed's own down.
    EXPECT_EQ(seed->GetOffset(), Vector2<float>(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(seed->GetStageTimer(), FRAME);
    const float turned = AngleOf(seed->GetRotation());
    Step(FRAME);
    ExpectNear(seed->GetOffset(), Rotate(turned, Vector2<float>(0.0f, -(FRAME / 2.0f) * 0.15f)), 1e-6f);
    Step(FRAME);
    ExpectNear(seed->GetOffset(), Rotate(turned, Vector2<float>(0.0f, -(2.0f * FRAME / 2.0f) * 0.15f)), 1e-6f);
}

TEST_F(SeedTest, LiftingARestingSeedStartsItsRestAgainAndASinkingSeedCannotBeCarried)
{
    Seed* seed = MakeLooseSeed(PlantSpecies::CROP, 0.35f);
    UpdateUntilStage(seed, Seed::STAGE_RESTING, 2.0f);
    // The update that lands it rests its frame already.
    EXPECT_FLOAT_EQ(seed->GetStageTimer(), FRAME);
    for (int quarter = 0; quarter < 20; ++quarter) {
        seed->Update(0.25f);  // the game's longest frame
    }
    const float rested = seed->GetStageTimer();
    ASSERT_FLOAT_EQ(rested, 5.0f + FRAME);

    // Carried, it only turns to its planet: stage and timer wait.
    auto* carrier = Game::Spawn<ActorPlanetary>(seed->GetPosition(), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
    ASSERT_TRUE(carrier->PickUp(seed));
    EXPECT_FALSE(seed->IsFree());
    StepFor(3.0f);
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_RESTING);
    EXPECT_FLOAT_EQ(seed->GetStageTimer(), rested);

    // Put down above the ground, it is loose again with its timer reset, and rests anew
    // for the whole 8 seconds once it lands.
    ASSERT_EQ(carrier->Drop(), seed);
    Step(FRAME);
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_LOOSE);
    EXPECT_EQ(seed->GetStageTimer(), 0.0f);
    StepUntil([&] { return seed->GetStage() == Seed::STAGE_RESTING; }, 3.0f);
    ASSERT_EQ(seed->GetStage(), Seed::STAGE_RESTING);
    EXPECT_NEAR(StepUntil([&] { return seed->GetStage() == Seed::STAGE_SINKING; }, 10.0f), 8.0f, 2.0f * FRAME);
    EXPECT_FALSE(seed->IsCarryable());
}

TEST_F(SeedTest, AHarvestKillsASeedAndADeathOfAgeReleasesOnlyARipeningOne)
{
    // Crop seeds in each stage, each updated on its own.
    const std::function<Seed*(int)> make = [&](int stage) -> Seed* {
        if (stage == Seed::STAGE_RIPENING) {
            Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
            head->SetPosition(home->GetSurfacePosition(0.0f) + Vector2<float>(0.0f, 0.3f));
            head->AddChildren(4);
            auto* seed = static_cast<Seed*>(head->GetChildren()[0]);
            seed->Update(1.0f);
            return seed;
        }
        Seed* seed = MakeLooseSeed(PlantSpecies::CROP, 0.35f);
        if (stage == Seed::STAGE_LOOSE) {
            seed->SetPosition(home->GetSurfacePosition(0.35f) * 1.2f);
            seed->Update(FRAME);
            return seed;
        }
        UpdateUntilStage(seed, Seed::STAGE_RESTING, 2.0f);
        if (stage == Seed::STAGE_SINKING) {
            UpdateUntilStage(seed, Seed::STAGE_SINKING, 10.0f);
        }
        seed->Update(0.5f);
        return seed;
    };
    for (int stage = Seed::STAGE_RIPENING; stage <= Seed::STAGE_SINKING; ++stage) {
        for (bool harvested : {true, false}) {
            SCOPED_TRACE(testing::Message() << "stage " << stage << (harvested ? ", harvested" : ", died of age"));
            Seed* seed = make(stage);
            ASSERT_EQ(seed->GetStage(), stage);
            const float timer = seed->GetStageTimer();
            const bool physics = seed->HasPhysics();
            const bool carryable = seed->IsCarryable();
            seed->Kill(harvested);
            if (harvested) {
                EXPECT_TRUE(seed->IsDying());
                EXPECT_TRUE(seed->HasPhysics());
                EXPECT_FALSE(seed->IsCarryable());
            } else if (stage == Seed::STAGE_RIPENING) {
                EXPECT_FALSE(seed->IsDying());
                EXPECT_EQ(seed->GetStage(), Seed::STAGE_LOOSE);
                EXPECT_EQ(seed->GetStageTimer(), 0.0f);
                EXPECT_TRUE(seed->HasPhysics());
                EXPECT_TRUE(seed->IsCarryable());
            } else {
                EXPECT_FALSE(seed->IsDying());
                EXPECT_EQ(seed->GetStage(), stage);
                EXPECT_EQ(seed->GetStageTimer(), timer);
                EXPECT_EQ(seed->HasPhysics(), physics);
                EXPECT_EQ(seed->IsCarryable(), carryable);
            }
        }
    }
}

TEST_F(SeedTest, ASeedInHandsStaysThereWhenItsPlantIsHarvested)
{
    // A ripe crop seed still belongs to its head when the settler takes it; the head is then
    // harvested, which kills the seed with it.
    Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
    head->SetPosition(home->GetSurfacePosition(0.0f) + Vector2<float>(0.0f, 0.3f));
    head->AddChildren(4);
    auto* seed = static_cast<Seed*>(head->GetChildren()[0]);
    seed->Kill(false);  // ripe: loose and carryable, still its head's child
    auto* carrier = Game::Spawn<ActorPlanetary>(seed->GetPosition(), Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
    ASSERT_TRUE(carrier->PickUp(seed));
    ASSERT_FALSE(seed->HasPhysics());

    head->Kill(true);
    EXPECT_TRUE(seed->IsDying());
    EXPECT_FALSE(seed->HasPhysics());  // it would otherwise fall out of his hands
    EXPECT_EQ(seed->GetHolder(), carrier);
    ASSERT_EQ(carrier->Drop(), seed);
    EXPECT_TRUE(seed->HasPhysics());
}

TEST_F(SeedTest, APlantDyingOfAgeDropsItsSeedsAndAHarvestedOneTakesThemAlong)
{
    // A crop from its root: stems at depths 0 to 2, the head on the third and the seed on
    // the head, all there within 30 seconds. Its shortest lifetime (a draw of 0) is 45.
    for (bool harvested : {false, true}) {
        SCOPED_TRACE(harvested ? "harvested" : "died of age");
        ScoreStatistics::Reset();
        Math::SeedRandom(FIRST_DRAW_0);
        MarkBaseline();
        Plant* root = MakeRoot(PlantSpecies::CROP, harvested ? 2.5f : 0.35f);
        StepFor(30.0f);
        std::vector<Seed*> seeds = MadeAfter<Seed>(root->GetSerial());
        ASSERT_EQ(seeds.size(), 1u);
        Seed* seed = seeds[0];
        const auto serial = seed->GetSerial();
        EXPECT_EQ(seed->GetStage(), Seed::STAGE_RIPENING);

        if (harvested) {
            EXPECT_TRUE(root->Interact(nullptr, nullptr));
            EXPECT_TRUE(seed->IsDying());
            StepFor(1.1f);  // a crop fades for a second
            EXPECT_FALSE(IsRegistered(serial));
            continue;
        }
        StepUntil([&] { return root->IsDying(); }, 20.0f);
        ASSERT_TRUE(root->IsDying());
        EXPECT_NEAR(root->GetAge(), 45.0f, 2.0f * FRAME);
        EXPECT_FALSE(seed->IsDying());
        EXPECT_EQ(seed->GetStage(), Seed::STAGE_LOOSE);
        EXPECT_TRUE(seed->IsCarryable());

        // The rest of the plant fades and goes; the seed, left without a parent, grows to
        // full size, lands, rests, sinks and plants its roots.
        StepFor(1.1f);
        EXPECT_EQ(MadeAfter<Plant>(baseline).size(), 1u);
        EXPECT_EQ(seed->GetParent(), nullptr);
        const auto before = LastSerial();
        StepUntil([&] { return !IsRegistered(serial); }, 15.0f);
        EXPECT_FALSE(IsRegistered(serial));
        EXPECT_GE(RootsAfter(before).size(), 2u);
        EXPECT_GE(ScoreStatistics::GetTotal(String("crops")), 2);
    }
}

TEST_F(SeedTest, ASeedCannotBeHarvested)
{
    Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
    head->AddChildren(4);
    Seed* seed = static_cast<Seed*>(head->GetChildren()[0]);
    std::vector<GameObject*> products;
    const int objects = game->GetObjectCount();
    EXPECT_FALSE(seed->Interact(nullptr, &products));
    EXPECT_TRUE(products.empty());
    EXPECT_FALSE(seed->IsDying());
    EXPECT_FALSE(head->IsDying());  // the seed does not hand the harvest to its plant
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_RIPENING);
    EXPECT_EQ(game->GetObjectCount(), objects);
}

TEST_F(SeedTest, PlantRootsDrawsTheCountThenAnOffsetAndALifetimeForEachRoot)
{
    ScoreStatistics::Reset();
    {
        // A tree has no spread: its one root stands at the seed, turned as the seed is. The
        // count is still drawn (1 + 4068 mod 1), then the root's lifetime, U(150, 210) of 213.
        SCOPED_TRACE("tree");
        Seed* seed = MakeLooseSeed(PlantSpecies::TREE, 0.35f);
        UpdateUntilStage(seed, Seed::STAGE_RESTING, 2.0f);
        const auto serial = LastSerial();
        Math::SeedRandom(SOME_SEED);
        seed->PlantRoots();
        EXPECT_EQ(Math::Rand(), 12761);
        const std::vector<Plant*> roots = RootsAfter(serial);
        ASSERT_EQ(roots.size(), 1u);
        ExpectNear(roots[0]->GetPosition(), seed->GetPosition());
        ExpectRotation(roots[0]->GetRelativeRotation(), AngleOf(seed->GetRotation()));
        EXPECT_FLOAT_EQ(roots[0]->GetLifetime(), 150.39003f);
        EXPECT_EQ(ScoreStatistics::GetTotal(String("trees")), 1);
        EXPECT_EQ(ScoreStatistics::GetCurrent(String("trees")), 1);
    }
    {
        // A crop: 2 + draw mod 3 roots, each offset by 0.4 - draw / 32767 x 0.8 along the
        // ground (the seed's up turned a quarter turn), put on the surface at the angle of
        // that point and turned upright there, then its lifetime drawn. No other crop stands
        // on the planet: no spacing. The draws: the count 2 + 4068 mod 3 = 2; the first root
        // offset by 213 and living U(45, 75) of 12761, the second offset by 8758 and living
        // U(45, 75) of 23056; then 7717.
        SCOPED_TRACE("crop");
        Seed* seed = MakeLooseSeed(PlantSpecies::CROP, 1.0f);
        UpdateUntilStage(seed, Seed::STAGE_RESTING, 2.0f);
        const auto serial = LastSerial();
        Math::SeedRandom(SOME_SEED);
        seed->PlantRoots();
        EXPECT_EQ(Math::Rand(), 7717);
        struct Root
        {
            float offset;
            float lifetime;
        };
        const Root expected[] = {{0.39479965f, 56.6834f}, {0.18617511f, 66.10904f}};
        const std::vector<Plant*> roots = RootsAfter(serial);
        ASSERT_EQ(roots.size(), std::size(expected));
        const Vector2<float> along = Rotate(AngleOf(seed->GetRotation()) + Math::PI / 2.0f, Vector2<float>(0.0f, 1.0f));
        for (size_t i = 0; i < roots.size(); ++i) {
            SCOPED_TRACE(i);
            const float angle = home->GetAngleOfPoint(seed->GetPosition() + along * expected[i].offset);
            ExpectNear(roots[i]->GetPosition(), home->GetSurfacePosition(angle), 1e-4f);
            ExpectRotation(roots[i]->GetRelativeRotation(), angle);
            EXPECT_FLOAT_EQ(roots[i]->GetLifetime(), expected[i].lifetime);
        }
        EXPECT_EQ(ScoreStatistics::GetTotal(String("crops")), 2);
    }
}

TEST_F(SeedTest, ATreeRootNeedsRoomFromTheNearestTreeThatIsNotASeed)
{
    // A tree's root point is the seed itself; it is planted unless the nearest tree part
    // that is not a seed lies within a squared distance of 0.012 (0.11) of it. The search
    // reads the game's objects by planet, which the neighbour joins in its first step. Each
    // case has a stretch of the planet of its own.
    struct Case
    {
        const char* name;
        int species;
        bool seed;
        float distance;  // along the surface
        bool planted;
    };
    const Case cases[] = {
        {"a tree 0.08 away (0.0064)", PlantSpecies::TREE, false, 0.08f, false},
        {"a tree 0.15 away (0.0225)", PlantSpecies::TREE, false, 0.15f, true},
        {"a crop 0.05 away: another species", PlantSpecies::CROP, false, 0.05f, true},
        {"a loose tree seed 0.05 away: seeds never count", PlantSpecies::TREE, true, 0.05f, true},
    };
    float angle = -0.85f;  // the cases at 0.35, 1.55, 2.75 and 3.95
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        angle += 1.2f;
        const float neighbourAngle = angle + c.distance / Math::Magnitude(home->GetSurfacePosition(angle));
        Plant* neighbour = nullptr;
        if (c.seed) {
            neighbour = MakeLooseSeed(c.species, neighbourAngle);
        } else {
            neighbour = Game::Spawn<Plant>(c.species, 0, 1.0f, nullptr, 0.0f, AboutZ(neighbourAngle));
            neighbour->PlaceOnPlanet(home, neighbourAngle);
        }
        Step(FRAME);
        Seed* seed = MakeLooseSeed(PlantSpecies::TREE, angle);
        seed->GameObject::Update(0.0f);  // finds its planet, as its own updates would
        ASSERT_EQ(seed->GetNearestPlanet(), home);
        const float squared = Math::SquaredMagnitude(neighbour->GetPosition() - seed->GetPosition());
        ASSERT_EQ(squared >= 0.012f, c.distance > 0.11f);

        const int trees = ScoreStatistics::GetTotal(String("trees"));
        seed->PlantRoots();
        EXPECT_EQ(ScoreStatistics::GetTotal(String("trees")) - trees, c.planted ? 1 : 0);
    }
}

TEST_F(SeedTest, TheCropNearestARootPointDecidesByItsDistanceFromTheSeed)
{
    // Each root point lies up to 0.4 to either side; the crop nearest to it is taken, and
    // the root is skipped when that crop lies within a squared distance of 0.08 (0.28) of
    // the seed, not of the root point. Roots planted in the same call are not in the game's
    // objects by planet before their first step and never stand in each other's way. Each
    // case has a stretch of the planet of its own.
    struct Case
    {
        const char* name;
        float distance;  // of the one crop from the seed, along the surface
        bool planted;
    };
    const Case cases[] = {
        {"a crop at the seed: every root skipped", 0.0f, false},
        {"a crop 0.2 to one side: skipped on both sides", 0.2f, false},
        {"a crop 0.35 away: all planted", 0.35f, true},
    };
    float angle = -0.85f;  // the cases at 0.35, 1.55, 2.75 and 3.95
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        angle += 1.2f;
        const float cropAngle = angle + c.distance / Math::Magnitude(home->GetSurfacePosition(angle));
        Plant* crop = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, nullptr, 0.0f, AboutZ(cropAngle));
        crop->PlaceOnPlanet(home, cropAngle);
        Step(FRAME);
        Seed* seed = MakeLooseSeed(PlantSpecies::CROP, angle);
        seed->GameObject::Update(0.0f);
        ASSERT_EQ(Math::SquaredMagnitude(crop->GetPosition() - seed->GetPosition()) >= 0.08f, c.planted);

        Math::SeedRandom(SOME_SEED);  // the count: 2 + 4068 mod 3 = 2
        const int crops = ScoreStatistics::GetTotal(String("crops"));
        seed->PlantRoots();
        EXPECT_EQ(ScoreStatistics::GetTotal(String("crops")) - crops, c.planted ? 2 : 0);
    }

    {
        // A crop standing right at the first root's point, but 0.32 or more from the seed:
        // the root goes in beside it.
        SCOPED_TRACE("a crop at a root's point, far from the seed");
        angle += 1.2f;
        Seed* seed = MakeLooseSeed(PlantSpecies::CROP, angle);
        seed->GameObject::Update(0.0f);
        // Seeded with 27 the generator gives 126, the count 2 + 126 mod 3 = 2, and 3014, the
        // first root's offset 0.4 - 3014 / 32767 x 0.8 = 0.32641378.
        const unsigned value = 27;
        const float offset = 0.32641378f;
        const Vector2<float> along = Rotate(AngleOf(seed->GetRotation()) + Math::PI / 2.0f, Vector2<float>(0.0f, 1.0f));
        const float rootAngle = home->GetAngleOfPoint(seed->GetPosition() + along * offset);
        Plant* crop = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, nullptr, 0.0f, AboutZ(rootAngle));
        crop->SetPosition(home->GetSurfacePosition(rootAngle));
        Step(FRAME);
        ASSERT_GE(Math::SquaredMagnitude(crop->GetPosition() - seed->GetPosition()), 0.08f);

        const auto serial = LastSerial();
        const int crops = ScoreStatistics::GetTotal(String("crops"));
        Math::SeedRandom(value);
        seed->PlantRoots();
        const int count = 2;
        EXPECT_EQ(ScoreStatistics::GetTotal(String("crops")) - crops, count);
        const std::vector<Plant*> roots = RootsAfter(serial);
        ASSERT_EQ(static_cast<int>(roots.size()), count);
        ExpectNear(roots[0]->GetPosition(), crop->GetPosition(), 1e-3f);
    }
}

TEST_F(SeedTest, InAPlayedGamesFirstSecondLooseSeedsTakeRoot)
{
    // Sixty times as fast, a tree seed rests its 12 seconds in 12 frames and sinks in 2, a
    // crop seed rests 8 and sinks 2: both have planted before the second is out. Clear of
    // the game's own objects: the tree at 345 degrees, the crop at 30.
    LoadPlayedGame();
    Seed* tree = MakeLooseSeed(PlantSpecies::TREE, 6.02f);
    Seed* crop = MakeLooseSeed(PlantSpecies::CROP, 0.52f);
    const auto treeSerial = tree->GetSerial();
    const auto cropSerial = crop->GetSerial();
    const Vector2<float> treeAt = tree->GetPosition();
    const Vector2<float> cropAt = crop->GetPosition();
    Run(1.0);
    EXPECT_FALSE(IsRegistered(treeSerial));
    EXPECT_FALSE(IsRegistered(cropSerial));

    int trees = 0;
    int crops = 0;
    for (Plant* root : RootsAfter(baseline)) {
        const Vector2<float> at = root->GetPosition();
        if (root->GetSpecies() == PlantSpecies::TREE && Math::Magnitude(at - treeAt) < 0.05f) {
            ++trees;
        }
        if (root->GetSpecies() == PlantSpecies::CROP && Math::Magnitude(at - cropAt) < 0.45f) {
            ++crops;
        }
    }
    EXPECT_EQ(trees, 1);
    EXPECT_GE(crops, 2);
    EXPECT_LE(crops, 4);
}
