// A slower machine plays the same game: a new game on the headless game, the same keys held
// over the same simulated seconds, updated once at 30 and once at 60 frames a second, leaves
// the walking settler and the spacetruck in the same place and heading. The keys change only
// on the 30 Hz frames, so both runs hear them at the same moments; what is left between the
// runs is the step itself, a first-order integrator's lag of about one slow step's motion.
#include "game/tests/GameWorldFixture.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/PrairieSettler.h"
#include "game/ui/ElementGame.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "system/OSKeyCode.h"

#include <algorithm>
#include <cmath>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Vector2;
using namespace KIV::System::OSKeyCode;

namespace
{

// One key pressed at a time and let go at another, in simulated seconds from the start.
struct Hold
{
    int key;
    double from;
    double to;
};

struct Script
{
    const char* name;
    bool inTruck;  // boarded before the clock starts
    std::vector<Hold> keys;
    double seconds;
};

// Where the controlled actor ended, and the most it moved and turned in one update on the way.
struct Outcome
{
    Vector2<float> position;
    float heading = 0.0f;       // radians, counter-clockwise
    float mostStep = 0.0f;      // units
    float mostTurn = 0.0f;      // radians
    bool onGround = false;
    float fuel = 0.0f;
};

float HeadingOf(const KIV::Core::Quaternion& q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

float AngleBetween(float a, float b)
{
    float d = std::fmod(a - b, 2.0f * Math::PI);
    if (d > Math::PI) {
        d -= 2.0f * Math::PI;
    } else if (d < -Math::PI) {
        d += 2.0f * Math::PI;
    }
    return std::fabs(d);
}

class FrameRate : public RELPRSTTesting::GameWorldFixture
{
protected:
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

    // A new game from the fixture's seed, the script played at the step. The truck is
    // boarded at 60 Hz before the clock starts, so both runs start from the same state.
    Outcome Play(const Script& script, double step)
    {
        Math::SeedRandom(SEED);
        SetClock(100.0);
        keys = GameKeys();
        LoadGame(false);
        Run(0.5);
        if (script.inTruck) {
            ActorSpace* truck = game->GetSpacetruck();
            Planet* home = game->GetHomePlanet();
            game->GetSettler()->PlaceOnPlanet(home, home->GetAngleOfPoint(truck->GetPosition()));
            Run(0.5);
            Press(KeySpace);
            EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
        }
        GameObject* actor = game->GetControlledActor();
        Outcome outcome;
        const int frames = static_cast<int>(script.seconds / step + 0.5);
        for (int frame = 0; frame < frames; ++frame) {
            const double t = frame * step;
            for (const Hold& hold : script.keys) {
                if (std::fabs(t - hold.from) < step / 2.0) {
                    Press(hold.key);
                }
                if (std::fabs(t - hold.to) < step / 2.0) {
                    Release(hold.key);
                }
            }
            const Vector2<float> before = actor->GetPosition();
            const float heading = HeadingOf(actor->GetRotation());
            Frame(step);
            const Vector2<float> moved = actor->GetPosition() - before;
            outcome.mostStep = std::max(outcome.mostStep, std::sqrt(moved.x * moved.x + moved.y * moved.y));
            outcome.mostTurn = std::max(outcome.mostTurn, AngleBetween(HeadingOf(actor->GetRotation()), heading));
        }
        outcome.position = actor->GetPosition();
        outcome.heading = HeadingOf(actor->GetRotation());
        outcome.onGround = actor->IsOnGround();
        if (ActorSpace* truck = game->GetSpacetruck()) {
            outcome.fuel = truck->GetFuel();
        }
        game.reset();
        return outcome;
    }

    GameKeys keys;
};

}

TEST_F(FrameRate, ThirtyAndSixtyFramesASecondEndInTheSamePlaceAndHeading)
{
    const Script scripts[] = {
        // Along the home planet and standing again.
        {"walk", false, {{KeyLeft, 0.0, 2.0}}, 2.5},
        // A jump leaning the way he walks, up and down again onto the ground.
        {"fall", false, {{KeyRight, 0.0, 1.5}, {KeyUp, 0.0, 0.1}}, 2.5},
        // Off the ground, a turn in the air, and the spin dying away.
        {"turn", true, {{KeyUp, 0.0, 1.0}, {KeyLeft, 1.0, 2.0}}, 4.0},
        // A long burn straight up, then coasting.
        {"burn", true, {{KeyUp, 0.0, 2.0}}, 3.0},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        const Outcome slow = Play(script, 1.0 / 30.0);
        const Outcome fast = Play(script, 1.0 / 60.0);
        const Vector2<float> apart = slow.position - fast.position;
        const float distance = std::sqrt(apart.x * apart.x + apart.y * apart.y);
        std::printf("%s: %.5f apart (a slow step moves up to %.5f), headings %.5f apart (a slow step turns up to %.5f)\n",
                    script.name, distance, slow.mostStep, AngleBetween(slow.heading, fast.heading), slow.mostTurn);
        EXPECT_LE(distance, slow.mostStep);
        EXPECT_LE(AngleBetween(slow.heading, fast.heading), std::max(slow.mostTurn, 1e-3f));
        EXPECT_EQ(slow.onGround, fast.onGround);
        EXPECT_NEAR(slow.fuel, fast.fuel, 1e-4f);
    }
}
