// The application ended by exit() with the game still running, as a library may end it: the
// static application object goes with the UI context still holding a played game.
#include "game/tests/GameTestHost.h"

#include "game/Application.h"
#include "game/ui/EventManager.h"

#include "pelvar/core/Core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

class ApplicationExit : public RELPRSTTesting::GameFixture
{
};

}

TEST_F(ApplicationExit, ThePlayedGamesLastLinesReachTheLogFile)
{
    EXPECT_EXIT(
        {
            // The application makes the UI library's start and its context itself.
            Pelvar::Core::Shutdown();
            Application::StartLog();
            if (!Application::InitialiseUI() || !EventManager::LoadDocument("game", true)) {
                std::_Exit(2);
            }
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    // The game submits its score as it unloads, inside the destructors exit runs, and the
    // log sink outlives them.
    std::ifstream in(root / "RELPRST.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Score server: cannot connect to http://127.0.0.1:9/"), std::string::npos) << log;
}
