// The game on an X server of the test's own, for what would disturb the shared display: the
// server killed under a played game, and keyboard layouts other than the US one.
#include "game/tests/e2e/EndToEndHarness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace RELPRSTTesting;

namespace
{

// Xvfb on a display number it picks itself, made the test's $DISPLAY (for the game it starts
// and for xdotool) until the end of the test.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        const char* display = std::getenv("DISPLAY");
        hadDisplay = display != nullptr;
        previous = display ? display : "";
    }

    ~OwnDisplay()
    {
        Kill();
        hadDisplay ? setenv("DISPLAY", previous.c_str(), 1) : unsetenv("DISPLAY");
    }

    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // False when the server did not come up within a while.
    bool Start()
    {
        int pipes[2];
        if (pipe(pipes) != 0) {
            return false;
        }
        server = fork();
        if (server == 0) {
            close(pipes[0]);
            const std::string fd = std::to_string(pipes[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipes[1]);
        // The server writes its number once it takes connections.
        std::string number;
        pollfd ready{pipes[0], POLLIN, 0};
        while (server > 0 && number.find('\n') == std::string::npos && poll(&ready, 1, 30000) == 1) {
            char buffer[16];
            const ssize_t count = read(pipes[0], buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(count));
        }
        close(pipes[0]);
        if (number.find('\n') == std::string::npos) {
            return false;
        }
        setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
        return true;
    }

    void Kill()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
            server = 0;
        }
    }

private:
    pid_t server = 0;
    bool hadDisplay = false;
    std::string previous;
};

class DisplayAndKeyboard : public GameWindowFixture
{
protected:
    // The game started on the test's own display, at its main menu.
    void StartAtTheMainMenu()
    {
        ASSERT_TRUE(display.Start()) << "Xvfb did not start";
        MakeData();
        fs::create_directories(UserFolder());
        std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
        extraEnvironment["RELPRST_SCORE_SERVER"] = "http://127.0.0.1:9/";  // where nothing listens
        Start();
        window = FindWindow();
        ASSERT_FALSE(window.empty()) << "no game window appeared";
        ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0))
            << "no main menu: buttons \"" << MenuButtons(shot) << "\"";
    }

    // A first start, at the name field of the new profile: white while it has the keys,
    // else cream. Keys sent before it shows are lost.
    void StartAtTheNameField()
    {
        fs::remove(UserFolder() / "profile.txt");
        Start();
        window = FindWindow();
        ASSERT_FALSE(window.empty()) << "no game window appeared";
        ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && shot.width == 1024 && NameFieldPixels(shot) >= 3000; }, 30.0))
            << "the name field did not show";
    }

    void TearDown() override
    {
        GameWindowFixture::TearDown();  // the game goes before its display
        display.Kill();
    }

    OwnDisplay display;
    std::string window;
    Screenshot shot;
};

}

TEST_F(DisplayAndKeyboard, ALostDisplayEndsAPlayedGameWithAFailure)
{
    StartAtTheMainMenu();
    Keys(window, {"Return"});
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot).empty() && MeasureSettlerView(shot).LooksRight(); },
                        30.0))
        << "no played game after Play: " << MeasureSettlerView(shot).Describe();

    display.Kill();
    // An exit status, not a signal (128 and its number): the loss ends the game, not a crash
    // in the shutdown it would run inside Xlib.
    EXPECT_EQ(WaitForExit(30.0), 1);
    EXPECT_NE(Log().find("Lost the connection to the display"), std::string::npos) << Log();
}

TEST_F(DisplayAndKeyboard, TheNameIsTypedInTheKeyboardsLayout)
{
    struct Case
    {
        const char* layout;
        std::vector<std::vector<std::string>> typing;  // xdotool commands, in order
        std::string name;                              // profile.txt afterwards, UTF-8
    };
    const Case cases[] = {
        {"de", {{"type", "J\xC3\xBCrgen \"Zo\""}}, "J\xC3\xBCrgen \"Zo\""},
        {"fr", {{"type", "Zo\xC3\xA9"}}, "Zo\xC3\xA9"},
        // The US layout keeps the key table's edge cases: Shift with Caps Lock gives a small
        // letter, the keypad's 5 without Num Lock no character.
        {"us", {{"key", "Caps_Lock", "shift+a", "Caps_Lock"}, {"key", "KP_Begin", "b"}}, "ab"},
    };
    ASSERT_TRUE(display.Start()) << "Xvfb did not start";
    MakeData();
    fs::create_directories(UserFolder());
    extraEnvironment["RELPRST_SCORE_SERVER"] = "http://127.0.0.1:9/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        StartAtTheNameField();
        // Once the game holds a connection: the server goes back to its own keymap when its
        // last client leaves.
        ASSERT_EQ(RunCommand({"setxkbmap", c.layout}), 0) << "setxkbmap " << c.layout;
        for (const std::vector<std::string>& command : c.typing) {
            RunCommand({"xdotool", "windowfocus", "--sync", window});
            std::vector<std::string> arguments{"xdotool", command[0], "--delay", "80"};
            arguments.insert(arguments.end(), command.begin() + 1, command.end());
            RunCommand(arguments);
        }
        Keys(window, {"Down", "Return"});
        EXPECT_TRUE(WaitFor([&]() { return ReadFile(UserFolder() / "profile.txt") == c.name; }, 30.0))
            << "profile.txt holds \"" << ReadFile(UserFolder() / "profile.txt") << "\"";
        kill(game, SIGTERM);
        EXPECT_EQ(WaitForExit(30.0), 0);
    }
}
