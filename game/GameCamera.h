// The controller of the world camera. It switches the drawing from the UI camera to the world
// camera and back in the middle of the UI library's render pass (the world and the star field
// are drawn there), aims the world camera at a followed object, leaning with the object's
// rotation and pulling back as it rises above the planets, slowly zooms out for good when
// asked, and works out which disc of the world plane z = 0 is on screen.
//
// Each BeginWorld is one smoothing step, so the camera settles faster when several things
// (the game and every star field) are drawn in a frame. The eye set by one BeginWorld is used
// by the next one: the world camera is one frame behind.
#pragma once

#include "core/Quaternion.h"
#include "core/Vector2.h"

namespace KIV::Render
{
class Camera;
}

class GameObject;

class GameCamera
{
public:
    // Ends the UI camera's frame, begins the world camera's, aims it for the next frame and
    // recomputes the visible area.
    static void BeginWorld();
    static void EndWorld();  // ends the world camera's frame (drawing the layers), begins the UI camera's

    // The aim at a followed object at the position, turned by the rotation, at the height
    // value above the nearest planet: one smoothing step of the zoom and the lean, then the
    // camera's up, focus and eye for its next frame.
    static void Aim(KIV::Render::Camera* camera, const KIV::Core::Vector2<float>& position,
                    const KIV::Core::Quaternion& rotation, float height);
    // The aim without a followed object: from (0, 0, -10) at the origin, y up.
    static void AimAtOrigin(KIV::Render::Camera* camera);

    // The followed object (not owned; null follows nothing and looks at the origin). Setting
    // it, even to the same object, ends a zoom-out.
    static void SetTarget(GameObject* object);
    static GameObject* GetTarget();

    static void Update(float dt);  // the zoom-out grows 0.1 a second while it runs, up to 20
    static void StartZoomOut();
    static void StopZoomOut();     // the extra distance back to 0
    static float GetZoomOutDistance();

    static const KIV::Core::Quaternion& GetRotation();
    static void SetRotation(const KIV::Core::Quaternion& rotation);
    static float GetSmoothedZoom();

    // The screen's corners on the plane z = 0, from the camera's current matrices and the
    // game window's size (the camera's viewport when there is no window).
    static void ComputeVisibleArea(KIV::Render::Camera* camera);
    // Strictly inside: distance to the visible centre below the visible radius plus the radius.
    static bool IsVisible(const KIV::Core::Vector2<float>& point, float radius);
    static const KIV::Core::Vector2<float>& GetVisibleCorner(int index);  // 0 to 3
    static const KIV::Core::Vector2<float>& GetVisibleCentre();
    static float GetVisibleRadius();

    static constexpr float INTERPOLATION = 0.15f;  // the lean's interpolation weight and its angle in radians
    static constexpr float ZOOM_SMOOTHING = 0.5f;
    static constexpr float ZOOM_OUT_SPEED = 0.1f;
    static constexpr float ZOOM_OUT_LIMIT = 20.0f;

private:
    static GameObject* target;
    static KIV::Core::Quaternion rotation;
    static float smoothedZoom;
    static bool zoomingOut;
    static float zoomOutDistance;
    static KIV::Core::Vector2<float> visibleCorners[4];
    static KIV::Core::Vector2<float> visibleCentre;
    static float visibleRadius;
};
