// The game camera against hand-computed values: the aim at a target, its smoothing, the
// zoom-out, the visible area unprojected through a real perspective camera on Mesa, and the
// view of its next frame worked out ahead of it.
#include "game/GameCamera.h"
#include "game/tests/gl/DisplayHost.h"

#include "core/Math.h"
#include "render/Camera.h"

#include <GL/gl.h>

#include <cmath>

using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using KIV::Render::Camera;

namespace
{

const float LEAN = std::tan(0.15f);  // focus ahead of the target per unit of eye distance

// A world camera as the game makes it.
std::unique_ptr<Camera> WorldCamera()
{
    auto camera = std::make_unique<Camera>(Camera::PROJECTION_PERSPECTIVE);
    camera->SetFarClip(50000.0f);
    return camera;
}

// Brings the smoothing to rest at a target on the ground with no rotation.
void Settle(GameCamera& gameCamera, Camera* camera)
{
    gameCamera.StopZoomOut();
    gameCamera.SetRotation(Quaternion(0, 0, 0, 1));
    for (int i = 0; i < 80; ++i) {
        gameCamera.Aim(camera, Vector2<float>(0, 0), Quaternion(0, 0, 0, 1), 0.0f);
    }
}

void ExpectVector(const Vector3<float>& actual, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

}

TEST(GameCamera, UsageExample)
{
    GameCamera gameCamera;
    auto camera = WorldCamera();
    Settle(gameCamera, camera.get());

    // A target on the ground: the eye 3 units back, the focus leaning up ahead of it.
    gameCamera.Aim(camera.get(), Vector2<float>(1.0f, 2.0f), Quaternion(0, 0, 0, 1), 2.0f);
    ExpectVector(camera->GetUp(), 0.0f, 1.0f, 0.0f);
    ExpectVector(camera->GetFocus(), 1.0f, 2.0f + LEAN * 3.0f, 0.0f);
    ExpectVector(camera->GetEye(), 1.0f, 2.0f + LEAN * 3.0f, -3.0f);

    // What is on screen once the camera has drawn a frame from there.
    camera->BeginFrame();
    gameCamera.ComputeVisibleArea(camera.get());
    camera->EndFrame();
    const float halfHeight = 3.0f * std::tan(22.5f * KIV::Core::Math::PI / 180.0f);
    const float halfWidth = halfHeight * 1024.0f / 768.0f;
    EXPECT_NEAR(gameCamera.GetVisibleCentre().x, 1.0f, 1e-3f);
    EXPECT_NEAR(gameCamera.GetVisibleCentre().y, 2.0f + LEAN * 3.0f, 1e-3f);
    EXPECT_NEAR(gameCamera.GetVisibleRadius(), std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight), 1e-3f);
    EXPECT_TRUE(gameCamera.IsVisible(Vector2<float>(1.0f, 2.0f), 0.0f));
    EXPECT_FALSE(gameCamera.IsVisible(Vector2<float>(30.0f, 2.0f), 1.0f));
}

TEST(GameCamera, HeightSetsTheDistance)
{
    GameCamera gameCamera;
    struct Case
    {
        const char* name;
        float height;
        int calls;
        float distance;  // of the eye from the plane afterwards
    };
    const Case cases[] = {
        {"on the ground", 0.0f, 1, 3.0f},
        {"at the lower end of the range", 2.0f, 1, 3.0f},
        {"one step toward the top halves the way", 15.0f, 1, 6.0f},
        {"two steps", 15.0f, 2, 7.5f},
        {"settled high up", 15.0f, 60, 9.0f},
        {"beyond the range is the top", 1000.0f, 60, 9.0f},
        {"half way up, settled", 8.5f, 60, 6.0f},
    };
    auto camera = WorldCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle(gameCamera, camera.get());
        for (int i = 0; i < c.calls; ++i) {
            gameCamera.Aim(camera.get(), Vector2<float>(0, 0), Quaternion(0, 0, 0, 1), c.height);
        }
        EXPECT_NEAR(camera->GetEye().z, -c.distance, 1e-4f);
        EXPECT_NEAR(camera->GetFocus().y, LEAN * c.distance, 1e-4f);
    }
}

TEST(GameCamera, TheLeanFollowsTheTargetsRotation)
{
    GameCamera gameCamera;
    auto camera = WorldCamera();
    Settle(gameCamera, camera.get());
    Quaternion quarter;
    KIV::Core::Math::ConstructQuaternion(quarter, 0.0f, 0.0f, KIV::Core::Math::HALF_PI);
    gameCamera.Aim(camera.get(), Vector2<float>(0, 0), quarter, 0.0f);
    // One step of 0.15 of the way: the up vector turned by 0.15 of a quarter turn.
    const float turned = 0.15f * KIV::Core::Math::HALF_PI;
    ExpectVector(camera->GetUp(), -std::sin(turned), std::cos(turned), 0.0f);
    ExpectVector(camera->GetFocus(), -std::sin(turned) * LEAN * 3.0f, std::cos(turned) * LEAN * 3.0f, 0.0f);
    for (int i = 0; i < 200; ++i) {
        gameCamera.Aim(camera.get(), Vector2<float>(0, 0), quarter, 0.0f);
    }
    ExpectVector(camera->GetUp(), -1.0f, 0.0f, 0.0f, 1e-3f);
}

TEST(GameCamera, ZoomingOut)
{
    GameCamera gameCamera;
    auto camera = WorldCamera();
    Settle(gameCamera, camera.get());
    gameCamera.StartZoomOut();
    for (int i = 0; i < 600; ++i) {
        gameCamera.Update(1.0f / 60.0f);
    }
    EXPECT_NEAR(gameCamera.GetZoomOutDistance(), 1.0f, 1e-3f);  // ten seconds: one unit
    gameCamera.Aim(camera.get(), Vector2<float>(0, 0), Quaternion(0, 0, 0, 1), 0.0f);
    EXPECT_NEAR(camera->GetEye().z, -4.0f, 1e-3f);

    gameCamera.Update(1000.0f);
    EXPECT_FLOAT_EQ(gameCamera.GetZoomOutDistance(), 20.0f);  // never further

    gameCamera.StopZoomOut();  // as a new target does
    EXPECT_FLOAT_EQ(gameCamera.GetZoomOutDistance(), 0.0f);
    gameCamera.Update(5.0f);
    EXPECT_FLOAT_EQ(gameCamera.GetZoomOutDistance(), 0.0f);
}

TEST(GameCamera, VisibleArea)
{
    GameCamera gameCamera;
    struct Case
    {
        const char* name;
        Vector3<float> eye;
        Vector3<float> up;
        // Expected corners 1 (window bottom left) and 3 (top right) on the plane.
        Vector2<float> first;
        Vector2<float> third;
    };
    const float h10 = 10.0f * std::tan(22.5f * KIV::Core::Math::PI / 180.0f);
    const float w10 = h10 * 1024.0f / 768.0f;
    const float h20 = 2.0f * h10;
    const float w20 = 2.0f * w10;
    const Case cases[] = {
        // Looking along +z with y up, the window's left is world +x.
        {"from the start position", {0, 0, -10}, {0, 1, 0}, {w10, -h10}, {-w10, h10}},
        {"further back and off to the side", {3, -2, -20}, {0, 1, 0}, {3 + w20, -2 - h20}, {3 - w20, -2 + h20}},
        {"rolled by a quarter turn", {0, 0, -10}, {-1, 0, 0}, {h10, w10}, {-h10, -w10}},
    };
    auto camera = WorldCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetEye(c.eye);
        camera->SetFocus(Vector3<float>(c.eye.x, c.eye.y, 0.0f));
        camera->SetUp(c.up);
        camera->BeginFrame();
        gameCamera.ComputeVisibleArea(camera.get());
        camera->EndFrame();
        EXPECT_NEAR(gameCamera.GetVisibleCorner(0).x, c.first.x, 2e-3f);
        EXPECT_NEAR(gameCamera.GetVisibleCorner(0).y, c.first.y, 2e-3f);
        EXPECT_NEAR(gameCamera.GetVisibleCorner(2).x, c.third.x, 2e-3f);
        EXPECT_NEAR(gameCamera.GetVisibleCorner(2).y, c.third.y, 2e-3f);
        EXPECT_NEAR(gameCamera.GetVisibleCentre().x, c.eye.x, 2e-3f);
        EXPECT_NEAR(gameCamera.GetVisibleCentre().y, c.eye.y, 2e-3f);
        const float dx = c.third.x - c.first.x;
        const float dy = c.third.y - c.first.y;
        EXPECT_NEAR(gameCamera.GetVisibleRadius(), std::sqrt(dx * dx + dy * dy) / 2.0f, 2e-3f);
    }
}

TEST(GameCamera, VisibilityIsStrict)
{
    GameCamera gameCamera;
    auto camera = WorldCamera();
    camera->SetEye(Vector3<float>(0, 0, -10));
    camera->SetFocus(Vector3<float>(0, 0, 0));
    camera->SetUp(Vector3<float>(0, 1, 0));
    camera->BeginFrame();
    gameCamera.ComputeVisibleArea(camera.get());
    camera->EndFrame();
    const Vector2<float> centre = gameCamera.GetVisibleCentre();
    const float radius = gameCamera.GetVisibleRadius();
    // At the centre with a radius that cancels the visible one, the distance equals the sum.
    EXPECT_FALSE(gameCamera.IsVisible(centre, -radius));
    EXPECT_TRUE(gameCamera.IsVisible(centre, -radius + 0.001f));
    EXPECT_TRUE(gameCamera.IsVisible(Vector2<float>(centre.x + radius - 0.01f, centre.y), 0.0f));
    EXPECT_FALSE(gameCamera.IsVisible(Vector2<float>(centre.x + radius + 0.01f, centre.y), 0.0f));
    EXPECT_TRUE(gameCamera.IsVisible(Vector2<float>(centre.x + radius + 0.01f, centre.y), 0.02f));
}

// What a camera's next frame is seen through, worked out before the frame begins: a star field
// drawn first finds where the game drawn over it will cover it. The game's views, moved,
// turned, pulled back and on a smaller viewport, each the matrices its BeginFrame loads.
TEST(GameCamera, TheNextViewIsTheOneItsFrameLoads)
{
    struct Case
    {
        const char* name;
        Vector3<float> eye;
        Vector3<float> focus;
        float turn;  // degrees the up is turned from y
        int width;
        int height;
    };
    const Case cases[] = {
        {"the menu's", Vector3<float>(0.0f, 0.0f, -10.0f), Vector3<float>(0.0f, 0.0f, 0.0f), 0.0f, 1024, 768},
        {"following on foot", Vector3<float>(1.0f, 2.4f, -3.0f), Vector3<float>(1.0f, 2.4f, 0.0f), 37.0f, 1024, 768},
        {"pulled back for a flight", Vector3<float>(-40.0f, 12.0f, -29.0f), Vector3<float>(-40.0f, 12.0f, 0.0f), 200.0f,
         1024, 768},
        {"a smaller window", Vector3<float>(0.5f, -3.0f, -9.0f), Vector3<float>(0.5f, -3.0f, 0.0f), -90.0f, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto camera = WorldCamera();
        camera->SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(c.width, c.height));
        const float radians = c.turn * 3.14159265f / 180.0f;
        camera->SetUp(Vector3<float>(-std::sin(radians), std::cos(radians), 0.0f));
        camera->SetEye(c.eye);
        camera->SetFocus(c.focus);
        float next[16];
        float nextViewport[4];
        ASSERT_TRUE(GameCamera::GetNextView(camera.get(), next, nextViewport));

        camera->BeginFrame();
        const KIV::Render::MatricesInForce loaded = KIV::Render::GetMatricesInForce();
        camera->EndFrame();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(nextViewport[i], loaded.viewport[i]) << i;
        }
        for (int i = 0; i < 16; ++i) {
            const float product = loaded.projectionView[i];
            EXPECT_NEAR(next[i], product, 1e-5f * (1.0f + std::fabs(product))) << i % 4 << ", " << i / 4;
        }
    }

    float unused[16];
    float unusedViewport[4];
    EXPECT_FALSE(GameCamera::GetNextView(nullptr, unused, unusedViewport));
    const Camera flat(Camera::PROJECTION_ORTHOGRAPHIC);
    EXPECT_FALSE(GameCamera::GetNextView(&flat, unused, unusedViewport));
}
