// The star field: its 101 layers as the core's generator lays them out, the spin they share
// the frame time of, a field whose pictures are missing, its stars' footprints: how far they
// reach and the frame they draw, compared with the field drawn as whole squares, and the ground
// drawn from its copy at the scale it lands on screen, compared with the layer drawn itself,
// and the field left out where the planets drawn over it cover it.
#include "game/ui/Background.h"
#include "game/GameCamera.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "image/Bitmap.h"
#include "render/Camera.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using KIV::Core::Vector3;

namespace
{

double now = 0.0;
double Now()
{
    return now;
}

// Runs in a folder whose data/sprites/ holds the built star pictures, or nothing.
class StarField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        std::filesystem::create_directories(root / "data" / "sprites");
        std::filesystem::current_path(root);
        KIV::System::OSLayer::SetTimeSource(Now);
    }
    void TearDown() override
    {
        KIV::System::OSLayer::SetTimeSource(nullptr);
        std::filesystem::current_path(previous);
    }
    void CopyPictures()
    {
        for (const char* name : {"stars.tga", "stars_bg.tga"}) {
            std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / name,
                                       root / "data" / "sprites" / name);
        }
    }
    KIV::Core::Testing::TemporaryFolder temporary{"relprst-stars"};
    std::filesystem::path root;
    std::filesystem::path previous;
};

// The field as it was drawn before it drew its stars alone, the reference picture: every layer with a
// texture is one whole textured square. Only the layers from first to count are drawn. The same
// square started from its next corner is split along its other diagonal: the same picture
// but for the rounding of the rasterizer, which tells how exact the reference itself is.
void DrawWholeSquares(const Background& field, size_t count, bool otherDiagonal = false, size_t first = 0)
{
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (size_t i = first; i < std::min(count, field.GetLayers().size()); ++i) {
        const StarLayer& layer = *field.GetLayers()[i];
        if (!layer.texture) {
            continue;
        }
        layer.texture->Bind(nullptr);
        glPushMatrix();
        glTranslatef(layer.position.x, layer.position.y, layer.position.z);
        glRotatef(layer.angle, 0.0f, 0.0f, 1.0f);
        const float s = layer.size / 2.0f;
        const float r = layer.repeat;
        const float corners[4][4] = {{0.0f, 0.0f, -s, -s}, {0.0f, r, -s, s}, {r, r, s, s}, {r, 0.0f, s, -s}};
        glBegin(GL_QUADS);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (int k = 0; k < 4; ++k) {
            const float(&corner)[4] = corners[(k + (otherDiagonal ? 3 : 0)) % 4];
            glTexCoord2f(corner[0], corner[1]);
            glVertex2f(corner[2], corner[3]);
        }
        glEnd();
        glPopMatrix();
    }
    glDepthMask(GL_TRUE);
}

// The largest difference of one channel between two frames, and how many channels differ.
std::pair<int, size_t> Difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int largest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(int(a[i]) - int(b[i]));
        largest = std::max(largest, difference);
        differing += difference != 0 ? 1 : 0;
    }
    return {largest, differing};
}

// The ground layer drawn through the tile, as the field draws it.
void DrawGroundTiled(GroundTile& tile, const Background& field)
{
    const KIV::Render::MatricesInForce view = KIV::Render::GetMatricesInForce();
    glDepthMask(GL_FALSE);
    tile.Draw(*field.GetLayers()[0], view.projectionView, view.viewport);
    glDepthMask(GL_TRUE);
}

// Peak signal to noise of two RGBA frames over their colour channels, in dB.
double PSNR(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double squares = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 != 3) {
            const double difference = double(a[i]) - double(b[i]);
            squares += difference * difference;
            ++count;
        }
    }
    return squares == 0.0 ? std::numeric_limits<double>::infinity()
                          : 10.0 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(count)));
}

// One frame through a world camera aimed as the field's frame aims it, read back as RGBA.
std::vector<unsigned char> Frame(int width, int height, const std::function<void()>& draw)
{
    KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    camera.SetFarClip(50000.0f);
    camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(width, height));
    GameCamera::AimAtOrigin(&camera);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.BeginFrame();
    draw();
    camera.EndFrame();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A texture of side texels, transparent but for the given texels, which are opaque white.
KIV::Render::Texture2DStatic* Picture(int side, const std::vector<std::pair<int, int>>& opaque)
{
    std::vector<unsigned char> texels(static_cast<size_t>(side) * side * 4, 0);
    for (const auto& [x, y] : opaque) {
        std::fill_n(texels.begin() + (static_cast<size_t>(y) * side + x) * 4, 4, 255);
    }
    auto* bitmap = new KIV::Image::Bitmap({side, side}, KIV::Image::FORMAT_R8G8B8A8, texels.data(), true, false);
    auto* texture = new KIV::Render::Texture2DStatic(bitmap, bitmap);
    bitmap->RemoveReference();
    texture->Allocate();
    return texture;
}

}

TEST_F(StarField, UsageExample)
{
    CopyPictures();
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    ASSERT_EQ(field.GetLayers().size(), 101u);

    // The deep-space ground far behind everything, never turning.
    const StarLayer& ground = *field.GetLayers()[0];
    EXPECT_EQ(ground.position.z, 20000.0f);
    EXPECT_EQ(ground.size, 100000.0f);
    EXPECT_EQ(ground.repeat, 15.0f);
    EXPECT_EQ(ground.speed, 0.0f);
    EXPECT_EQ(ground.angle, 0.0f);
    ASSERT_NE(ground.texture, nullptr);
    EXPECT_EQ(ground.texture->GetAddressingMode(0), KIV::Render::Texture::ADDRESS_REPEAT);

    // The hundred star layers from the same draws, in the same order: y, x, speed, angle.
    KIV::Core::Math::SeedRandom(2024);
    for (int i = 0; i < Background::STAR_LAYER_COUNT; ++i) {
        SCOPED_TRACE(i);
        const float depth = static_cast<float>(i) / 100.0f * 1300.0f + 200.0f;
        const float extent = depth / 1500.0f * 800.0f + 2000.0f;
        const float u1 = KIV::Core::Math::Random(1.0f);
        const float u2 = KIV::Core::Math::Random(1.0f);
        const float u3 = KIV::Core::Math::Random(1.0f);
        const float angle = u3 != 0.0f ? KIV::Core::Math::Random(6.2831855f) : 0.0f;
        const StarLayer& layer = *field.GetLayers()[i + 1];
        EXPECT_FLOAT_EQ(layer.position.x, u2 * extent - extent / 2.0f);
        EXPECT_FLOAT_EQ(layer.position.y, u1 * extent - extent / 2.0f);
        EXPECT_FLOAT_EQ(layer.position.z, depth);
        EXPECT_EQ(layer.size, 500.0f);
        EXPECT_EQ(layer.repeat, 2.0f);
        EXPECT_FLOAT_EQ(layer.speed, u3 * 1.5f);
        EXPECT_FLOAT_EQ(layer.angle, angle);
        EXPECT_NE(layer.texture, nullptr);
    }
    EXPECT_FLOAT_EQ(field.GetLayers()[1]->position.z, 200.0f);
    EXPECT_FLOAT_EQ(field.GetLayers()[100]->position.z, 1487.0f);
}

TEST_F(StarField, TheSpinSharesOneFrameTime)
{
    CopyPictures();
    Background first;
    Background second;
    now += 100.0;
    first.DrawElement(nullptr, 0);  // whatever time passed before this test
    std::vector<float> before;
    for (const auto& layer : first.GetLayers()) {
        before.push_back(layer->angle);
    }
    now += 0.5;
    first.DrawElement(nullptr, 0);   // half a second later
    second.DrawElement(nullptr, 0);  // the same frame: about nothing
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const StarLayer& layer = *first.GetLayers()[i];
        EXPECT_FLOAT_EQ(layer.angle, before[i] + 0.5f * layer.speed);
    }
    EXPECT_EQ(first.GetLayers()[0]->angle, 0.0f);  // a layer without speed keeps its angle
    KIV::Core::Math::SeedRandom(7);
    Background third;
    const float angle = third.GetLayers()[5]->angle;
    third.DrawElement(nullptr, 0);
    EXPECT_FLOAT_EQ(third.GetLayers()[5]->angle, angle);
}

TEST_F(StarField, WithoutItsPicturesTheFieldDrawsNothingAndSaysSo)
{
    KIV::Core::Testing::LogCapture log;
    Background field;
    for (const auto& layer : field.GetLayers()) {
        EXPECT_EQ(layer->texture, nullptr);
    }
    EXPECT_TRUE(log.Contains("Star field: 101 of its 101 layers have no texture"));
    field.DrawElement(nullptr, 0);  // and no white squares: nothing to bind, nothing drawn
}

TEST(BackgroundInstancer, MakesAndFreesFields)
{
    auto* instancer = new BackgroundInstancer();
    KIV::Core::Testing::LogCapture log;  // the pictures are not in the working folder here
    Pelvar::Core::Decorator* decorator = instancer->MakeDecorator("galaxy", "");
    ASSERT_NE(dynamic_cast<Background*>(decorator), nullptr);
    EXPECT_EQ(decorator->MakeElementData(nullptr), 0u);
    decorator->FreeElementData(0);
    instancer->FreeDecorator(decorator);
    instancer->FreeDecorator(nullptr);
    instancer->RemoveReference();  // the last reference frees the instancer
}

TEST(StarSprites, FootprintsReachAsFarAsTheFilterDoes)
{
    // A 16-texel picture. The linear filter reads a texel from half a texel beyond it; a
    // texel of mipmap level 1 is a 2 x 2 block, seen a block beyond its block. Footprints are
    // clipped to the square and never overlap.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> opaque;
        float repeat;
        int level;
        float area;  // in texels
        int boxes;
    };
    const Case cases[] = {
        {"one texel", {{5, 6}}, 1.0f, 0, 2.0f * 2.0f, 1},
        {"two texels touching at a corner: one star", {{5, 6}, {6, 7}}, 1.0f, 0, 3.0f * 3.0f, 1},
        {"two stars a texel apart only touch", {{5, 6}, {7, 6}}, 1.0f, 0, 2.0f * 4.0f, 2},
        {"on the picture's corner, clipped", {{0, 0}}, 1.0f, 0, 1.5f * 1.5f, 1},
        {"on the corner, repeated twice", {{0, 0}}, 2.0f, 0, 1.5f * 1.5f + 2.0f * 3.0f + 4.0f, 4},
        {"one texel at level 1", {{5, 6}}, 1.0f, 1, 6.0f * 6.0f, 1},
        {"apart at level 0, overlapping at level 1: merged", {{5, 6}, {7, 6}}, 1.0f, 1, 8.0f * 6.0f, 1},
        {"nothing", {}, 1.0f, 4, 0.0f, 0},
        {"at the coarsest level", {{5, 6}}, 1.0f, 4, 16.0f * 16.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KIV::Render::Texture2DStatic* texture = Picture(16, c.opaque);
        StarSprites sprites(*texture);
        ASSERT_TRUE(sprites.IsValid());
        EXPECT_EQ(sprites.GetLevelCount(), 5);
        const std::vector<StarSprites::Box>& boxes = sprites.GetFootprints(c.repeat, c.level);
        EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes);
        const float side = 16.0f * c.repeat;
        EXPECT_FLOAT_EQ(sprites.GetCoverage(c.repeat, c.level), c.area / (side * side));
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(boxes[i].x0, 0.0f);
            EXPECT_GE(boxes[i].y0, 0.0f);
            EXPECT_LE(boxes[i].x1, side);
            EXPECT_LE(boxes[i].y1, side);
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const bool overlap = boxes[i].x0 < boxes[j].x1 && boxes[j].x0 < boxes[i].x1 &&
                                     boxes[i].y0 < boxes[j].y1 && boxes[j].y0 < boxes[i].y1;
                EXPECT_FALSE(overlap) << i << " and " << j;
            }
        }
        texture->RemoveReference();
    }
}

TEST_F(StarField, StarsDrawTheSamePictureForAFractionOfTheFill)
{
    CopyPictures();
    struct Case
    {
        const char* name;
        unsigned seed;
        float spin;  // seconds the layers turn before the frame
        int width;
        int height;
    };
    // The small frames shrink the deepest layers below a pixel a texel: mipmaps come in.
    const Case cases[] = {
        {"the menu's frame", 2024, 0.0f, 1024, 768},
        {"turned for a minute", 7, 60.0f, 1024, 768},
        {"a small window", 99, 3.0f, 320, 240},
        {"a thumbnail", 5, 0.5f, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KIV::Core::Math::SeedRandom(c.seed);
        Background field;
        for (const auto& layer : field.GetLayers()) {
            layer->Update(c.spin);
        }
        // Over the ground as the field draws it (its own test below compares it with the layer's).
        GroundTile tile;
        const std::vector<unsigned char> stars = Frame(c.width, c.height, [&] { field.DrawElement(nullptr, 0); });
        const std::vector<unsigned char> whole = Frame(c.width, c.height, [&] {
            DrawGroundTiled(tile, field);
            DrawWholeSquares(field, 101, false, 1);
        });
        const std::vector<unsigned char> turned = Frame(c.width, c.height, [&] {
            DrawGroundTiled(tile, field);
            DrawWholeSquares(field, 101, true, 1);
        });
        const std::vector<unsigned char> ground = Frame(c.width, c.height, [&] { DrawGroundTiled(tile, field); });
        // At most one level per channel, or as far as the whole squares stray from themselves:
        // the rasterizer rounds each triangle's texture coordinates its own way, and on the
        // sharp edge of a star a rounding may move the two filter weights by one level each.
        // Where mipmaps are sampled it also picks the levels and their weights per block of
        // pixels from each triangle's own derivatives: a third weight, a level more, on one
        // channel in a thousand at most. Which channels a rounding tips over a level depends
        // on the ground beneath as well, so their count is held to a quarter more than the
        // whole squares' own.
        const bool minified = c.width < 1024;
        const auto [largest, differing] = Difference(stars, whole);
        const auto [ownLargest, ownDiffering] = Difference(turned, whole);
        EXPECT_LE(largest, std::max(minified ? 2 : 1, ownLargest));
        EXPECT_LE(differing, std::max(ownDiffering + ownDiffering / 4, minified ? stars.size() / 1000 : 0));
        EXPECT_GT(Difference(whole, ground).second, stars.size() / 4000);  // the stars are there
    }
    // The star picture is nearly all transparent; the deep-space ground is opaque, one square.
    KIV::Core::Math::SeedRandom(1);
    Background field;
    const StarSprites* stars = field.GetLayers()[1]->stars;
    const StarSprites* ground = field.GetLayers()[0]->stars;
    ASSERT_NE(stars, nullptr);
    ASSERT_NE(ground, nullptr);
    EXPECT_GT(stars->GetStarCount(), 10);
    EXPECT_LT(stars->GetCoverage(2.0f, 0), 0.03f);
    EXPECT_FLOAT_EQ(ground->GetCoverage(15.0f, 0), 1.0f);
}

// The layers draw their texels in place of the colour; whoever draws next finds the texture
// environment and the active unit as they were.
TEST_F(StarField, LeavesTheTextureEnvironmentAsItFoundIt)
{
    CopyPictures();
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glActiveTexture(GL_TEXTURE1);
    Frame(1024, 768, [&] { field.DrawElement(nullptr, 0); });
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_ADD);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TEST_F(StarField, TheGroundIsDrawnFromACopyAtItsScaleOnScreen)
{
    CopyPictures();
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    GroundTile tile;
    struct Case
    {
        const char* name;
        int width;
        int height;
        float eyeX;
        float turn;  // degrees the camera's up is turned from y
        float back;  // the eye's distance from the world plane
        bool tiled;
        int made;    // copies made by the tile so far
    };
    // The game's views: the menu's, moved and turned as the camera follows the settler, pulled
    // back for a flight; a smaller window gives another scale, and a thumbnail shrinks the
    // ground below a pixel a texel, where its mipmaps are sampled as the layer samples them.
    const Case cases[] = {
        {"the menu's view", 1024, 768, 0.0f, 0.0f, 10.0f, true, 1},
        {"the same view again", 1024, 768, 0.0f, 0.0f, 10.0f, true, 1},
        {"moved and turned", 1024, 768, 3.0f, 37.0f, 3.0f, true, 1},
        {"pulled back", 1024, 768, -40.0f, 200.0f, 29.0f, true, 1},
        {"a smaller window", 800, 600, 0.0f, 0.0f, 10.0f, true, 2},
        {"a thumbnail", 64, 48, 0.0f, 0.0f, 10.0f, false, 2},
        {"the menu's view once more", 1024, 768, 0.0f, 0.0f, 10.0f, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = [&](const std::function<void()>& draw) {
            KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
            camera.SetFarClip(50000.0f);
            camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(c.width, c.height));
            const float radians = c.turn * KIV::Core::Math::PI / 180.0f;
            camera.SetUp(Vector3<float>(-std::sin(radians), std::cos(radians), 0.0f));
            camera.SetEye(Vector3<float>(c.eyeX, 0.0f, -c.back));
            camera.SetFocus(Vector3<float>(c.eyeX, 0.0f, 0.0f));
            glClearColor(0.3f, 0.0f, 0.0f, 1.0f);  // never shows: the ground covers it
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            camera.BeginFrame();
            draw();
            camera.EndFrame();
            std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pixels;
        };
        const std::vector<unsigned char> tiled = frame([&] { DrawGroundTiled(tile, field); });
        const std::vector<unsigned char> layer = frame([&] { DrawWholeSquares(field, 1); });
        EXPECT_EQ(tile.IsUsed(), c.tiled);
        EXPECT_EQ(tile.GetMadeCount(), c.made);
        if (!c.tiled) {
            EXPECT_EQ(Difference(tiled, layer), (std::pair<int, size_t>(0, 0)));
            continue;
        }
        // A texel of the copy a pixel: a repeat spans as many pixels as the copy has texels, to
        // within a 32nd (a copy is kept while the scale strays less).
        const float pixelsPerTexel = static_cast<float>(c.height) / 2.0f / std::tan(22.5f * KIV::Core::Math::PI / 180.0f) *
                                     (100000.0f / 15.0f / 128.0f) / (20000.0f + c.back);
        const float texels = pixelsPerTexel * 128.0f * GroundTile::TEXELS_A_PIXEL;
        EXPECT_NEAR(tile.GetWidth(), texels, texels / 32.0f);
        EXPECT_NEAR(tile.GetHeight(), texels, texels / 32.0f);
        // Each pixel the filtered colour of a point at most half a pixel away: soft clouds
        // change by a level or so, a dim star's edge by more (about 41 dB in all). A copy
        // turned, mirrored or moved by a pixel falls below (about 36 dB).
        EXPECT_GT(PSNR(tiled, layer), 40.0);
        EXPECT_LT(Difference(tiled, layer).first, 96);
    }
}

// Where the planets' drawing covers the field with opaque colour, the field draws neither its
// ground nor its stars, and the frame is the one with the field drawn whole: the home
// planet (body and sky) and a moon (a body alone) seen as the menu sees them, close up and
// turned as the camera follows the settler, pulled back, and inside a clip the UI had set.
// Drawn alone, the field shows the holes it leaves, so the cut is real; a view that sees the
// plane aslant cuts nothing.
TEST_F(StarField, NothingIsDrawnThatAPlanetCovers)
{
    CopyPictures();
    for (const char* name : {"grass.tga", "clouds.tga"}) {
        std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / name,
                                   root / "data" / "sprites" / name);
    }
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    std::unique_ptr<World> world = World::Create();
    ASSERT_NE(world, nullptr);
    KIV::Core::Math::SeedRandom(20261216);
    World::CreatePlanetAt(Planet::TYPE_GRASS, KIV::Core::Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    World::CreatePlanetAt(Planet::TYPE_MOON, KIV::Core::Vector2<float>(5.0f, 1.5f), 0.8f, 0.8f, 1.0f);
    const Planet& home = *World::GetPlanet(0);
    // The sky is opaque some way above the ground: the disc reaches past the highest terrain.
    float highest = 0.0f;
    for (const float height : home.GetHeights()) {
        highest = std::max(highest, height);
    }
    EXPECT_GT(home.GetOpaqueRadius(), home.GetRadius() + highest);

    struct Case
    {
        const char* name;
        float eyeX;
        float eyeY;
        float back;
        float turn;   // degrees the camera's up is turned from y
        float aslant;  // the eye's sideways step from above the focus
        bool clipped;  // drawn inside a scissor box the UI had set
        size_t discs;
    };
    const Case cases[] = {
        {"the menu's view", 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, false, 2},
        {"following the settler", 0.4f, 2.3f, 3.0f, 20.0f, 0.0f, false, 1},
        {"pulled back", 2.0f, 1.0f, 29.0f, 200.0f, 0.0f, false, 2},
        {"inside a clip", 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, true, 2},
        {"aslant", 0.0f, 0.0f, 10.0f, 0.0f, 3.0f, false, 0},
    };
    const GLint clip[4] = {100, 80, 800, 600};
    GameCamera gameCamera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenDisc> covered;
        const auto frame = [&](bool cut, bool planets) {
            KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
            camera.SetFarClip(50000.0f);
            camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(1024, 768));
            const float radians = c.turn * 3.14159265f / 180.0f;
            camera.SetUp(Vector3<float>(-std::sin(radians), std::cos(radians), 0.0f));
            camera.SetEye(Vector3<float>(c.eyeX + c.aslant, c.eyeY, -c.back));
            camera.SetFocus(Vector3<float>(c.eyeX, c.eyeY, 0.0f));
            glClearColor(0.4f, 0.0f, 0.0f, 1.0f);  // the ground covers it where drawn
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            camera.BeginFrame();
            const KIV::Render::MatricesInForce view = KIV::Render::GetMatricesInForce();
            covered = cut ? Background::FindCovered(*world, view.projectionView, view.viewport) : std::vector<ScreenDisc>();
            if (c.clipped) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(clip[0], clip[1], clip[2], clip[3]);
            }
            field.DrawLayers(covered);
            // The scissor as it was: the cut sets its own boxes inside it.
            GLint box[4] = {};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), c.clipped ? GL_TRUE : GL_FALSE);
            if (c.clipped) {
                EXPECT_TRUE(std::equal(std::begin(box), std::end(box), std::begin(clip)));
                glDisable(GL_SCISSOR_TEST);
            }
            if (planets) {
                // As the game draws its world.
                glDisable(GL_CULL_FACE);
                glEnable(GL_TEXTURE_2D);
                glEnable(GL_ALPHA_TEST);
                glColor4ub(255, 255, 255, 255);
                gameCamera.ComputeVisibleArea(&camera);
                World::UpdateVisibility(gameCamera.GetVisibleCircle());
                World::RenderBack();
                World::RenderFront();
                glDisable(GL_ALPHA_TEST);
            }
            camera.EndFrame();
            std::vector<unsigned char> pixels(static_cast<size_t>(1024) * 768 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pixels;
        };
        const std::vector<unsigned char> whole = frame(false, true);
        const std::vector<unsigned char> cut = frame(true, true);
        ASSERT_EQ(covered.size(), c.discs);
        EXPECT_EQ(Difference(cut, whole), (std::pair<int, size_t>(0, 0)));

        // The field alone: the clear colour inside each disc where it reaches the viewport,
        // the ground just outside it.
        const std::vector<unsigned char> holes = frame(true, false);
        const auto isClear = [&](float x, float y) {
            const unsigned char* p = &holes[(static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4];
            return p[0] == 102 && p[1] == 0 && p[2] == 0;
        };
        for (const ScreenDisc& disc : covered) {
            const float x = std::clamp(disc.x, 8.0f, 1015.0f);
            const float y = std::clamp(disc.y, 8.0f, 759.0f);
            if (std::hypot(x - disc.x, y - disc.y) < disc.radius - 8.0f) {
                EXPECT_TRUE(isClear(x, y));
            }
            const float beyond = disc.x + disc.radius + 4.0f;
            if (beyond >= 0.0f && beyond < 1024.0f && disc.y >= 0.0f && disc.y < 768.0f) {
                EXPECT_FALSE(isClear(beyond, disc.y));
            }
        }
    }
    World::Destroy(std::move(world));
}
