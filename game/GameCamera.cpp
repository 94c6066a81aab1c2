/*
 * Runs the world camera's frame nested between two halves of the UI camera's frame, and carries
 * the zoom, lean and zoom-out from one frame to the next. BeginWorld reads the target, passes its
 * position, rotation and height to Aim, then has the visible corners and disc recomputed; EndWorld
 * must follow to reopen the UI frame. Update advances only the zoom-out, which Aim adds to the
 * eye's distance.
 */
#include "game/GameCamera.h"

#include "game/Application.h"
#include "game/objects/GameObject.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"
#include "render/Camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

// The UI frame is closed even when there is no world camera, so EndWorld is still needed after the
// early return. The target is dereferenced here on each call, so it must be cleared before its
// object is deleted.
void GameCamera::BeginWorld()
{
    KIV::Render::Camera* ui = Application::GetCamera(0);
    KIV::Render::Camera* world = Application::GetCamera(1);
    if (ui) {
        ui->EndFrame();
    }
    if (!world) {
        return;
    }
    world->BeginFrame();
    if (target) {
        // Planets other than asteroids set the height, so a belt never jolts the zoom.
        const Vector2<float> position = target->GetPosition();
        Aim(world, position, target->GetRotation(), World::DistanceToNearestPlanet(position, 3));
    } else {
        AimAtOrigin(world);
    }
    ComputeVisibleArea(world);
}

void GameCamera::EndWorld()
{
    if (KIV::Render::Camera* world = Application::GetCamera(1)) {
        world->EndFrame();
    }
    if (KIV::Render::Camera* ui = Application::GetCamera(0)) {
        ui->BeginFrame();
    }
}

// On false both output arrays are left untouched.
bool GameCamera::GetNextView(const KIV::Render::Camera* world, float (&projectionView)[16], float (&viewport)[4])
{
    if (!world || world->GetProjection() != KIV::Render::Camera::PROJECTION_PERSPECTIVE) {
        return false;
    }
    const KIV::Core::Vector2<int>& origin = world->GetViewportOrigin();
    const KIV::Core::Vector2<int>& size = world->GetViewportDimensions();
    viewport[0] = static_cast<float>(origin.x);
    viewport[1] = static_cast<float>(origin.y);
    viewport[2] = static_cast<float>(size.x);
    viewport[3] = static_cast<float>(size.y);
    // Kept in a local so that begin and end refer to the same matrix.
    const KIV::Core::Matrix next = world->GetViewProjection();
    std::copy(std::begin(next.elements), std::end(next.elements), std::begin(projectionView));
    return true;
}

void GameCamera::AimAtOrigin(KIV::Render::Camera* camera)
{
    camera->SetEye(Vector3<float>(0.0f, 0.0f, -10.0f));
    camera->SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
    camera->SetUp(Vector3<float>(0.0f, 1.0f, 0.0f));
}

void GameCamera::Aim(KIV::Render::Camera* camera, const Vector2<float>& position, const Quaternion& targetRotation,
                     float height)
{
    // Heights up to 2 give 0 and from 15 give 1, so the distance runs from 3 to 9. At height 8.5
    // the goal is 0.5: starting at 0, the zoom goes to 0.25 and then 0.375, giving distances of
    // 4.5 and 5.25 on the way to 6.
    const float t = std::clamp((height - 2.0f) / 13.0f, 0.0f, 1.0f);
    smoothedZoom = smoothedZoom + (t - smoothedZoom) * ZOOM_SMOOTHING;
    const float distance = smoothedZoom * 6.0f + 3.0f;

    Quaternion aim = targetRotation;
    // Copied because rotation is also the output of the interpolation.
    Quaternion previous = rotation;
    KIV::Core::Math::InterpolateQuaternion(rotation, previous, aim, INTERPOLATION);

    Vector3<float> up;
    KIV::Core::Math::RotateVector(up, rotation, Vector3<float>(0.0f, 1.0f, 0.0f));
    camera->SetUp(up);

    // Leaning the focus along the up vector puts the target below the middle of the screen.
    const float lean = std::tan(INTERPOLATION) * distance;
    const Vector3<float> focus(position.x + lean * up.x, position.y + lean * up.y, 0.0f);
    // The eye sits straight behind the focus, so the view meets the plane at a right angle. The
    // lean leaves out the zoom-out distance, so the target drifts towards the middle as the camera
    // pulls back.
    camera->SetEye(Vector3<float>(focus.x, focus.y, -(distance + zoomOutDistance)));
    camera->SetFocus(focus);
}

void GameCamera::Update(float dt)
{
    if (zoomingOut) {
        // Scaled by dt, unlike the smoothing in Aim; reaching the limit from 0 takes 200 seconds.
        zoomOutDistance = std::min(ZOOM_OUT_LIMIT, zoomOutDistance + dt * ZOOM_OUT_SPEED);
    }
}

void GameCamera::SetTarget(GameObject* object)
{
    // The rotation and smoothed zoom are kept, so both ease over to the new target while the
    // position jumps at once.
    target = object;
    StopZoomOut();
}

void GameCamera::StartZoomOut()
{
    zoomingOut = true;
}

void GameCamera::StopZoomOut()
{
    zoomingOut = false;
    zoomOutDistance = 0.0f;
}

void GameCamera::ComputeVisibleArea(KIV::Render::Camera* camera)
{
    Vector2<float> size(static_cast<float>(camera->GetViewportDimensions().x),
                        static_cast<float>(camera->GetViewportDimensions().y));
    Application::GetWindowSize(size);
    const float width = size.x;
    const float height = size.y;
    // Ordered around the screen, so corners 0 and 2 are opposite; the centre and radius below rely
    // on that.
    const float points[4][2] = {{0.0f, 0.0f}, {0.0f, height}, {width, height}, {width, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        Vector3<float> nearPoint;
        Vector3<float> farPoint;
        camera->UnprojectPoint(nearPoint, farPoint, points[i][0], points[i][1]);
        const float dz = farPoint.z - nearPoint.z;
        // A ray along the plane never meets it; its near point is the best there is.
        const float along = std::fabs(dz) > 1e-12f ? nearPoint.z / dz : 0.0f;
        // Slides from the near point to where z is 0. With near z -9 and far z 91, along is -0.09,
        // so the point lies 9% of the way to the far one.
        visibleCorners[i] = Vector2<float>(nearPoint.x - (farPoint.x - nearPoint.x) * along,
                                           nearPoint.y - (farPoint.y - nearPoint.y) * along);
    }
    visible.centre = Vector2<float>((visibleCorners[0].x + visibleCorners[2].x) / 2.0f,
                                    (visibleCorners[0].y + visibleCorners[2].y) / 2.0f);
    const Vector2<float> diagonal(visibleCorners[2].x - visibleCorners[0].x, visibleCorners[2].y - visibleCorners[0].y);
    visible.radius = KIV::Core::Math::Magnitude(diagonal) / 2.0f;
}

const Vector2<float>& GameCamera::GetVisibleCorner(int index) const
{
    // An index out of range gives the closest valid corner: -1 gives 0 and 7 gives 3.
    return visibleCorners[std::clamp(index, 0, 3)];
}

