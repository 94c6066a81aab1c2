// The controller of the world camera. It switches the drawing from the UI camera to the world
// camera and back in the middle of the UI library's render pass (the world and the star field
// are drawn there), aims the world camera at a followed object, leaning with the object's
// rotation and pulling back as it rises above the planets, slowly zooms out for good when
// asked, and works out which disc of the world plane z = 0 is on screen.
//
// Each game owns one, so a demonstration and a played game never follow each other's objects.
// Each BeginWorld is one smoothing step, so the camera settles faster when several things
// (the game and every star field drawn behind it) are drawn in a frame. The eye set by one
// BeginWorld is used by the next one: the world camera is one frame behind.
#pragma once

#include "game/world/VisibleCircle.h"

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
    void BeginWorld();
    void EndWorld();  // ends the world camera's frame (drawing the layers), begins the UI camera's
    // The projection x view (column-major) and the viewport (x, y, width, height) that the
    // camera's next BeginFrame loads, as the camera works them out: after a star field's
    // BeginWorld, what the game drawn over it in the same frame is seen through. False for
    // no camera or an orthographic one.
    static bool GetNextView(const KIV::Render::Camera* camera, float (&projectionView)[16], float (&viewport)[4]);

    // The aim at a followed object at the position, turned by the rotation, at the height
    // value above the nearest planet: one smoothing step of the zoom and the lean, then the
    // camera's up, focus and eye for its next frame.
    void Aim(KIV::Render::Camera* camera, const KIV::Core::Vector2<float>& position,
             const KIV::Core::Quaternion& rotation, float height);
    // The aim without a followed object: from (0, 0, -10) at the origin, y up.
    static void AimAtOrigin(KIV::Render::Camera* camera);

    // The followed object (not owned; null follows nothing and looks at the origin). Setting
    // it, even to the same object, ends a zoom-out.
    void SetTarget(GameObject* object);
    GameObject* GetTarget() const { return target; }

    void Update(float dt);  // the zoom-out grows 0.1 a second while it runs, up to 20
    void StartZoomOut();
    void StopZoomOut();     // the extra distance back to 0
    float GetZoomOutDistance() const { return zoomOutDistance; }

    const KIV::Core::Quaternion& GetRotation() const { return rotation; }
    void SetRotation(const KIV::Core::Quaternion& value) { rotation = value; }
    float GetSmoothedZoom() const { return smoothedZoom; }

    // The screen's corners on the plane z = 0, from the camera's current matrices and the
    // game window's size (the camera's viewport when there is no window).
    void ComputeVisibleArea(KIV::Render::Camera* camera);
    // Strictly inside: distance to the visible centre below the visible radius plus the radius.
    bool IsVisible(const KIV::Core::Vector2<float>& point, float radius) const { return visible.Reaches(point, radius); }
    const KIV::Core::Vector2<float>& GetVisibleCorner(int index) const;  // 0 to 3
    const KIV::Core::Vector2<float>& GetVisibleCentre() const { return visible.centre; }
    float GetVisibleRadius() const { return visible.radius; }
    const VisibleCircle& GetVisibleCircle() const { return visible; }

    static constexpr float INTERPOLATION = 0.15f;  // the lean's interpolation weight and its angle in radians
    static constexpr float ZOOM_SMOOTHING = 0.5f;
    static constexpr float ZOOM_OUT_SPEED = 0.1f;
    static constexpr float ZOOM_OUT_LIMIT = 20.0f;

private:
    GameObject* target = nullptr;
    KIV::Core::Quaternion rotation = KIV::Core::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    float smoothedZoom = 0.0f;
    bool zoomingOut = false;
    float zoomOutDistance = 0.0f;
    KIV::Core::Vector2<float> visibleCorners[4];
    VisibleCircle visible;
};
