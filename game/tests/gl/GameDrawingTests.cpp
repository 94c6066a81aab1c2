// A played game drawn on Mesa: the planets its camera shows are handed on to the score
// statistics, which count only the running world's grassland and tundra planets.
#include "game/Game.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include <gtest/gtest.h>

namespace
{

class GameDrawing : public RELPRSTTesting::GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();
        program = ScoreStatistics::instance;
        ScoreStatistics::instance = &fresh;
    }
    void TearDown() override
    {
        GameWorldFixture::TearDown();  // the game unloads into the test's statistics
        ScoreStatistics::instance = program;
    }

    ScoreStatistics fresh;  // the program's own statistics stay as they were
    ScoreStatistics* program = nullptr;
};

}

TEST_F(GameDrawing, WhatTheCameraShowsIsExploredForTheScore)
{
    LoadGame(false);
    int explorable = 0;
    for (int i = 0; i < World::GetPlanetCount(); ++i) {
        explorable += World::GetPlanet(i)->IsExplorable() ? 1 : 0;
    }
    ASSERT_EQ(explorable, 6);  // home and the five along the walk
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 0);

    // Without the application's cameras the visible circle stays at the origin: the home
    // planet is on screen, the others lie 15 units and more away.
    game->Render();
    EXPECT_TRUE(game->GetHomePlanet()->IsExplored());
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100 / 6);
    game->Render();  // seen again: nothing new
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100 / 6);

    // A planet the world has recorded as explored reaches the score with the next drawing.
    Planet* far = nullptr;
    for (int i = World::GetPlanetCount() - 1; i > 0 && !far; --i) {
        far = World::GetPlanet(i)->IsExplorable() ? World::GetPlanet(i) : nullptr;
    }
    ASSERT_NE(far, nullptr);
    ASSERT_FALSE(far->IsExplored());
    VisibleCircle there;
    there.centre = far->GetPosition();
    far->UpdateVisibility(there);
    ASSERT_TRUE(far->IsExplored());
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 100 / 6);
    game->Render();
    EXPECT_EQ(ScoreStatistics::GetExploredPercent(), 2 * 100 / 6);
}
