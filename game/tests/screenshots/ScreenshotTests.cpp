// The game as a player sees it, drawn by the real application (its window, renderer, UI and
// documents) at a fixed seed and a fixed clock: the main menu over the star field and the
// demonstration, the home planet of a new game with the settler standing, and a flight of the
// spacetruck away from it. Each frame is read back and compared with a committed screenshot
// by PSNR, as ImageMagick's `compare -metric PSNR` measures it, so that cheaper drawing may
// change pixels but not the picture.
//
// The screenshots are PNG files beside this file. To write them afresh
// from the drawing of the checkout (and review them before committing):
//     RELPRST_WRITE_SCREENSHOTS=1 build/bin/RELPRSTScreenshotTests
// On a mismatch the frame drawn and an amplified difference are written to the build tree
// and named in the failure.
#include "game/Application.h"
#include "game/Game.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/PrairieSettler.h"
#include "game/ui/ElementGame.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/Vector2.h"
#include "core/tests/TemporaryFolder.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "system/OSKeyCode.h"
#include "system/OSLayer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace KIV::System::OSKeyCode;

namespace
{

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr double STEP = 1.0 / 60.0;
constexpr unsigned SEED = 20261216;
constexpr double THRESHOLD = 38.0;  // dB: the same picture to the eye
// Two drawings of one state are not quite the same picture today: the home planet's clouds and
// grass differ along their edges (about 70 dB apart) and the flight by a pixel or two. Far
// above the threshold, so they cannot hide a change of the picture; a drawing that came to
// depend on anything but the game's state would fall well below it.
constexpr double REDRAW_THRESHOLD = 60.0;

// The clock every part of the game reads; each frame moves it one step.
double now = 100.0;
double Clock()
{
    return now;
}

// RGB, top row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

Picture ReadBack()
{
    Picture picture;
    picture.width = WIDTH;
    picture.height = HEIGHT;
    std::vector<unsigned char> bottomUp(WIDTH * HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    picture.rgb.resize(bottomUp.size());
    for (int y = 0; y < HEIGHT; ++y) {
        std::copy_n(&bottomUp[(HEIGHT - 1 - y) * WIDTH * 3], WIDTH * 3, &picture.rgb[y * WIDTH * 3]);
    }
    return picture;
}

// PNG, 8-bit RGB, without interlacing: each row filtered by whichever of the five filters
// leaves the smallest sum of magnitudes (as libpng chooses), then deflated by zlib. A star
// field does not pack much, but to half of what run-length encoding leaves.
unsigned char Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The predictor of filter type for byte i of a row, given the row above (zeros for the first).
unsigned char Predict(int type, const unsigned char* row, const unsigned char* above, size_t i)
{
    const int a = i >= 3 ? row[i - 3] : 0;
    const int b = above[i];
    const int c = i >= 3 ? above[i - 3] : 0;
    switch (type) {
    case 1:
        return static_cast<unsigned char>(a);
    case 2:
        return static_cast<unsigned char>(b);
    case 3:
        return static_cast<unsigned char>((a + b) / 2);
    case 4:
        return Paeth(a, b, c);
    default:
        return 0;
    }
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    const auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<unsigned char>(v >> shift));
        }
    };
    put32(static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(static_cast<uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

bool WritePNG(const std::string& path, const Picture& picture)
{
    const size_t stride = static_cast<size_t>(picture.width) * 3;
    const std::vector<unsigned char> zeros(stride, 0);
    std::vector<unsigned char> filtered;
    filtered.reserve((stride + 1) * picture.height);
    std::vector<unsigned char> candidate(stride);
    std::vector<unsigned char> best(stride);
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* row = &picture.rgb[y * stride];
        const unsigned char* above = y > 0 ? row - stride : zeros.data();
        long bestCost = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            long cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                candidate[i] = static_cast<unsigned char>(row[i] - Predict(type, row, above, i));
                cost += std::abs(static_cast<signed char>(candidate[i]));
            }
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best.swap(candidate);
            }
        }
        filtered.push_back(static_cast<unsigned char>(bestType));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    for (const int v : {picture.width, picture.height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<unsigned char>(v >> shift));
        }
    }
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    return static_cast<bool>(file);
}

// Reads what WritePNG writes (8-bit RGB, not interlaced), from any encoder; false, with the
// reason, for anything else.
bool ReadPNG(const std::string& path, Picture& picture, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) {
        why = "not a PNG file";
        return false;
    }
    const auto get32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    };
    std::vector<unsigned char> packed;
    bool header = false;
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = get32(at);
        if (length > bytes.size() - at - 12) {
            why = "a chunk runs past the end";
            return false;
        }
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        const unsigned char* data = &bytes[at + 8];
        if (type == "IHDR" && length == 13) {
            picture.width = static_cast<int>(get32(at + 8));
            picture.height = static_cast<int>(get32(at + 12));
            if (data[8] != 8 || data[9] != 2 || data[12] != 0 || picture.width <= 0 || picture.height <= 0 ||
                picture.width > 16384 || picture.height > 16384) {
                why = "not 8-bit RGB without interlacing";
                return false;
            }
            header = true;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    if (!header) {
        why = "no header";
        return false;
    }
    const size_t stride = static_cast<size_t>(picture.width) * 3;
    std::vector<unsigned char> filtered((stride + 1) * picture.height);
    uLongf size = static_cast<uLongf>(filtered.size());
    if (uncompress(filtered.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        size != filtered.size()) {
        why = "the pixels do not inflate to the picture's size";
        return false;
    }
    picture.rgb.assign(stride * picture.height, 0);
    const std::vector<unsigned char> zeros(stride, 0);
    for (int y = 0; y < picture.height; ++y) {
        const int type = filtered[y * (stride + 1)];
        if (type > 4) {
            why = "an unknown row filter";
            return false;
        }
        const unsigned char* in = &filtered[y * (stride + 1) + 1];
        unsigned char* row = &picture.rgb[y * stride];
        const unsigned char* above = y > 0 ? row - stride : zeros.data();
        for (size_t i = 0; i < stride; ++i) {
            row[i] = static_cast<unsigned char>(in[i] + Predict(type, row, above, i));
        }
    }
    return true;
}

// ImageMagick's measure: the mean squared error of the red, green and blue channels scaled to
// 0..1, and 10 log10(1 / MSE); infinite for the same pixels.
double PSNR(const Picture& a, const Picture& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = (static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i])) / 255.0;
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.rgb.size());
    return mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(1.0 / mse);
}

// The differences eight times as bright, so that a faint one shows.
Picture Difference(const Picture& a, const Picture& b)
{
    Picture d = a;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        d.rgb[i] = static_cast<unsigned char>(std::min(255, 8 * std::abs(int(a.rgb[i]) - int(b.rgb[i]))));
    }
    return d;
}

// The application as main starts it, on a clock of our own, with a profile so that the main
// menu opens, and the per-user files in a folder of the test's.
class Screenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.IsValid());
        KIV::System::OSLayer::SetTimeSource(&Clock);
        KIV::System::OSLayer::SetEnvironment("XDG_DATA_HOME", home.Path().c_str());
        KIV::System::OSLayer::SetEnvironment("RELPRST_SCORE_SERVER", "http://127.0.0.1:9/");
        std::filesystem::create_directories(home.Path() / "PrairieSettler");
        std::ofstream(home.Path() / "PrairieSettler" / "profile.txt") << "Tester";
        std::filesystem::current_path(RELPRST_BUILD_DIR);
        KIV::Core::Math::SeedRandom(SEED);
        Application::CreateUserFolder();
        ASSERT_TRUE(Application::Initialise());
        context = Pelvar::Core::GetContext(0);
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override
    {
        Application::Shutdown();
        KIV::System::OSLayer::SetTimeSource(nullptr);
    }

    // Frames as the application loop makes them, without the flip's wait.
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            now += STEP;
            context->Update();
            Application::Draw();
        }
    }

    void Key(int key, bool down)
    {
        if (down) {
            context->ProcessKeyDown(key, 0);
        } else {
            context->ProcessKeyUp(key, 0);
        }
    }

    Game* PlayedGame()
    {
        Pelvar::Core::ElementDocument* document = context->GetDocument(Pelvar::Core::String("game"));
        if (!document) {
            return nullptr;
        }
        std::vector<Pelvar::Core::Element*> elements;
        document->GetElementsByTagName(elements, Pelvar::Core::String("game"));
        auto* element = elements.empty() ? nullptr : dynamic_cast<ElementGame*>(elements.front());
        return element ? element->GetGame() : nullptr;
    }

    // The frame at this moment, drawn twice: nothing but the game's state may decide it.
    void Look(const char* name)
    {
        SCOPED_TRACE(name);
        Application::Draw();
        const Picture drawn = ReadBack();
        Application::Draw();
        const Picture again = ReadBack();
        const double redrawn = PSNR(drawn, again);
        EXPECT_GE(redrawn, REDRAW_THRESHOLD) << "the same state drawn twice gave two pictures, " << redrawn << " dB apart";

        const std::string reference = std::string(RELPRST_SCREENSHOT_DIR) + "/" + name + ".png";
        if (KIV::System::OSLayer::GetEnvironment("RELPRST_WRITE_SCREENSHOTS")) {
            EXPECT_TRUE(WritePNG(reference, drawn)) << "cannot write " << reference;
            std::printf("wrote %s\n", reference.c_str());
            return;
        }
        Picture expected;
        std::string why;
        ASSERT_TRUE(ReadPNG(reference, expected, why)) << "cannot read the screenshot " << reference << ": " << why;
        ASSERT_EQ(expected.width, WIDTH);
        ASSERT_EQ(expected.height, HEIGHT);
        const double psnr = PSNR(drawn, expected);
        if (psnr < THRESHOLD) {
            std::filesystem::create_directories(RELPRST_SCREENSHOT_OUTPUT_DIR);
            const std::string base = std::string(RELPRST_SCREENSHOT_OUTPUT_DIR) + "/" + name;
            WritePNG(base + "-drawn.png", drawn);
            WritePNG(base + "-difference.png", Difference(drawn, expected));
            ADD_FAILURE() << name << ": " << psnr << " dB against " << reference << ", under " << THRESHOLD
                          << " dB; drawn: " << base << "-drawn.png, difference (x8): " << base << "-difference.png";
        } else {
            std::printf("%s: %.2f dB\n", name, psnr);
        }
    }

    KIV::Core::Testing::TemporaryFolder home{"relprst-screenshots"};
    Pelvar::Core::Context* context = nullptr;
};

float Wrap(float angle)
{
    return std::remainder(angle, KIV::Core::Math::TWO_PI);
}

}

// One session, as a player meets it: the menu, Play, a walk to the spacetruck and a lift-off.
TEST_F(Screenshots, TheMenuTheHomePlanetAndAFlightLookAsTheyDid)
{
    Run(60);
    ASSERT_NE(context->GetDocument(Pelvar::Core::String("main_menu")), nullptr);
    Look("menu");

    // Enter presses the focused button, Play.
    Key(KeyEnter, true);
    Key(KeyEnter, false);
    Run(1);
    Game* game = PlayedGame();
    ASSERT_NE(game, nullptr) << "Play did not start a game";
    Run(180);
    PrairieSettler* settler = game->GetSettler();
    ASSERT_NE(settler, nullptr);
    ASSERT_TRUE(settler->IsOnGround());
    Look("play");

    // Walk to the spacetruck, board it and burn away from the planet.
    const Planet* home = game->GetHomePlanet();
    ActorSpace* truck = game->GetSpacetruck();
    ASSERT_NE(truck, nullptr);
    const float target = home->GetAngleOfPoint(truck->GetPosition());
    int held = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        const float error = Wrap(target - home->GetAngleOfPoint(settler->GetPosition()));
        const int want = std::fabs(error) < 0.004f ? 0 : error < 0.0f ? KeyLeft : KeyRight;
        if (want != held) {
            if (held) {
                Key(held, false);
            }
            if (want) {
                Key(want, true);
            }
            held = want;
        }
        if (!want && settler->IsOnGround()) {
            break;
        }
        Run(1);
    }
    ASSERT_EQ(held, 0) << "the settler did not reach the spacetruck";
    Key(KeySpace, true);
    Key(KeySpace, false);
    ASSERT_EQ(game->GetCurrentMode(), Game::GAME_MODE_IN_SPACETRUCK);
    Key(KeyUp, true);
    Run(120);
    Key(KeyUp, false);
    Run(60);
    const KIV::Core::Vector2<float> away = truck->GetPosition() - home->GetPosition();
    const float height = std::sqrt(away.x * away.x + away.y * away.y) - home->GetRadius();
    EXPECT_GT(height, home->GetRadius() * 0.5f) << "the spacetruck is still near the ground";
    Look("flight");
}
