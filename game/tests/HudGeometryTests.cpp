// The heads-up drawings' geometry, without GL: the hunger overlay's two passes and its quad
// strip over a 1024 x 768 window, and the navigation arrows (which planets get one, their
// directions, and where their markers sit on screen through the camera's roll), each
// against values worked out by hand.
#include "game/GameCamera.h"
#include "game/ui/HungerOverlay.h"
#include "game/ui/NavigationArrows.h"

#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Colour.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;

namespace
{

const float W = 1024.0f;
const float H = 768.0f;
const float TOLERANCE = 0.01f;  // pixels

#define EXPECT_POINT(point, ex, ey)                                                                                    \
    do {                                                                                                               \
        EXPECT_NEAR((point).x, (ex), TOLERANCE);                                                                       \
        EXPECT_NEAR((point).y, (ey), TOLERANCE);                                                                       \
    } while (false)

Quaternion AboutZ(float angle)
{
    return Math::RotationAboutZ(angle);
}

std::vector<HungerOverlay::Vertex> Strip(float intensity, float time, int pass)
{
    HungerOverlay::Pass passes[HungerOverlay::PASS_COUNT];
    HungerOverlay::BuildPasses(time, intensity, H, passes);
    std::vector<HungerOverlay::Vertex> strip;
    HungerOverlay::BuildStrip(strip, W, H, passes[pass]);
    return strip;
}

// Pair i of the strip: the outer vertex, then the inner one.
const HungerOverlay::Vertex& Outer(const std::vector<HungerOverlay::Vertex>& strip, int pair)
{
    return strip[static_cast<size_t>(2 * pair)];
}
const HungerOverlay::Vertex& Inner(const std::vector<HungerOverlay::Vertex>& strip, int pair)
{
    return strip[static_cast<size_t>(2 * pair + 1)];
}

}

// --- The hunger overlay ----------------------------------------------------------------------

TEST(HungerOverlay, UsageExample)
{
    HungerOverlay overlay;  // no GL here: the texture does not load, and nothing is drawn
    overlay.AddTime(0.5f);
    overlay.AddTime(0.25f);
    overlay.SetIntensity(0.6f);
    EXPECT_FLOAT_EQ(overlay.GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(overlay.GetIntensity(), 0.6f);
    EXPECT_TRUE(HungerOverlay::IsDrawn(overlay.GetIntensity()));

    const std::vector<HungerOverlay::Vertex> strip = Strip(0.6f, 0.75f, 0);
    EXPECT_EQ(strip.size(), static_cast<size_t>(HungerOverlay::STRIP_VERTICES));
    EXPECT_EQ(HungerOverlay::STRIP_VERTICES, 258);  // 32 pairs on three edges, 33 on the closing one
}

TEST(HungerOverlay, IsDrawnFromThreeTenths)
{
    const std::pair<float, bool> cases[] = {{0.0f, false}, {0.29f, false}, {0.2999f, false},
                                            {0.3f, true},  {0.5f, true},   {1.0f, true}};
    for (const auto& [intensity, drawn] : cases) {
        SCOPED_TRACE(intensity);
        EXPECT_EQ(HungerOverlay::IsDrawn(intensity), drawn);
    }
}

TEST(HungerOverlay, ThePassesPulseWithTheTime)
{
    struct Case
    {
        float time;
        float intensity;
        float offset[2];
        float radius[2];
    };
    // R = 768 (1 - intensity); pass 1 (sin 0.1t, R); pass 2 (cos 0.15t, R + 30 (1 + sin 0.5t)).
    const Case cases[] = {
        {0.0f, 0.5f, {0.0f, 1.0f}, {384.0f, 414.0f}},
        {10.0f, 0.5f, {0.8414710f, 0.0707372f}, {384.0f, 385.2322718f}},  // sin 1, cos 1.5, 30 (1 + sin 5)
        {Math::PI, 1.0f, {0.3090170f, 0.8910065f}, {0.0f, 60.0f}},        // sin 0.5 t = 1 at t = pi
        {0.0f, 0.3f, {0.0f, 1.0f}, {537.6f, 567.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        HungerOverlay::Pass passes[HungerOverlay::PASS_COUNT];
        HungerOverlay::BuildPasses(c.time, c.intensity, H, passes);
        for (int i = 0; i < HungerOverlay::PASS_COUNT; ++i) {
            EXPECT_NEAR(passes[i].textureOffset, c.offset[i], 1e-5f) << "pass " << i + 1;
            EXPECT_NEAR(passes[i].radius, c.radius[i], 1e-3f) << "pass " << i + 1;
        }
    }
}

TEST(HungerOverlay, TheStripRunsFromTheOuterRectangleToTheEllipse)
{
    // Intensity 0.5 at time 0: pass 1 has radius 384, so the ellipse (half-axes 512 and 384)
    // touches the middle of each screen edge.
    const std::vector<HungerOverlay::Vertex> strip = Strip(0.5f, 0.0f, 0);
    struct Case
    {
        const char* name;
        int pair;
        float outerX, outerY, innerX, innerY, s;
    };
    const float d = 0.70710678f;  // cos and sin of pi / 4
    const Case cases[] = {
        // bottom edge, from (1536, 1152) to (-512, 1152), theta from pi/4 to 3pi/4
        {"bottom, first", 0, 1536.0f, 1152.0f, 512.0f + d * 384.0f * 4.0f / 3.0f, 384.0f + d * 384.0f, 0.0f},
        {"bottom, middle", 16, 512.0f, 1152.0f, 512.0f, 768.0f, 0.5f},
        {"bottom, last", 31, -448.0f, 1152.0f, 512.0f + std::cos(Math::PI / 4.0f + 31.0f / 64.0f * Math::PI) * 512.0f,
         384.0f + std::sin(Math::PI / 4.0f + 31.0f / 64.0f * Math::PI) * 384.0f, 31.0f / 32.0f},
        // left edge, from (-512, 1152) to (-512, -384), texture offset 1
        {"left, first", 32, -512.0f, 1152.0f, 512.0f - d * 512.0f, 384.0f + d * 384.0f, 1.0f},
        {"left, middle", 48, -512.0f, 384.0f, 0.0f, 384.0f, 1.5f},
        // top edge, from (-512, -384) to (1536, -384), texture offset 2
        {"top, first", 64, -512.0f, -384.0f, 512.0f - d * 512.0f, 384.0f - d * 384.0f, 2.0f},
        {"top, middle", 80, 512.0f, -384.0f, 512.0f, 0.0f, 2.5f},
        // right edge, from (1536, -384) to (1536, 1152), texture offset 3, closing
        {"right, first", 96, 1536.0f, -384.0f, 512.0f + d * 512.0f, 384.0f - d * 384.0f, 3.0f},
        {"right, middle", 112, 1536.0f, 384.0f, 1024.0f, 384.0f, 3.5f},
        {"the closing pair meets the first", 128, 1536.0f, 1152.0f, 512.0f + d * 512.0f, 384.0f + d * 384.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_POINT(Outer(strip, c.pair).position, c.outerX, c.outerY);
        EXPECT_POINT(Inner(strip, c.pair).position, c.innerX, c.innerY);
        EXPECT_NEAR(Outer(strip, c.pair).texture.x, c.s, 1e-6f);
        EXPECT_NEAR(Inner(strip, c.pair).texture.x, c.s, 1e-6f);
    }
    for (int pair = 0; pair < HungerOverlay::STRIP_VERTICES / 2; ++pair) {
        SCOPED_TRACE(pair);
        EXPECT_EQ(Outer(strip, pair).texture.y, 0.0f);
        EXPECT_EQ(Inner(strip, pair).texture.y, 1.0f);
        EXPECT_EQ(Outer(strip, pair).alpha, 1.0f);  // opaque red off screen...
        EXPECT_EQ(Inner(strip, pair).alpha, 0.0f);  // ...to nothing on the ellipse
        // Every inner vertex lies on the ellipse of half-axes r W/H and r.
        const Vector2<float> p = Inner(strip, pair).position;
        const float u = (p.x - 512.0f) / 512.0f;
        const float v = (p.y - 384.0f) / 384.0f;
        EXPECT_NEAR(u * u + v * v, 1.0f, 1e-4f);
    }
}

TEST(HungerOverlay, StarvingClosesTheFirstPassOnTheCentre)
{
    const std::vector<HungerOverlay::Vertex> first = Strip(1.0f, 0.0f, 0);
    for (int pair = 0; pair < HungerOverlay::STRIP_VERTICES / 2; ++pair) {
        EXPECT_POINT(Inner(first, pair).position, 512.0f, 384.0f);
    }
    // The second pass keeps a ring of 30 (1 + sin 0.5t) pixels: 30 at time 0, its top at
    // (512, 354) and its right end at (552, 384).
    const std::vector<HungerOverlay::Vertex> second = Strip(1.0f, 0.0f, 1);
    EXPECT_POINT(Inner(second, 80).position, 512.0f, 354.0f);
    EXPECT_POINT(Inner(second, 112).position, 552.0f, 384.0f);
    EXPECT_NEAR(Outer(second, 0).texture.x, 1.0f, 1e-6f);  // cos 0: the second pass's offset
}

TEST(HungerOverlay, AnEdgeOnItsOwn)
{
    std::vector<HungerOverlay::Vertex> open;
    HungerOverlay::BuildEdge(open, Vector2<float>(0.0f, 0.0f), Vector2<float>(64.0f, 0.0f), 0.0f,
                             Vector2<float>(100.0f, 100.0f), 10.0f, 2.0f, 0.25f, false);
    ASSERT_EQ(open.size(), 64u);
    EXPECT_POINT(open[2].position, 2.0f, 0.0f);  // s = 1/32 of the way from a to b
    EXPECT_NEAR(open[2].texture.x, 0.25f + 1.0f / 32.0f, 1e-6f);
    EXPECT_POINT(open[1].position, 100.0f + 20.0f * 0.70710678f, 100.0f + 10.0f * 0.70710678f);
    std::vector<HungerOverlay::Vertex> closing;
    HungerOverlay::BuildEdge(closing, Vector2<float>(0.0f, 0.0f), Vector2<float>(64.0f, 0.0f), 0.0f,
                             Vector2<float>(100.0f, 100.0f), 10.0f, 2.0f, 0.25f, true);
    ASSERT_EQ(closing.size(), 66u);
    EXPECT_POINT(closing[64].position, 64.0f, 0.0f);  // b itself
    EXPECT_POINT(closing[65].position, 100.0f - 20.0f * 0.70710678f, 100.0f + 10.0f * 0.70710678f);
}

// --- The navigation arrows -------------------------------------------------------------------

TEST(NavigationArrows, UsageExample)
{
    const std::unique_ptr<World> world = World::Create();
    ASSERT_NE(world, nullptr);
    const KIV::Core::Colour<float, 1> black(0.0f, 0.0f, 0.0f, 1.0f);
    World::AddPlanet(Planet::TYPE_GRASS, 1, Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f, black, 64);    // home
    World::AddPlanet(Planet::TYPE_TUNDRA, 2, Vector2<float>(0.0f, 30.0f), 3.0f, 1.0f, black, 64);  // straight up

    NavigationArrows arrows;
    EXPECT_EQ(arrows.GetTruck(), nullptr);
    // A truck 10 units to the right of home, where nothing is on screen: one arrow to the
    // tundra, one home.
    arrows.Rebuild(Vector2<float>(10.0f, 0.0f), [](const Vector2<float>&, float) { return false; });
    ASSERT_EQ(arrows.GetArrows().size(), 2u);
    EXPECT_POINT(arrows.GetArrows()[0].direction, -10.0f / std::sqrt(1000.0f), 30.0f / std::sqrt(1000.0f));
    EXPECT_POINT(arrows.GetArrows()[1].direction, -1.0f, 0.0f);

    // With the camera upright, home (world -x) is to the screen's right: the world camera
    // looks along +z, so world x runs right to left on screen.
    const Vector2<float> home =
        NavigationArrows::ComputeScreenPosition(arrows.GetArrows()[1].rotation, Quaternion(), W, H);
    EXPECT_POINT(home, 512.0f + 0.3f * 1024.0f, 384.0f);

    arrows.Render(GameCamera());  // without a truck: no arrows, nothing drawn
    EXPECT_TRUE(arrows.GetArrows().empty());
}

TEST(NavigationArrows, ArrowsAndTheirDirections)
{
    struct Case
    {
        Vector2<float> to;
        Vector2<float> direction;
        float angle;
    };
    const Case cases[] = {
        {Vector2<float>(3.0f, 4.0f), Vector2<float>(0.6f, 0.8f), 0.9272952f},
        {Vector2<float>(-5.0f, 0.0f), Vector2<float>(-1.0f, 0.0f), Math::PI},
        {Vector2<float>(0.0f, -2.0f), Vector2<float>(0.0f, -1.0f), -Math::PI / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        NavigationArrow arrow;
        ASSERT_TRUE(NavigationArrows::MakeArrow(arrow, nullptr, Vector2<float>(0.0f, 0.0f), c.to));
        EXPECT_NEAR(arrow.direction.x, c.direction.x, 1e-6f);
        EXPECT_NEAR(arrow.direction.y, c.direction.y, 1e-6f);
        // A turn about z by the angle: (0, 0, sin a/2, cos a/2).
        EXPECT_NEAR(arrow.rotation.x, 0.0f, 1e-6f);
        EXPECT_NEAR(arrow.rotation.y, 0.0f, 1e-6f);
        EXPECT_NEAR(arrow.rotation.z, std::sin(c.angle / 2.0f), 1e-6f);
        EXPECT_NEAR(arrow.rotation.w, std::cos(c.angle / 2.0f), 1e-6f);
    }
    // A truck at the planet's very centre has no way to point: no arrow, no NaN.
    NavigationArrow arrow;
    EXPECT_FALSE(NavigationArrows::MakeArrow(arrow, nullptr, Vector2<float>(1.0f, 2.0f), Vector2<float>(1.0f, 2.0f)));
}

TEST(NavigationArrows, MarkersSitOnAnEllipseThroughTheCameraRoll)
{
    struct Case
    {
        const char* name;
        float arrowAngle;
        float cameraAngle;
        float x, y;
    };
    // v = (-0.3, 0, 0) turned by the arrow's angle less the camera's, then
    // (512 + 1024 v.x, 384 + 768 v.y).
    const Case cases[] = {
        {"world +x is screen left", 0.0f, 0.0f, 204.8f, 384.0f},
        {"world +y is screen up", Math::PI / 2.0f, 0.0f, 512.0f, 153.6f},
        {"world -x is screen right", Math::PI, 0.0f, 819.2f, 384.0f},
        {"world -y is screen down", -Math::PI / 2.0f, 0.0f, 512.0f, 614.4f},
        {"a diagonal keeps the ellipse's proportions", Math::PI / 4.0f, 0.0f, 512.0f - 0.3f * 0.70710678f * 1024.0f,
         384.0f - 0.3f * 0.70710678f * 768.0f},
        {"the camera rolled with the arrow", Math::PI / 2.0f, Math::PI / 2.0f, 204.8f, 384.0f},
        {"the camera rolled a quarter", 0.0f, Math::PI / 2.0f, 512.0f, 614.4f},
        {"the camera upside down", 0.0f, Math::PI, 819.2f, 384.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector2<float> p =
            NavigationArrows::ComputeScreenPosition(AboutZ(c.arrowAngle), AboutZ(c.cameraAngle), W, H);
        EXPECT_POINT(p, c.x, c.y);
    }
    EXPECT_EQ(NavigationArrows::GetMarkerOrientation(), Quaternion(0.0f, 0.0f, 1.0f, 0.0f));  // half a turn about z
}

class ArrowsWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = World::Create();
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override { World::Destroy(std::move(world)); }

    Planet* Add(int type, float x, float y, float radius)
    {
        static const KIV::Core::Colour<float, 1> black(0.0f, 0.0f, 0.0f, 1.0f);
        return World::AddPlanet(type, 1, Vector2<float>(x, y), radius, 1.0f, black, 64);
    }

    // The arrows of a truck at p, with the planets of these indices on screen: for each
    // arrow, the index of the planet it points to (found by its direction).
    std::vector<int> Arrows(const Vector2<float>& p, const std::set<int>& onScreen)
    {
        arrows.Rebuild(p, [&](const Vector2<float>& centre, float radius) {
            for (int i : onScreen) {
                const Planet* planet = World::GetPlanet(i);
                if (planet->GetPosition() == centre && planet->GetRadius() == radius) {
                    return true;
                }
            }
            return false;
        });
        std::vector<int> found;
        for (const NavigationArrow& arrow : arrows.GetArrows()) {
            int which = -1;
            for (int i = 0; i < World::GetPlanetCount(); ++i) {
                Vector2<float> d;
                Math::Normalise(d, World::GetPlanet(i)->GetPosition() - p);
                if (std::fabs(d.x - arrow.direction.x) < 1e-5f && std::fabs(d.y - arrow.direction.y) < 1e-5f) {
                    which = i;
                    break;
                }
            }
            found.push_back(which);
        }
        return found;
    }

    std::unique_ptr<World> world;
    NavigationArrows arrows;
};

TEST_F(ArrowsWorld, WhichPlanetsGetAnArrow)
{
    Add(Planet::TYPE_GRASS, 0.0f, 0.0f, 2.0f);     // 0 home
    Add(Planet::TYPE_MOON, 6.0f, 0.0f, 1.0f);      // 1 its moon: never pointed at
    Add(Planet::TYPE_GRASS, 20.0f, 0.0f, 2.0f);    // 2 grassland, 333 from the truck (squared)
    Add(Planet::TYPE_TUNDRA, 0.0f, -30.0f, 3.0f);  // 3 tundra, 1093 from the truck
    Add(Planet::TYPE_ASTEROID, 3.0f, 3.0f, 0.3f);  // 4 an asteroid beside the truck: never pointed at
    const Vector2<float> truck(2.0f, 3.0f);
    struct Case
    {
        const char* name;
        std::set<int> onScreen;
        std::vector<int> arrows;
    };
    const Case cases[] = {
        {"nothing on screen: the nearest planet, then home", {}, {2, 0}},
        {"home on screen: only the nearest planet", {0}, {2}},
        {"a grassland on screen: only home", {2}, {0}},
        {"a tundra on screen, though farther: only home", {3}, {0}},
        {"moons and asteroids on screen count for nothing", {1, 4}, {2, 0}},
        {"everything on screen: no arrow", {0, 1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Arrows(truck, c.onScreen), c.arrows);
    }
    // Each arrow carries its sprite, "arrow" or "arrow_home": here the library has neither.
    Arrows(truck, {});
    ASSERT_EQ(arrows.GetArrows().size(), 2u);
    EXPECT_EQ(arrows.GetArrows()[0].sprite, nullptr);
    EXPECT_EQ(arrows.GetArrows()[1].sprite, nullptr);
}

TEST_F(ArrowsWorld, TheNearestByCentre)
{
    Add(Planet::TYPE_GRASS, 0.0f, 0.0f, 2.0f);     // 0 home
    Add(Planet::TYPE_GRASS, 0.0f, 20.0f, 1.5f);    // 1 centre 20 away
    Add(Planet::TYPE_TUNDRA, 0.0f, -21.0f, 3.5f);  // 2 centre 21 away, though its surface is nearer
    Add(Planet::TYPE_GRASS, 20.0f, 0.0f, 2.0f);    // 3 as near as 1, made later
    EXPECT_EQ(Arrows(Vector2<float>(0.0f, 0.0f), {0}), std::vector<int>({1}));
}

TEST_F(ArrowsWorld, AWorldOfHomeAlone)
{
    Add(Planet::TYPE_GRASS, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(Arrows(Vector2<float>(50.0f, 0.0f), {}), std::vector<int>({0}));
    EXPECT_EQ(Arrows(Vector2<float>(50.0f, 0.0f), {0}), std::vector<int>());
    // At home's very centre there is no direction home.
    EXPECT_EQ(Arrows(Vector2<float>(0.0f, 0.0f), {}), std::vector<int>());
}

TEST(NavigationArrows, NoWorldNoArrows)
{
    World* previous = World::GetCurrent();
    World::SetCurrent(nullptr);
    NavigationArrows arrows;
    arrows.Rebuild(Vector2<float>(0.0f, 0.0f), [](const Vector2<float>&, float) { return false; });
    EXPECT_TRUE(arrows.GetArrows().empty());
    World::SetCurrent(previous);
}
