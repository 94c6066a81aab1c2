// The score statistics on a clock the test sets: totals, current counts and peaks, the
// explored share of the current world's planets, and the submission's form fields. Each test
// works on a fresh statistics object of its own, as the program has at start.
#include "game/score/ScoreStatistics.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <string>

using KIV::Core::Colour;
using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

const Colour<float, 1> BLACK(0.0f, 0.0f, 0.0f, 1.0f);

double now = 1000.0;
double Now()
{
    return now;
}

class Statistics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        now = 1000.0;
        KIV::System::OSLayer::SetTimeSource(Now);
        program = ScoreStatistics::instance;
        ScoreStatistics::instance = &fresh;
        previousWorld = World::GetCurrent();
        World::SetCurrent(nullptr);
    }
    void TearDown() override
    {
        World::SetCurrent(nullptr);
        World::SetCurrent(previousWorld);
        ScoreStatistics::instance = program;
        KIV::System::OSLayer::SetTimeSource(nullptr);
    }

    // A world of its own with the given grassland, tundra and other planets.
    void MakeWorld(int explorable, int others)
    {
        world = World::Create();
        for (int i = 0; i < explorable; ++i) {
            World::AddPlanet(i % 2, i, Vector2<float>(20.0f * static_cast<float>(i), 0.0f), 2.0f, 1.0f, BLACK, 256);
        }
        for (int i = 0; i < others; ++i) {
            World::AddPlanet(2 + i % 2, i, Vector2<float>(0.0f, 20.0f * static_cast<float>(i + 1)), 1.0f, 1.0f, BLACK, 32);
        }
    }

    // As the game unloads: the statistics forget the world's planets, whose addresses a
    // later world's planets may get, before the world goes.
    void DestroyWorld()
    {
        for (const std::unique_ptr<Planet>& planet : world->GetPlanets()) {
            ScoreStatistics::ForgetExplored(planet.get());
        }
        World::Destroy(std::move(world));
    }

    static std::string Query() { return ScoreStatistics::BuildQueryString().CString(); }

    ScoreStatistics fresh;
    ScoreStatistics* program = nullptr;
    World* previousWorld = nullptr;
    std::unique_ptr<World> world;  // MakeWorld's
};

}

TEST_F(Statistics, UsageExample)
{
    ScoreStatistics::SetPlayerName(String("Ann Lee"));
    ScoreStatistics::Reset();
    for (int i = 0; i < 3; ++i) {
        ScoreStatistics::Add(String("cows"), 1, true);
    }
    for (int i = 0; i < 8; ++i) {
        ScoreStatistics::Add(String("wheat"), 1, true);
    }
    MakeWorld(2, 1);
    ScoreStatistics::MarkExplored(World::GetPlanet(0));
    now += 125.7;
    ScoreStatistics::StopClock();
    now += 50.0;  // time after the stop does not count
    EXPECT_EQ(Query(), "name=Ann+Lee&time=125&explored=50&cows=3&wheat=8&peak_cows=3&peak_wheat=8");
    EXPECT_NEAR(ScoreStatistics::GetPlayTime(), 125.7f, 1e-3f);
    DestroyWorld();
}

TEST_F(Statistics, AddRaisesTheCurrentCountAndPullsThePeakUp)
{
    ScoreStatistics::Reset();
    const String key("cows");
    EXPECT_EQ(ScoreStatistics::Add(key, 4, true), 4);
    ScoreStatistics::DecrementCurrent(key);
    ScoreStatistics::DecrementCurrent(key);
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), 2);
    EXPECT_EQ(ScoreStatistics::GetPeak(key), 4);
    // Current 2, peak 4: adding 5 makes 7 of both and the total 5 higher.
    EXPECT_EQ(ScoreStatistics::Add(key, 5, true), 9);
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), 7);
    EXPECT_EQ(ScoreStatistics::GetPeak(key), 7);
    EXPECT_EQ(ScoreStatistics::GetTotal(key), 9);
}

TEST_F(Statistics, PeaksNeverGoDown)
{
    ScoreStatistics::Reset();
    const String key("child");
    for (int i = 0; i < 3; ++i) {
        ScoreStatistics::Add(key, 1, true);
    }
    for (int i = 0; i < 3; ++i) {
        ScoreStatistics::DecrementCurrent(key);
    }
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), 0);
    EXPECT_EQ(ScoreStatistics::GetPeak(key), 3);
    ScoreStatistics::Add(key, 1, true);
    EXPECT_EQ(ScoreStatistics::GetPeak(key), 3);
    EXPECT_EQ(ScoreStatistics::GetTotal(key), 4);
    ScoreStatistics::DecrementCurrent(key);
    ScoreStatistics::DecrementCurrent(key);  // below zero: counts as it goes, the peak stays
    EXPECT_EQ(ScoreStatistics::GetCurrent(key), -1);
    EXPECT_EQ(ScoreStatistics::GetPeak(key), 3);
}

TEST_F(Statistics, UntrackedKeysHaveATotalButNoPeak)
{
    ScoreStatistics::SetPlayerName(String("x"));
    ScoreStatistics::Reset();
    ScoreStatistics::Add(String("spacetruck_use"), 1, false);
    ScoreStatistics::Add(String("spacetruck_time"), 0, false);  // a stay under a second still makes the key
    ScoreStatistics::Add(String("spacetruck_time"), 12, false);
    EXPECT_EQ(ScoreStatistics::GetCurrent(String("spacetruck_use")), 0);
    EXPECT_EQ(ScoreStatistics::GetPeak(String("spacetruck_use")), 0);
    EXPECT_EQ(Query(), "name=x&time=0&explored=0&spacetruck_time=12&spacetruck_use=1");
}

TEST_F(Statistics, DecrementingAKeyNeverAddedMakesNothing)
{
    ScoreStatistics::SetPlayerName(String("x"));
    ScoreStatistics::Reset();
    ScoreStatistics::DecrementCurrent(String("meat"));
    EXPECT_EQ(ScoreStatistics::GetCurrent(String("meat")), 0);
    EXPECT_EQ(Query(), "name=x&time=0&explored=0");
}

TEST_F(Statistics, KeysAreListedInByteOrder)
{
    ScoreStatistics::SetPlayerName(String("p"));
    ScoreStatistics::Reset();
    for (const char* key : {"wood", "wheat", "trees", "spacetruck_use", "spacetruck_time", "meat", "grown_child", "crops",
                            "cows", "child"}) {
        const bool tracked = std::string(key).rfind("spacetruck", 0) != 0;
        ScoreStatistics::Add(String(key), 1, tracked);
    }
    EXPECT_EQ(Query(),
              "name=p&time=0&explored=0&child=1&cows=1&crops=1&grown_child=1&meat=1&spacetruck_time=1&spacetruck_use=1"
              "&trees=1&wheat=1&wood=1&peak_child=1&peak_cows=1&peak_crops=1&peak_grown_child=1&peak_meat=1"
              "&peak_trees=1&peak_wheat=1&peak_wood=1");
}

TEST_F(Statistics, AGameWithoutAdditionsSendsNameTimeAndExploredOnly)
{
    ScoreStatistics::SetPlayerName(String("Bob"));
    ScoreStatistics::Reset();
    now += 10.25;
    EXPECT_EQ(Query(), "name=Bob&time=10&explored=0");  // the clock still running
    ScoreStatistics::SetPlayerName(String(""));
    EXPECT_EQ(Query(), "name=&time=10&explored=0");
}

TEST_F(Statistics, ResetEmptiesTheCountsButKeepsTheName)
{
    ScoreStatistics::SetPlayerName(String("Keeper"));
    ScoreStatistics::Reset();
    ScoreStatistics::Add(String("cows"), 3, true);
    now += 30.0;
    ScoreStatistics::StopClock();
    ScoreStatistics::Reset();
    EXPECT_EQ(ScoreStatistics::GetTotal(String("cows")), 0);
    EXPECT_EQ(ScoreStatistics::GetPeak(String("cows")), 0);
    EXPECT_EQ(ScoreStatistics::GetCurrent(String("cows")), 0);
    EXPECT_EQ(std::string(ScoreStatistics::GetPlayerName().CString()), "Keeper");
    EXPECT_EQ(ScoreStatistics::GetPlayTime(), 0.0f);  // restarted, and running again
    now += 2.5;
    EXPECT_FLOAT_EQ(ScoreStatistics::GetPlayTime(), 2.5f);
}

TEST_F(Statistics, TheNameIsFormEncoded)
{
    ScoreStatistics::SetPlayerName(String("a~b c&d=e%f.g-h_i"));
    ScoreStatistics::Reset();
    EXPECT_EQ(Query(), "name=a%7Eb+c%26d%3De%25f.g-h_i&time=0&explored=0");
}

TEST_F(Statistics, ALongNameNeverCutsTheFieldsAfterIt)
{
    std::string name;
    for (int i = 0; i < 2000; ++i) {
        name += i % 4 == 3 ? '&' : 'n';  // every fourth byte takes three once encoded
    }
    ScoreStatistics::SetPlayerName(String(name.c_str()));
    ScoreStatistics::Reset();
    ScoreStatistics::Add(String("cows"), 3, true);
    ScoreStatistics::Add(String("wheat"), 8, true);
    now += 61.0;
    std::string encoded;
    for (char c : name) {
        encoded += c == '&' ? std::string("%26") : std::string(1, c);
    }
    EXPECT_EQ(Query(), "name=" + encoded + "&time=61&explored=0&cows=3&wheat=8&peak_cows=3&peak_wheat=8");
    EXPECT_EQ(encoded.size(), 3000u);
}

TEST_F(Statistics, ExploredPercentIsZeroAtProgramStart)
{
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 0);
    MakeWorld(3, 0);
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 0);  // the cached 0 until something changes
    DestroyWorld();
}

TEST_F(Statistics, ExploredPercentCountsTheCurrentWorldsExplorablePlanets)
{
    ScoreStatistics::Reset();
    MakeWorld(6, 4);
    ScoreStatistics::MarkExplored(World::GetPlanet(0));
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 16);  // 100 / 6, truncated
    ScoreStatistics::MarkExplored(World::GetPlanet(0));  // again: nothing changes
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 16);
    ScoreStatistics::MarkExplored(World::GetPlanet(1));
    ScoreStatistics::MarkExplored(World::GetPlanet(2));
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 50);
    ScoreStatistics::MarkExplored(nullptr);
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 50);
    for (int i = 0; i < World::GetPlanetCount(); ++i) {
        ScoreStatistics::MarkExplored(World::GetPlanet(i));  // moons and asteroids marked too do not count
    }
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100);
    DestroyWorld();
}

TEST_F(Statistics, APlanetOfAnotherWorldNeverCounts)
{
    ScoreStatistics::Reset();
    // A played game's world, all seen, then destroyed: its planets are gone.
    MakeWorld(4, 1);
    for (int i = 0; i < 4; ++i) {
        ScoreStatistics::MarkExplored(World::GetPlanet(i));
    }
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100);
    DestroyWorld();
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100);  // no world: the last figure

    // A demonstration's world of one planet and a planet that belongs to no world.
    Planet stray(Planet::TYPE_GRASS, 1, Vector2<float>(), 2.0f, 1.0f, BLACK, 256);
    MakeWorld(2, 0);
    ScoreStatistics::MarkExplored(&stray);
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 0);  // never 400, never above 100
    ScoreStatistics::MarkExplored(World::GetPlanet(1));
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 50);
    DestroyWorld();
}

TEST_F(Statistics, WithoutAnExplorablePlanetTheLastFigureStays)
{
    ScoreStatistics::Reset();
    MakeWorld(4, 0);
    ScoreStatistics::MarkExplored(World::GetPlanet(0));
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 25);
    DestroyWorld();
    ScoreStatistics::Reset();
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 25);  // no world to count
    MakeWorld(0, 3);
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 25);  // nothing explorable to count
    DestroyWorld();
    MakeWorld(1, 0);
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 0);  // a world to count again
    DestroyWorld();
}

TEST_F(Statistics, PlayTimeRunsUntilTheStop)
{
    ScoreStatistics::Reset();
    now += 4.0;
    EXPECT_FLOAT_EQ(ScoreStatistics::GetPlayTime(), 4.0f);
    ScoreStatistics::StopClock();
    now += 4.0;
    EXPECT_FLOAT_EQ(ScoreStatistics::GetPlayTime(), 4.0f);
}
