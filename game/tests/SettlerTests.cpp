// The settler on his own: hunger growing to death, the stages and the head's nod within
// them, the legs' swing, the facing, the fade after death that food never undoes, and a
// drawing that survives missing sprites. He stands on a planet of the test's own, stepped by
// the test; long steps use a planet without mass, where nothing falls. In a played game, the
// guide's tips and status line and the game's mode follow his hunger and death.
#include "game/objects/PrairieSettler.h"

#include "game/tests/GameWorldFixture.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/tests/LogCapture.h"

#include <algorithm>
#include <string>

using KIV::Core::Vector2;

namespace
{

using RELPRSTTesting::OwnWorld;

// Opens the sprite look-up to the test.
class Looker : public PrairieSettler
{
public:
    using PrairieSettler::PrairieSettler;
    using PrairieSettler::FindSprite;
};

class SettlerTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(true);
        world = std::make_unique<OwnWorld>();
        still = world->Add(Vector2<float>(0.0f, 0.0f), 2.0f, 0.0f);
        heavy = world->Add(Vector2<float>(30.0f, 0.0f), 2.0f, 1.0f);
    }

    void TearDown() override
    {
        world.reset();
        GameWorldFixture::TearDown();
    }

    // As the game makes him, standing on the planet at the angle (between terrain vertices).
    PrairieSettler* MakeSettler(Planet* planet, float angle = 0.5f)
    {
        auto* settler = Game::Spawn<PrairieSettler>(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.3f, 0.3f), 0.7f,
                                                    GameObject::TYPE_SETTLER);
        settler->PlaceOnPlanet(planet, angle);
        settler->AlignToPlanet();
        return settler;
    }

    std::unique_ptr<OwnWorld> world;
    Planet* still = nullptr;  // no mass
    Planet* heavy = nullptr;  // radius 2, density 1
};

// A settler of the test's own in a played game, on a planet without mass 130 units out,
// past the end of the galaxy's walk; only the test updates him. The game's guide is showing
// its introduction, so the tips he asks for wait in its queue.
class SettlerInGameTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        LoadGame(false);
        Planet* far = World::AddPlanet(Planet::TYPE_GRASS, 7, Vector2<float>(130.0f, 0.0f), 2.0f, 0.0f,
                                       KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f), 256);
        settler = Game::Spawn<PrairieSettler>(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.3f, 0.3f), 0.7f,
                                              GameObject::TYPE_SETTLER);
        settler->PlaceOnPlanet(far, 0.5f);
        guide = game->GetGuide();
    }

    bool Asked(int tip) const
    {
        const auto& queue = guide->GetWaitingTips();
        return guide->GetCurrentTip() == tip || std::find(queue.begin(), queue.end(), tip) != queue.end();
    }

    PrairieSettler* settler = nullptr;
    const Guide* guide = nullptr;
};

}

TEST_F(SettlerTest, UsageExample)
{
    PrairieSettler* settler = MakeSettler(heavy);
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    EXPECT_EQ(settler->GetHungerStage(), 0);
    EXPECT_EQ(settler->GetFacing(), 1);
    EXPECT_FLOAT_EQ(settler->GetHeadAngle(), 0.8726647f);
    EXPECT_EQ(settler->GetSpeed(), 0.7f);

    // A minute on his feet makes him a quarter hungry; a meal of 0.5 leaves him fed.
    for (int frame = 0; frame < 3600; ++frame) {
        settler->Update(FRAME);
    }
    EXPECT_TRUE(settler->IsOnGround());
    EXPECT_NEAR(settler->GetHunger(), 0.25f, 1e-3f);
    settler->Feed(0.5f);
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    EXPECT_FALSE(settler->IsDead());
    EXPECT_EQ(settler->GetAlpha(), 255);
}

TEST_F(SettlerTest, HungerKillsOnlyPastOne)
{
    {
        // 120 s add 120/240 = 0.5 exactly in single precision, twice 1.0, which is no death.
        SCOPED_TRACE("exactly 1 after 240 s does not kill");
        PrairieSettler* settler = MakeSettler(still);
        settler->Update(120.0f);
        settler->Update(120.0f);
        EXPECT_EQ(settler->GetHunger(), 1.0f);
        EXPECT_FALSE(settler->IsDead());
        settler->Update(0.01f);
        EXPECT_TRUE(settler->IsDead());
        EXPECT_GT(settler->GetHunger(), 1.0f);
    }
    {
        SCOPED_TRACE("frames of 1/60 s: death on the first past 240 s");
        PrairieSettler* settler = MakeSettler(heavy);
        int frames = 0;
        while (!settler->IsDead() && frames < 20000) {
            settler->Update(FRAME);
            ++frames;
        }
        EXPECT_NEAR(frames / 60.0, 240.0, 0.1);
        EXPECT_GT(settler->GetHunger(), 1.0f);
        EXPECT_LT(settler->GetHunger(), 1.0f + 2.0f / (60.0f * 240.0f));
    }
}

TEST_F(SettlerTest, AfterDeathHeFadesOutOverFiveSecondsAndFoodNeverRevives)
{
    PrairieSettler* settler = MakeSettler(still);
    settler->Update(240.0f);
    settler->Update(0.5f);  // hunger 1.0021: dead, and this update is not yet a second of death
    ASSERT_TRUE(settler->IsDead());
    EXPECT_EQ(settler->GetDeathTime(), 0.0f);
    EXPECT_EQ(settler->GetAlpha(), 255);
    const float hunger = settler->GetHunger();

    struct Step
    {
        float dt;
        float deathTime;
        int alpha;  // trunc((1 - t / 5) x 255)
    };
    const Step steps[] = {
        {1.0f, 1.0f, 204},
        {1.5f, 2.5f, 127},
        {2.0f, 4.5f, 25},
        {1.0f, 5.0f, 0},  // the fade stops at 5
        {30.0f, 5.0f, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.deathTime);
        settler->Update(step.dt);
        EXPECT_EQ(settler->GetDeathTime(), step.deathTime);
        EXPECT_EQ(settler->GetAlpha(), step.alpha);
        EXPECT_EQ(settler->GetHunger(), hunger);  // hunger no longer grows
    }

    settler->Feed(5.0f);
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    settler->Update(1.0f);
    EXPECT_TRUE(settler->IsDead());
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    EXPECT_EQ(settler->GetAlpha(), 0);
}

TEST_F(SettlerTest, FeedingNeverLeavesANegativeHunger)
{
    PrairieSettler* settler = MakeSettler(still);
    settler->Update(144.0f);  // 0.6
    settler->Feed(0.5f);
    EXPECT_NEAR(settler->GetHunger(), 0.1f, 1e-6f);
    settler->Feed(1.0f);
    EXPECT_EQ(settler->GetHunger(), 0.0f);
    settler->Feed(0.0f);
    EXPECT_EQ(settler->GetHunger(), 0.0f);
}

TEST_F(SettlerTest, TheHungerStageNeverPassesTwo)
{
    // One step of t seconds makes the hunger t / 240.
    struct Case
    {
        float seconds;
        int stage;
    };
    const Case cases[] = {
        {0.0f, 0}, {59.9f, 0}, {60.0f, 1}, {119.9f, 1}, {120.0f, 2}, {216.0f, 2}, {239.9f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        PrairieSettler* settler = MakeSettler(still);
        settler->Update(c.seconds);
        EXPECT_EQ(settler->GetHungerStage(), c.stage);
    }
}

TEST_F(SettlerTest, TheHeadNodsWithinTheRangeOfTheStage)
{
    PrairieSettler* settler = MakeSettler(still);
    {
        // Rising at (3 x 0.02 + 0.11) = 0.17 rad/s from 50 degrees.
        SCOPED_TRACE("one step while fed");
        settler->Update(0.1f);
        EXPECT_FLOAT_EQ(settler->GetHeadAngle(), 0.8726647f + 0.017f);
    }

    // Frames of 1/60 s through the three stages; between the changes the angle swings
    // between the stage's bounds, overshooting each by at most one step.
    struct Stretch
    {
        const char* name;
        double from;  // seconds of hunger: watched from here to the next stretch
        double to;
        float lowest;
        float highest;
        float rate;
    };
    const Stretch stretches[] = {
        {"fed: 50 to 55 degrees", 0.1, 59.5, 0.8726647f, 0.9599311f, 0.17f},
        {"hungry: 35 to 40 degrees, reached within 2 s", 62.5, 119.5, 0.6108653f, 0.6981317f, 0.15f},
        {"starving: 0 to 5 degrees, reached within 7 s", 127.5, 200.0, 0.0f, 0.0872665f, 0.13f},
    };
    double time = 0.1;
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.name);
        while (time < stretch.from) {
            settler->Update(FRAME);
            time += FRAME;
        }
        float lowest = 10.0f;
        float highest = -10.0f;
        while (time < stretch.to) {
            settler->Update(FRAME);
            time += FRAME;
            lowest = std::min(lowest, settler->GetHeadAngle());
            highest = std::max(highest, settler->GetHeadAngle());
        }
        const float step = stretch.rate * FRAME;
        EXPECT_LE(lowest, stretch.lowest);
        EXPECT_GE(lowest, stretch.lowest - step - 1e-5f);
        EXPECT_GE(highest, stretch.highest);
        EXPECT_LE(highest, stretch.highest + step + 1e-5f);
    }
}

TEST_F(SettlerTest, LegsSwingWhileWalkingRestWhileStandingAndSpreadInTheAir)
{
    PrairieSettler* settler = MakeSettler(heavy);
    settler->Update(FRAME);  // not yet on the ground when it began
    EXPECT_EQ(settler->GetLegPhase(), 1.0f);
    ASSERT_TRUE(settler->IsOnGround());
    settler->Update(FRAME);
    EXPECT_EQ(settler->GetLegPhase(), 0.0f);

    // 6.6666665 a second: 0.4 a step of 0.06 s, forward to 1.2, back to 0, forward again.
    settler->MoveLeft();
    const float phases[] = {0.4f, 0.8f, 1.2f, 0.8f, 0.4f, 0.0f, 0.4f};
    for (const float phase : phases) {
        settler->Update(0.06f);
        ASSERT_TRUE(settler->IsOnGround());
        EXPECT_NEAR(settler->GetLegPhase(), phase, 1e-5f);
    }
    settler->StopHorizontal();
    settler->Update(0.06f);
    EXPECT_EQ(settler->GetLegPhase(), 0.0f);

    // In the air, fully swung whatever he does.
    settler->MoveUp();
    settler->Update(FRAME);
    settler->StopVertical();
    for (const float walk : {0.0f, 0.7f, -0.7f}) {
        settler->SetWalkSpeed(walk);
        settler->Update(FRAME);
        ASSERT_FALSE(settler->IsOnGround());
        settler->Update(FRAME);
        EXPECT_EQ(settler->GetLegPhase(), 1.0f);
    }
}

TEST_F(SettlerTest, HeFacesTheWayHeLastWalkedOnTheGround)
{
    PrairieSettler* settler = MakeSettler(heavy);
    settler->Update(FRAME);
    ASSERT_TRUE(settler->IsOnGround());

    struct Step
    {
        const char* name;
        void (PrairieSettler::*operation)();
        int facing;
    };
    const Step steps[] = {
        {"right", &PrairieSettler::MoveRight, -1},
        {"stopping keeps it", &PrairieSettler::StopHorizontal, -1},
        {"left", &PrairieSettler::MoveLeft, 1},
        {"stopping again", &PrairieSettler::StopHorizontal, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (settler->*step.operation)();
        settler->Update(FRAME);
        EXPECT_EQ(settler->GetFacing(), step.facing);
    }

    // Turning round in the air changes nothing until he lands.
    settler->MoveUp();
    settler->Update(FRAME);
    settler->StopVertical();
    settler->MoveRight();
    settler->Update(FRAME);
    ASSERT_FALSE(settler->IsOnGround());
    EXPECT_EQ(settler->GetFacing(), 1);
    while (!settler->IsOnGround()) {
        settler->Update(FRAME);
    }
    EXPECT_EQ(settler->GetFacing(), -1);
}

TEST_F(SettlerTest, MissingSpritesAreSkippedAndNamedOnce)
{
    // The headless game has no sprites at all: he is drawn as nothing, carried load and all.
    KIV::Core::Testing::LogCapture log;
    PrairieSettler* first = MakeSettler(heavy);
    PrairieSettler* second = MakeSettler(heavy);
    auto* sack = Game::Spawn<GameObject>(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
    ASSERT_TRUE(first->PickUp(sack));
    first->Render();
    second->Render();
    for (const char* name : {"settler_body", "settler_head", "settler_leg"}) {
        SCOPED_TRACE(name);
        const auto named = std::count_if(log.lines.begin(), log.lines.end(), [name](const auto& line) {
            return line.text.find(std::string("'") + name + "'") != std::string::npos;
        });
        EXPECT_LE(named, 1);  // once in the whole run, perhaps by an earlier test
    }

    const std::size_t before = log.lines.size();
    EXPECT_EQ(Looker::FindSprite("settler_of_no_such_name"), nullptr);
    EXPECT_EQ(Looker::FindSprite("settler_of_no_such_name"), nullptr);
    ASSERT_EQ(log.lines.size(), before + 1);
    EXPECT_EQ(log.lines.back().type, KIV::Core::Log::Warning);
    EXPECT_NE(log.lines.back().text.find("'settler_of_no_such_name'"), std::string::npos);
}

TEST_F(SettlerInGameTest, TheGuideAndTheGameFollowHisHungerAndDeath)
{
    ASSERT_NE(guide, nullptr);
    ASSERT_EQ(guide->GetCurrentTip(), 0);
    struct Step
    {
        const char* name;
        float seconds;  // each adds seconds / 240
        int status;
        bool hungryTip;    // 19
        bool starvingTip;  // 20
    };
    const Step steps[] = {
        {"fed at 0.125", 30.0f, 0, false, false},
        {"hungry at 0.25", 30.0f, 1, true, false},
        {"starving at 0.5", 60.0f, 2, true, true},
        {"exactly 1: alive, and the status line stays", 120.0f, 2, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        settler->Update(step.seconds);
        EXPECT_FALSE(settler->IsDead());
        EXPECT_EQ(guide->GetRequestedStatus(), step.status);
        EXPECT_EQ(Asked(19), step.hungryTip);
        EXPECT_EQ(Asked(20), step.starvingTip);
        EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);
    }

    // Death: the death tip at once over the introduction, the status line back to 0 (and not
    // to the starving line after it), the game in its dead mode.
    settler->Update(0.01f);
    ASSERT_TRUE(settler->IsDead());
    EXPECT_EQ(guide->GetCurrentTip(), TIP_DEATH);
    EXPECT_TRUE(guide->IsDeathShown());
    EXPECT_EQ(guide->GetRequestedStatus(), 0);
    EXPECT_EQ(guide->GetRequestedStage(), 0);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_DEAD);

    settler->Update(2.5f);
    EXPECT_EQ(guide->GetRequestedStatus(), 0);
    EXPECT_EQ(guide->GetCurrentTip(), TIP_DEATH);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_DEAD);
}
