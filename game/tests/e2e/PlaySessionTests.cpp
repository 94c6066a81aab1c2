// A played game from the main menu to its submitted score, played the way a person plays
// it: by looking at the screen and pressing keys. The world is new every game (its generator
// is seeded from the clock), so every step is steered by what the screenshots show: the fence
// posts and the cows, the spacetruck, the trees, the logs and the house beside the settler,
// the guide's pages and the key hints, which are read the way a player reads them. The
// window is looked at every frame and the keys go down and up as the screen asks, so the
// steps keep pace with the game however slowly it runs. Every wait is bounded and fails with
// the screenshot it was looking at; each step's screenshot is kept in build/ as
// play-<n>-<step>.png. The flights alone are steered by the game's state rather than its
// picture: the pilot (game/tests/FlightComputer.h, the headless round trip's too) reads the
// truck and the planets from the state file the game writes a line of every frame
// (RELPRST_STATE_FILE), and its keys go in as every other key does.
#include "game/tests/e2e/EndToEndHarness.h"
#include "game/tests/e2e/GameState.h"
#include "game/tests/e2e/WindowGrabber.h"
#include "game/tests/net/ScoreServerPeer.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace RELPRSTTesting;

namespace
{

// -- PNG files of the screenshots ----------------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = []() {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void AppendBigEndian(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void AppendChunk(std::string& out, const char* type, const std::string& data)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    AppendBigEndian(out, Crc32(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
}

// An RGB PNG whose image data is stored, not compressed: no library needed, and any viewer
// reads it.
void WritePNG(const Screenshot& shot, const fs::path& path)
{
    std::string raw;
    raw.reserve(static_cast<size_t>(shot.height) * (shot.width * 3 + 1));
    for (int y = 0; y < shot.height; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(shot.rgb.data()) + static_cast<size_t>(y) * shot.width * 3,
                   static_cast<size_t>(shot.width) * 3);
    }
    std::string zlib = "\x78\x01";
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        zlib += static_cast<char>(at + length >= raw.size() ? 1 : 0);
        zlib += static_cast<char>(length & 0xFF);
        zlib += static_cast<char>(length >> 8);
        zlib += static_cast<char>(~length & 0xFF);
        zlib += static_cast<char>((~length >> 8) & 0xFF);
        zlib.append(raw, at, length);
        if (raw.empty()) {
            break;
        }
    }
    AppendBigEndian(zlib, (b << 16) | a);

    std::string header;
    AppendBigEndian(header, static_cast<std::uint32_t>(shot.width));
    AppendBigEndian(header, static_cast<std::uint32_t>(shot.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    AppendChunk(file, "IHDR", header);
    AppendChunk(file, "IDAT", zlib);
    AppendChunk(file, "IEND", "");
    std::ofstream(path, std::ios::binary) << file;
}

// -- The interface's text ----------------------------------------------------------------------

// Reads the interface's text the way a player does, by its look: a line is drawn here with
// FreeType from the game's own fonts at the interface's size, and looked for in a part of the
// screenshot. Pixels count as ink when they are close to the text's colour. A line is found
// where most of its glyphs' solid pixels lie on ink (within a pixel, since the game places
// glyphs at fractional positions) and little ink lies round them that the line does not
// explain. Lines are given as runs of plain and bold text: "<strong>Ctrl</strong> : Drop
// wood" is {{"Ctrl", true}, {" : Drop wood", false}}.
struct TextRun
{
    std::string text;
    bool bold = false;
};

class TextReader
{
public:
    TextReader()
    {
        const fs::path fonts = fs::path(RELPRST_BUILD_DIR) / "data" / "fonts";
        valid = FT_Init_FreeType(&library) == 0 &&
                FT_New_Face(library, (fonts / "Greyscale Basic Regular.ttf").c_str(), 0, &faces[0]) == 0 &&
                FT_New_Face(library, (fonts / "Greyscale Basic Bold.ttf").c_str(), 0, &faces[1]) == 0;
        for (FT_Face face : faces) {
            if (face) {
                FT_Set_Pixel_Sizes(face, 0, SIZE);
            }
        }
    }
    ~TextReader()
    {
        for (FT_Face face : faces) {
            if (face) {
                FT_Done_Face(face);
            }
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    bool IsValid() const { return valid; }

    // How well the line shows in the area in the colour: about 1 when it is there, near 0 or
    // below when it is not. A left-aligned line starts within a few pixels of the area's left.
    double Match(const Screenshot& shot, const std::vector<TextRun>& line, const Rect& area, int r, int g, int b,
                 bool leftAligned, int tolerance = 110) const
    {
        std::vector<std::pair<int, int>> solid;  // the line's solid pixels, from its pen's start
        int width = 0;
        int top = 0;
        int bottom = 0;
        Draw(line, solid, width, top, bottom);
        if (solid.empty()) {
            return 0.0;
        }
        // The area's ink, and the ink spread by a pixel each way.
        const int w = area.right - area.left;
        const int h = area.bottom - area.top;
        std::vector<std::uint8_t> ink(static_cast<size_t>(w) * h, 0);
        std::vector<std::uint8_t> near(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = area.left + x;
                const int sy = area.top + y;
                if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) {
                    continue;
                }
                int pr, pg, pb;
                shot.Pixel(sx, sy, pr, pg, pb);
                if (std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) < tolerance) {
                    ink[static_cast<size_t>(y) * w + x] = 1;
                }
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!ink[static_cast<size_t>(y) * w + x]) {
                    continue;
                }
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
                            near[static_cast<size_t>(ny) * w + nx] = 1;
                        }
                    }
                }
            }
        }
        // The line's own pixels spread by two, which explain the ink round them; ink just past
        // its end is a longer line's.
        const int boxWidth = width + 14;
        const int boxHeight = bottom - top + 5;
        std::vector<std::uint8_t> mine(static_cast<size_t>(boxWidth) * boxHeight, 0);
        for (const auto& [x, y] : solid) {
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int mx = x + dx + 2;
                    const int my = y - top + dy + 2;
                    if (mx >= 0 && my >= 0 && mx < boxWidth && my < boxHeight) {
                        mine[static_cast<size_t>(my) * boxWidth + mx] = 1;
                    }
                }
            }
        }
        double best = -1.0;
        for (int oy = -top; oy + bottom < h; ++oy) {
            for (int ox = 0; ox + width < w && (!leftAligned || ox <= 12); ++ox) {
                int hits = 0;
                for (const auto& [x, y] : solid) {
                    hits += near[static_cast<size_t>(y + oy) * w + x + ox];
                }
                if (hits * 10 < static_cast<int>(solid.size()) * 6) {
                    continue;
                }
                int stray = 0;
                for (int y = 0; y < boxHeight; ++y) {
                    const int iy = oy + top - 2 + y;
                    if (iy < 0 || iy >= h) {
                        continue;
                    }
                    for (int x = 0; x < boxWidth; ++x) {
                        const int ix = ox - 2 + x;
                        if (ix >= 0 && ix < w && ink[static_cast<size_t>(iy) * w + ix] && !mine[static_cast<size_t>(y) * boxWidth + x]) {
                            ++stray;
                        }
                    }
                }
                best = std::max(best, (hits - stray) / static_cast<double>(solid.size()));
            }
        }
        return best;
    }

private:
    static constexpr int SIZE = 15;  // the interface's font size, in pixels

    // The line's solid pixels (coverage of three quarters or more), from a pen that starts at
    // x 0 on the baseline y 0; its width and the rows it spans.
    void Draw(const std::vector<TextRun>& line, std::vector<std::pair<int, int>>& solid, int& width, int& top,
              int& bottom) const
    {
        double pen = 0.0;
        top = 0;
        bottom = 0;
        for (const TextRun& run : line) {
            FT_Face face = faces[run.bold ? 1 : 0];
            FT_UInt previous = 0;
            for (const char c : run.text) {
                const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
                if (previous != 0) {
                    FT_Vector delta;
                    if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) {
                        pen += delta.x / 64.0;
                    }
                }
                previous = index;
                if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
                    continue;
                }
                const FT_GlyphSlot glyph = face->glyph;
                const int left = static_cast<int>(std::lround(pen)) + glyph->bitmap_left;
                for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
                    for (unsigned column = 0; column < glyph->bitmap.width; ++column) {
                        if (glyph->bitmap.buffer[row * glyph->bitmap.pitch + column] >= 192) {
                            const int y = static_cast<int>(row) - glyph->bitmap_top;
                            solid.push_back({left + static_cast<int>(column), y});
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                    }
                }
                pen += glyph->advance.x / 64.0;
            }
        }
        // From the leftmost solid pixel, so a glyph that starts left of the pen still fits.
        int leftmost = 0;
        for (const auto& pixel : solid) {
            leftmost = std::min(leftmost, pixel.first);
        }
        for (auto& pixel : solid) {
            pixel.first -= leftmost;
        }
        width = static_cast<int>(std::ceil(pen)) - leftmost + 2;
    }

    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    bool valid = false;
};

// -- What the screen shows beside the settler ------------------------------------------------

// On foot the camera follows the settler (harness: SETTLER_COLUMN, PIXELS_PER_UNIT): what
// stands on the ground near him is drawn between the sky and his feet, y 150 to 600.
const int WORLD_TOP = 150;
const int WORLD_BOTTOM = 600;

// Something found on screen: its column (x) and how many sampled pixels made it.
struct Sighting
{
    bool found = false;
    int x = 0;
    int pixels = 0;

    int Offset() const { return x - SETTLER_COLUMN; }  // negative: to his left
};

// Runs of columns in which at least `least` sampled pixels pass, joined over gaps of up to
// `gap` pixels; each run's middle and its pixel count. Columns are sampled every 2 pixels.
std::vector<Sighting> FindColumns(const std::vector<int>& counts, int least, int gap, int narrowest)
{
    std::vector<Sighting> runs;
    int start = -1;
    int end = -1;
    int sum = 0;
    auto close = [&]() {
        if (start >= 0 && end - start + 2 >= narrowest) {
            runs.push_back({true, (start + end) / 2, sum});
        }
        start = -1;
        sum = 0;
    };
    for (size_t i = 0; i < counts.size(); ++i) {
        const int x = static_cast<int>(i) * 2;
        if (counts[i] < least) {
            continue;
        }
        if (start >= 0 && x - end > gap) {
            close();
        }
        if (start < 0) {
            start = x;
        }
        end = x;
        sum += counts[i];
    }
    close();
    return runs;
}

template <typename Predicate>
std::vector<int> CountColumns(const Screenshot& shot, int top, int bottom, Predicate passes)
{
    std::vector<int> counts(static_cast<size_t>(shot.width / 2), 0);
    for (int y = std::max(0, top); y < std::min(bottom, shot.height); y += 2) {
        for (int x = 0; x + 1 < shot.width; x += 2) {
            int r, g, b;
            shot.Pixel(x, y, r, g, b);
            counts[static_cast<size_t>(x / 2)] += passes(r, g, b) ? 1 : 0;
        }
    }
    return counts;
}

Sighting Largest(const std::vector<Sighting>& runs)
{
    Sighting best;
    for (const Sighting& run : runs) {
        if (run.pixels > best.pixels) {
            best = run;
        }
    }
    return best;
}

// The house's red gable roof (its chimney's bricks count too): red well above green, green a
// little above blue. The truck's orange stripes have far more green than blue, the cows'
// pink heads too little red over green.
bool IsRoofColour(int r, int g, int b)
{
    return r >= 120 && r - g >= 80 && g - b >= 5 && g - b <= 35 && b < 110;
}

Sighting FindHouse(const Screenshot& shot)
{
    const std::vector<int> counts = CountColumns(shot, 40, WORLD_BOTTOM, IsRoofColour);
    Sighting roof = Largest(FindColumns(counts, 6, 40, 60));
    roof.found = roof.pixels >= 400;
    return roof;
}

// The spacetruck's hull: light, nearly colourless grey, standing taller than anything else
// of that colour (a cow, the house's stone footing, the smoke).
bool IsHullColour(int r, int g, int b)
{
    return std::min({r, g, b}) >= 140 && std::max({r, g, b}) - std::min({r, g, b}) <= 24;
}

Sighting FindTruck(const Screenshot& shot)
{
    const std::vector<int> counts = CountColumns(shot, WORLD_TOP, WORLD_BOTTOM, IsHullColour);
    Sighting hull = Largest(FindColumns(counts, 40, 8, 20));
    hull.found = hull.pixels >= 600;
    return hull;
}

// Fence posts: the post's three browns (the logs', the house's and the wheat's differ), in
// columns of at least 16 pixels, however the post leans; the settler's own coat is left out.
bool IsFenceColour(int r, int g, int b)
{
    return Near(r, g, b, 0xb9, 0x8a, 0x52, 12) || Near(r, g, b, 0xd4, 0xa8, 0x72, 12) || Near(r, g, b, 0x8e, 0x66, 0x38, 10);
}

std::vector<Sighting> FindFencePosts(const Screenshot& shot)
{
    std::vector<int> counts = CountColumns(shot, WORLD_TOP, WORLD_BOTTOM + 100, IsFenceColour);
    for (int x = SETTLER_BODY.left; x < SETTLER_BODY.right; x += 2) {
        counts[static_cast<size_t>(x / 2)] = 0;
    }
    std::vector<Sighting> posts;
    for (const Sighting& run : FindColumns(counts, 8, 6, 10)) {
        if (run.pixels >= 150) {
            posts.push_back(run);
        }
    }
    return posts;
}

// Cows by their pink muzzles (nothing else on the homestead is that pink).
bool IsMuzzleColour(int r, int g, int b)
{
    return r >= 190 && r - g >= 45 && r - g <= 95 && std::abs(g - b) <= 14 && g >= 110;
}

std::vector<Sighting> FindCows(const Screenshot& shot)
{
    const std::vector<int> counts = CountColumns(shot, WORLD_TOP, WORLD_BOTTOM + 150, IsMuzzleColour);
    std::vector<Sighting> cows;
    for (const Sighting& run : FindColumns(counts, 1, 6, 4)) {
        if (run.pixels >= 6) {
            cows.push_back(run);
        }
    }
    return cows;
}

// A log's cut end, pale with growth rings: the one colour of the homestead's that only wood
// shows (the house's window light is more yellow, the settler's face redder).
bool IsCutEndColour(int r, int g, int b)
{
    return Near(r, g, b, 0xe7, 0xc4, 0x8c, 12);
}

// Logs lying on the ground near the settler's feet, by their cut ends; not the one over his
// head. The ground falls away either side of him with the planet's curve: a log a third of
// the screen away lies a hundred pixels lower.
std::vector<Sighting> FindLogsOnGround(const Screenshot& shot)
{
    const std::vector<int> counts = CountColumns(shot, 462, 690, IsCutEndColour);
    std::vector<Sighting> logs;
    for (const Sighting& run : FindColumns(counts, 1, 6, 6)) {
        if (run.pixels >= 25) {
            logs.push_back(run);
        }
    }
    return logs;
}

// The share of sampled pixels round the settler that differ between two screenshots (the
// screen's edges are left out: the hunger overlay plays there).
double Difference(const Screenshot& a, const Screenshot& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) {
        return 1.0;
    }
    int changed = 0;
    int total = 0;
    for (int y = 250; y < WORLD_BOTTOM; y += 4) {
        for (int x = 256; x < a.width - 256; x += 4) {
            int r0, g0, b0, r, g, bl;
            a.Pixel(x, y, r0, g0, b0);
            b.Pixel(x, y, r, g, bl);
            ++total;
            changed += std::abs(r - r0) + std::abs(g - g0) + std::abs(bl - b0) > 60 ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / total;
}

// A line of the key hints (bottom left): the key in bold, then what it does.
std::vector<TextRun> Hint(const std::string& key, const std::string& action)
{
    return {{key, true}, {" : " + action, false}};
}

class PlaySession : public GameWindowFixture
{
protected:
    void TearDown() override
    {
        // What the game said last tells what it made of the keys.
        if (HasFailure() && keepOutput) {
            const std::string output = Output();
            std::printf("[ play     ] the game's last output:\n%s\n", output.substr(output.size() > 6000 ? output.size() - 6000 : 0).c_str());
        }
        ReleaseKeys();
        keys.Stop();
        grabber.SetKeyRepeat(true);
        grabber.Close();
        GameWindowFixture::TearDown();
    }

    // The screenshot of a step, kept as build/play-<n>-<name>.png; returns its name for the
    // failure messages.
    std::string Keep(const std::string& name)
    {
        ++steps;
        const std::string file = std::string("play-") + (steps < 10 ? "0" : "") + std::to_string(steps) + "-" + name + ".png";
        WritePNG(shot, fs::path(RELPRST_BUILD_DIR) / file);
        std::printf("[ play     ] %5.1f s  %s\n", Seconds(), file.c_str());
        std::fflush(stdout);
        return "build/" + file;
    }

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - started).count(); }

    // Finds the game's window and starts looking at it and typing into it.
    bool Connect()
    {
        window = FindWindow();
        std::string error;
        if (window.empty() || !grabber.Open(window, error)) {
            std::printf("[ play     ] no window to look at: %s\n", window.empty() ? "none appeared" : error.c_str());
            return false;
        }
        std::printf("[ play     ] window %s, read %s\n", window.c_str(),
                    grabber.UsesSharedMemory() ? "through shared memory" : "by image requests");
        grabber.SetKeyRepeat(false);
        return keys.Start(window);
    }

    // The game draws a frame every 15 to 70 ms: looking more often shows nothing new and
    // takes processor time the game needs.
    bool Look()
    {
        const Clock::time_point next = lastLook + std::chrono::milliseconds(15);
        if (Clock::now() < next) {
            std::this_thread::sleep_until(next);
        }
        lastLook = Clock::now();
        return grabber.Grab(shot);
    }

    // Looks until the condition holds of the screenshot, for at most the time.
    template <typename Condition>
    bool LookUntil(Condition condition, double seconds)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (true) {
            if (Look() && condition()) {
                return true;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
        }
    }

    // -- Keys: held ones are let go of before anything else is pressed.
    void Down(const std::string& key)
    {
        if (std::find(held.begin(), held.end(), key) == held.end()) {
            EXPECT_TRUE(keys.Send("keydown " + key)) << "xdotool has gone";
            held.push_back(key);
        }
    }
    void Up(const std::string& key)
    {
        const auto found = std::find(held.begin(), held.end(), key);
        if (found != held.end()) {
            EXPECT_TRUE(keys.Send("keyup " + key)) << "xdotool has gone";
            held.erase(found);
        }
    }
    void ReleaseKeys()
    {
        while (!held.empty()) {
            Up(held.back());
        }
        walking.clear();
    }
    void Press(const std::string& key) { EXPECT_TRUE(keys.Send("key --delay 40 " + key)) << "xdotool has gone"; }
    // A tap of a walking key: about a frame or three of walking, a step of a few pixels.
    void Nudge(const std::string& key) { EXPECT_TRUE(keys.Send("keydown " + key + " sleep 0.06 keyup " + key)) << "xdotool has gone"; }

    // -- What the screen says.
    // The key hints (bottom left). The hints may lie under the hunger overlay's red, so their
    // colour is taken loosely; hints that differ in a word or two look much alike, so the one
    // shown must read better than the others it could be.
    bool ShowsHint(const std::string& key, const std::string& action) const
    {
        const double score = HintScore(key, action);
        if (score < 0.85) {
            return false;
        }
        static const std::vector<std::vector<std::string>> lookalikes = {
            {"Build house", "Build fence", "Refuel spacetruck", "Repair spacetruck", "Eat wheat"},
            {"Drop wood", "Drop wheat", "Drop meat", "Drop seed", "Drop cow"},
            {"Pick up wood", "Pick up wheat", "Pick up meat", "Pick up seed", "Pick up cow"},
            {"Enter spacetruck", "Visit wife", "Eat wheat", "Pull spacetruck out of ditch"},
            {"Harvest lumber", "Harvest wheat", "Butcher cow"},
        };
        for (const std::vector<std::string>& family : lookalikes) {
            if (std::find(family.begin(), family.end(), action) == family.end()) {
                continue;
            }
            for (const std::string& other : family) {
                if (other != action && HintScore(key, other) >= score) {
                    return false;
                }
            }
        }
        return true;
    }
    // The key's name is bold and near white, and cannot be told from a bright sky behind it
    // (a hint shown while he stands on a hilltop): what the key does, after it, is read too.
    double HintScore(const std::string& key, const std::string& action) const
    {
        const double whole = reader.Match(shot, Hint(key, action), Rect{8, 540, 470, 768}, 0xd8, 0xdc, 0xea, true, 170);
        const double rest = reader.Match(shot, {{": " + action, false}}, Rect{16, 540, 470, 768}, 0xd8, 0xdc, 0xea, false, 170);
        return std::max(whole, rest);
    }
    bool ShowsGuidePage(int page, const std::string& title) const
    {
        return reader.Match(shot, {{"page #" + std::to_string(page) + ": ", false}, {title, true}}, Rect{300, 600, 730, 740},
                            0xf3, 0xd9, 0x8b, false) >= 0.85;
    }
    // Next to the spacetruck, Ctrl loads what he carries instead of dropping it.
    bool ShowsToDo(const std::string& line) const
    {
        return reader.Match(shot, {{line, false}}, Rect{8, 30, 340, 160}, 0xee, 0xea, 0xdc, true) >= 0.85;
    }
    bool CarriesWood() const { return ShowsHint("Ctrl", "Drop wood") || ShowsHint("Ctrl", "Load wood into spacetruck"); }

    // -- Walking on the planet, the camera on him.
    // The one walking key held ("" for none), pressed and let go of only on a change.
    void Walk(const std::string& key)
    {
        if (key != walking) {
            if (!walking.empty()) {
                Up(walking);
            }
            if (!key.empty()) {
                Down(key);
            }
            walking = key;
        }
    }

    // Walks toward what `find` sees until it stands within `reach` pixels of his column,
    // looking at every frame on the way; while it is out of sight he walks toward `searching`
    // ("Left" or "Right"). False when it is not reached within the time.
    template <typename Finder>
    bool WalkTo(Finder find, int reach, const char* searching, double seconds)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            if (!Look()) {
                continue;
            }
            const Sighting seen = find(shot);
            if (!seen.found) {
                Walk(searching);
            } else if (std::abs(seen.Offset()) > reach) {
                Walk(seen.Offset() < 0 ? "Left" : "Right");
            } else if (!walking.empty()) {
                // The key takes a frame or more to reach him: he has stopped when what he
                // walked to stands still on screen for a few frames.
                Walk("");
                int still = 0;
                int last = seen.x;
                LookUntil(
                    [&]() {
                        const Sighting now = find(shot);
                        still = now.found && std::abs(now.x - last) <= 2 ? still + 1 : 0;
                        last = now.x;
                        return still >= 3;
                    },
                    2.0);
            } else {
                return true;
            }
        }
        Walk("");
        return false;
    }

    // Short steps toward what `find` sees (or toward `searching`) until the key hint shows.
    template <typename Finder>
    bool StepUntilHint(Finder find, const char* searching, const std::string& key, const std::string& action)
    {
        return StepUntil(find, searching, [&]() { return ShowsHint(key, action); });
    }
    template <typename Finder, typename Condition>
    bool StepUntil(Finder find, const char* searching, Condition condition)
    {
        for (int attempt = 0; attempt < 12; ++attempt) {
            // A few frames for the hints to follow the last step.
            if (LookUntil(condition, 0.3)) {
                return true;
            }
            const Sighting seen = find(shot);
            Nudge(seen.found ? (seen.Offset() < 0 ? "Left" : "Right") : searching);
        }
        return LookUntil(condition, 0.5);
    }

    static Sighting Nearest(const std::vector<Sighting>& sightings)
    {
        Sighting best;
        for (const Sighting& s : sightings) {
            if (!best.found || std::abs(s.Offset()) < std::abs(best.Offset())) {
                best = s;
            }
        }
        return best;
    }

    // Trunks are looked for low, a little above the grass: the trees of a new game grow thin
    // trunks with thick foliage round them higher up.
    static Sighting NearestTrunk(const Screenshot& view)
    {
        Sighting trunk;
        trunk.found = FindNearestTrunk(view, trunk.x, 415) || FindNearestTrunk(view, trunk.x, 390);
        trunk.x += SETTLER_COLUMN;
        trunk.pixels = trunk.found ? 1 : 0;
        return trunk;
    }

    static Sighting NearestLog(const Screenshot& view) { return Nearest(FindLogsOnGround(view)); }

    // Harvests the nearest standing tree toward `searching` (Alt, once "Harvest lumber"
    // shows), and picks up a log of it (Ctrl, once "Pick up wood" shows): the logs hop out
    // of the tree and land round its stump.
    bool HarvestATree(const char* searching)
    {
        // Not too far the first way: a tree missed there is looked for the other way, as far
        // as once round the planet (about 18 s at his pace).
        const char* other = std::string(searching) == "Left" ? "Right" : "Left";
        if (Look()) {
            PutTheCowDown();  // with a cow in his hands the tree offers no lumber
        }
        const bool reached = WalkTo(NearestTrunk, 30, searching, 5.0) || WalkTo(NearestTrunk, 30, other, 22.0);
        // Wheat blown there from the crops may lie nearer his hands than the tree, and its
        // hint comes first: he eats it (or puts it by) and the tree's shows.
        if (!reached || !StepUntil(NearestTrunk, searching, [&]() {
                return ShowsHint("Alt", "Harvest lumber") || ShowsHint("Ctrl", "Pick up wheat");
            })) {
            return false;
        }
        for (int meal = 0; meal < 3 && ShowsHint("Ctrl", "Pick up wheat"); ++meal) {
            Press("ctrl");
            if (LookUntil([&]() { return CarriesWheat(); }, 2.0)) {
                PutTheWheatAway();
            }
            LookUntil([&]() { return ShowsHint("Alt", "Harvest lumber"); }, 1.0);
        }
        if (!StepUntilHint(NearestTrunk, searching, "Alt", "Harvest lumber")) {
            return false;
        }
        // A felled tree no longer offers its lumber; a press lost on the way is made again.
        bool felled = false;
        for (int attempt = 0; attempt < 3 && !felled; ++attempt) {
            Press("alt");
            felled = LookUntil([&]() { return !ShowsHint("Alt", "Harvest lumber"); }, 1.5);
        }
        if (!felled) {
            return false;
        }
        if (LookUntil([&]() { return ShowsHint("Ctrl", "Pick up wood"); }, 1.0)) {
            Press("ctrl");
            if (LookUntil([&]() { return CarriesWood() || CarriesWheat(); }, 2.0) && CarriesWood()) {
                return true;
            }
        }
        return PickUpALog(searching);
    }

    // A seed picked up by mistake (the trees drop theirs round them) is put down again.
    bool CarriesSeed() const { return ShowsHint("Ctrl", "Drop seed"); }
    void PutTheSeedDown() { PutDown("Drop seed"); }

    // A cow picked up by mistake (the herd grazes round the logs, and at a few frames a second
    // one may wander under his hands between a look and a key) is put down again.
    bool CarriesCow() const { return ShowsHint("Ctrl", "Drop cow"); }
    void PutTheCowDown() { PutDown("Drop cow"); }

    // Ctrl while the hint offers to drop what he holds, until it no longer does.
    void PutDown(const char* drop)
    {
        if (ShowsHint("Ctrl", drop)) {
            Press("ctrl");
            LookUntil([&]() { return !ShowsHint("Ctrl", drop); }, 2.0);
        }
    }

    // Wheat picked up by mistake (it lies about where crops have seeded) is eaten when he is
    // hungry, else put down again.
    bool CarriesWheat() const { return ShowsHint("Ctrl", "Drop wheat"); }
    void PutTheWheatAway()
    {
        if (ShowsHint("Space", "Eat wheat")) {
            Press("space");
        } else {
            Press("ctrl");
        }
        LookUntil([&]() { return !CarriesWheat(); }, 2.0);
    }

    // Walks to the nearest log lying in sight and picks it up with Ctrl once "Pick up wood"
    // shows; while none is in sight he looks toward `searching`, then the other way.
    bool PickUpALog(const char* searching)
    {
        if (Look() && CarriesWood()) {
            return true;
        }
        PutTheSeedDown();
        PutTheCowDown();
        const char* other = std::string(searching) == "Left" ? "Right" : "Left";
        for (const char* way : {searching, other}) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                // The other way first walks back past where he started.
                if (!WalkTo(NearestLog, 25, way, way == searching ? 4.0 : 8.0) ||
                    !StepUntil(NearestLog, way, [&]() { return CarriesWood() || ShowsHint("Ctrl", "Pick up wood"); })) {
                    break;
                }
                if (CarriesWood()) {
                    return true;
                }
                Press("ctrl");
                if (LookUntil([&]() { return CarriesWood() || CarriesWheat() || CarriesSeed() || CarriesCow(); }, 2.0) &&
                    CarriesWood()) {
                    return true;
                }
                if (CarriesWheat()) {
                    PutTheWheatAway();
                }
                if (CarriesSeed() || CarriesCow()) {
                    // A tree's seed (or a cow) lay nearer his hands than the log: down again,
                    // and a step on toward the log.
                    PutTheSeedDown();
                    PutTheCowDown();
                    const Sighting log = NearestLog(shot);
                    Nudge(log.found ? (log.Offset() < 0 ? "Left" : "Right") : way);
                }
            }
        }
        return false;
    }

    // Carries the log in his hands to the house and builds with it (Space, once "Build
    // house" shows), the house looked for toward `searching`.
    bool BuildWithTheLog(const char* searching)
    {
        if (!WalkTo(FindHouse, 60, searching, 10.0) || !StepUntilHint(FindHouse, searching, "Space", "Build house")) {
            return false;
        }
        Press("space");
        return LookUntil([&]() { return !CarriesWood(); }, 2.0);
    }

    // -- Flying. The pilot steers by the game's state, read from the state file the game
    // writes: where the truck is, how it moves and where the planets lie (the screen shows all
    // of it to a player, but not well enough for a program to fly by). Its keys go in as
    // every other key does.
    fs::path StateFile() const { return UserFolder().parent_path() / "state.txt"; }
    bool AttachToState()
    {
        std::string error;
        if (!memory.Attach(StateFile(), error)) {
            std::printf("[ play     ] %s\n", error.c_str());
            return false;
        }
        return memory.ReadHome(home);
    }

    struct Flown
    {
        bool landed = false;   // on the ground again, in the truck
        bool ejected = false;  // a steep touchdown ditched the truck and threw him out
        int body = -1;         // the body it came down on
        int damage = 0;
    };

    // Flies the truck, with him in it, from where it stands to the ground of the body: the
    // pilot asks for its keys at every look at the game, and they go down and up as it
    // asks. Keeps a screenshot of the way once the start lies well behind.
    Flown FlyTo(int destination, const std::string& name, double seconds)
    {
        Flown flown;
        Flight::Craft craft;
        Game::Mode mode = Game::GAME_MODE_ON_FOOT;
        if (!memory.ReadTruck(craft, mode, flown.damage)) {
            return flown;
        }
        const Flight::Planets& planets = memory.GetPlanets();
        const int start = Flight::NearestPlanet(planets, craft.position);
        if (start < 0) {
            return flown;
        }
        Flight::Pilot pilot(planets[static_cast<size_t>(start)].get(), planets[static_cast<size_t>(destination)].get());
        bool kept = false;
        auto hold = [&](const std::string& key, bool down) { down ? Down(key) : Up(key); };
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            if (!memory.ReadTruck(craft, mode, flown.damage)) {
                break;
            }
            if (mode != Game::GAME_MODE_IN_SPACETRUCK) {
                flown.ejected = true;
                break;
            }
            if (craft.onGround && pilot.IsAirborne()) {
                flown.landed = true;
                break;
            }
            const Flight::Keys keys = pilot.Steer(craft, planets);
            hold("Left", keys.left);
            hold("Right", keys.right);
            hold("Up", keys.up);
            if (!kept && pilot.IsAirborne() && Flight::HeightOver(*planets[static_cast<size_t>(start)], craft.position) > 4.0f) {
                Look();
                Keep("flying-" + name);
                kept = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        ReleaseKeys();
        flown.body = Flight::NearestPlanet(planets, craft.position);
        return flown;
    }

    // Gets into the truck beside him (Space), as the hints and the game's mode show.
    bool Board()
    {
        Press("space");
        Flight::Craft craft;
        Game::Mode mode = Game::GAME_MODE_ON_FOOT;
        int damage = 0;
        const bool boarded = LookUntil([&]() { return memory.ReadTruck(craft, mode, damage) && mode == Game::GAME_MODE_IN_SPACETRUCK; }, 5.0);
        if (boarded) {
            ++boardings;
            boardedAt = Seconds();
        }
        return boarded;
    }
    // Out of the truck (Space), once it stands still.
    bool GetOut()
    {
        Press("space");
        const bool out = LookUntil([&]() { return ShowsHint("Space", "Enter spacetruck"); }, 5.0);
        inTheTruck += Seconds() - boardedAt;
        return out;
    }

    // The truck flown to the body and landed there: a leg that comes down on a moon or an
    // asteroid on the way flies on from there, one that ditches the truck has him pull it
    // upright and get in again; at most three legs.
    bool Voyage(int destination, const std::string& name)
    {
        for (int leg = 0; leg < 3; ++leg) {
            const Flown flown = FlyTo(destination, name, 90.0);
            std::printf("[ play     ] %5.1f s  leg %d to body %d: %s on body %d, damage %d\n", Seconds(), leg + 1,
                        destination, flown.landed ? "landed" : flown.ejected ? "ditched" : "lost", flown.body,
                        flown.damage);
            if (flown.landed && flown.body == destination) {
                return true;
            }
            if (flown.ejected) {
                inTheTruck += Seconds() - boardedAt;
                // Thrown out beside it: he steps back to it once he has landed.
                LookUntil([&]() { return ShowsHint("Space", "Pull spacetruck out of ditch"); }, 3.0);
                if (!StepUntilHint(FindTruck, "Left", "Space", "Pull spacetruck out of ditch")) {
                    return false;
                }
                Press("space");
                if (!LookUntil([&]() { return ShowsHint("Space", "Enter spacetruck"); }, 5.0) || !Board()) {
                    return false;
                }
            } else if (!flown.landed) {
                return false;
            }
        }
        return false;
    }

    // Visits the wife (Space beside the finished house, once "Visit wife" shows). Where the
    // truck came down beside the house, Space gets into it instead, as it does whenever the
    // truck is within reach: he gets out again and tries from the house's other side.
    bool VisitTheWife()
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!StepUntilHint(FindHouse, "Left", "Space", "Visit wife") || !StandClearOfTheTruck()) {
                return false;
            }
            Press("space");
            Flight::Craft craft;
            Game::Mode mode = Game::GAME_MODE_ON_FOOT;
            int damage = 0;
            if (!LookUntil([&]() { return memory.ReadTruck(craft, mode, damage) && mode != Game::GAME_MODE_ON_FOOT; }, 3.0)) {
                continue;
            }
            if (mode != Game::GAME_MODE_IN_SPACETRUCK) {
                return true;
            }
            ++boardings;
            boardedAt = Seconds();
            if (!GetOut()) {
                return false;
            }
        }
        return false;
    }

    // Where the truck came down beside the house, Space beside both gets into the truck: he
    // walks to where the house is within reach and the truck is not (the squared distances
    // of the game's reach, 0.15, with a margin), on the house's side away from the truck.
    // False when there is no such place.
    bool StandClearOfTheTruck()
    {
        const Planet& planet = *memory.GetPlanets()[static_cast<size_t>(home)];
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        int settled = 0;
        while (Clock::now() < deadline) {
            KIV::Core::Vector2<float> settler;
            KIV::Core::Vector2<float> house;
            Flight::Craft truck;
            Game::Mode mode = Game::GAME_MODE_ON_FOOT;
            int damage = 0;
            if (!memory.ReadSettler(settler) || !memory.ReadHouse(house)) {
                break;
            }
            if (!memory.ReadTruck(truck, mode, damage)) {
                Walk("");
                return true;  // no truck to get in the way
            }
            auto squared = [](const KIV::Core::Vector2<float>& d) { return Flight::Dot(d, d); };
            const float toHouse = squared(settler - house);
            const float toTruck =
                std::min(squared(settler - truck.position), squared(settler - (truck.position + truck.nose * 0.55f)));
            if (toHouse < 0.13f && toTruck > 0.17f) {
                Walk("");
                // Still there once he has stopped: the keys take a frame or two.
                if (++settled >= 3) {
                    return true;
                }
            } else {
                settled = 0;
                // Left walks toward smaller angles.
                const float houseAngle = planet.GetAngleOfPoint(house);
                const float away = Flight::Wrap(houseAngle - planet.GetAngleOfPoint(truck.position)) >= 0.0f ? 1.0f : -1.0f;
                const float target = houseAngle + away * 0.13f;
                const float error = Flight::Wrap(target - planet.GetAngleOfPoint(settler));
                Walk(std::fabs(error) < 0.01f ? "" : error < 0.0f ? "Left" : "Right");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Walk("");
        return false;
    }

    // The nearest planet one can settle but home, as the navigation arrow shows it.
    int NearestPlanet() const
    {
        int nearest = -1;
        const Flight::Planets& planets = memory.GetPlanets();
        const KIV::Core::Vector2<float> centre = planets[static_cast<size_t>(home)]->GetPosition();
        for (size_t i = 0; i < planets.size(); ++i) {
            const Planet& planet = *planets[i];
            if (static_cast<int>(i) != home && planet.IsExplorable() &&
                (nearest < 0 || Flight::Length(planet.GetPosition() - centre) <
                                    Flight::Length(planets[static_cast<size_t>(nearest)]->GetPosition() - centre))) {
                nearest = static_cast<int>(i);
            }
        }
        return nearest;
    }

    // The body he stands on.
    int SettlerBody()
    {
        KIV::Core::Vector2<float> position;
        return memory.ReadSettler(position) ? Flight::NearestPlanet(memory.GetPlanets(), position) : -1;
    }

    GameState memory;
    int home = -1;
    int boardings = 0;
    double boardedAt = 0.0;
    double inTheTruck = 0.0;  // seconds, over every boarding

    TextReader reader;
    WindowGrabber grabber;
    KeyStream keys;
    std::vector<std::string> held;
    std::string walking;  // of the keys held, the one he walks with
    const Clock::time_point started = Clock::now();
    Clock::time_point lastLook;
    std::string window;
    Screenshot shot;
    int steps = 0;
};

}

TEST_F(PlaySession, FromTheMainMenuToAFamilyAndItsScore)
{
    ASSERT_TRUE(reader.IsValid()) << "the game's fonts are not in build/data/fonts";
    RELPRSTTesting::ScoreServerPeer server;
    ASSERT_NE(server.port, 0) << "the test score server did not start";
    extraEnvironment["RELPRST_SCORE_SERVER"] = server.Address();
    keepOutput = true;
    MakeData();
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "profile.txt") << "Ada Lovelace";
    extraEnvironment["RELPRST_STATE_FILE"] = StateFile().string();
    Start();
    ASSERT_TRUE(Connect()) << "the game's window could not be looked at or typed into";

    // The main menu, Play focused; Enter starts a new game on the home planet.
    ASSERT_TRUE(LookUntil([&]() { return MenuButtons(shot) == "fbbb"; }, 30.0))
        << "no main menu (" << Keep("main-menu") << ")";
    Keep("main-menu");
    Press("Return");
    ASSERT_TRUE(LookUntil([&]() { return MenuButtons(shot).empty() && MeasureSettlerView(shot).LooksRight(); }, 30.0))
        << "Play did not start a game (" << Keep("new-game") << "): " << MeasureSettlerView(shot).Describe();
    // The guide greets him with its first page.
    ASSERT_TRUE(LookUntil([&]() { return ShowsGuidePage(1, "Introduction"); }, 30.0))
        << "the guide's first page did not show (" << Keep("new-game") << ")";
    Keep("new-game");
    ASSERT_TRUE(AttachToState()) << "the game's state could not be read from " << StateFile();

    // The cows' pen lies to his left, between two fence posts: he walks until both posts are
    // in sight, one either side of him, and the cows are seen between them.
    auto penned = [&]() {
        const std::vector<Sighting> posts = FindFencePosts(shot);
        const std::vector<Sighting> cows = FindCows(shot);
        if (posts.size() < 2 || cows.empty()) {
            return false;
        }
        const int left = posts.front().x;
        const int right = posts.back().x;
        return left < SETTLER_COLUMN && right > SETTLER_COLUMN &&
               std::all_of(cows.begin(), cows.end(), [&](const Sighting& cow) { return cow.x > left && cow.x < right; });
    };
    Down("Left");
    const bool inThePen = LookUntil(penned, 8.0);
    Up("Left");
    const std::string pen = Keep("cows-behind-the-fence");
    ASSERT_TRUE(inThePen) << "no cows seen between two fence posts (" << pen << "): " << FindFencePosts(shot).size()
                          << " posts, " << FindCows(shot).size() << " cows";

    // On past the wheat and the trees to the spacetruck, and in.
    ASSERT_TRUE(WalkTo(FindTruck, 60, "Left", 15.0) && StepUntilHint(FindTruck, "Left", "Space", "Enter spacetruck"))
        << "the spacetruck was not reached (" << Keep("at-the-spacetruck") << ")";
    Keep("at-the-spacetruck");
    Press("space");
    ++boardings;
    boardedAt = Seconds();
    // The flying hints; the lowest lies on the ground's dark, where it reads best.
    ASSERT_TRUE(LookUntil([&]() { return ShowsHint("Right", "Turn right") || ShowsHint("Up", "Thrust forwards"); }, 5.0))
        << "he did not get into the spacetruck (" << Keep("in-the-spacetruck") << ")";
    Keep("in-the-spacetruck");
    // A hop on the thrust: Up held until the ground has fallen well away below (the camera
    // follows the truck up) and the tank has given some of its fuel, and out again once it
    // stands still. The hop burns the fuel a log of wood puts back: with a full tank the
    // truck offers no refuelling. On a slow machine the first frames in the truck may pass
    // before the key reaches it, so the thrust is held again while nothing has burnt.
    const auto burnt = [&]() {
        float fuel = 1.0f;
        return memory.ReadFuel(fuel) && fuel < 1.0f;
    };
    for (int hop = 0; hop < 3 && !burnt(); ++hop) {
        const Screenshot ground = shot;
        Down("Up");
        LookUntil([&]() { return Difference(ground, shot) > 0.3 && burnt(); }, 3.0);
        Up("Up");
    }
    Screenshot last;
    int still = 0;
    ASSERT_TRUE(LookUntil(
        [&]() {
            still = Difference(last, shot) < 0.005 ? still + 1 : 0;
            last = shot;
            return still >= 5;
        },
        30.0))
        << "the spacetruck did not come to rest (" << Keep("landed") << ")";
    Keep("landed");
    Press("space");
    inTheTruck += Seconds() - boardedAt;
    ASSERT_TRUE(LookUntil([&]() { return ShowsHint("Space", "Enter spacetruck"); }, 5.0))
        << "he did not get out of the spacetruck (" << Keep("out-of-the-spacetruck") << ")";

    // The trees grow old and die within the game's first minutes. The two right of the
    // spacetruck first: a log of the first goes into the tank (Space beside the truck, once
    // "Refuel spacetruck" shows), the rest into the house, left of the truck.
    // Hungry by now, or soon: he eats a sheaf of the wheat field past the trees right of the
    // truck ("Eat wheat" shows once he is hungry enough to eat). The trees grow meanwhile,
    // and an older tree gives more wood.
    Down("Right");
    const bool atTheWheat = LookUntil([&]() { return ShowsHint("Ctrl", "Pick up wheat"); }, 10.0);
    Up("Right");
    ASSERT_TRUE(atTheWheat && StepUntilHint(NearestTrunk, "Left", "Ctrl", "Pick up wheat"))
        << "no wheat found right of the truck (" << Keep("wheat") << ")";
    Press("ctrl");
    ASSERT_TRUE(LookUntil([&]() { return ShowsHint("Space", "Eat wheat"); }, 40.0))
        << "he did not get hungry enough to eat (" << Keep("eating") << ")";
    Keep("eating");
    Press("space");
    ASSERT_TRUE(LookUntil([&]() { return !CarriesWheat() && !ShowsHint("Space", "Eat wheat"); }, 3.0))
        << "the wheat was not eaten (" << Keep("eaten") << ")";

    ASSERT_TRUE(HarvestATree("Left")) << "no wood in his hands after harvesting (" << Keep("harvest") << ")";
    Keep("harvest");
    ASSERT_TRUE(WalkTo(FindTruck, 90, "Left", 6.0) && StepUntilHint(FindTruck, "Left", "Space", "Refuel spacetruck"))
        << "\"Refuel spacetruck\" did not show beside it (" << Keep("refuelling") << ")";
    Keep("refuelling");
    Press("space");
    ASSERT_TRUE(LookUntil([&]() { return !CarriesWood(); }, 2.0)) << "the log stayed in his hands (" << Keep("refuelled") << ")";

    // Then the house, left of the truck, one log at a time: it takes five. The logs of a
    // tree lie round its stump (a young tree gives one or two); when none is left in sight
    // the nearest standing tree is felled: the other right of the truck, or the one left of
    // the house.
    int felled = 1;
    for (int built = 0; built < 5; ++built) {
        if (!PickUpALog("Right")) {
            ASSERT_LT(felled, 5) << "no more logs found after " << built << " (" << Keep("gathering") << ")";
            // The trees die of age within the game's first minutes, and young ones give one
            // log: on a slow machine he may have to go round the planet for one, or fell a
            // fourth or fifth. One that will not come down where he stands is given up for
            // the next one the other way.
            ASSERT_TRUE(HarvestATree(felled == 1 ? "Right" : "Left") || HarvestATree(felled == 1 ? "Left" : "Right"))
                << "tree " << felled + 1 << " was not harvested (" << Keep("felling") << ")";
            ++felled;
        }
        ASSERT_TRUE(BuildWithTheLog("Left")) << "log " << built + 1 << " did not go into the house (" << Keep("building") << ")";
        if (built == 0) {
            Keep("building");
        }
    }
    // It is finished once the chimney and the deck have grown into place: "Visit wife" shows
    // beside it then, unless the truck came down within reach of where he stands, where Space
    // boards the truck and its hint is shown instead: he stands clear of the truck first.
    StandClearOfTheTruck();
    ASSERT_TRUE(LookUntil([&]() { return ShowsHint("Space", "Visit wife"); }, 30.0))
        << "the house was not completed (" << Keep("house-complete") << ")";
    Keep("house-complete");

    // Visiting the wife: the camera rests on the house until the child is born. The guide
    // may still be showing the house's page then: the to-do list asks for the child's food
    // at once.
    ASSERT_TRUE(VisitTheWife()) << "he did not get into the house (" << Keep("visiting") << ")";
    ASSERT_TRUE(LookUntil([&]() { return ShowsGuidePage(14, "Children") || ShowsToDo("Dang! Feed mah kid!"); }, 15.0))
        << "no child was born (" << Keep("child-born") << ")";
    Keep("child-born");
    ASSERT_TRUE(LookUntil([&]() { return ShowsHint("Space", "Visit wife"); }, 15.0))
        << "the settler did not come out of the house (" << Keep("after-the-birth") << ")";

    // To the nearest planet one can settle, and back home: the spacetruck stands right of
    // the house. He gets out there and in again. (The wife is visited first: the truck comes
    // home where it set off, and often beside the house, where Space boards the truck.)
    const int there = NearestPlanet();
    ASSERT_GE(there, 0) << "no planet but home";
    ASSERT_TRUE(WalkTo(FindTruck, 60, "Right", 15.0) && StepUntilHint(FindTruck, "Right", "Space", "Enter spacetruck"))
        << "the spacetruck was not reached again (" << Keep("back-at-the-spacetruck") << ")";
    ASSERT_TRUE(Board()) << "he did not get into the spacetruck again (" << Keep("boarding") << ")";
    ASSERT_TRUE(Voyage(there, "out")) << "the spacetruck did not land on the nearest planet (" << Keep("lost-on-the-way") << ")";
    Look();
    Keep("landed-on-another-planet");
    ASSERT_TRUE(GetOut()) << "he did not get out on the other planet (" << Keep("out-on-another-planet") << ")";
    EXPECT_EQ(SettlerBody(), there);
    Keep("on-another-planet");
    ASSERT_TRUE(Board()) << "he did not get into the spacetruck on the other planet (" << Keep("boarding-there") << ")";
    ASSERT_TRUE(Voyage(home, "home")) << "the spacetruck did not land at home (" << Keep("lost-on-the-way-home") << ")";
    Look();
    Keep("landed-at-home");
    ASSERT_TRUE(GetOut()) << "he did not get out at home (" << Keep("out-at-home") << ")";
    EXPECT_EQ(SettlerBody(), home);

    // Leaving through the pause menu unloads the game, which submits its score.
    Press("Escape");
    ASSERT_TRUE(LookUntil([&]() { return MenuButtons(shot) == "fb"; }, 30.0)) << "no pause menu (" << Keep("paused") << ")";
    Press("Down");
    Press("Return");
    ASSERT_TRUE(LookUntil([&]() { return MenuButtons(shot) == "fbbb"; }, 30.0))
        << "Quit to menu did not come back to the main menu (" << Keep("left-the-game") << ")";
    Keep("left-the-game");
    ASSERT_TRUE(server.WaitForRequest(1, 30.0)) << "no score reached the server";
    const std::string body = server.Body(1);
    std::printf("[ play     ] score: %s\n", body.c_str());
    EXPECT_NE(body.find("name=Ada+Lovelace&"), std::string::npos) << body;
    // The wood of the trees felled: the log burnt, the five built with, and any left lying.
    EXPECT_GE(FormField(body, "wood"), 6) << body;
    EXPECT_EQ(FormField(body, "child"), 1) << body;
    EXPECT_GE(FormField(body, "trees"), 3) << body;  // grown from the start's seeds
    EXPECT_EQ(FormField(body, "spacetruck_use"), boardings) << body;
    // The whole seconds of the stays, as long as they took here (the keys take a frame or
    // two to arrive either way). The game's clock runs on the frame time, and a frame longer
    // than a quarter of a second counts as a quarter: at a few frames a second (a sanitizer
    // build on a busy machine) the stays count less than the wall clock shows.
    EXPECT_LE(FormField(body, "spacetruck_time"), inTheTruck + boardings) << body;
    EXPECT_GE(FormField(body, "spacetruck_time"), std::floor(inTheTruck / 2.0)) << body;
    EXPECT_GE(FormField(body, "cows"), 3) << body;
    // Home and the other planet have been on screen: two of the galaxy's six planets.
    EXPECT_GE(FormField(body, "explored"), 2 * 100 / 6) << body;

    Press("Down");
    Press("Down");
    Press("Down");
    Press("Return");
    EXPECT_EQ(WaitForExit(30.0), 0);
    EXPECT_EQ(ErrorLines(Log()), std::vector<std::string>()) << Log();
}

