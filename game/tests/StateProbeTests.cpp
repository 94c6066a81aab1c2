// The state file the game writes for programs that watch it (the play session's pilot): its
// lines read back, with the reader the play session uses, to exactly the game's values (the
// planets made again from the world line to the game's terrain and mass, every digit); a
// world described once per world, before the frames that refer to it; nothing for a
// demonstration; a file that cannot be opened or written logged and left alone.
#include "game/StateProbe.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/PrairieSettler.h"
#include "game/tests/GameWorldFixture.h"
#include "game/tests/StateLines.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/LogCapture.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

class StateProbeTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    std::vector<std::string> WrittenLines() const
    {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    KIV::Core::Testing::TemporaryFolder folder{"relprst-state"};
    std::string file = (folder.Path() / "state.txt").string();
};

Vector2<float> At(const KIV::Core::Transform& object)
{
    const Vector3<float>& at = object.GetLocalTranslation();
    return Vector2<float>(at.x, at.y);
}

}

TEST_F(StateProbeTest, LinesReadBackToTheGamesValues)
{
    LoadGame(false);
    Run(2.0);  // the settler and the truck have come to rest on the home planet
    ActorSpace* truck = game->GetSpacetruck();
    ASSERT_NE(truck, nullptr);
    truck->AddFuel(0.375f);

    std::vector<std::unique_ptr<Planet>> read;
    int home = -2;
    ASSERT_TRUE(RELPRSTTesting::ParseWorldLine(StateProbe::DescribeWorld(*game), read, home));
    const std::vector<std::unique_ptr<Planet>>& planets = game->GetWorld()->GetPlanets();
    ASSERT_EQ(read.size(), planets.size());
    ASSERT_GE(home, 0);
    EXPECT_EQ(planets[static_cast<size_t>(home)].get(), game->GetHomePlanet());
    for (size_t i = 0; i < planets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(*read[i]), At(*planets[i]));
        EXPECT_EQ(read[i]->GetRadius(), planets[i]->GetRadius());
        EXPECT_EQ(read[i]->GetMass(), planets[i]->GetMass());
        EXPECT_EQ(read[i]->GetType(), planets[i]->GetType());
        EXPECT_EQ(read[i]->GetHeights(), planets[i]->GetHeights());
    }

    RELPRSTTesting::GameStateLine state;
    ASSERT_TRUE(RELPRSTTesting::ParseStateLine(StateProbe::DescribeState(*game, 42), state));
    EXPECT_EQ(state.frame, 42);
    EXPECT_EQ(state.mode, Game::GAME_MODE_ON_FOOT);
    const PrairieSettler& settler = *game->GetSettler();
    EXPECT_EQ(state.settler, At(settler));
    EXPECT_EQ(state.settlerVelocity, settler.GetVelocity());
    EXPECT_EQ(state.settlerPlanet, home);
    EXPECT_NEAR(state.settlerUp.x * state.settlerUp.x + state.settlerUp.y * state.settlerUp.y, 1.0f, 1e-5f);
    ASSERT_TRUE(state.hasTruck);
    EXPECT_EQ(state.truck.position, At(*truck));
    EXPECT_EQ(state.truck.velocity, truck->GetVelocity());
    EXPECT_EQ(state.truck.spin, truck->GetSpin());
    EXPECT_EQ(state.truck.onGround, truck->IsOnGround());
    EXPECT_EQ(state.damage, truck->GetDamage());
    EXPECT_EQ(state.fuel, truck->GetFuel());
    // The truck's up vector, as the pilot turns by it.
    Vector3<float> up;
    KIV::Core::Math::RotateVector(up, truck->GetLocalRotation(), Vector3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(state.truck.nose, Vector2<float>(up.x, up.y));
    EXPECT_EQ(state.hasHouse, game->GetHouse() != nullptr);
}

// The lines are read by the tests' own readers: the same text whatever the host program's locale.
TEST_F(StateProbeTest, LinesIgnoreTheProcessLocale)
{
    LoadGame(false);
    Run(0.5);
    const std::string world = StateProbe::DescribeWorld(*game);
    const std::string state = StateProbe::DescribeState(*game, 7);
    ASSERT_NE(state.find('.'), std::string::npos) << state;
    KIV::Core::Testing::CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    EXPECT_EQ(StateProbe::DescribeWorld(*game), world);
    EXPECT_EQ(StateProbe::DescribeState(*game, 7), state);
}

TEST_F(StateProbeTest, MalformedLinesDoNotRead)
{
    RELPRSTTesting::GameStateLine state;
    std::vector<std::unique_ptr<Planet>> planets;
    int home = 0;
    const std::string good = "state 3 1 settler 1 2 0 0 0 1 0 truck 1 2 0 0 0 1 0.5 1 0 0.25 house none";
    ASSERT_TRUE(RELPRSTTesting::ParseStateLine(good, state));
    EXPECT_TRUE(state.truck.onGround);
    EXPECT_FALSE(state.hasHouse);
    for (const char* line : {
             "state 3 1 settler 1 2 0 0 0 1 0 truck 1 2 0 0 0 1 0.5 1 0 0.25 house",  // cut short
             "state 3 1 settler 1 2 0 0 0 1 0 truck none house none extra",           // more than a line holds
             "frame 3 1 settler 1 2 0 0 0 1 0 truck none house none",                 // another kind
             "state 3 1 settler 1 2 0 0 0 1 0 truck x 2 0 0 0 1 0.5 1 0 0.25 house none",
         }) {
        EXPECT_FALSE(RELPRSTTesting::ParseStateLine(line, state)) << line;
    }
    // A planet of radius 2 and density 1 at (0, 1), of type 0, terrain seed 7 and 3 segments.
    ASSERT_TRUE(RELPRSTTesting::ParseWorldLine("world 0 1 0 1 2 1 0 7 3", planets, home));
    ASSERT_EQ(planets.size(), 1u);
    const Planet made(Planet::TYPE_GRASS, 7, Vector2<float>(0.0f, 1.0f), 2.0f, 1.0f, KIV::Core::Colour<float, 1>(), 3);
    EXPECT_EQ(planets[0]->GetHeights(), made.GetHeights());
    EXPECT_EQ(planets[0]->GetMass(), made.GetMass());
    EXPECT_EQ(At(*planets[0]), Vector2<float>(0.0f, 1.0f));
    for (const char* line : {
             "world 0 1 0 1 2 1 0 7",        // a number short
             "world 0 2 0 1 2 1 0 7 3",      // a planet short
             "world 0 1 0 1 2 1 0 7 0",      // no segments
             "world 0 1 0 1 2 1 0 7 3 4",    // more than a line holds
             "world 1 1 0 1 2 1 0 7 3",      // home beyond the planets
             "world 0 1 0 1 2 1 0 seven 3",
         }) {
        EXPECT_FALSE(RELPRSTTesting::ParseWorldLine(line, planets, home)) << line;
    }
    EXPECT_EQ(planets.size(), 1u);  // a line that does not read leaves the planets as they were
}

TEST_F(StateProbeTest, AWorldOnceThenALineAFrame)
{
    StateProbe probe;
    ASSERT_TRUE(probe.Open(file));

    // The menu's backdrop writes nothing, nor does no game at all.
    LoadGame(true);
    probe.AddFrame(game.get());
    probe.AddFrame(nullptr);
    EXPECT_TRUE(WrittenLines().empty());

    LoadGame(false);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        probe.AddFrame(game.get());
    }
    std::vector<std::string> lines = WrittenLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], StateProbe::DescribeWorld(*game));
    EXPECT_EQ(lines[3], StateProbe::DescribeState(*game, 5));  // frames count from the probe's first
    RELPRSTTesting::GameStateLine first;
    RELPRSTTesting::GameStateLine last;
    ASSERT_TRUE(RELPRSTTesting::ParseStateLine(lines[1], first));
    ASSERT_TRUE(RELPRSTTesting::ParseStateLine(lines[3], last));
    EXPECT_EQ(last.frame - first.frame, 2);

    // A new game's world is described again before its first frame.
    LoadGame(false);
    probe.AddFrame(game.get());
    lines = WrittenLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4].rfind("world ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("state ", 0), 0u);
}

TEST_F(StateProbeTest, AFileThatCannotBeWrittenIsLoggedAndLeftAlone)
{
    KIV::Core::Testing::LogCapture log;
    StateProbe missing;
    EXPECT_FALSE(missing.Open((folder.Path() / "no folder" / "state.txt").string()));
    EXPECT_TRUE(log.Contains("cannot be opened"));
    LoadGame(false);
    missing.AddFrame(game.get());  // nothing to write to: nothing happens

    // A full disk: the first write fails, is logged once, and the probe stops.
    StateProbe full;
    ASSERT_TRUE(full.Open("/dev/full"));
    full.AddFrame(game.get());
    full.AddFrame(game.get());
    EXPECT_FALSE(full.IsOpen());
    int failures = 0;
    for (const auto& line : log.lines) {
        failures += line.text.find("cannot be written") != std::string::npos;
    }
    EXPECT_EQ(failures, 1);
}
