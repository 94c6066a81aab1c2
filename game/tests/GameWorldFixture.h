// A running game without a window: a world of planets and objects, no UI, no GL context, the
// project's seeded 15-bit generator, a clock the test sets and the plant species. Sprites and
// textures are not loaded, so everything draws nothing; what is tested is the game's logic.
//
//     class Walking : public RELPRSTTesting::GameWorldFixture {};
//     TEST_F(Walking, ...) { LoadGame(false); Run(2.0); EXPECT_...(game->GetObjects()...); }
#pragma once

#include "game/Application.h"
#include "game/Game.h"
#include "game/objects/PlantSpecies.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/tests/TemporaryFolder.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace RELPRSTTesting
{

// A world of the test's own planets in place of the game's, for as long as it lives.
class OwnWorld
{
public:
    OwnWorld() : world(World::Create()) { EXPECT_NE(world, nullptr); }
    OwnWorld(const OwnWorld&) = delete;
    OwnWorld& operator=(const OwnWorld&) = delete;

    Planet* Add(const KIV::Core::Vector2<float>& centre, float radius, float density)
    {
        return World::AddPlanet(Planet::TYPE_GRASS, 7, centre, radius, density, KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f), 256);
    }

private:
    std::unique_ptr<World> world;  // current from its making; no longer current once it goes
};

// The turn about z by the angle in radians, as objects on a planet are turned.
inline KIV::Core::Quaternion AboutZ(float angle)
{
    return KIV::Core::Math::RotationAboutZ(angle);
}

class GameWorldFixture : public ::testing::Test
{
protected:
    static constexpr float FRAME = 1.0f / 60.0f;

    void SetUp() override
    {
        now = 100.0;
        KIV::System::OSLayer::SetTimeSource(&Clock);
        // The guide keeps its tip history in the user folder: each test starts without one.
        ASSERT_TRUE(home.IsValid());
        KIV::System::OSLayer::SetEnvironment("XDG_DATA_HOME", home.Path().c_str());
        Application::CreateUserFolder();
        // A played game sends its score when it unloads: to a port where nothing listens,
        // so a score server running on this machine never hears from the tests.
        KIV::System::OSLayer::SetEnvironment("RELPRST_SCORE_SERVER", "http://127.0.0.1:9/");
        KIV::Core::Math::SeedRandom(SEED);
        Application::SetPaused(false);
        PlantSpecies::Initialise();  // as the game does at start-up, without sprites
    }

    void TearDown() override
    {
        game.reset();  // unloads
        PlantSpecies::Free();
        Application::SetPaused(false);
        KIV::System::OSLayer::SetTimeSource(nullptr);
    }

    // A new game, played or the demonstration, loaded at the current clock.
    void LoadGame(bool demonstration)
    {
        game = std::make_unique<Game>();
        game->Load(nullptr, demonstration);
    }

    // Moves the clock and runs one update that reads it, as a frame does.
    void Frame(double seconds = FRAME)
    {
        now += seconds;
        game->Update();
    }

    // Frames of 1/60 s for the given time.
    void Run(double seconds)
    {
        for (int frames = static_cast<int>(seconds * 60.0 + 0.5); frames > 0; --frames) {
            Frame();
        }
    }

    static void SetClock(double seconds) { now = seconds; }
    static double GetClock() { return now; }

    static const unsigned SEED = 20261216;
    KIV::Core::Testing::TemporaryFolder home{"relprst-game"};
    std::unique_ptr<Game> game;

private:
    static double Clock() { return now; }
    static inline double now = 100.0;
};

}
