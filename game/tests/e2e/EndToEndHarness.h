// The pieces the end-to-end tests share: starting RELPRST from a game root of its own on the
// virtual display, driving it with xdotool, reading its window through xwd screenshots, and
// what a player sees in them (the menu's buttons, the settler's view, logs and trunks).
// Each test builds its own game root: bin/ holding copies of the built programs, lib/ a link
// to the built libraries, data/ made of links into the built data (some parts left out on
// purpose), and an empty home for the per-user folder.
#pragma once

#include "core/tests/TemporaryFolder.h"
#include "network/tests/SilentResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace RELPRSTTesting
{

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for an outside process or file to get somewhere; never used to let time pass.
template <typename Condition>
bool WaitFor(Condition condition, double seconds)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// Runs a command to its end; its standard output is returned in output.
inline int RunCommand(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    int pipes[2];
    if (pipe(pipes) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipes[1], 1);
        close(pipes[0]);
        close(pipes[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipes[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipes[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(count));
    }
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output) {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Screenshot
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first

    void Pixel(int x, int y, int& r, int& g, int& b) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        r = rgb[i];
        g = rgb[i + 1];
        b = rgb[i + 2];
    }

    void WritePPM(const fs::path& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
};

inline std::uint32_t BigEndian(const std::string& data, size_t offset)
{
    return (static_cast<std::uint8_t>(data[offset]) << 24) | (static_cast<std::uint8_t>(data[offset + 1]) << 16) |
           (static_cast<std::uint8_t>(data[offset + 2]) << 8) | static_cast<std::uint8_t>(data[offset + 3]);
}

// A 24- or 32-bit ZPixmap XWD file as xwd writes it on a TrueColor display.
inline bool ParseXWD(const std::string& data, Screenshot& out)
{
    if (data.size() < 100) {
        return false;
    }
    const std::uint32_t headerSize = BigEndian(data, 0);
    const std::uint32_t format = BigEndian(data, 8);
    const std::uint32_t width = BigEndian(data, 16);
    const std::uint32_t height = BigEndian(data, 20);
    const std::uint32_t byteOrder = BigEndian(data, 28);
    const std::uint32_t bitsPerPixel = BigEndian(data, 44);
    const std::uint32_t bytesPerLine = BigEndian(data, 48);
    const std::uint32_t redMask = BigEndian(data, 56);
    const std::uint32_t greenMask = BigEndian(data, 60);
    const std::uint32_t blueMask = BigEndian(data, 64);
    const std::uint32_t colours = BigEndian(data, 76);
    const size_t pixels = headerSize + static_cast<size_t>(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || width == 0 || height == 0 ||
        data.size() < pixels + static_cast<size_t>(bytesPerLine) * height) {
        return false;
    }
    auto shift = [](std::uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    const int redShift = shift(redMask);
    const int greenShift = shift(greenMask);
    const int blueShift = shift(blueMask);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + static_cast<size_t>(y) * bytesPerLine + x * 4;
            const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(data.data() + at);
            const std::uint32_t value = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24))
                                                       : ((static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            out.rgb[i] = static_cast<std::uint8_t>((value & redMask) >> redShift);
            out.rgb[i + 1] = static_cast<std::uint8_t>((value & greenMask) >> greenShift);
            out.rgb[i + 2] = static_cast<std::uint8_t>((value & blueMask) >> blueShift);
        }
    }
    return true;
}

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;  // excluded, as the bottom
    int bottom = 0;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

inline int Brightness(int r, int g, int b)
{
    return r + g + b;
}

inline bool Near(int r, int g, int b, int er, int eg, int eb, int tolerance)
{
    return std::abs(r - er) <= tolerance && std::abs(g - eg) <= tolerance && std::abs(b - eb) <= tolerance;
}

// A played game seen as the camera follows the settler: he stands a little below the middle
// of the window, the planet's black body fills its bottom, and above the grass the sky runs
// from bright blue at the surface to dark toward the top.
struct SettlerView
{
    int body = 0;
    int bodyTotal = 0;
    int brightSky = 0;  // columns with the bright sky near the surface somewhere above it
    int darkSky = 0;    // columns that are dark near the top of the window
    int columns = 0;

    bool LooksRight() const
    {
        return bodyTotal > 0 && body * 10 >= bodyTotal * 9 && brightSky * 10 >= columns * 6 &&
               darkSky * 10 >= columns * 6;
    }
    std::string Describe() const
    {
        return "body " + std::to_string(body) + " of " + std::to_string(bodyTotal) + " black, bright sky in " +
               std::to_string(brightSky) + " and dark sky in " + std::to_string(darkSky) + " of " +
               std::to_string(columns) + " columns";
    }
};

inline SettlerView MeasureSettlerView(const Screenshot& shot)
{
    SettlerView view;
    // The strip below the guide's page and the key hints' column.
    for (int y = shot.height * 94 / 100; y < shot.height - 4; y += 2) {
        for (int x = shot.width * 45 / 100; x < shot.width * 90 / 100; x += 4) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            ++view.bodyTotal;
            view.body += r < 16 && g < 16 && b < 16 ? 1 : 0;
        }
    }
    for (int x = shot.width / 20; x < shot.width * 19 / 20; x += shot.width / 20) {
        ++view.columns;
        bool bright = false;
        for (int y = shot.height / 5; y < shot.height * 65 / 100 && !bright; ++y) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            bright = b >= 200 && b > r + 60 && g > r + 30;
        }
        bool dark = false;
        for (int y = 0; y < shot.height / 10 && !dark; ++y) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            dark = b < 150 && r < 80;
        }
        view.brightSky += bright ? 1 : 0;
        view.darkSky += dark ? 1 : 0;
    }
    return view;
}

// The buttons of a menu panel from top to bottom, found down a column left of their labels:
// the focused one 'f', the others 'b'. A button lit in any other colour (as the pointer's
// hover once lit one beside the focus) is none of these, and goes missing from the list.
struct MenuButton
{
    char kind = 0;
    int middle = 0;  // the row through its middle
};

inline std::vector<MenuButton> FindMenuButtons(const Screenshot& shot)
{
    std::vector<MenuButton> buttons;
    char current = 0;
    int start = 0;
    for (int y = 150; y <= std::min(shot.height, 700); ++y) {
        char kind = 0;
        if (y < std::min(shot.height, 700)) {
            int r, g, b;
            shot.Pixel(340, y, r, g, b);
            if (Near(r, g, b, 79, 116, 184, 3)) {
                kind = 'f';
            } else if (Near(r, g, b, 38, 54, 90, 3)) {
                kind = 'b';
            }
        }
        if (kind != current) {
            if (current && y - start >= 20) {
                buttons.push_back({current, (start + y) / 2});
            }
            current = kind;
            start = y;
        }
    }
    return buttons;
}

// "fbb" for a menu of three buttons with the first focused; empty without a menu.
inline std::string MenuButtons(const Screenshot& shot)
{
    std::string kinds;
    for (const MenuButton& button : FindMenuButtons(shot)) {
        kinds += button.kind;
    }
    return kinds;
}

// The name field of the profile document: white while it has the keys, else cream. A first
// start's document shows 3,000 pixels of it or more.
inline int NameFieldPixels(const Screenshot& shot)
{
    int field = 0;
    for (int y = 360; y < 430; ++y) {
        for (int x = 330; x < 700; ++x) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            const bool cream = std::abs(r - 233) < 8 && std::abs(g - 228) < 8 && std::abs(b - 210) < 8;
            field += (cream || (r > 245 && g > 245 && b > 245)) ? 1 : 0;
        }
    }
    return field;
}

// Pixels of the colour in the rectangle.
inline int CountColour(const Screenshot& shot, const Rect& area, int r, int g, int b, int tolerance)
{
    int count = 0;
    for (int y = area.top; y < std::min(area.bottom, shot.height); ++y) {
        for (int x = area.left; x < std::min(area.right, shot.width); ++x) {
            int pr, pg, pb;
            shot.Pixel(x, y, pr, pg, pb);
            count += Near(pr, pg, pb, r, g, b, tolerance) ? 1 : 0;
        }
    }
    return count;
}


// A played game shows its settler the same way wherever he goes: the camera follows him,
// turned so he stands upright, 3 units away, its focus leaned up along his up. In a 1024x768
// window his column is x = 512, his feet stay near y = 524, and a world unit spans 309 pixels.
const int SETTLER_COLUMN = 512;
const double PIXELS_PER_UNIT = 309.0;
const double WALK_SPEED = 0.7;  // units a second, the settler's
// What he carries is drawn over his head: a log there fills this box.
const Rect SETTLER_HEAD{487, 405, 537, 440};
// The ground either side of his feet, and his own brown coat, which is left out of it.
const Rect NEAR_FEET{400, 440, 625, 560};
const Rect SETTLER_BODY{490, 400, 540, 560};

// The bark of a log: mid browns, red over green over blue. The settler's darker hat falls
// outside, and most of the golden wheat.
inline bool IsLogColour(int r, int g, int b)
{
    return r >= 90 && r <= 215 && g >= 55 && g <= 155 && b >= 25 && b <= 105 && r - g >= 25 && g - b >= 15;
}

inline int CountLogPixels(const Screenshot& shot, const Rect& area, const Rect& excluded = {})
{
    int count = 0;
    for (int y = area.top; y < std::min(area.bottom, shot.height); ++y) {
        for (int x = area.left; x < std::min(area.right, shot.width); ++x) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            count += (!excluded.Contains(x, y) && IsLogColour(r, g, b)) ? 1 : 0;
        }
    }
    return count;
}

// Pixels of the rectangle, less the excluded one, that show a log now and did not before.
// A still background may have browns of its own (the house, wheat, logs lying about).
inline int CountNewLogPixels(const Screenshot& before, const Screenshot& after, const Rect& area, const Rect& excluded)
{
    int count = 0;
    for (int y = area.top; y < std::min({area.bottom, before.height, after.height}); ++y) {
        for (int x = area.left; x < std::min({area.right, before.width, after.width}); ++x) {
            int r0, g0, b0, r, g, b;
            before.Pixel(x, y, r0, g0, b0);
            after.Pixel(x, y, r, g, b);
            const bool changed = std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 60;
            count += (!excluded.Contains(x, y) && changed && IsLogColour(r, g, b)) ? 1 : 0;
        }
    }
    return count;
}

// The dark runs across a row of the screen, as (first, last) columns; gaps of up to 8
// pixels (a stalk or a knot in front of a trunk) are bridged.
inline std::vector<std::pair<int, int>> FindDarkRuns(const Screenshot& shot, int y)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    int end = -1;
    for (int x = 0; x < shot.width; ++x) {
        int r, g, b;
        shot.Pixel(x, y, r, g, b);
        if (Brightness(r, g, b) >= 150) {
            if (start >= 0 && x - end > 8) {
                runs.push_back({start, end});
                start = -1;
            }
            continue;
        }
        if (start < 0) {
            start = x;
        }
        end = x;
    }
    if (start >= 0) {
        runs.push_back({start, end});
    }
    return runs;
}

// The trunk nearest to the settler's column, by its offset from the column in pixels
// (negative to the left, where the Left key walks). It is looked for half a unit above his
// feet, above the grass and below where a grown tree spreads, as the columns 10 to 120
// pixels across that are dark in three rows 25 pixels apart: an upright trunk is, a low
// branch slanting across the rows is not. A tree whose trunk runs thin that high is found by
// rows nearer its foot (`lowest`, the lowest of the three). False without one.
inline bool FindNearestTrunk(const Screenshot& shot, int& offset, int lowest = 390)
{
    std::vector<int> rows(static_cast<size_t>(shot.width), 0);
    for (const int y : {lowest - 50, lowest - 25, lowest}) {
        for (const auto& [first, last] : FindDarkRuns(shot, y)) {
            for (int x = first; x <= last; ++x) {
                ++rows[static_cast<size_t>(x)];
            }
        }
    }
    bool found = false;
    int start = -1;
    for (int x = 0; x <= shot.width; ++x) {
        const bool upright = x < shot.width && rows[static_cast<size_t>(x)] == 3;
        if (upright && start < 0) {
            start = x;
        }
        if (upright || start < 0) {
            continue;
        }
        const int width = x - start;
        const int middle = (start + x - 1) / 2 - SETTLER_COLUMN;
        if (width >= 10 && width <= 120 && (!found || std::abs(middle) < std::abs(offset))) {
            offset = middle;
            found = true;
        }
        start = -1;
    }
    return found;
}

// A field's number in a submitted score's form body; -1 when the field is missing.
inline int FormField(const std::string& body, const std::string& name)
{
    const std::string key = "&" + name + "=";
    const size_t at = body.find(key);
    if (at == std::string::npos) {
        return -1;
    }
    return std::atoi(body.c_str() + at + key.size());
}

// Starts a command without waiting for it; WaitForCommand reaps it and gives its status.
inline pid_t StartCommand(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

inline int WaitForCommand(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One xdotool kept running, its commands written down a pipe as they come: a key goes down
// or up within a millisecond or two of the call, where starting xdotool for each takes a
// tenth of a second or more on a busy machine. Keys go to the window that has the focus.
class KeyStream
{
public:
    KeyStream() = default;
    ~KeyStream() { Stop(); }
    KeyStream(const KeyStream&) = delete;
    KeyStream& operator=(const KeyStream&) = delete;

    // Starts xdotool and gives the window the focus; false when it cannot be started.
    bool Start(const std::string& window)
    {
        int pipes[2];
        if (pipe(pipes) != 0) {
            return false;
        }
        std::signal(SIGPIPE, SIG_IGN);  // an xdotool that died is a failed write, not the test's end
        process = fork();
        if (process == 0) {
            dup2(pipes[0], STDIN_FILENO);
            close(pipes[0]);
            close(pipes[1]);
            execlp("xdotool", "xdotool", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipes[0]);
        if (process < 0) {
            close(pipes[1]);
            return false;
        }
        input = pipes[1];
        return Send("windowfocus --sync " + window);
    }

    void Stop()
    {
        if (input >= 0) {
            close(input);  // xdotool ends at the end of its input
            input = -1;
        }
        if (process > 0) {
            if (!WaitFor([&]() { return waitpid(process, nullptr, WNOHANG) == process; }, 5.0)) {
                kill(process, SIGKILL);
                waitpid(process, nullptr, 0);
            }
            process = 0;
        }
    }

    // One xdotool command line ("keydown Up", "key space").
    bool Send(const std::string& command)
    {
        if (input < 0) {
            return false;
        }
        const std::string line = command + "\n";
        return write(input, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }

private:
    pid_t process = 0;
    int input = -1;
};

class GameWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        fs::create_directories(root / "bin");
        fs::create_directories(root / "home");
        // The game finds its data from where its program's file really is, so the programs
        // are copies (a link would lead to the build's own data); the libraries may be linked.
        for (const char* program : {"RELPRST", "RELPRST.bin"}) {
            fs::copy_file(fs::path(RELPRST_BUILD_DIR) / "bin" / program, root / "bin" / program);
        }
        fs::create_directory_symlink(fs::path(RELPRST_BUILD_DIR) / "lib", root / "lib");
        workingFolder = root / "bin";
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the end-to-end tests need a display (scripts/test starts Xvfb)";
    }

    void TearDown() override
    {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
    }

    // data/ as the build made it, but for the entries left out.
    void MakeData(const std::vector<std::string>& without = {})
    {
        const fs::path built = fs::path(RELPRST_BUILD_DIR) / "data";
        fs::create_directories(root / "data");
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (std::find(without.begin(), without.end(), name) == without.end()) {
                fs::create_symlink(entry.path(), root / "data" / name);
            }
        }
    }

    fs::path UserFolder() const { return root / "home" / "share" / "PrairieSettler"; }

    void Start(bool withDisplay = true)
    {
        std::map<std::string, std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t equals = entry.find('=');
            environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
        }
        // Its own sound configuration: the music goes to a wave file.
        std::ofstream(root / "alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << (root / "music.wav").string() << "\n";
        environment.erase("ALSOFT_DRIVERS");
        environment["ALSOFT_CONF"] = (root / "alsoft.conf").string();
        environment["XDG_DATA_HOME"] = (root / "home" / "share").string();
        environment["HOME"] = (root / "home").string();
        environment["KIV_NO_MESSAGE_BOX"] = "1";
        environment["SDL_AUDIODRIVER"] = "dummy";
        for (const auto& [name, value] : extraEnvironment) {
            environment[name] = value;
        }
        if (!withDisplay) {
            environment.erase("DISPLAY");
            environment.erase("WAYLAND_DISPLAY");
        }
        std::vector<std::string> entries;
        for (const auto& [name, value] : environment) {
            entries.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string program = (root / "bin" / "RELPRST").string();
        const std::string output = (root / "output.txt").string();
        game = fork();
        if (game == 0) {
            if (chdir(workingFolder.c_str()) != 0) {
                _exit(126);
            }
            if (keepOutput) {
                const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (file >= 0) {
                    dup2(file, STDOUT_FILENO);
                    dup2(file, STDERR_FILENO);
                    close(file);
                }
            }
            if (silentResolver) {
                int server = -1;
                if (!KIV::Network::Testing::SilentResolverDetail::Isolate(server).empty()) {
                    _exit(125);
                }
                // Kept open across the exec: the name server takes queries as long as the game runs.
                fcntl(server, F_SETFD, 0);
            }
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(game, 0);
    }

    // The game's exit status, or -1 when it does not end in time.
    int WaitForExit(double seconds)
    {
        int status = 0;
        bool ended = WaitFor([&]() { return waitpid(game, &status, WNOHANG) == game; }, seconds);
        if (!ended) {
            return -1;
        }
        game = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string FindWindow()
    {
        std::string id;
        WaitFor(
            [&]() {
                std::string out;
                if (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "Relentless Prairie Settler"}, &out) == 0 &&
                    !out.empty()) {
                    id = out.substr(0, out.find('\n'));
                    return true;
                }
                return false;
            },
            60.0);
        return id;
    }

    void Keys(const std::string& window, const std::vector<std::string>& keys)
    {
        for (const std::string& key : keys) {
            RunCommand({"xdotool", "windowfocus", "--sync", window});
            RunCommand({"xdotool", "key", "--delay", "120", key});
        }
    }

    // A left click at the point of the window.
    void Click(const std::string& window, int x, int y)
    {
        RunCommand({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    bool Capture(const std::string& window, Screenshot& shot)
    {
        const fs::path file = root / "shot.xwd";
        if (RunCommand({"xwd", "-silent", "-id", window, "-out", file.string()}) != 0) {
            return false;
        }
        return ParseXWD(ReadFile(file), shot);
    }

    std::string Log() const { return ReadFile(root / "RELPRST.log"); }
    // What the game wrote to its standard output and error, every log line included (Debug
    // ones too), when keepOutput was set before Start.
    std::string Output() const { return ReadFile(root / "output.txt"); }

    static std::vector<std::string> ErrorLines(const std::string& log)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) {
                end = log.size();
            }
            const std::string line = log.substr(start, end - start);
            if (line.compare(0, 3, "-!-") == 0) {
                lines.push_back(line);
            }
            start = end + 1;
        }
        return lines;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-e2e"};
    fs::path root;
    pid_t game = 0;
    std::map<std::string, std::string> extraEnvironment;  // set for the game on top of the test's
    bool keepOutput = false;  // the game's standard output and error go to a file, not the test's
    // The game runs in namespaces of its own whose name server never answers (SilentResolver.h).
    bool silentResolver = false;
    fs::path workingFolder;   // where the game is started from; its root's bin/ unless set
};

}
