// Plants on the headless game: growth and the rules that fire as it crosses their thresholds,
// the children a rule makes and the draws it takes, the angle choice, attach points and
// following the parent, ageing, death and fading, harvests and the statistics, the start-up
// fast-forward of a played game and the plants-by-planet search. Expected values are worked
// out by hand from the growth formulas, U(a, b) = a + draw / 32767 x (b - a), and the values a
// seeded generator gives, written beside each test.
#include "game/objects/Plant.h"

#include "game/Game.h"
#include "game/objects/Items.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/PlantFixture.h"
#include "game/ui/EventManager.h"

#include "core/Math.h"
#include "core/String.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

// Seeded with it the generator gives 15422, 16902, 31126, 20196, 5871, 29469, 23826.
constexpr unsigned SOME_SEED = 4711;

class PlantTest : public RELPRSTTesting::PlantFixture
{
protected:
    // Children of the part by their part type.
    static std::map<int, int> CountByPart(const Plant* plant)
    {
        std::map<int, int> counts;
        for (const Plant* child : plant->GetChildren()) {
            ++counts[child->GetPartType()];
        }
        return counts;
    }
};

}

TEST_F(PlantTest, UsageExample)
{
    // A tree grows at the top of the planet for 40 seconds, is harvested through one of its
    // branches, yields wood and fades away. Its lifetime is U(150, 210) of the draw 15422.
    Math::SeedRandom(SOME_SEED);
    Plant* tree = MakeRoot(PlantSpecies::TREE, 0.0f);
    const auto serial = tree->GetSerial();
    EXPECT_EQ(tree->GetType(), GameObject::TYPE_TREE);
    EXPECT_FLOAT_EQ(tree->GetLifetime(), 178.23938f);
    EXPECT_FALSE(tree->HasPhysics());
    EXPECT_TRUE(IsRegistered(serial));

    StepFor(40.0f);
    EXPECT_EQ(tree->GetGrowth(), 1.0f);
    EXPECT_NEAR(tree->GetAge(), 40.0f, 0.01f);
    ASSERT_FALSE(tree->GetChildren().empty());

    // At 40 seconds, n = min(5, trunc(5 x (40 - 30) / (L - 30)) + 1) = 1 for any lifetime L
    // from 150 to 210.
    std::vector<GameObject*> products;
    EXPECT_TRUE(tree->GetChildren()[0]->Interact(nullptr, &products));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_NE(dynamic_cast<Wood*>(products[0]), nullptr);
    EXPECT_TRUE(tree->IsDying());
    EXPECT_TRUE(tree->GetChildren()[0]->IsDying());

    StepFor(1.6f);  // a tree fades for 1.5 seconds
    EXPECT_FALSE(IsRegistered(serial));
    EXPECT_TRUE(MadeAfter<Plant>(serial - 1).empty());
}

TEST_F(PlantTest, ConstructionTakesThePartsShapeAndOnlyARootDrawsALifetime)
{
    // The roots draw their lifetimes, U(150, 210) of 15422 and U(45, 75) of 16902.
    Math::SeedRandom(SOME_SEED);
    Plant* tree = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 0.8f, nullptr, 0.0f, Quaternion());
    Plant* crop = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, nullptr, 0.0f, Quaternion());
    // Children draw nothing: the generator goes on with the value after the two lifetimes.
    Plant* seed = Game::Spawn<Seed>(PlantSpecies::TREE, 1, 0.5f, tree, 1.0f, Quaternion());
    Plant* leaf = Game::Spawn<Plant>(PlantSpecies::CROP, 1, 0.7f, crop, 0.5f, Quaternion());
    Plant* grandchild = Game::Spawn<Plant>(PlantSpecies::CROP, 1, 0.6f, leaf, 0.5f, Quaternion());
    EXPECT_EQ(Math::Rand(), 31126);

    struct Case
    {
        const char* name;
        Plant* plant;
        int type;
        float scale;  // a fixed-scale part ignores the scale it is given
        int depth;
        Vector2<float> size;
        float lifetime;  // roots only
    };
    const Case cases[] = {
        {"tree root", tree, GameObject::TYPE_TREE, 0.8f, 0, {0.2f, 0.8f}, 178.23938f},
        {"crop root", crop, GameObject::TYPE_CROP, 1.0f, 0, {0.0125f, 0.1f}, 60.474716f},
        {"tree seed, fixed scale", seed, GameObject::TYPE_TREE, 1.0f, 1, {0.2f, 0.2f}, 0.0f},
        {"crop leaf", leaf, GameObject::TYPE_CROP, 0.7f, 1, {0.025f, 0.1f}, 0.0f},
        {"leaf on a leaf", grandchild, GameObject::TYPE_CROP, 0.6f, 2, {0.025f, 0.1f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plant->GetType(), c.type);
        EXPECT_FLOAT_EQ(c.plant->GetScale(), c.scale);
        EXPECT_EQ(c.plant->GetDepth(), c.depth);
        EXPECT_EQ(c.plant->GetSize(), c.size);
        EXPECT_FLOAT_EQ(c.plant->GetLifetime(), c.lifetime);
        EXPECT_EQ(c.plant->GetGrowth(), 0.0f);
        EXPECT_EQ(c.plant->GetAge(), 0.0f);
        EXPECT_FALSE(c.plant->IsSettled());
        EXPECT_FALSE(c.plant->IsDying());
        EXPECT_FALSE(c.plant->HasPhysics());
        EXPECT_FALSE(c.plant->IsCarryable());
        EXPECT_EQ(c.plant->GetOffset(), Vector2<float>(0.0f, 0.0f));
        EXPECT_TRUE(c.plant->GetChildren().empty());
    }
    // The depth the rules read is fixed when the part is made; GetDepth counts the parents
    // it has now.
    leaf->ClearParent();
    EXPECT_EQ(grandchild->GetDepth(), 1);
}

TEST_F(PlantTest, ATreeRootSproutsAtItsThresholdsAndEachRuleOnce)
{
    // Only the root is updated, so its children stay as it made them. Draws after the
    // lifetime (15422) at the 0.5 crossing: rule 0's probability (16902), then its count
    // (31126): min(2, 1 + trunc(2 x 31126 / 32767)) = 2 branches.
    Math::SeedRandom(SOME_SEED);
    Plant* root = MakeRoot(PlantSpecies::TREE, 0.0f);

    root->Update(14.9f);  // growth 14.9 / 30 = 0.4967
    EXPECT_NEAR(root->GetGrowth(), 14.9f / 30.0f, 1e-6f);
    EXPECT_TRUE(root->GetChildren().empty());

    root->Update(0.2f);  // 0.5033: rule 0, one or two branches
    const int firstCount = 2;
    ASSERT_EQ(static_cast<int>(root->GetChildren().size()), firstCount);
    for (const Plant* branch : root->GetChildren()) {
        EXPECT_EQ(branch->GetPartType(), 0);
        EXPECT_EQ(branch->GetDepth(), 1);
        EXPECT_FLOAT_EQ(branch->GetAttachPosition(), 0.95f);
        EXPECT_GE(branch->GetScale(), 0.5f);
        EXPECT_LE(branch->GetScale(), 0.7f);
    }

    root->Update(5.8f);  // 0.6967: nothing new
    EXPECT_EQ(static_cast<int>(root->GetChildren().size()), firstCount);

    root->Update(0.2f);  // 0.7033: rule 1 adds one at the tip, rule 2 none or one lower down
    const std::vector<Plant*>& children = root->GetChildren();
    ASSERT_GE(static_cast<int>(children.size()), firstCount + 1);
    ASSERT_LE(static_cast<int>(children.size()), firstCount + 2);
    EXPECT_FLOAT_EQ(children[firstCount]->GetAttachPosition(), 0.95f);
    for (size_t i = firstCount + 1; i < children.size(); ++i) {
        EXPECT_GE(children[i]->GetAttachPosition(), 0.4f);
        EXPECT_LE(children[i]->GetAttachPosition(), 0.65f);
    }

    // Full size after 30 seconds; no rule fires again, and a grown part stops growing.
    const size_t grown = children.size();
    root->Update(8.7f);  // 29.8 seconds
    EXPECT_LT(root->GetGrowth(), 1.0f);
    root->Update(0.4f);
    EXPECT_EQ(root->GetGrowth(), 1.0f);
    root->Update(30.0f);
    EXPECT_EQ(root->GetGrowth(), 1.0f);
    EXPECT_EQ(root->GetChildren().size(), grown);
}

TEST_F(PlantTest, ACropStemSproutsByItsDepthAndItsHeadCarriesOneSeed)
{
    // Each segment is grown to full size in one update, crossing 0.5, 0.8 and 1.0 at once.
    Math::SeedRandom(SOME_SEED);
    Plant* stems[3] = {MakeRoot(PlantSpecies::CROP, 0.0f), nullptr, nullptr};
    stems[1] = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, stems[0], 0.99f, Quaternion());
    stems[2] = Game::Spawn<Plant>(PlantSpecies::CROP, 0, 1.0f, stems[1], 0.99f, Quaternion());
    struct Case
    {
        int depth;
        int stems;
        int leavesMin, leavesMax;
        int heads;
    };
    const Case cases[] = {
        {0, 1, 1, 3, 0},  // rule 0 and rule 1
        {1, 1, 1, 3, 0},
        {2, 0, 3, 5, 1},  // no stem past depth 1; rules 1 and 2 add leaves; rule 3 the head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Plant* stem = stems[c.depth];
        stem->Update(9.0f);
        EXPECT_EQ(stem->GetGrowth(), 1.0f);
        std::map<int, int> counts = CountByPart(stem);
        EXPECT_EQ(counts[0], c.stems);
        EXPECT_GE(counts[1], c.leavesMin);
        EXPECT_LE(counts[1], c.leavesMax);
        EXPECT_EQ(counts[2], c.heads);
        EXPECT_EQ(counts[3], 0);
    }

    Plant* head = nullptr;
    for (Plant* child : stems[2]->GetChildren()) {
        if (child->GetPartType() == 2) {
            head = child;
        }
    }
    ASSERT_NE(head, nullptr);
    EXPECT_FLOAT_EQ(head->GetAttachPosition(), 0.99f);
    head->Update(6.0f);
    ASSERT_EQ(head->GetChildren().size(), 1u);
    auto* seed = dynamic_cast<Seed*>(head->GetChildren()[0]);
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->GetPartType(), 3);
    EXPECT_EQ(seed->GetAttachPosition(), 0.0f);
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_RIPENING);
}

TEST_F(PlantTest, OnlyARuleThatPassesEverythingElseDrawsForItsProbability)
{
    // A twig of scale 0.1 grown to full size in one update: rules 0 to 2 want a larger
    // parent and draw nothing; rule 3 (probability 0.15) draws once, and fires when the draw
    // / 32767 is at most 0.15 (4915 / 32767 = 0.149998, 4916 / 32767 = 0.150029). Its count
    // is min(1, trunc(2 x draw / 32767)): a draw of 16384 or more makes one seed. Each seed
    // of the generator gives the twig's lifetime, then the probability's draw, then the one
    // after it, which is the count when the rule fires.
    struct Case
    {
        const char* name;
        unsigned seed;
        bool fires;
        int after;  // the value after the probability's draw
    };
    const Case cases[] = {
        {"a low draw: 116, 3537, 23994", 24, true, 23994},
        {"exactly at the probability: 21529, 4915, 23272", 36684, true, 23272},
        {"just above it: 26646, 4916, 32556", 38251, false, 32556},
        {"a high draw: 45, 29216, 24198", 2, false, 24198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Math::SeedRandom(c.seed);
        Plant* twig = MakeRoot(PlantSpecies::TREE, 0.0f, 0.1f);
        twig->Update(30.0f);
        EXPECT_EQ(twig->GetGrowth(), 1.0f);
        if (c.fires) {
            ASSERT_EQ(twig->GetChildren().size(), 1u);
            EXPECT_NE(dynamic_cast<Seed*>(twig->GetChildren()[0]), nullptr);
        } else {
            EXPECT_TRUE(twig->GetChildren().empty());
            EXPECT_EQ(Math::Rand(), c.after);  // the lifetime and the probability, no more
        }
        twig->Remove();
        for (Plant* child : std::vector<Plant*>(twig->GetChildren())) {
            child->Remove();
        }
        game->FlushRemovedObjects();
    }
}

TEST_F(PlantTest, AddChildrenDrawsCountScaleAttachAndAngleInOrder)
{
    // Tree rule 1 on a root of scale 0.8, which has no child slots yet: the count (1 to 1,
    // still drawn), then the child's scale, its attach position (0.95 to 0.95, still
    // drawn), the angle's value and its sign, and nothing more. After the root's lifetime
    // (15422) those are 16902, 31126, 20196, 5871 and 29469, then 23826.
    Math::SeedRandom(SOME_SEED);
    Plant* root = MakeRoot(PlantSpecies::TREE, 0.0f, 0.8f);
    const int registered = game->GetObjectCount();
    root->AddChildren(1);
    EXPECT_EQ(Math::Rand(), 23826);

    // The constructor registered the child and AddChildren added it again: it is held once.
    EXPECT_EQ(game->GetObjectCount(), registered + 1);
    ASSERT_EQ(root->GetChildren().size(), 1u);
    Plant* child = root->GetChildren()[0];
    EXPECT_EQ(dynamic_cast<Seed*>(child), nullptr);
    EXPECT_EQ(child->GetParent(), root);
    EXPECT_FLOAT_EQ(child->GetScale(), 0.5519871f);  // U(0.5, 0.7) of 31126 = 0.68998, x 0.8
    EXPECT_FLOAT_EQ(child->GetAttachPosition(), 0.95f);
    const float angle = 0.46306062f;  // U(0.39269909, 0.78539819) of 5871, odd 29469: not negated
    ExpectRotation(child->GetRelativeRotation(), angle);
    ASSERT_EQ(root->GetChildSlots().size(), 1u);
    EXPECT_FLOAT_EQ(root->GetChildSlots()[0].angle, angle);
    EXPECT_FLOAT_EQ(root->GetChildSlots()[0].attachPosition, 0.95f);

    // A seed part's children are seeds, ripening on their parent.
    Plant* head = Game::Spawn<Plant>(PlantSpecies::CROP, 2, 1.0f, nullptr, 0.0f, Quaternion());
    head->AddChildren(4);
    ASSERT_EQ(head->GetChildren().size(), 1u);
    auto* seed = dynamic_cast<Seed*>(head->GetChildren()[0]);
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->GetStage(), Seed::STAGE_RIPENING);
    EXPECT_FALSE(seed->HasPhysics());
}

TEST_F(PlantTest, TheChildCountIsTruncatedAndCappedAtTheMost)
{
    // count = min(most, fewest + trunc((most - fewest + 1) x draw / 32767)); the draw is the
    // first after the parent is made. The largest draw, 32767, gives fewest + the span + 1,
    // which the cap takes back to the most. Each seed's first value is the draw.
    constexpr unsigned DRAW_16383 = 25074;
    constexpr unsigned DRAW_16384 = 15040;
    constexpr unsigned DRAW_10922 = 3333;
    constexpr unsigned DRAW_21845 = 36781;
    struct Case
    {
        const char* name;
        int species, part, rule;
        unsigned seed;
        int count;
    };
    const Case cases[] = {
        {"tree rule 0 (1-2), draw 0", PlantSpecies::TREE, 0, 0, FIRST_DRAW_0, 1},
        {"tree rule 0, draw 16383 (2 x 16383 / 32767 = 0.99997)", PlantSpecies::TREE, 0, 0, DRAW_16383, 1},
        {"tree rule 0, draw 16384", PlantSpecies::TREE, 0, 0, DRAW_16384, 2},
        {"tree rule 0, draw 32767, capped", PlantSpecies::TREE, 0, 0, FIRST_DRAW_32767, 2},
        {"tree rule 2 (0-1), draw 16383", PlantSpecies::TREE, 0, 2, DRAW_16383, 0},
        {"tree rule 2, draw 32767, capped", PlantSpecies::TREE, 0, 2, FIRST_DRAW_32767, 1},
        {"crop rule 1 (1-3), draw 10922 (3 x 10922 / 32767 = 0.99997)", PlantSpecies::CROP, 0, 1, DRAW_10922, 1},
        {"crop rule 1, draw 21845 (2.00002)", PlantSpecies::CROP, 0, 1, DRAW_21845, 3},
        {"crop rule 1, draw 32767, capped", PlantSpecies::CROP, 0, 1, FIRST_DRAW_32767, 3},
        {"crop rule 2 (2-2), any draw", PlantSpecies::CROP, 0, 2, FIRST_DRAW_32767, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant* parent = Game::Spawn<Plant>(c.species, c.part, 1.0f, nullptr, 0.0f, Quaternion());
        Math::SeedRandom(c.seed);
        parent->AddChildren(c.rule);
        EXPECT_EQ(static_cast<int>(parent->GetChildren().size()), c.count);
    }
}

TEST_F(PlantTest, ChooseAngleRetriesOnlyUpToTheFirstSlotItKeepsClearOf)
{
    // Tree rule 0: angles of U(0.34906587, 0.62831855) of a draw, negated when the next is
    // even; half-range 0.13962634. A slot conflicts when it lies within 0.1 along the parent
    // and within the half-range of angle.
    Plant* root = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 1.0f, nullptr, 0.0f, Quaternion());
    {
        SCOPED_TRACE("no slots: the first angle, two draws (15422, even 16902)");
        Math::SeedRandom(SOME_SEED);
        EXPECT_FLOAT_EQ(root->ChooseAngle(0, 0.3f), -0.48049796f);
        EXPECT_EQ(Math::Rand(), 31126);
    }
    {
        SCOPED_TRACE("the only slot lies 0.65 along the parent away: the first angle (15426, even 27650)");
        Math::SeedRandom(4712);
        EXPECT_FLOAT_EQ(root->ChooseAngle(0, 0.95f), -0.48053202f);
        EXPECT_EQ(Math::Rand(), 16222);
    }
    {
        // Slots now: (-0.48050, 0.3), (-0.48053, 0.95). At 0.95 the walk clears the first
        // slot (0.65 away) and stops there, so the new angle is kept even though it crowds
        // the second by 0.131.
        SCOPED_TRACE("a clear first slot ends the walk (45, even 29216)");
        Math::SeedRandom(2);
        EXPECT_FLOAT_EQ(root->ChooseAngle(0, 0.95f), -0.34944937f);
        EXPECT_EQ(Math::Rand(), 24198);
        ASSERT_EQ(root->GetChildSlots().size(), 3u);
        EXPECT_FLOAT_EQ(root->GetChildSlots()[2].angle, -0.34944937f);
        EXPECT_FLOAT_EQ(root->GetChildSlots()[2].attachPosition, 0.95f);
    }
    {
        // The generator goes on from the seed 2: the new root's lifetime takes 17795 and its
        // first angle 29484 and even 19650, -0.60033959. One slot 0.05 along from the next
        // child: its first angle (13113, even 19954: -0.46081978) lies 0.1395 from it, within
        // the half-range, and is drawn again; the second (16836, odd 14025: 0.49254858) is
        // clear of it and taken.
        SCOPED_TRACE("a crowded slot at the same place: drawn again");
        Plant* fresh = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 1.0f, nullptr, 0.0f, Quaternion());
        EXPECT_FLOAT_EQ(fresh->ChooseAngle(0, 0.95f), -0.60033959f);
        Math::SeedRandom(4004);
        EXPECT_FLOAT_EQ(fresh->ChooseAngle(0, 0.9f), 0.49254858f);
        EXPECT_EQ(Math::Rand(), 20731);
    }
    {
        SCOPED_TRACE("a range of width 0 never crowds: tree rule 3 gives 0 or -0");
        Math::SeedRandom(SOME_SEED);
        EXPECT_EQ(root->ChooseAngle(3, 0.9f), 0.0f);
        EXPECT_EQ(Math::Rand(), 31126);
    }
}

TEST_F(PlantTest, AttachPointsFollowTheGrowthAndTheTurnsFromTheRoot)
{
    // A root of scale 0.5 at (1, 2.5) turned a quarter turn: half grown, its length is
    // 0.8 x 0.5 x 0.5 = 0.2, pointing along (-1, 0).
    Plant* root = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 0.5f, nullptr, 0.0f, AboutZ(Math::PI / 2.0f));
    root->SetPosition(Vector2<float>(1.0f, 2.5f));
    root->Update(15.0f);
    ASSERT_EQ(root->GetGrowth(), 0.5f);
    EXPECT_TRUE(root->IsSettled());
    ExpectRotation(root->GetRotation(), Math::PI / 2.0f);
    ExpectNear(root->GetAttachPoint(1.0f), Vector2<float>(0.8f, 2.5f));
    ExpectNear(root->GetAttachPoint(0.5f), Vector2<float>(0.9f, 2.5f));
    ExpectNear(root->GetAttachPoint(0.0f), Vector2<float>(1.0f, 2.5f));

    // A child at 0.95 is made at its place, 0.19 along, and turned a further eighth.
    Plant* child = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 0.25f, root, 0.95f, AboutZ(Math::PI / 4.0f));
    ExpectNear(child->GetPosition(), Vector2<float>(0.81f, 2.5f));
    ExpectRotation(child->GetAccumulatedRotation(), 0.75f * Math::PI);
    child->Update(6.0f);  // growth 0.2, length 0.8 x 0.25 x 0.2 = 0.04
    EXPECT_FALSE(child->IsSettled());
    ExpectNear(child->GetPosition(), Vector2<float>(0.81f, 2.5f));
    ExpectRotation(child->GetRotation(), 0.75f * Math::PI);
    // (0, 0.04) turned by 3 pi / 4 is (-0.04 sin 3 pi / 4, 0.04 cos 3 pi / 4).
    ExpectNear(child->GetAttachPoint(1.0f), Vector2<float>(0.81f - 0.0282843f, 2.5f - 0.0282843f));

    // It follows its parent until the parent is grown, 0.95 x 0.4 = 0.38 along at full
    // length, and settles there: moving the parent afterwards leaves it in place.
    root->Update(15.0f);
    child->Update(FRAME);
    EXPECT_TRUE(child->IsSettled());
    ExpectNear(child->GetPosition(), Vector2<float>(0.62f, 2.5f));
    root->SetPosition(Vector2<float>(5.0f, 5.0f));
    child->Update(FRAME);
    ExpectNear(child->GetPosition(), Vector2<float>(0.62f, 2.5f));
}

TEST_F(PlantTest, ARootDiesAtItsLifetimeWithAllItsParts)
{
    ScoreStatistics::Reset();
    ScoreStatistics::Add(String("trees"), 3, true);
    Math::SeedRandom(SOME_SEED);
    Plant* root = MakeRoot(PlantSpecies::TREE, 0.0f);
    const float lifetime = 178.23938f;  // U(150, 210) of 15422
    ASSERT_FLOAT_EQ(root->GetLifetime(), lifetime);
    root->Update(lifetime - 1.0f);
    ASSERT_FALSE(root->GetChildren().empty());
    Plant* branch = root->GetChildren()[0];
    root->Update(0.9f);
    EXPECT_FALSE(root->IsDying());
    EXPECT_FALSE(root->HasPhysics());

    root->Update(0.2f);
    EXPECT_TRUE(root->IsDying());
    EXPECT_TRUE(root->HasPhysics());  // it falls now
    EXPECT_TRUE(branch->IsDying());
    EXPECT_TRUE(branch->HasPhysics());
    EXPECT_EQ(ScoreStatistics::GetCurrent(String("trees")), 2);  // the root counts, not its branches

    // While dying nothing happens but the fade: no more age.
    const float age = root->GetAge();
    root->Update(0.5f);
    EXPECT_EQ(root->GetAge(), age);
    EXPECT_FLOAT_EQ(root->GetDeathTimer(), 0.5f);
}

TEST_F(PlantTest, ADyingPartFadesOverItsSpeciesFadeAndThenGoes)
{
    // alpha = trunc((fade - death timer) / fade x 255); the part goes once the timer is past
    // the fade.
    struct Case
    {
        const char* name;
        int species;
        float fade;
    };
    const Case cases[] = {{"tree", PlantSpecies::TREE, 1.5f}, {"crop", PlantSpecies::CROP, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant* part = MakeRoot(c.species, 0.0f);
        const auto serial = part->GetSerial();
        EXPECT_EQ(part->GetDrawAlpha(), 255);
        part->Kill(false);
        EXPECT_EQ(part->GetDrawAlpha(), 255);
        part->Update(c.fade * 0.25f);  // 0.75 x 255 = 191.25
        EXPECT_EQ(part->GetDrawAlpha(), 191);
        part->Update(c.fade * 0.25f);  // 127.5
        EXPECT_EQ(part->GetDrawAlpha(), 127);
        part->Update(c.fade * 0.5f);  // exactly the fade: transparent, not yet gone
        EXPECT_EQ(part->GetDrawAlpha(), 0);
        game->FlushRemovedObjects();
        EXPECT_TRUE(IsRegistered(serial));
        part->Update(0.01f);
        game->FlushRemovedObjects();
        EXPECT_FALSE(IsRegistered(serial));
    }
}

TEST_F(PlantTest, APartKilledBeforeItsFirstUpdateFallsFromWhereItGrows)
{
    {
        // Roots are made at the origin, the home planet's centre, until they are placed.
        SCOPED_TRACE("a root killed at the planet's centre");
        Plant* root = Game::Spawn<Plant>(PlantSpecies::TREE, 0, 1.0f, nullptr, 0.0f, Quaternion());
        ASSERT_EQ(root->GetPosition(), Vector2<float>(0.0f, 0.0f));
        root->Kill(true);
        root->Update(FRAME);
        // No pull from the centre it sits at, so no division by zero: the contact puts it
        // on the surface straight above.
        const Vector2<float> position = root->GetPosition();
        ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
        EXPECT_TRUE(std::isfinite(root->GetVelocity().x) && std::isfinite(root->GetVelocity().y));
        ExpectNear(position, home->GetSurfacePosition(0.0f));
    }
    {
        // Growing fully in one update, the tree sprouts branches it has not yet placed; the
        // harvest comes before their first update.
        SCOPED_TRACE("branches harvested in the update that made them");
        Plant* tree = MakeRoot(PlantSpecies::TREE, 0.0f);
        tree->Update(30.0f);
        const std::vector<Plant*> branches = tree->GetChildren();
        ASSERT_FALSE(branches.empty());
        std::vector<Vector2<float>> places;
        for (Plant* branch : branches) {
            places.push_back(tree->GetAttachPoint(branch->GetAttachPosition()));
        }
        EXPECT_TRUE(tree->Interact(nullptr, nullptr));
        for (size_t i = 0; i < branches.size(); ++i) {
            SCOPED_TRACE(i);
            branches[i]->Update(FRAME);
            const Vector2<float> position = branches[i]->GetPosition();
            ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
            ExpectNear(position, places[i], 0.01f);  // one frame's fall from its place
            EXPECT_GT(Math::Magnitude(position), 1.0f);
        }
    }
}

TEST_F(PlantTest, AHarvestYieldsByAgeAndLifetime)
{
    // n = 0 unless the age is past the mature age M, else min(Y, trunc(Y (age - M) / (L - M))
    // + 1); a tree (M 30, Y 5) gives wood, a crop (M 24, Y 1) wheat. A lifetime draw of 0
    // gives the shortest life, 32767 the longest.
    struct Case
    {
        const char* name;
        int species;
        unsigned seed;  // whose first value is the lifetime draw
        float lifetime;
        float age;
        int yield;
    };
    const Case cases[] = {
        {"tree, L 150, 30 s: not past mature", PlantSpecies::TREE, FIRST_DRAW_0, 150.0f, 30.0f, 0},
        {"tree, L 150, 31 s: trunc(5 x 1 / 120) + 1", PlantSpecies::TREE, FIRST_DRAW_0, 150.0f, 31.0f, 1},
        {"tree, L 150, 90 s: trunc(5 x 60 / 120) + 1", PlantSpecies::TREE, FIRST_DRAW_0, 150.0f, 90.0f, 3},
        {"tree, L 150, 149 s: trunc(5 x 119 / 120) + 1", PlantSpecies::TREE, FIRST_DRAW_0, 150.0f, 149.0f, 5},
        {"tree, L 210, 90 s: trunc(5 x 60 / 180) + 1", PlantSpecies::TREE, FIRST_DRAW_32767, 210.0f, 90.0f, 2},
        {"tree, L 210, 209 s: trunc(5 x 179 / 180) + 1", PlantSpecies::TREE, FIRST_DRAW_32767, 210.0f, 209.0f, 5},
        {"crop, L 45, 24 s: not past mature", PlantSpecies::CROP, FIRST_DRAW_0, 45.0f, 24.0f, 0},
        {"crop, L 45, 25 s: trunc(1 / 21) + 1", PlantSpecies::CROP, FIRST_DRAW_0, 45.0f, 25.0f, 1},
        {"crop, L 75, 74 s: capped at 1", PlantSpecies::CROP, FIRST_DRAW_32767, 75.0f, 74.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool tree = c.species == PlantSpecies::TREE;
        const String key(tree ? "trees" : "crops");
        const String item(tree ? "wood" : "wheat");
        ScoreStatistics::Reset();
        ScoreStatistics::Add(key, 1, true);
        Math::SeedRandom(c.seed);
        Plant* root = MakeRoot(c.species, 0.0f);
        EXPECT_EQ(root->GetLifetime(), c.lifetime);
        root->Update(c.age);
        ASSERT_FALSE(root->IsDying());

        std::vector<GameObject*> products;
        EXPECT_TRUE(root->Interact(nullptr, &products));
        EXPECT_TRUE(root->IsDying());
        ASSERT_EQ(static_cast<int>(products.size()), c.yield);
        for (GameObject* product : products) {
            EXPECT_EQ(dynamic_cast<Wood*>(product) != nullptr, tree);
            EXPECT_EQ(dynamic_cast<Wheat*>(product) != nullptr, !tree);
            EXPECT_TRUE(IsRegistered(product->GetSerial()));
            ExpectNear(product->GetPosition(), root->GetPosition());
        }
        EXPECT_EQ(ScoreStatistics::GetCurrent(key), 0);
        EXPECT_EQ(ScoreStatistics::GetCurrent(item), c.yield);

        // A dying plant refuses a second harvest and yields nothing more.
        products.clear();
        EXPECT_FALSE(root->Interact(nullptr, &products));
        EXPECT_TRUE(products.empty());
        EXPECT_EQ(ScoreStatistics::GetCurrent(key), 0);
        EXPECT_EQ(ScoreStatistics::GetCurrent(item), c.yield);
    }
}

TEST_F(PlantTest, KillingARootLowersItsSpeciesCountOnce)
{
    struct Case
    {
        const char* name;
        int species, part;
        bool harvested;
        int trees, crops;  // current counts afterwards, from 5 each
    };
    const Case cases[] = {
        {"a tree dying of age", PlantSpecies::TREE, 0, false, 4, 5},
        {"a harvested tree", PlantSpecies::TREE, 0, true, 4, 5},
        {"a harvested crop", PlantSpecies::CROP, 0, true, 5, 4},
        {"a loose tree seed", PlantSpecies::TREE, 1, true, 5, 5},
        {"a loose crop seed", PlantSpecies::CROP, 3, true, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreStatistics::Reset();
        ScoreStatistics::Add(String("trees"), 5, true);
        ScoreStatistics::Add(String("crops"), 5, true);
        const bool seed = PlantSpecies::species[c.species].parts[c.part].isSeed;
        Plant* root = seed ? Game::Spawn<Seed>(c.species, c.part, 1.0f, nullptr, 0.0f, Quaternion())
                           : Game::Spawn<Plant>(c.species, c.part, 1.0f, nullptr, 0.0f, Quaternion());
        root->SetPosition(home->GetSurfacePosition(0.0f));
        if (!seed) {
            root->Update(20.0f);  // with parts of its own, which die with it uncounted
            ASSERT_FALSE(root->GetChildren().empty());
        }
        root->Kill(c.harvested);
        EXPECT_EQ(ScoreStatistics::GetCurrent(String("trees")), c.trees);
        EXPECT_EQ(ScoreStatistics::GetCurrent(String("crops")), c.crops);
    }
}

TEST_F(PlantTest, TheFirstSecondOfAPlayedGameGrowsPlantsSixtyTimesAsFast)
{
    // Each frame of 1/60 s counts one second for plants while the fast-forward runs.
    LoadPlayedGame();
    ASSERT_TRUE(Game::IsFastForwarding());
    Plant* root = MakeRoot(PlantSpecies::TREE, 0.35f);
    for (int frame = 1; frame <= 14; ++frame) {
        Frame();
    }
    EXPECT_NEAR(root->GetGrowth(), 14.0f / 30.0f, 1e-4f);
    EXPECT_TRUE(root->GetChildren().empty());
    Frame();
    Frame();  // 16 seconds: past 0.5, so rule 0 has fired
    EXPECT_NEAR(root->GetGrowth(), 16.0f / 30.0f, 1e-4f);
    EXPECT_FALSE(root->GetChildren().empty());
    for (int frame = 17; frame <= 31; ++frame) {
        Frame();
    }
    EXPECT_EQ(root->GetGrowth(), 1.0f);
    EXPECT_NEAR(root->GetAge(), 31.0f, 1e-3f);

    // Frames 1 to 59 count a second each, frame 60 ends the second (one way or the other,
    // by rounding), and frames 61 to 90 count 1/60 s: the age is 59.5 or 60.5 seconds.
    for (int frame = 32; frame <= 90; ++frame) {
        Frame();
    }
    EXPECT_FALSE(Game::IsFastForwarding());
    EXPECT_GE(root->GetAge(), 59.5f - 0.01f);
    EXPECT_LE(root->GetAge(), 60.5f + 0.01f);
    const float age = root->GetAge();
    Run(1.0);
    EXPECT_NEAR(root->GetAge(), age + 1.0f, 1e-3f);
}

TEST_F(PlantTest, GetPlantsOnPlanetFindsPlantsOnlyAfterTheirFirstUpdate)
{
    LoadPlayedGame();
    Planet* moon = nullptr;
    for (int i = 0; i < World::GetPlanetCount() && !moon; ++i) {
        if (World::GetPlanet(i)->GetType() == Planet::TYPE_MOON) {
            moon = World::GetPlanet(i);
        }
    }
    ASSERT_NE(moon, nullptr);
    Plant* crop = MakeRoot(PlantSpecies::CROP, 0.35f);
    Game::Spawn<Wood>(moon->GetSurfacePosition(0.0f) + Vector2<float>(0.0f, 0.05f));

    std::vector<Plant*> plants;
    GetPlantsOnPlanet(plants, home);
    EXPECT_EQ(std::count(plants.begin(), plants.end(), crop), 0);

    Frame();
    plants.assign(1, nullptr);  // the search appends
    EXPECT_TRUE(GetPlantsOnPlanet(plants, home));
    EXPECT_EQ(plants[0], nullptr);
    EXPECT_EQ(std::count(plants.begin(), plants.end(), crop), 1);

    // The moon holds the wood and no plant.
    std::vector<GameObject*> objects;
    ASSERT_TRUE(Game::GetObjectsOnPlanet(objects, moon));
    plants.clear();
    EXPECT_FALSE(GetPlantsOnPlanet(plants, moon));
    EXPECT_TRUE(plants.empty());
}

TEST_F(PlantTest, WithoutSpritesNothingDraws)
{
    // Headless the sprite library is empty: a grown tree and a dying crop draw nothing, and
    // so touch no GL, which is not there.
    ASSERT_EQ(PlantSpecies::species[PlantSpecies::TREE].parts[0].sprite, nullptr);
    MakeRoot(PlantSpecies::TREE, 0.0f);
    Plant* crop = MakeRoot(PlantSpecies::CROP, 1.0f);
    StepFor(30.0f, 0.5f);
    crop->Kill(false);
    Step(0.5f);
    for (GameObject* object : game->GetObjects()) {
        if (object->GetSerial() > baseline) {
            object->Render();
        }
    }
}
