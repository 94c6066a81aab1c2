// Cameras: the viewport, projection and view of one frame of drawing. A camera is current from
// its BeginFrame to its EndFrame, which draws and empties the render layers; between the two,
// the GL matrices are the camera's. The eye is the translation of the camera's world
// transform, so a camera can ride on another placed object.
//
// Orthographic cameras map window pixels: (0, 0) is the top-left corner, y grows downward.
// Perspective cameras look from the eye at the focus point. All of it on the GL thread.
#pragma once

#include "core/Matrix.h"
#include "core/Transform.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/Export.h"

namespace KIV::Render
{

class KIV_RENDER_API Camera : public KIV::Core::Transform
{
public:
    enum Projection : int
    {
        PROJECTION_PERSPECTIVE = 0,
        PROJECTION_ORTHOGRAPHIC = 1,
    };

    // The viewport covers the renderer's window as its video mode is now. Near and far clip:
    // 1 and 1000 for perspective, -1 and 1 for orthographic.
    explicit Camera(Projection projection);
    ~Camera() override;  // a current camera stops being current

    // Settings, used from the next BeginFrame on
    void SetViewport(const KIV::Core::Vector2<int>& origin, const KIV::Core::Vector2<int>& dimensions);
    const KIV::Core::Vector2<int>& GetViewportOrigin() const { return viewportOrigin; }
    const KIV::Core::Vector2<int>& GetViewportDimensions() const { return viewportDimensions; }
    void SetNearClip(float distance) { nearClip = distance; }
    float GetNearClip() const { return nearClip; }
    void SetFarClip(float distance) { farClip = distance; }
    float GetFarClip() const { return farClip; }
    void SetFOV(float degrees) { fieldOfView = degrees; }  // vertical
    float GetFOV() const { return fieldOfView; }
    void SetFocus(const KIV::Core::Vector3<float>& point) { focus = point; }
    const KIV::Core::Vector3<float>& GetFocus() const { return focus; }
    void SetUp(const KIV::Core::Vector3<float>& direction) { up = direction; }
    const KIV::Core::Vector3<float>& GetUp() const { return up; }
    Projection GetProjection() const { return projection; }

    void SetEye(const KIV::Core::Vector3<float>& eye);  // the local translation
    KIV::Core::Vector3<float> GetEye() const;           // the world translation, brought up to date

    // Frames
    void BeginFrame();  // current camera, viewport, projection and view matrices
    void EndFrame();    // draws and empties every layer; no camera is current afterwards

    // Window points in GL's convention (y counted up from the bottom of the viewport). On a
    // camera that is not current these run a whole frame of it, which draws and empties the
    // layers and leaves no camera current.
    void UnprojectPoint(KIV::Core::Vector3<float>& nearPoint, KIV::Core::Vector3<float>& farPoint, float x, float y);
    void ProjectPoint(KIV::Core::Vector2<float>& out, const KIV::Core::Vector3<float>& point);

    // The matrices BeginFrame loads, worked out from the settings without GL, column-major,
    // in double: the projection as gluPerspective or glOrtho builds it (the identity for an
    // orthographic viewport without area, as GL then keeps), the view as gluLookAt builds it
    // (the identity for an orthographic camera).
    void GetProjectionMatrix(double (&m)[16]) const;
    void GetViewMatrix(double (&m)[16]) const;
    // Projection x view, multiplied in double and rounded to float once: what the camera's
    // next BeginFrame makes GL see through, known before it begins.
    KIV::Core::Matrix GetViewProjection() const;

private:
    Projection projection;
    KIV::Core::Vector2<int> viewportOrigin;
    KIV::Core::Vector2<int> viewportDimensions;
    float nearClip = 1.0f;
    float farClip = 1000.0f;
    KIV::Core::Vector3<float> focus = KIV::Core::Vector3<float>(0.0f, 0.0f, 1.0f);
    KIV::Core::Vector3<float> up = KIV::Core::Vector3<float>(0.0f, 1.0f, 0.0f);
    float fieldOfView = 45.0f;
};

// The current camera (not referenced). Setting a camera also forgets the lights bound to GL,
// switching off the ones that were on, so the next BindLightEnvironment applies all of its
// lights afresh.
KIV_RENDER_API void SetCurrentCamera(Camera* camera);
KIV_RENDER_API Camera* GetCurrentCamera();

// What GL holds now -------------------------------------------------------------------------

// The matrices in force, as drawing code reads them to know where what it draws lands: GL's
// projection and model-view matrices (column-major), their product, and the viewport.
struct KIV_RENDER_API MatricesInForce
{
    KIV::Core::Matrix projection;
    KIV::Core::Matrix modelView;
    KIV::Core::Matrix projectionView;  // projection x model view, in float
    float viewport[4] = {};            // x, y, width, height
};
KIV_RENDER_API MatricesInForce GetMatricesInForce();

// Whether the scissor test is on; box gets its box (x, y, width, height) either way.
KIV_RENDER_API bool GetScissorInForce(int (&box)[4]);

namespace Utilities
{

// The rotation that turns billboards toward the camera (null: the current camera): columns
// right, up and the direction from the focus to the eye, no translation. With no camera at
// all, m is left as it is.
KIV_RENDER_API KIV::Core::Matrix& ConstructBillboardMatrix(KIV::Core::Matrix& m, Camera* camera);

// The camera maths, column-major in double. Perspective as gluPerspective: the vertical field
// of view in degrees, the aspect width over height, the near and far clip distances.
KIV_RENDER_API void ConstructPerspectiveMatrix(double (&m)[16], double fieldOfView, double aspect, double nearClip,
                                               double farClip);
// The view from the eye toward the focus with up pointing up on screen, as gluLookAt.
KIV_RENDER_API void ConstructLookAtMatrix(double (&m)[16], const KIV::Core::Vector3<float>& eye,
                                          const KIV::Core::Vector3<float>& focus, const KIV::Core::Vector3<float>& up);
// a x b.
KIV_RENDER_API void MultiplyMatrices(double (&out)[16], const double (&a)[16], const double (&b)[16]);

}

}
