// The heads-up drawings on Mesa's GL, through the UI camera's projection (window pixels, y
// down), read back from the frame: the hunger overlay with its built texture and without it,
// the GL state it leaves, and the navigation markers with their built sprites, where the
// arrows put them and standing upright.
#include "game/sprites/SpriteLibrary.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/ui/HungerOverlay.h"
#include "game/ui/NavigationArrows.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/String.h"
#include "core/tests/TemporaryFolder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <vector>

using KIV::Core::Quaternion;
using KIV::Core::Vector2;

namespace
{

struct Pixel
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// Runs in a folder whose data/sprites/ holds the named pictures of the build.
class Hud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        ASSERT_TRUE(temporary.IsValid());
        std::filesystem::create_directories(temporary.Path() / "data" / "sprites");
        std::filesystem::current_path(temporary.Path());
    }
    void TearDown() override
    {
        SpriteLibrary::Clear();
        std::filesystem::current_path(previous);
    }

    void CopyPictures(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / name,
                                       temporary.Path() / "data" / "sprites" / name);
        }
    }

    // The UI camera's projection over a black 1024 x 768 frame.
    static void BeginFrame()
    {
        glViewport(0, 0, 1024, 768);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 1024.0, 768.0, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The frame read back, top row first as the UI camera counts rows.
    void ReadFrame()
    {
        glFinish();
        std::vector<unsigned char> rgb(1024 * 768 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 1024, 768, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        frame.assign(1024 * 768, Pixel());
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(767 - y) * 1024 + x) * 3];
                frame[static_cast<size_t>(y) * 1024 + x] = Pixel{p[0], p[1], p[2]};
            }
        }
    }

    const Pixel& At(int x, int y) const { return frame[static_cast<size_t>(y) * 1024 + x]; }

    int MostGreenOrBlue() const
    {
        int most = 0;
        for (const Pixel& p : frame) {
            most = std::max(most, std::max(p.g, p.b));
        }
        return most;
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-hud"};
    std::filesystem::path previous;
    std::vector<Pixel> frame;
};

}

TEST_F(Hud, TheOverlayReddensTheEdgesAsTheSettlerStarves)
{
    CopyPictures({"overlay.tga"});
    HungerOverlay overlay;
    ASSERT_TRUE(overlay.HasTexture());

    overlay.SetIntensity(0.29f);
    BeginFrame();
    overlay.Render(1024.0f, 768.0f);
    ReadFrame();
    EXPECT_EQ(At(0, 0).r, 0) << "below three tenths nothing is drawn";

    overlay.SetIntensity(1.0f);
    BeginFrame();
    overlay.Render(1024.0f, 768.0f);
    ReadFrame();
    // Red only, strongest in the corners (furthest from the ellipse), clear at the centre.
    EXPECT_EQ(MostGreenOrBlue(), 0);
    EXPECT_EQ(At(512, 384).r, 0);
    EXPECT_GT(At(0, 0).r, 60);
    EXPECT_GT(At(1023, 767).r, 60);
    EXPECT_GT(At(0, 384).r, 20);
    EXPECT_GT(At(0, 0).r, At(256, 192).r);

    // At half hunger the ellipse touches the middle of each edge: only the corners redden.
    overlay.SetIntensity(0.5f);
    BeginFrame();
    overlay.Render(1024.0f, 768.0f);
    ReadFrame();
    EXPECT_GT(At(0, 0).r, 0);
    EXPECT_EQ(At(512, 767).r, 0);
    EXPECT_EQ(At(0, 384).r, 0);
}

TEST_F(Hud, WithoutItsTextureTheOverlayIsAPlainFade)
{
    HungerOverlay overlay;  // no overlay.tga in this folder
    EXPECT_FALSE(overlay.HasTexture());
    overlay.SetIntensity(1.0f);
    BeginFrame();
    overlay.Render(1024.0f, 768.0f);
    ReadFrame();
    EXPECT_EQ(MostGreenOrBlue(), 0);
    // The vertex alpha alone: the corner lies half way from the outer rectangle to the
    // centre, so each pass covers it by about a half: 1 - 0.5 x 0.514 of full red.
    EXPECT_NEAR(At(0, 0).r, 190, 8);
    EXPECT_EQ(At(512, 384).r, 0);
}

TEST_F(Hud, TheOverlayLeavesTheStateAsItFoundIt)
{
    CopyPictures({"overlay.tga"});
    HungerOverlay overlay;
    overlay.SetIntensity(0.8f);
    BeginFrame();
    glEnable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    overlay.Render(1024.0f, 768.0f);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
}

TEST_F(Hud, TheMarkersStandUprightWhereTheArrowsPoint)
{
    CopyPictures({"arrow.tga", "arrow_home.tga"});
    ASSERT_EQ(SpriteLibrary::LoadFolder(KIV::Core::String("data/sprites/")), 2);
    std::unique_ptr<World> world = World::Create();
    ASSERT_NE(world, nullptr);
    const KIV::Core::Colour<float, 1> black(0.0f, 0.0f, 0.0f, 1.0f);
    World::AddPlanet(0, 1, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f, black, 64);   // home
    World::AddPlanet(1, 2, Vector2<float>(0.0f, 30.0f), 3.0f, 1.0f, black, 64);  // a tundra
    NavigationArrows arrows;
    arrows.Rebuild(Vector2<float>(10.0f, 0.0f), [](const Vector2<float>&, float) { return false; });
    ASSERT_EQ(arrows.GetArrows().size(), 2u);

    BeginFrame();
    arrows.Draw(1024.0f, 768.0f, Quaternion());
    ReadFrame();
    World::Destroy(std::move(world));

    // Home lies along world -x, to the screen's right: the marker at (819.2, 384), 51 pixels
    // across. Upright, its cabin's red roof is above the centre and its log wall below.
    const Pixel roof = At(819, 384 - 6);
    const Pixel wall = At(819 - 8, 384 + 6);
    EXPECT_GT(roof.r, 120);
    EXPECT_LT(roof.g * 10, roof.r * 6) << "roof " << roof.r << " " << roof.g << " " << roof.b;
    EXPECT_GT(wall.r, 100);
    EXPECT_GT(wall.g * 10, wall.r * 6) << "wall " << wall.r << " " << wall.g << " " << wall.b;
    EXPECT_EQ(At(819 + 30, 384).r, 0);  // beyond the badge's edge

    // The tundra, at (-10, 30) from the truck: a marker at 0.3 of the window along that way,
    // the screen's x mirrored, its green globe at the centre.
    const float angle = std::atan2(30.0f, -10.0f);
    const int x = static_cast<int>(512.0f - 0.3f * 1024.0f * std::cos(angle));
    const int y = static_cast<int>(384.0f - 0.3f * 768.0f * std::sin(angle));
    const Pixel globe = At(x, y);
    EXPECT_GT(globe.g, globe.r) << "globe " << globe.r << " " << globe.g << " " << globe.b;
    EXPECT_GT(globe.g, globe.b);
    EXPECT_EQ(At(512, 384).r + At(512, 384).g + At(512, 384).b, 0);
}
