// The whole game as a player meets it: RELPRST started from a bin folder on a virtual display,
// driven with real key presses (xdotool), looked at through window screenshots (xwd) and heard
// through OpenAL Soft's wave output. The harness (game roots, the window, screenshots and
// what they show) is in EndToEndHarness.h.
#include "game/tests/e2e/EndToEndHarness.h"
#include "game/tests/net/ScoreServerPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace RELPRSTTesting;

namespace
{

class EndToEnd : public GameWindowFixture
{
};

// The peak and RMS of a WAV file's samples (16-bit integers or 32-bit floats, which OpenAL
// Soft's wave output writes), after its first second: the device opens before the music.
bool MeasureWAV(const std::string& data, double& peak, double& rms)
{
    if (data.size() < 44 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    size_t at = 12;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    while (at + 8 <= data.size()) {
        const std::string id = data.substr(at, 4);
        std::uint32_t size = static_cast<std::uint8_t>(data[at + 4]) | (static_cast<std::uint8_t>(data[at + 5]) << 8) |
                             (static_cast<std::uint8_t>(data[at + 6]) << 16) |
                             (static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 7])) << 24);
        at += 8;
        if (id == "fmt " && at + 16 <= data.size()) {
            channels = static_cast<std::uint8_t>(data[at + 2]);
            rate = static_cast<std::uint8_t>(data[at + 4]) | (static_cast<std::uint8_t>(data[at + 5]) << 8) |
                   (static_cast<std::uint8_t>(data[at + 6]) << 16);
            bits = static_cast<std::uint8_t>(data[at + 14]);
        } else if (id == "data") {
            // The writer may not have closed the file: its data size can be 0 or too large.
            size = static_cast<std::uint32_t>(data.size() - at);
            if ((bits != 16 && bits != 32) || channels == 0 || rate == 0) {
                return false;
            }
            const size_t width = bits / 8;
            const size_t skip = static_cast<size_t>(rate) * channels * width;
            double sum = 0.0;
            size_t count = 0;
            peak = 0.0;
            for (size_t i = at + skip; i + width <= at + size; i += width) {
                double v = 0.0;
                if (width == 2) {
                    const std::int16_t sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(data[i]) |
                                                                          (static_cast<std::uint8_t>(data[i + 1]) << 8));
                    v = sample / 32768.0;
                } else {
                    float sample = 0.0f;
                    std::memcpy(&sample, data.data() + i, 4);
                    v = sample;
                }
                peak = std::max(peak, std::abs(v));
                sum += v * v;
                ++count;
            }
            rms = count ? std::sqrt(sum / count) : 0.0;
            return count > 0;
        }
        at += size + (size & 1);
    }
    return false;
}

// -- The world on screen ------------------------------------------------------------------

double Median(std::vector<int> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where the world lands on the screen. Without a target the world camera looks from
// (0, 0, -10) at the origin with a vertical field of view of 45 degrees over the whole
// window, so the origin is the middle of the screen and a world unit spans
// height / 2 / (10 tan 22.5 degrees) pixels, 92.7 at 768. Seen from that side the world's x
// runs to the left, which a round planet does not show; directions here are the screen's,
// in degrees counter-clockwise from the right. Covered rectangles (a menu's panel) hide
// what lies under them.

struct WorldView
{
    WorldView(const Screenshot& shot, std::vector<Rect> covered = {})
        : shot(shot), covered(std::move(covered)), centreX(shot.width / 2.0), centreY(shot.height / 2.0),
          unit(shot.height / 2.0 / (10.0 * std::tan(22.5 * M_PI / 180.0)))
    {
    }

    bool IsShown(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
            return false;
        }
        return std::none_of(covered.begin(), covered.end(), [&](const Rect& rect) { return rect.Contains(x, y); });
    }

    // The point at the distance (world units) from the origin in the direction.
    void Locate(double distance, double degrees, int& x, int& y) const
    {
        const double angle = degrees * M_PI / 180.0;
        x = static_cast<int>(std::lround(centreX + distance * unit * std::cos(angle)));
        y = static_cast<int>(std::lround(centreY - distance * unit * std::sin(angle)));
    }

    // Its colour; false when it is off the screen or covered.
    bool Sample(double distance, double degrees, int& r, int& g, int& b) const
    {
        int x, y;
        Locate(distance, degrees, x, y);
        if (!IsShown(x, y)) {
            return false;
        }
        shot.Pixel(x, y, r, g, b);
        return true;
    }

    const Screenshot& shot;
    std::vector<Rect> covered;
    double centreX;
    double centreY;
    double unit;
};

// The terrain of a planet of radius 2 keeps within 0.7 of its circle: everything closer to
// the centre than this is the planet's body.
const double INNER_BODY = 1.25;

// Pixels within the inner body (on a grid every 2 pixels) and those of them of the colour.
void CountBody(const WorldView& view, int r, int g, int b, int tolerance, int& matching, int& total)
{
    matching = 0;
    total = 0;
    const double reach = INNER_BODY * view.unit;
    for (int y = 0; y < view.shot.height; y += 2) {
        for (int x = 0; x < view.shot.width; x += 2) {
            const double dx = x - view.centreX;
            const double dy = y - view.centreY;
            if (dx * dx + dy * dy > reach * reach) {
                continue;
            }
            int pr, pg, pb;
            view.shot.Pixel(x, y, pr, pg, pb);
            ++total;
            matching += Near(pr, pg, pb, r, g, b, tolerance) ? 1 : 0;
        }
    }
}

// The sky of a grassland planet of radius 2 at the origin. Its bands are drawn on the
// planet's circle, not on the terrain: 0.4 above the circle the sky is exactly
// (0.42, 0.68, 1.0), lighter below (the glow at the horizon), darker above, and gone 2.5
// above. The directions counted are those in which every sample lies on screen and
// uncovered, and whose sample at 2.4 shows the sky rather than grass or hills.
struct SkyProfile
{
    int directions = 0;
    int clear = 0;
    double at2_4 = 0.0;  // median brightness over the clear directions
    double at2_6 = 0.0;
    double at2_8 = 0.0;
    double at4_0 = 0.0;

    std::string Describe() const
    {
        return "clear sky at 2.4 in " + std::to_string(clear) + " of " + std::to_string(directions) +
               " directions; median brightness 2.4: " + std::to_string(at2_4) + ", 2.6: " + std::to_string(at2_6) +
               ", 2.8: " + std::to_string(at2_8) + ", 4.0: " + std::to_string(at4_0);
    }

    bool LooksRight() const
    {
        return directions > 0 && clear >= std::max(20, directions / 10) && at2_4 > at2_6 && at2_6 > at2_8 &&
               at4_0 < at2_4 * 0.3;
    }
};

SkyProfile MeasureSky(const WorldView& view, const std::vector<std::pair<double, double>>& sectors)
{
    SkyProfile profile;
    const double distances[] = {2.4, 2.6, 2.8, 4.0};
    std::vector<int> brightness[4];
    for (const auto& [from, to] : sectors) {
        for (double degrees = from; degrees < to; degrees += 0.5) {
            int r[4], g[4], b[4];
            bool shown = true;
            for (int i = 0; i < 4; ++i) {
                shown = shown && view.Sample(distances[i], degrees, r[i], g[i], b[i]);
            }
            if (!shown) {
                continue;
            }
            ++profile.directions;
            if (!Near(r[0], g[0], b[0], 107, 173, 255, 12)) {
                continue;
            }
            ++profile.clear;
            for (int i = 0; i < 4; ++i) {
                brightness[i].push_back(Brightness(r[i], g[i], b[i]));
            }
        }
    }
    profile.at2_4 = Median(brightness[0]);
    profile.at2_6 = Median(brightness[1]);
    profile.at2_8 = Median(brightness[2]);
    profile.at4_0 = Median(brightness[3]);
    return profile;
}

// The grass along the surface: the dark silhouette of the body and the grass bands ends in
// blades, so its edge against the sky is ragged from one direction to the next, where bands
// drawn without their texture end in a smooth line (the terrain's). Walking out from the
// inner body in steps of a quarter of a degree, the edge is the first pixel as bright as
// the sky; directions whose first uncovered pixel is sky already (the silhouette ended
// under a covering panel) have no edge.
struct Silhouette
{
    int edges = 0;
    int pairs = 0;      // neighbouring directions that both have an edge
    double step = 0.0;  // their mean difference of edge distance, in pixels
    double nearest = 1e9;  // the edge distances, in world units
    double furthest = 0.0;
    int blades = 0;  // grey pixels of the back grass band (neutral, not black) near the surface

    std::string Describe() const
    {
        return std::to_string(edges) + " edges, mean step " + std::to_string(step) + " px over " +
               std::to_string(pairs) + " pairs, edge distance " + std::to_string(nearest) + " to " +
               std::to_string(furthest) + " units, " + std::to_string(blades) + " grey grass pixels";
    }
};

Silhouette MeasureSilhouette(const WorldView& view)
{
    Silhouette silhouette;
    const int directions = 1440;
    std::vector<int> edge(directions, -1);
    const int from = static_cast<int>(INNER_BODY * view.unit);
    const int to = static_cast<int>(3.6 * view.unit);
    for (int i = 0; i < directions; ++i) {
        const double angle = i * 2.0 * M_PI / directions;
        bool started = false;
        for (int k = from; k < to; ++k) {
            const int x = static_cast<int>(std::lround(view.centreX + k * std::cos(angle)));
            const int y = static_cast<int>(std::lround(view.centreY - k * std::sin(angle)));
            if (!view.IsShown(x, y)) {
                if (started) {
                    break;
                }
                continue;
            }
            int r, g, b;
            view.shot.Pixel(x, y, r, g, b);
            const bool sky = Brightness(r, g, b) > 200;
            if (!started && sky) {
                break;
            }
            started = true;
            if (sky) {
                edge[i] = k;
                break;
            }
        }
    }
    double steps = 0.0;
    for (int i = 0; i < directions; ++i) {
        const int next = edge[(i + 1) % directions];
        if (edge[i] < 0) {
            continue;
        }
        ++silhouette.edges;
        silhouette.nearest = std::min(silhouette.nearest, edge[i] / view.unit);
        silhouette.furthest = std::max(silhouette.furthest, edge[i] / view.unit);
        if (next >= 0) {
            ++silhouette.pairs;
            steps += std::abs(edge[i] - next);
        }
    }
    silhouette.step = silhouette.pairs ? steps / silhouette.pairs : 0.0;
    const double inner = INNER_BODY * view.unit;
    const double outer = 3.4 * view.unit;
    for (int y = 0; y < view.shot.height; ++y) {
        for (int x = 0; x < view.shot.width; ++x) {
            const double dx = x - view.centreX;
            const double dy = y - view.centreY;
            const double d2 = dx * dx + dy * dy;
            if (d2 < inner * inner || d2 > outer * outer || !view.IsShown(x, y)) {
                continue;
            }
            int r, g, b;
            view.shot.Pixel(x, y, r, g, b);
            silhouette.blades += (std::abs(r - g) <= 3 && std::abs(g - b) <= 3 && r >= 8 && r <= 140) ? 1 : 0;
        }
    }
    return silhouette;
}

}

TEST_F(EndToEnd, UsageExample)
{
    MakeData();
    // SDL writes every event it queues (mouse moves aside) to the game's standard error: when
    // typed letters go missing, the output shows whether they reached SDL and for which window.
    extraEnvironment["SDL_EVENT_LOGGING"] = "1";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    Screenshot shot;
    auto nameField = [&]() { return NameFieldPixels(shot); };
    // A first start asks for a name. Keys sent before the document shows are lost, so wait
    // for its field; then type the name, go down to the button, confirm.
    const bool askedForName = WaitFor(
        [&]() { return Capture(window, shot) && shot.width == 1024 && shot.height == 768 && nameField() >= 3000; },
        30.0);
    shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-profile.ppm");
    ASSERT_TRUE(askedForName) << "the name field did not show (screenshot: build/e2e-profile.ppm)";
    RunCommand({"xdotool", "windowfocus", "--sync", window});
    RunCommand({"xdotool", "type", "--delay", "80", "Ada Lovelace"});
    Keys(window, {"Down", "Return"});
    ASSERT_TRUE(WaitFor([&]() { return ReadFile(UserFolder() / "profile.txt") == "Ada Lovelace"; }, 30.0))
        << "profile.txt holds \"" << ReadFile(UserFolder() / "profile.txt") << "\"";

    // The main menu over the star field. The frame after the switch needs a moment to show.
    bool menuShown = WaitFor(
        [&]() {
            if (!Capture(window, shot) || shot.width != 1024 || shot.height != 768) {
                return false;
            }
            // The title's gold letters in the top of the menu panel.
            int gold = 0;
            for (int y = 180; y < 300; ++y) {
                for (int x = 310; x < 715; ++x) {
                    int r, g, b;
                    shot.Pixel(x, y, r, g, b);
                    gold += (r > 180 && g > 150 && b < 150) ? 1 : 0;
                }
            }
            // ... and no longer the name field.
            return gold > 300 && nameField() < 3000;
        },
        30.0);
    shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-main-menu.ppm");
    ASSERT_TRUE(menuShown) << "the main menu's title did not show (screenshot: build/e2e-main-menu.ppm)";

    // Stars: bright, distinct points in the sky left and right of the panel.
    int stars = 0;
    int lit = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (x >= 290 && x < 735) {
                continue;
            }
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            stars += (r + g + b > 360) ? 1 : 0;
            lit += (r + g + b > 12) ? 1 : 0;
        }
    }
    EXPECT_GT(stars, 100) << "too few stars in the sky";
    EXPECT_GT(lit, 20000) << "the deep-space ground is not there";

    // The menu's buttons: white text on the dark blue of a button, below the title.
    int text = 0;
    for (int y = 300; y < 560; ++y) {
        for (int x = 330; x < 700; ++x) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            text += (r > 200 && g > 200 && b > 190) ? 1 : 0;
        }
    }
    EXPECT_GT(text, 200) << "no button text in the menu";

    // Quit is the fourth button: the menu opens on the first, so Down three times, then Enter.
    Keys(window, {"Down", "Down", "Down", "Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);

    const std::string log = Log();
    EXPECT_NE(log.find("Application Log"), std::string::npos) << log;
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>()) << log;

    double peak = 0.0;
    double rms = 0.0;
    ASSERT_TRUE(MeasureWAV(ReadFile(root / "music.wav"), peak, rms)) << "no wave output was written";
    EXPECT_GT(peak, 0.05) << "the music is silent";
    EXPECT_GT(rms, 0.01) << "the music is silent";
}

TEST_F(EndToEnd, StartsSilentWithoutTheMusic)
{
    MakeData({"audio"});
    Start();
    ASSERT_FALSE(FindWindow().empty());
    ASSERT_TRUE(WaitFor([&]() { return Log().find("did not load; the game plays silent.") != std::string::npos; }, 30.0)) << Log();
    kill(game, SIGTERM);  // a close request, as a window manager's
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

TEST_F(EndToEnd, StartsWithoutTheSprites)
{
    MakeData({"sprites"});
    Start();
    ASSERT_FALSE(FindWindow().empty());
    ASSERT_TRUE(WaitFor([&]() { return Log().find("Star field:") != std::string::npos; }, 30.0)) << Log();
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(30.0), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Sprites: cannot read the folder data/sprites/"), std::string::npos) << log;
}

TEST_F(EndToEnd, WithoutADisplayItLogsAndFails)
{
    MakeData();
    Start(false);
    const int status = WaitForExit(60.0);
    EXPECT_NE(status, -1) << "the game hung without a display";
    EXPECT_NE(status, 0);
    // Whichever step finds the display missing says so.
    EXPECT_FALSE(ErrorLines(Log()).empty()) << Log();
}

TEST_F(EndToEnd, ACorruptProfileIsOnlyAStrangeName)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    }
    std::ofstream(UserFolder() / "profile.txt", std::ios::binary) << garbage;
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    // A profile exists, so the main menu comes: its Quit button ends the game. Keys sent
    // before the menu shows are lost.
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0))
        << "no main menu: buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Down", "Down", "Down", "Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ReadFile(UserFolder() / "profile.txt"), garbage);  // read, never rewritten
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

// The game finds its data from where its program is, whatever folder it was started from.
TEST_F(EndToEnd, StartedFromAnotherFolderItFindsItsData)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    const fs::path elsewhere = temporary.Path("elsewhere");
    fs::create_directories(elsewhere);
    for (const fs::path& from : {fs::path("/"), root, elsewhere}) {
        SCOPED_TRACE(from.string());
        fs::remove(root / "RELPRST.log");
        workingFolder = from;
        Start();
        const std::string window = FindWindow();
        ASSERT_FALSE(window.empty()) << "no game window appeared";
        Screenshot shot;
        ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0))
            << "no main menu: buttons \"" << MenuButtons(shot) << "\"";
        Keys(window, {"Down", "Down", "Down", "Return"});
        ASSERT_EQ(WaitForExit(30.0), 0);  // a game still running is ended by the fixture
        EXPECT_NE(Log().find("Application Log"), std::string::npos);  // the log is in the game's folder
        EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// Without data/ there is nothing to show: one line says where the game looked, and it ends.
TEST_F(EndToEnd, WithoutItsDataItSaysWhereItLookedAndFails)
{
    keepOutput = true;
    Start();
    const int status = WaitForExit(60.0);
    EXPECT_NE(status, -1) << "the game did not end without its data";
    EXPECT_NE(status, 0);
    const std::string where = (root / "data").string();
    for (const std::string& text : {Output(), Log()}) {
        const std::vector<std::string> lines = ErrorLines(text);
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find("Cannot find the game's data"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(where), std::string::npos) << lines[0];
    }
}

// Without its first menu no input could ever reach the game, which ends instead of showing a
// black window for ever; a broken menu is one that is missing.
TEST_F(EndToEnd, WithoutItsFirstMenuItFails)
{
    struct Case
    {
        const char* name;
        const char* document;
        bool profile;     // a player's name is kept: the main menu comes first, else the name's
        const char* pml;  // what stands in for the document; null: it is missing
    };
    const Case cases[] = {
        {"the first start's document is missing", "new_profile.pml", false, nullptr},
        {"the main menu is broken", "main_menu.pml", true, "<pml><body><div id=\"panel\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "data");
        fs::remove_all(root / "home");
        fs::remove(root / "RELPRST.log");
        MakeData({c.document});
        if (c.pml) {
            std::ofstream(root / "data" / c.document) << c.pml;
        }
        if (c.profile) {
            fs::create_directories(UserFolder());
            std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
        }
        Start();
        const int status = WaitForExit(60.0);
        ASSERT_NE(status, -1) << "the game did not end without its menu";
        EXPECT_NE(status, 0);
        EXPECT_NE(Log().find(std::string("The menu data/") + c.document + " did not load"), std::string::npos) << Log();
    }
}

// A FIFO where a player's file should be is a missing file: the game does not wait on it,
// asks for a name as on a first start, and keeps the name in a real file.
TEST_F(EndToEnd, AFifoProfileIsAMissingOne)
{
    MakeData();
    fs::create_directories(UserFolder());
    ASSERT_EQ(mkfifo((UserFolder() / "profile.txt").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((UserFolder() / "tip_history.txt").c_str(), 0644), 0);
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && NameFieldPixels(shot) >= 3000; }, 30.0))
        << "the name field did not show";
    RunCommand({"xdotool", "windowfocus", "--sync", window});
    RunCommand({"xdotool", "type", "--delay", "80", "Ada"});
    Keys(window, {"Down", "Return"});
    ASSERT_TRUE(WaitFor([&]() { return ReadFile(UserFolder() / "profile.txt") == "Ada"; }, 30.0));
    EXPECT_TRUE(fs::is_regular_file(UserFolder() / "profile.txt"));
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0))
        << "no main menu: buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Down", "Down", "Down", "Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_NE(Log().find("profile.txt is a FIFO, not a regular file"), std::string::npos) << Log();
}

TEST_F(EndToEnd, PlayPauseResumeAndLeave)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    // The main menu's panel, as menu.pss places it, with a margin.
    const Rect panel{296, 164, 728, 556};
    // Beside and below the panel; above it the backdrop's house and truck will stand.
    const std::vector<std::pair<double, double>> besidePanel{{-40.0, 40.0}, {140.0, 320.0}};

    // Each step waits for the screen it should lead to; the last screen looked at is kept.
    Screenshot shot;
    auto reach = [&](const char* kept, auto shows) {
        const bool reached = WaitFor([&]() { return Capture(window, shot) && shows(); }, 30.0);
        shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / kept);
        return reached;
    };
    auto planetShows = [&](const std::vector<Rect>& covered, const std::vector<std::pair<double, double>>& sectors) {
        return MeasureSky(WorldView(shot, covered), sectors).LooksRight();
    };

    // The demonstration behind the main menu, Play focused: its planet in the middle.
    ASSERT_TRUE(reach("e2e-demo-game.ppm", [&]() { return MenuButtons(shot) == "fbbb" && planetShows({panel}, besidePanel); }))
        << "no main menu over the demonstration (build/e2e-demo-game.ppm): buttons \"" << MenuButtons(shot) << "\", "
        << MeasureSky(WorldView(shot, {panel}), besidePanel).Describe();
    {
        SCOPED_TRACE("the demonstration behind the main menu (build/e2e-demo-game.ppm)");
        const WorldView view(shot, {panel});
        // The body shows through the panel's translucent ground: the panel over black.
        int body = 0;
        int total = 0;
        CountBody(view, 7, 10, 25, 1, body, total);
        EXPECT_GT(body, total / 5) << body << " of " << total << " pixels of the inner body";
        const SkyProfile sky = MeasureSky(view, besidePanel);
        EXPECT_TRUE(sky.LooksRight()) << sky.Describe();
        // Below the panel the lower part of the planet: grass against the sky.
        const Silhouette grass = MeasureSilhouette(view);
        EXPECT_GT(grass.edges, 20) << grass.Describe();
        // A band drawn without its grass steps about 0.4 px between neighbouring directions; the
        // tufts, seen this far out, about 1.
        EXPECT_GT(grass.step, 0.6) << "the surface ends in a smooth line, not in blades of grass: " << grass.Describe();
        EXPECT_GT(grass.blades, 300) << grass.Describe();
    }

    // Play: a new game; the camera follows the settler, standing on top of the home planet.
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("e2e-new-game.ppm", [&]() { return MenuButtons(shot).empty() && MeasureSettlerView(shot).LooksRight(); }))
        << "no new game after Play (build/e2e-new-game.ppm): buttons \"" << MenuButtons(shot) << "\", "
        << MeasureSettlerView(shot).Describe();

    // Escape pauses, with Resume focused; Enter resumes.
    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("e2e-paused.ppm", [&]() { return MenuButtons(shot) == "fb"; }))
        << "no pause menu with Resume focused (build/e2e-paused.ppm): buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("e2e-step.ppm", [&]() { return MenuButtons(shot).empty() && MeasureSettlerView(shot).LooksRight(); }))
        << "Resume did not go back to the game (build/e2e-step.ppm): " << MeasureSettlerView(shot).Describe();

    // Escape again; Down to Quit to menu, Enter: the main menu over the demonstration.
    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("e2e-step.ppm", [&]() { return MenuButtons(shot) == "fb"; }))
        << "no second pause menu (build/e2e-step.ppm): buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Down"});
    ASSERT_TRUE(reach("e2e-step.ppm", [&]() { return MenuButtons(shot) == "bf"; }))
        << "Down did not reach Quit to menu (build/e2e-step.ppm): buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("e2e-step.ppm", [&]() { return MenuButtons(shot) == "fbbb" && planetShows({panel}, besidePanel); }))
        << "Quit to menu did not show the main menu over the demonstration (build/e2e-step.ppm): buttons \""
        << MenuButtons(shot) << "\"";

    // Quit, the fourth button.
    Keys(window, {"Down", "Down", "Down"});
    ASSERT_TRUE(reach("e2e-step.ppm", [&]() { return MenuButtons(shot) == "bbbf"; }))
        << "Down three times did not reach Quit (build/e2e-step.ppm): buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

TEST_F(EndToEnd, ThePauseMenuWithTheMouse)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    Screenshot shot;
    auto reach = [&](const char* buttons) {
        const bool reached = WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == buttons; }, 30.0);
        shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-mouse-step.ppm");
        return reached;
    };
    // Clicks the menu's button by its place from the top.
    auto press = [&](size_t index) {
        const std::vector<MenuButton> buttons = FindMenuButtons(shot);
        ASSERT_LT(index, buttons.size());
        Click(window, 512, buttons[index].middle);
    };

    ASSERT_TRUE(reach("fbbb")) << "no main menu (build/e2e-mouse-step.ppm)";
    press(0);  // Play
    ASSERT_TRUE(reach("")) << "Play did not start a game (build/e2e-mouse-step.ppm)";

    // A click beside the pause menu's panel, where the game shows through, leaves the keys
    // with the menu: Escape then opens no second pause menu, and Resume leaves none behind.
    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("fb")) << "no pause menu (build/e2e-mouse-step.ppm)";
    Click(window, 60, 700);
    Keys(window, {"Escape"});
    press(0);  // Resume
    ASSERT_TRUE(reach("")) << "Resume did not go back to the game (build/e2e-mouse-step.ppm): buttons \""
                           << MenuButtons(shot) << "\"";

    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("fb")) << "no pause menu (build/e2e-mouse-step.ppm)";
    press(1);  // Quit to menu
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot).size() == 4; }, 30.0))
        << "Quit to menu did not show the main menu: buttons \"" << MenuButtons(shot) << "\"";
    press(3);  // Quit
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

// One button lit at a time, and it is the one Enter presses. The pointer left at the
// window's centre (over High scores) lights nothing and takes no focus at start; moved onto a
// button it takes the focus there; the arrow keys then move the focus on, and the button under
// the resting pointer stays dark.
TEST_F(EndToEnd, OneMenuButtonIsLitWhereverThePointerIs)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    RunCommand({"xdotool", "mousemove", "512", "384"});  // the window opens at (0, 0)
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    Screenshot shot;
    auto reach = [&](const std::string& buttons) {
        const bool reached = WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == buttons; }, 30.0);
        shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-pointer-step.ppm");
        return reached;
    };
    ASSERT_TRUE(reach("fbbb")) << "at start Play is not the only button lit (build/e2e-pointer-step.ppm): buttons \""
                               << MenuButtons(shot) << "\"";
    const std::vector<MenuButton> buttons = FindMenuButtons(shot);
    ASSERT_EQ(buttons.size(), 4u);

    RunCommand({"xdotool", "mousemove", "--window", window, "512", std::to_string(buttons[3].middle)});
    ASSERT_TRUE(reach("bbbf")) << "the pointer moved onto Quit did not light it alone (build/e2e-pointer-step.ppm): "
                               << "buttons \"" << MenuButtons(shot) << "\"";
    Keys(window, {"Up"});
    ASSERT_TRUE(reach("bbfb")) << "Up from Quit, under the pointer, did not light Change settler alone "
                               << "(build/e2e-pointer-step.ppm): buttons \"" << MenuButtons(shot) << "\"";
    RunCommand({"xdotool", "mousemove", "--window", window, "512", std::to_string(buttons[0].middle)});
    ASSERT_TRUE(reach("fbbb")) << "the pointer moved onto Play did not light it alone (build/e2e-pointer-step.ppm): "
                               << "buttons \"" << MenuButtons(shot) << "\"";
    RunCommand({"xdotool", "mousemove", "--window", window, "512", std::to_string(buttons[3].middle)});
    ASSERT_TRUE(reach("bbbf"));
    Keys(window, {"Return"});
    EXPECT_EQ(WaitForExit(30.0), 0) << "Enter did not press Quit, the button lit";
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

// A close request queued behind a burst of input ends the game at once: a thousand clicks on
// the menu, then SIGTERM. Handled one message a frame, the clicks alone took over half a
// minute; the bound leaves a loaded machine room for the shutdown.
TEST_F(EndToEnd, SIGTERMBehindABurstOfClicksEndsTheGame)
{
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0));

    // On the menu's title, where a click does nothing.
    RunCommand({"xdotool", "mousemove", "--window", window, "512", "215", "click", "--repeat", "1000", "--delay", "1", "1"});
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(15.0), 0) << "the close request waited behind the clicks";
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

TEST_F(EndToEnd, APlayedGamesScoreShowsInTheHighScores)
{
    RELPRSTTesting::ScoreServerPeer server;
    ASSERT_NE(server.port, 0) << "the test score server did not start";
    extraEnvironment["RELPRST_SCORE_SERVER"] = server.Address();
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    Screenshot shot;
    auto reach = [&](const char* buttons) {
        const bool reached = WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == buttons; }, 30.0);
        shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-score-step.ppm");
        return reached;
    };

    // Play, then leave the game through the pause menu: its score goes to the server.
    ASSERT_TRUE(reach("fbbb")) << "no main menu (build/e2e-score-step.ppm)";
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("")) << "Play did not start a game (build/e2e-score-step.ppm)";
    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("fb")) << "no pause menu (build/e2e-score-step.ppm)";
    Keys(window, {"Down", "Return"});
    ASSERT_TRUE(reach("fbbb")) << "Quit to menu did not come back to the main menu (build/e2e-score-step.ppm)";
    ASSERT_TRUE(server.WaitForRequest(1, 30.0)) << "no score reached the server";
    EXPECT_NE(server.Head(1).find("POST /gsi.php? HTTP/1.1\n"), std::string::npos) << server.Head(1);
    EXPECT_EQ(server.Fault(1), "");
    EXPECT_NE(server.Body(1).find("&name=Ada+Lovelace&time="), std::string::npos) << server.Body(1);

    // "High scores", the second button: the table, with the player's row in the marked
    // row's gold, in the wider panel under the title.
    Keys(window, {"Down"});
    ASSERT_TRUE(reach("bfbb")) << "Down did not reach High scores (build/e2e-score-step.ppm)";
    Keys(window, {"Return"});
    const Rect table{220, 250, 800, 600};
    const bool shown = WaitFor(
        [&]() { return Capture(window, shot) && CountColour(shot, table, 0x6b, 0x55, 0x20, 3) > 3000; }, 30.0);
    shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / "e2e-high-scores.ppm");
    ASSERT_TRUE(shown) << "the table with the player's row did not show (build/e2e-high-scores.ppm)";
    ASSERT_TRUE(server.WaitForRequest(2, 5.0));
    EXPECT_NE(server.Head(2).find("POST /gdi.php? HTTP/1.1\n"), std::string::npos) << server.Head(2);
    // The row's text: light letters on the gold.
    int letters = 0;
    for (int y = table.top; y < table.bottom; ++y) {
        for (int x = table.left; x < table.right; ++x) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            letters += (r > 220 && g > 220 && b > 200) ? 1 : 0;
        }
    }
    EXPECT_GT(letters, 100) << "no text in the table (build/e2e-high-scores.ppm)";

    // Back (focused from the start) to the main menu, and Quit.
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("fbbb")) << "Back did not lead to the main menu (build/e2e-score-step.ppm)";
    Keys(window, {"Down", "Down", "Down", "Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

TEST_F(EndToEnd, ClosingTheWindowMidGameSendsTheScoreOrGivesUpQuickly)
{
    struct Case
    {
        const char* mode;
        bool answered;
    };
    const Case cases[] = {{"normal", true}, {"silent", false}};
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RELPRSTTesting::ScoreServerPeer server(c.mode);
        ASSERT_NE(server.port, 0);
        extraEnvironment["RELPRST_SCORE_SERVER"] = server.Address();
        Start();
        const std::string window = FindWindow();
        ASSERT_FALSE(window.empty());
        Screenshot shot;
        ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0));
        Keys(window, {"Return"});
        ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot).empty(); }, 30.0));

        // A close request, as a window manager's: the game unloads on the way out, and a
        // server that never answers is given up (the log says so) rather than waited for.
        kill(game, SIGTERM);
        EXPECT_EQ(WaitForExit(30.0), 0) << "the exit hung on the score server";
        ASSERT_TRUE(server.WaitForRequest(1, 5.0)) << "the score was never sent";
        EXPECT_NE(server.Body(1).find("&name=Ada+Lovelace&"), std::string::npos) << server.Body(1);
        EXPECT_EQ(Log().find("dropped") != std::string::npos, !c.answered) << Log();
        EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
    }
}

// The score server's name asked of a name server that never answers, from namespaces of the
// game's own: the game plays, and SIGTERM in play ends it after the exit's short wait for the
// score, not after the resolver's time-outs.
TEST_F(EndToEnd, ANameServerThatNeverAnswersHoldsNoExit)
{
    std::string why;
    if (!KIV::Network::Testing::CanIsolate(why)) {
        GTEST_SKIP() << "no network and mount namespace for a silent name server here (" << why << ")";
    }
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    extraEnvironment["RELPRST_SCORE_SERVER"] = std::string("http://") + KIV::Network::Testing::SILENT_NAME + ":8080/";
    silentResolver = true;
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == "fbbb"; }, 30.0));
    Keys(window, {"Return"});
    ASSERT_TRUE(WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot).empty(); }, 30.0));

    const auto asked = std::chrono::steady_clock::now();
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(60.0), 0);
    // The resolver here gives up after 20 s; the exit's wait is 2 s (a sanity bound only).
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_NE(Log().find("Score server: the score was not answered within 2 seconds of the exit; dropped."), std::string::npos)
        << Log();
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

// -- The settler on foot ---------------------------------------------------------------------

TEST_F(EndToEnd, TheSettlerHarvestsATreeAndCarriesItsWood)
{
    RELPRSTTesting::ScoreServerPeer server;
    ASSERT_NE(server.port, 0) << "the test score server did not start";
    extraEnvironment["RELPRST_SCORE_SERVER"] = server.Address();
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    Start();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << "no game window appeared";

    Screenshot shot;
    auto keep = [&](const char* name) { shot.WritePPM(fs::path(RELPRST_BUILD_DIR) / name); };
    auto reach = [&](const char* buttons) {
        const bool reached = WaitFor([&]() { return Capture(window, shot) && MenuButtons(shot) == buttons; }, 30.0);
        keep("e2e-settler-step.ppm");
        return reached;
    };
    // Walks with the key held for the time, as a player does: press, hold and release go in
    // one xdotool run, so they are the time apart however long xdotool takes to start.
    // `meanwhile` runs halfway, while he walks.
    auto walk = [&](const char* key, double seconds, auto meanwhile) {
        RunCommand({"xdotool", "windowfocus", "--sync", window});
        const pid_t holder = StartCommand({"xdotool", "keydown", key, "sleep", std::to_string(seconds), "keyup", key});
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2.0));
        meanwhile();
        EXPECT_EQ(WaitForCommand(holder), 0) << "xdotool could not hold " << key;
    };
    auto nothing = []() {};
    // Once he stops, the camera turns after him for a few frames: the screen has settled when
    // the nearest trunk stands still on it.
    auto settle = [&]() {
        bool had = false;
        int last = 0;
        return WaitFor(
            [&]() {
                int offset = 0;
                const bool has = Capture(window, shot) && FindNearestTrunk(shot, offset);
                const bool still = has == had && (!has || std::abs(offset - last) <= 3);
                had = has;
                last = offset;
                return still;
            },
            10.0);
    };

    ASSERT_TRUE(reach("fbbb")) << "no main menu (build/e2e-settler-step.ppm)";
    Keys(window, {"Return"});
    ASSERT_TRUE(reach("")) << "Play did not start a game (build/e2e-settler-step.ppm)";

    // He starts at 5 degrees on the home planet of radius 2; Left walks toward smaller
    // angles, past the cows, the fences and the wheat, to the first tree at 233 degrees. The
    // trees grow from seeds during the game's first second. The walk stops well short of the
    // tree, at about 255 degrees: the terrain's bumps and dips change the pace by a fifth
    // either way over the walk, and the last steps are taken by eye.
    const double arc = (5.0 + 360.0 - 255.0) * M_PI / 180.0 * 2.0;
    walk("Left", arc / WALK_SPEED, [&]() {
        Capture(window, shot);
        keep("e2e-settler-walking.ppm");
    });

    // Steps toward the nearest trunk, each about as long as the trunk is away, until it stands
    // at his feet: within reach of his hands (0.17 units, 53 pixels) with a margin.
    auto walkToTree = [&]() {
        for (int step = 0; step < 12; ++step) {
            settle();
            int offset = 0;
            if (!FindNearestTrunk(shot, offset)) {
                // A tree further off leans with the planet's curve and does not count as
                // upright yet: a few steps on, short of the reach either side of a trunk.
                walk("Left", 0.3, nothing);
                continue;
            }
            if (std::abs(offset) <= 35) {
                return true;
            }
            const double seconds = 0.8 * std::abs(offset) / PIXELS_PER_UNIT / WALK_SPEED;
            walk(offset < 0 ? "Left" : "Right", std::clamp(seconds, 0.05, 1.5), nothing);
        }
        return false;
    };

    // Alt harvests the tree, which falls and fades; its wood drops out and hops. Ctrl right
    // after catches a piece before it lands, and he holds it over his head. A piece that hops
    // out of reach costs a try: the next goes to the nearest tree still standing.
    bool atTree = false;
    bool carrying = false;
    for (int attempt = 0; attempt < 3 && !carrying; ++attempt) {
        atTree = walkToTree();
        if (!atTree) {
            break;
        }
        RunCommand({"xdotool", "windowfocus", "--sync", window});
        RunCommand({"xdotool", "key", "--delay", "100", "alt", "ctrl"});
        carrying = WaitFor([&]() { return Capture(window, shot) && CountLogPixels(shot, SETTLER_HEAD) > 600; }, 3.0);
    }
    keep("e2e-settler-harvest.ppm");
    ASSERT_TRUE(atTree) << "the settler did not reach a tree (build/e2e-settler-harvest.ppm)";
    ASSERT_TRUE(carrying) << "no wood over the settler's head after harvesting (build/e2e-settler-harvest.ppm): "
                          << CountLogPixels(shot, SETTLER_HEAD) << " log pixels";

    // He walks back with it a few steps, away from the spacetruck at 190 degrees (Ctrl beside
    // it would load the wood), and drops it at his feet.
    bool carriedWhileWalking = false;
    walk("Right", 0.5, [&]() {
        carriedWhileWalking = Capture(window, shot) && CountLogPixels(shot, SETTLER_HEAD) > 600;
        keep("e2e-settler-carrying.ppm");
    });
    EXPECT_TRUE(carriedWhileWalking) << "the wood did not go with the settler (build/e2e-settler-carrying.ppm): "
                                     << CountLogPixels(shot, SETTLER_HEAD) << " log pixels over his head";
    settle();
    const Screenshot before = shot;
    Keys(window, {"ctrl"});
    // It falls from his head: it is down once it lies still beside him. The count moves a
    // little while it rests, by more when the tree's other logs lie in the same patch and the
    // felled tree fades behind them: a twentieth of it is still.
    int landed = 0;
    int last = -1;
    const bool dropped = WaitFor(
        [&]() {
            if (!Capture(window, shot)) {
                return false;
            }
            landed = CountNewLogPixels(before, shot, NEAR_FEET, SETTLER_BODY);
            const bool still = std::abs(landed - last) <= std::max(20, landed / 20);
            last = landed;
            return CountLogPixels(shot, SETTLER_HEAD) < 200 && landed >= 250 && still;
        },
        5.0);
    keep("e2e-settler-dropped.ppm");
    EXPECT_TRUE(dropped) << "the wood did not come down beside the settler (build/e2e-settler-dropped.ppm): "
                         << CountLogPixels(shot, SETTLER_HEAD) << " log pixels over his head, " << landed
                         << " new beside him";

    // Leaving through the pause menu unloads the game, which submits its score: the wood
    // ever made and the trees ever grown are among its fields.
    Keys(window, {"Escape"});
    ASSERT_TRUE(reach("fb")) << "no pause menu (build/e2e-settler-step.ppm)";
    Keys(window, {"Down", "Return"});
    ASSERT_TRUE(reach("fbbb")) << "Quit to menu did not come back to the main menu (build/e2e-settler-step.ppm)";
    ASSERT_TRUE(server.WaitForRequest(1, 30.0)) << "no score reached the server";
    const std::string body = server.Body(1);
    EXPECT_GE(FormField(body, "wood"), 1) << body;
    EXPECT_GE(FormField(body, "trees"), 1) << body;

    // Quit, the fourth button.
    Keys(window, {"Down", "Down", "Down"});
    ASSERT_TRUE(reach("bbbf")) << "Down three times did not reach Quit (build/e2e-settler-step.ppm)";
    Keys(window, {"Return"});
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}
