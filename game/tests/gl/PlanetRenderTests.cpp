// A grassland planet drawn for real on Mesa's GL through a perspective camera looking at it,
// read back pixel by pixel: the black body, the sky gradient over it growing darker outward,
// the bands of a planet whose textures are missing, and the textured bands drawn only where
// their texels show, compared with the whole strips. Each test runs in a folder of its own
// whose data/sprites/ holds either clear (fully transparent) pictures made by the sprite tool,
// so that only the sky and the body show, or nothing at all.
#include "game/GameCamera.h"
#include "game/tests/gl/DisplayHost.h"
#include "game/tests/gl/PlanetReferenceDrawing.h"
#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/tests/TemporaryFolder.h"
#include "render/Camera.h"

#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using KIV::Render::Camera;

namespace
{

struct Pixel
{
    float r, g, b;
};

class PlanetPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        ASSERT_TRUE(temporary.IsValid());
        root = temporary.Path();
        std::filesystem::create_directories(root / "data" / "sprites");
        std::filesystem::current_path(root);
        camera = std::make_unique<Camera>(Camera::PROJECTION_PERSPECTIVE);
        camera->SetFarClip(50000.0f);
        GameCamera::AimAtOrigin(camera.get());  // from (0, 0, -10), y up
    }
    void TearDown() override
    {
        World::Destroy(std::move(world));
        camera.reset();
        std::filesystem::current_path(previous);
    }

    // A picture of the name in data/sprites/, every texel clear.
    void MakeClearPicture(const std::string& name)
    {
        const std::filesystem::path source = root / (name + ".txt");
        std::ofstream out(source);
        out << "palette\nt 00000000\npixels\n";
        for (int y = 0; y < 8; ++y) {
            out << "tttttttt\n";
        }
        out.close();
        const std::string command = std::string("'") + RELPRST_SPRITE_TOOL + "' '" + source.string() + "' '" +
                                    (root / "data" / "sprites" / (name + ".tga")).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The home planet of a game: a grassland of radius 2 at the origin.
    Planet* MakeHomePlanet()
    {
        world = World::Create();
        Math::SeedRandom(20261216);
        return World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    }

    // One frame of the world as the game draws it: visibility, back layers, front layers
    // and bodies, on a black screen.
    void Draw()
    {
        camera->BeginFrame();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gameCamera.ComputeVisibleArea(camera.get());
        World::UpdateVisibility(gameCamera.GetVisibleCircle());
        World::RenderBack();
        World::RenderFront();
        glFinish();
    }

    // The colour drawn at a world point (call between Draw and EndFrame).
    Pixel At(const Vector2<float>& point)
    {
        Vector2<float> window;
        camera->ProjectPoint(window, Vector3<float>(point.x, point.y, 0.0f));
        unsigned char rgba[4] = {};
        glReadPixels(static_cast<int>(window.x), static_cast<int>(window.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return Pixel{rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f};
    }

    // The direction of the angle, and the segment near the given one whose terrain (with its
    // neighbours) lies lowest or highest.
    static Vector2<float> Direction(float angle) { return Vector2<float>(-std::sin(angle), std::cos(angle)); }
    static int Extreme(const Planet& planet, int from, int to, bool lowest, float& height)
    {
        int best = from;
        height = lowest ? 1e9f : -1e9f;
        for (int i = from; i <= to; ++i) {
            float worst = lowest ? -1e9f : 1e9f;
            for (int j = i - 3; j <= i + 3; ++j) {
                const float h = planet.GetHeight((j + 256) % 256);
                worst = lowest ? std::max(worst, h) : std::min(worst, h);
            }
            if (lowest ? worst < height : worst > height) {
                height = worst;
                best = i;
            }
        }
        return best;
    }

    // The game's own pictures of the bands, from the build.
    void CopyPictures()
    {
        for (const char* name : {"grass.tga", "clouds.tga"}) {
            std::filesystem::copy_file(std::filesystem::path(RELPRST_DATA_DIR) / "sprites" / name,
                                       root / "data" / "sprites" / name);
        }
    }

    KIV::Core::Testing::TemporaryFolder temporary{"relprst-planets"};
    std::filesystem::path root;
    std::filesystem::path previous;
    std::unique_ptr<Camera> camera;
    GameCamera gameCamera;  // the visible area the planets are tested against
    std::unique_ptr<World> world;  // current while it lives
};

using PlanetReference::DrawWholeStrip;
using PlanetReference::DrawBodyFan;

}

TEST_F(PlanetPicture, UsageExample)
{
    MakeClearPicture("grass");
    MakeClearPicture("clouds");
    Planet* planet = MakeHomePlanet();
    ASSERT_NE(planet, nullptr);
    ASSERT_TRUE(planet->GetFrontLayers()[0]->HasTexture());  // the clear grass, so only sky and body show
    ASSERT_TRUE(planet->GetBackLayers()[6]->HasTexture());
    Draw();

    // The body is black at the centre.
    const Pixel centre = At(Vector2<float>(0.0f, 0.0f));
    EXPECT_LT(centre.r + centre.g + centre.b, 0.05f);

    // Beside the planet, where the terrain lies low (on the screen's right, world -x): just
    // above the surface the sky is about (0.42, 0.68, 1.0), darker further out.
    float low = 0.0f;
    const int i = Extreme(*planet, 48, 80, true, low);
    ASSERT_LT(low, 0.3f) << "the terrain leaves room for the sky";
    const Vector2<float> out = Direction(static_cast<float>(i) / 256.0f * Math::TWO_PI);
    const Pixel sky = At(out * (2.0f + 0.4f));
    EXPECT_NEAR(sky.r, 0.42f, 0.04f);
    EXPECT_NEAR(sky.g, 0.68f, 0.04f);
    EXPECT_NEAR(sky.b, 1.0f, 0.04f);
    float previousBlue = sky.b;
    for (float altitude : {1.0f, 1.6f, 2.2f}) {
        SCOPED_TRACE(altitude);
        const Pixel further = At(out * (2.0f + altitude));
        EXPECT_LT(further.b, previousBlue - 0.05f);
        EXPECT_LT(further.r, further.b);  // still blue, only darker
        previousBlue = further.b;
    }
    EXPECT_LT(previousBlue, 0.15f);  // nearly black at 2.2 above the circle

    // Where the terrain rises above the base circle the body covers the bright sky bands.
    float high = 0.0f;
    const int top = Extreme(*planet, 0, 255, false, high);
    ASSERT_GT(high, 0.1f);
    const Vector2<float> up = Direction(static_cast<float>(top) / 256.0f * Math::TWO_PI);
    const Pixel inside = At(up * (2.0f + high * 0.5f));  // at most 2.35 out: on screen at any angle
    EXPECT_LT(inside.r + inside.g + inside.b, 0.05f);

    // What the planet leaves behind: texturing off, blending on, no culling.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    camera->EndFrame();
}

TEST_F(PlanetPicture, APlanetOffScreenDrawsNothing)
{
    world = World::Create();
    Math::SeedRandom(5);
    Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(60.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    Draw();
    EXPECT_FALSE(planet->IsVisible());
    for (const Vector2<float>& p : {Vector2<float>(0, 0), Vector2<float>(3, 2), Vector2<float>(-4, -3)}) {
        const Pixel pixel = At(p);
        EXPECT_LT(pixel.r + pixel.g + pixel.b, 0.01f);
    }
    camera->EndFrame();
}

TEST_F(PlanetPicture, WithoutItsTexturesTheBandsDrawUntextured)
{
    Planet* planet = MakeHomePlanet();
    ASSERT_NE(planet, nullptr);
    for (const auto& layer : planet->GetFrontLayers()) {
        EXPECT_FALSE(layer->HasTexture());
    }
    EXPECT_EQ(planet->GetFrontLayers()[0]->GetRepeatCount(), 21);
    Draw();

    // The front grass is a black band from just below the terrain to 0.5 above it, so where
    // the sky showed a little over a low stretch of terrain it is black now.
    float low = 0.0f;
    const int i = Extreme(*planet, 48, 80, true, low);
    const float angle = static_cast<float>(i) / 256.0f * Math::TWO_PI;
    const Vector2<float> out = Direction(angle);
    const Pixel grass = At(out * (planet->GetSurfaceAltitude(angle) + 0.25f));
    EXPECT_LT(grass.r + grass.g + grass.b, 0.05f);
    // Further out the untextured clouds brighten the sky toward white.
    const Pixel cloud = At(out * (2.0f + 1.2f));
    EXPECT_GT(cloud.r, 0.5f);
    EXPECT_GT(cloud.g, 0.5f);
    camera->EndFrame();
}

TEST_F(PlanetPicture, TexturedBandsDrawOnlyWhatShowsAndTheSamePicture)
{
    CopyPictures();
    struct Case
    {
        const char* name;
        unsigned seed;
        float seconds;  // the bands turn and sway this long before the frame
        float distance; // of the eye from the planet's plane
        int width;
        int height;
    };
    // From the menu's view out to where the grass is a few pixels high and mipmaps come in.
    const Case cases[] = {
        {"the menu's view", 20261216, 0.0f, 10.0f, 1024, 768},
        {"swayed and turned", 7, 1.7f, 10.0f, 1024, 768},
        {"close up", 99, 0.6f, 4.0f, 1024, 768},
        {"far out", 5, 2.2f, 40.0f, 1024, 768},
        {"a small window", 11, 0.3f, 10.0f, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = World::Create();
        Math::SeedRandom(c.seed);
        Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
        ASSERT_NE(planet, nullptr);
        World::Update(c.seconds);
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(c.width, c.height));
        camera->SetEye(Vector3<float>(0.0f, 0.0f, -c.distance));
        camera->SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
        camera->SetUp(Vector3<float>(0.0f, 1.0f, 0.0f));
        const auto frame = [&](bool whole) {
            camera->BeginFrame();
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_ALPHA_TEST);  // as the game draws its world
            for (const auto* layers : {&planet->GetBackLayers(), &planet->GetFrontLayers()}) {
                for (const auto& layer : *layers) {
                    if (whole) {
                        DrawWholeStrip(*layer, planet->GetPosition(), true);
                    } else {
                        layer->Render(planet->GetPosition(), 0.0f);
                    }
                }
            }
            glDisable(GL_ALPHA_TEST);
            std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            camera->EndFrame();
            return pixels;
        };
        const std::vector<unsigned char> cut = frame(false);
        const std::vector<unsigned char> whole = frame(true);
        // At most one level where the rasterizer rounds a piece's coordinates its own way (two
        // where it rounds the filter's weights on a sharp edge of the picture). A cut point is
        // rounded to the rasterizer's grid, so a pixel whose centre lies within a fraction of a
        // subpixel of a radial edge may fall to the segment on the other side and be sampled at
        // that triangle's mipmap level: the sway slants the grass, whose two triangles a
        // segment then sample at far apart levels. A few such pixels in a frame are allowed.
        size_t strays = 0;
        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < cut.size(); ++i) {
            const int difference = std::abs(int(cut[i]) - int(whole[i]));
            differing += difference != 0 ? 1 : 0;
            strays += difference > 2 ? 1 : 0;
            largest = difference <= 2 ? std::max(largest, difference) : largest;
        }
        EXPECT_LE(largest, 2);
        EXPECT_LE(strays, cut.size() / 100000);
        EXPECT_LE(differing, cut.size() / 2000);
        World::Destroy(std::move(world));
    }
}

// Seen whole, a segment of the home planet is a few pixels wide and neighbours are drawn as one
// piece; close up, where a piece of two would bend the ring or move a texel by a pixel, each
// segment is its own. Joined or not, the picture is the same to the eye.
TEST_F(PlanetPicture, TexturedBandsJoinNeighbouringSegmentsOnlyWhereThePictureAllows)
{
    CopyPictures();
    struct Case
    {
        const char* name;
        float distance;  // of the eye from the planet's plane
        int width;
        int height;
        bool joins;      // whether the grass and the clouds join segments
    };
    const Case cases[] = {
        {"the menu's view", 10.0f, 1024, 768, true},
        {"far out", 40.0f, 1024, 768, true},
        {"a small window", 10.0f, 320, 240, true},
        {"as the game follows the settler", 3.0f, 1024, 768, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planet* planet = MakeHomePlanet();
        ASSERT_NE(planet, nullptr);
        World::Update(1.3f);  // turned and swayed
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(c.width, c.height));
        camera->SetEye(Vector3<float>(0.0f, 0.0f, -c.distance));
        camera->SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
        camera->SetUp(Vector3<float>(0.0f, 1.0f, 0.0f));
        const auto frame = [&](bool joined, int& pieces, int& textured) {
            pieces = 0;
            textured = 0;
            camera->BeginFrame();
            glClearColor(0.3f, 0.5f, 0.9f, 1.0f);  // a sky for the black grass to stand against
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_ALPHA_TEST);
            for (const auto* layers : {&planet->GetBackLayers(), &planet->GetFrontLayers()}) {
                for (const auto& layer : *layers) {
                    glPushMatrix();
                    glRotatef(layer->GetAngle(), 0.0f, 0.0f, 1.0f);
                    const int drawn = static_cast<int>(layer->GetDrawnPairs().size()) - 1;
                    glPopMatrix();
                    if (!layer->HasTexture()) {
                        EXPECT_EQ(drawn, layer->GetSegmentCount());  // plain bands never join
                    } else {
                        pieces += drawn;
                        textured += layer->GetSegmentCount();
                    }
                    DrawWholeStrip(*layer, planet->GetPosition(), joined);
                }
            }
            glDisable(GL_ALPHA_TEST);
            std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            camera->EndFrame();
            return pixels;
        };
        int pieces = 0;
        int textured = 0;
        const std::vector<unsigned char> joined = frame(true, pieces, textured);
        ASSERT_GT(textured, 0);
        if (c.joins) {
            EXPECT_LT(pieces, textured * 3 / 4);
            EXPECT_GE(pieces, textured / 2);  // never more than two segments a piece
        } else {
            EXPECT_EQ(pieces, textured);
        }
        const std::vector<unsigned char> apart = frame(false, pieces, textured);
        // Against the segments drawn apart, the joined picture must lie far closer than the same
        // picture moved by one pixel: its texels move by less than a pixel, and only some.
        const auto psnr = [&](const std::vector<unsigned char>& a, int shift) {
            double squares = 0.0;
            size_t count = 0;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x + shift < c.width; ++x) {
                    for (int k = 0; k < 3; ++k) {
                        const size_t i = (static_cast<size_t>(y) * c.width + x) * 4 + k;
                        const double d = static_cast<double>(a[i]) - static_cast<double>(apart[i + shift * 4]);
                        squares += d * d;
                        ++count;
                    }
                }
            }
            const double mean = squares / static_cast<double>(count);
            return mean > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mean) : 99.0;
        };
        const double joinedApart = psnr(joined, 0);
        const double movedByAPixel = psnr(apart, 1);
        EXPECT_GE(joinedApart, movedByAPixel + 9.0) << joinedApart << " dB, moved by a pixel " << movedByAPixel;
        World::Destroy(std::move(world));
    }
}

TEST_F(PlanetPicture, TexturedBandsReachAsFarAsTheirTexelsAndTheFilter)
{
    CopyPictures();
    Planet* planet = MakeHomePlanet();
    ASSERT_NE(planet, nullptr);
    const PlanetLayer& grass = *planet->GetFrontLayers()[0];
    const PlanetLayer& clouds = *planet->GetFrontLayers()[1];
    const PlanetLayer& sky = *planet->GetBackLayers()[0];
    ASSERT_TRUE(grass.HasTexture());
    ASSERT_TRUE(clouds.HasTexture());
    EXPECT_EQ(sky.GetReaches(0), nullptr);  // untextured: drawn whole
    for (const auto& layer : {&grass, &clouds}) {
        const int levels = layer->GetLevelCount();
        ASSERT_GT(levels, 1);
        float previous = 0.0f;
        for (int level = 0; level < levels; ++level) {
            SCOPED_TRACE(level);
            const std::vector<PlanetLayer::Reach>* reaches = layer->GetReaches(level);
            ASSERT_NE(reaches, nullptr);
            ASSERT_EQ(reaches->size(), 256u);
            float share = 0.0f;
            for (const PlanetLayer::Reach& reach : *reaches) {
                share += reach.from <= reach.to ? reach.to - reach.from : 0.0f;
            }
            share /= 256.0f;
            EXPECT_GE(share, previous);  // a coarser level reaches at least as far
            previous = share;
            if (level == 0) {
                EXPECT_LT(share, 0.7f);  // the pictures are mostly clear
            }
        }
        EXPECT_FLOAT_EQ(previous, 1.0f);  // the coarsest texel covers the whole picture
    }
}

TEST_F(PlanetPicture, EachTexturedBandCutToWhatItsLevelsShowDrawsAsItsWholeStrip)
{
    CopyPictures();
    struct Case
    {
        const char* name;
        bool front;     // which of the planet's lists the band is in
        size_t index;   // and which of its textured bands, in the order they are drawn
        float seconds;  // the bands turn and sway this long before the frame
        float distance; // of the eye from the planet's plane
        float above;    // the point looked at, above the planet's centre
        int width;
        int height;
        float most;     // the largest share of the whole strip's fragments the band may send
    };
    // Each segment is cut as far as the mipmap levels its own pixels sample reach: close up
    // the finest, from the menu's view a few levels down, and further out the coarsest, whose
    // texels cover nearly the whole band. Where one level alone is sampled (the high clouds
    // close up) only that level's texels count.
    const Case cases[] = {
        {"the front grass from the menu's view", true, 0, 0.0f, 10.0f, 0.0f, 1024, 768, 0.7f},
        {"the back grass swayed, close up", false, 0, 0.9f, 5.0f, 2.3f, 1024, 768, 0.6f},
        {"the front clouds from the menu's view", true, 1, 0.0f, 10.0f, 0.0f, 1024, 768, 0.9f},
        {"the high clouds turned, close up", false, 1, 2.5f, 4.0f, 3.3f, 1024, 768, 0.4f},
        {"the front grass minified", true, 0, 2.2f, 40.0f, 0.0f, 1024, 768, 1.0f},
        {"the lower back clouds minified in a small window", false, 2, 0.3f, 30.0f, 0.0f, 320, 240, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = World::Create();
        KIV::Core::Math::SeedRandom(20261216);
        Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
        ASSERT_NE(planet, nullptr);
        std::vector<const PlanetLayer*> textured;
        for (const auto& band : c.front ? planet->GetFrontLayers() : planet->GetBackLayers()) {
            if (band->HasTexture()) {
                textured.push_back(band.get());
            }
        }
        ASSERT_LT(c.index, textured.size());
        const PlanetLayer& layer = *textured[c.index];
        World::Update(c.seconds);
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(c.width, c.height));
        camera->SetEye(Vector3<float>(0.0f, c.above, -c.distance));
        camera->SetFocus(Vector3<float>(0.0f, c.above, 0.0f));
        camera->SetUp(Vector3<float>(0.0f, 1.0f, 0.0f));
        const size_t size = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        // The colours drawn with the alpha test on, as the game draws its world, over grey (the
        // front grass is black), and how often each pixel was rasterized with the test off (the
        // stencil counts every fragment).
        const auto frame = [&](bool whole, std::vector<unsigned char>& colours, std::vector<unsigned char>& counts) {
            for (const bool alphaTest : {true, false}) {
                camera->BeginFrame();
                glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
                glClearStencil(0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                if (alphaTest) {
                    glEnable(GL_ALPHA_TEST);
                } else {
                    glDisable(GL_ALPHA_TEST);
                    glEnable(GL_STENCIL_TEST);
                    glStencilFunc(GL_ALWAYS, 0, 0xFF);
                    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
                }
                if (whole) {  // its segments joined into pieces as the game joins them
                    DrawWholeStrip(layer, planet->GetPosition(), true);
                } else {
                    layer.Render(planet->GetPosition(), 0.0f);
                }
                glDisable(GL_ALPHA_TEST);
                glDisable(GL_STENCIL_TEST);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                if (alphaTest) {
                    colours.resize(size * 4);
                    glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, colours.data());
                } else {
                    counts.resize(size);
                    glReadPixels(0, 0, c.width, c.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, counts.data());
                }
                camera->EndFrame();
            }
        };
        std::vector<unsigned char> cut;
        std::vector<unsigned char> cutCounts;
        std::vector<unsigned char> whole;
        std::vector<unsigned char> wholeCounts;
        frame(false, cut, cutCounts);
        frame(true, whole, wholeCounts);

        // The texture object's filter and levels and the texture environment, which the band
        // changes to sample a level alone or to take its one colour as the constant: its
        // drawing gives them back, and the levels are those of the texture's own record, so
        // the renderer's next Bind sends only what changed.
        const auto textureState = [&]() {
            std::vector<GLint> state(4, 0);
            glBindTexture(GL_TEXTURE_2D, layer.GetTexture()->GetHandle());
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &state[0]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &state[1]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &state[2]);
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &state[3]);
            return state;
        };
        camera->BeginFrame();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
        const std::vector<GLint> before = textureState();
        layer.Render(planet->GetPosition(), 0.0f);
        const std::vector<GLint> after = textureState();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        camera->EndFrame();
        EXPECT_EQ(after, before);
        EXPECT_EQ(after[1], layer.GetTexture()->GetBaseLevel());
        EXPECT_EQ(after[2], layer.GetTexture()->GetMaxLevel());

        // The same picture, within the rounding of the pieces' own interpolation (as in
        // TexturedBandsDrawOnlyWhatShowsAndTheSamePicture), with a band that shows at all.
        size_t strays = 0;
        size_t differing = 0;
        size_t lit = 0;
        int largest = 0;
        for (size_t i = 0; i < cut.size(); ++i) {
            const int difference = std::abs(int(cut[i]) - int(whole[i]));
            differing += difference != 0 ? 1 : 0;
            strays += difference > 2 ? 1 : 0;
            largest = difference <= 2 ? std::max(largest, difference) : largest;
            lit += std::abs(int(whole[i]) - 128) > 8 && i % 4 != 3 ? 1 : 0;
        }
        EXPECT_GT(lit, size / 200);
        EXPECT_LE(largest, 2);
        EXPECT_LE(strays, std::max<size_t>(cut.size() / 100000, 2));
        EXPECT_LE(differing, cut.size() / 2000);

        // No pixel rasterized more often than by the whole strip (neighbouring pieces share
        // their cut points, so none is drawn twice), bar a pixel where a cut point rounds
        // outward, and no more fragments than the case allows: the clear rows are left out.
        size_t more = 0;
        size_t cutFragments = 0;
        size_t wholeFragments = 0;
        for (size_t i = 0; i < size; ++i) {
            more += cutCounts[i] > wholeCounts[i] ? 1 : 0;
            cutFragments += cutCounts[i];
            wholeFragments += wholeCounts[i];
        }
        EXPECT_LE(more, std::max<size_t>(size / 100000, 2));
        EXPECT_LE(static_cast<double>(cutFragments), c.most * static_cast<double>(wholeFragments));
        World::Destroy(std::move(world));
    }
}


TEST_F(PlanetPicture, TheBodyCoversExactlyThePixelsOfItsFan)
{
    struct Case
    {
        const char* name;
        int seed;
        Vector2<float> position;
        float radius;
        int segments;
        float distance;  // of the eye from the planet's plane
    };
    // Bodies of every size the game makes, from filling the screen to a few pixels across;
    // the noise's amplitude grows with the radius, so each outline has deep dents.
    const Case cases[] = {
        {"the menu's planet", 20261216, {0.0f, 0.0f}, 2.0f, 256, 10.0f},
        {"a large planet off centre", 7, {1.5f, -0.5f}, 3.5f, 256, 10.0f},
        {"a moon close up", 99, {0.3f, 0.2f}, 1.0f, 256, 3.0f},
        {"an asteroid", 5, {-0.4f, 0.6f}, 0.4f, 32, 4.0f},
        {"far out", 11, {2.0f, 1.0f}, 2.5f, 256, 200.0f},
    };
    const KIV::Core::Colour<float, 1> white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planet planet(Planet::TYPE_MOON, c.seed, c.position, c.radius, 1.0f, white, c.segments);
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(1024, 768));
        camera->SetEye(Vector3<float>(0.0f, 0.0f, -c.distance));
        camera->SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
        const auto frame = [&](bool fan) {
            camera->BeginFrame();
            gameCamera.ComputeVisibleArea(camera.get());
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (fan) {
                DrawBodyFan(planet, white);
            } else {
                planet.UpdateVisibility(gameCamera.GetVisibleCircle());
                planet.RenderFront();
            }
            std::vector<unsigned char> pixels(1024 * 768 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            camera->EndFrame();
            return pixels;
        };
        const std::vector<unsigned char> body = frame(false);
        const std::vector<unsigned char> fan = frame(true);
        ASSERT_TRUE(planet.IsVisible());
        size_t lit = 0;
        size_t differing = 0;
        for (size_t i = 0; i < body.size(); i += 4) {
            lit += fan[i] != 0 ? 1 : 0;
            differing += std::memcmp(&body[i], &fan[i], 4) != 0 ? 1 : 0;
        }
        EXPECT_GT(lit, 10u);  // the body is on screen
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(PlanetPicture, TheSkyDrawnAsOneLooksAsItsBandsDrawnOneByOne)
{
    CopyPictures();
    struct Case
    {
        const char* name;
        unsigned seed;
        float distance;  // of the eye from the planet's plane
        Vector2<float> focus;
    };
    // The menu's view, the follow distance over the surface, and far out in flight.
    const Case cases[] = {
        {"the menu's view", 20261216, 10.0f, {0.0f, 0.0f}},
        {"on the ground", 7, 3.0f, {0.0f, 2.4f}},
        {"far out", 5, 40.0f, {3.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = World::Create();
        Math::SeedRandom(c.seed);
        Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
        ASSERT_NE(planet, nullptr);
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(1024, 768));
        camera->SetEye(Vector3<float>(c.focus.x, c.focus.y, -c.distance));
        camera->SetFocus(Vector3<float>(c.focus.x, c.focus.y, 0.0f));
        camera->SetUp(Vector3<float>(0.0f, 1.0f, 0.0f));
        const auto frame = [&](bool bandByBand) {
            camera->BeginFrame();
            gameCamera.ComputeVisibleArea(camera.get());
            // Something behind the sky, so that what its translucent part lets through shows.
            glClearColor(0.3f, 0.5f, 0.2f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_ALPHA_TEST);
            World::UpdateVisibility(gameCamera.GetVisibleCircle());
            if (bandByBand) {
                for (const auto& layer : planet->GetBackLayers()) {
                    layer->Render(planet->GetPosition(), 0.0f);
                }
            } else {
                World::RenderBack();
            }
            World::RenderFront();
            glDisable(GL_ALPHA_TEST);
            std::vector<unsigned char> pixels(1024 * 768 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            camera->EndFrame();
            return pixels;
        };
        const std::vector<unsigned char> sky = frame(false);
        const std::vector<unsigned char> bands = frame(true);
        // The bands round the blend to 8 bits once each, the sky once: a level or two apart.
        // Along the base circle a pixel may fall to the white fill or to the sky on either
        // side of their shared edge, which the body covers in most places.
        size_t strays = 0;
        int largest = 0;
        for (size_t i = 0; i < sky.size(); i += 4) {
            int difference = 0;
            for (size_t k = 0; k < 3; ++k) {
                difference = std::max(difference, std::abs(int(sky[i + k]) - int(bands[i + k])));
            }
            strays += difference > 3 ? 1 : 0;
            largest = difference <= 3 ? std::max(largest, difference) : largest;
        }
        EXPECT_LE(largest, 3);
        EXPECT_LE(strays, 1024u * 768u / 10000u);
        World::Destroy(std::move(world));
    }
}
