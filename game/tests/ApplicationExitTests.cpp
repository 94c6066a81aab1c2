// The application ended by exit() with a game still played, as a library may end it: the
// static destructors exit runs must not release the UI, its game or the log sink, whose
// libraries' state may already be gone.
#include "game/tests/GameTestHost.h"

#include "game/Application.h"
#include "game/ui/EventManager.h"

#include "core/Log.h"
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

TEST_F(ApplicationExit, AnExitDuringAPlayedGameEndsWithItsStatus)
{
    EXPECT_EXIT(
        {
            // The application makes the UI library's start and its context itself.
            Pelvar::Core::Shutdown();
            Application::StartLog();
            if (!Application::InitialiseUI() || !EventManager::LoadDocument("game", true)) {
                std::_Exit(2);
            }
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "Ending with the game on.");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    std::ifstream in(root / "RELPRST.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Ending with the game on."), std::string::npos) << log;
}
