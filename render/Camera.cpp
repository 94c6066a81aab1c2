// Cameras over GL's fixed-function matrices and GLU.
#include "render/Camera.h"

#include "core/Math.h"
#include "render/Layer.h"
#include "render/Light.h"
#include "render/Renderer.h"
#include "render/RendererState.h"
#include "system/Window.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace KIV::Render
{

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// The matrices and viewport GLU maps points with, as GL holds them now.
struct ViewState
{
    GLdouble modelView[16] = {};
    GLdouble projection[16] = {};
    GLint viewport[4] = {};
};

ViewState ReadViewState()
{
    ViewState view;
    glGetDoublev(GL_MODELVIEW_MATRIX, view.modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
    glGetIntegerv(GL_VIEWPORT, view.viewport);
    return view;
}

}

Camera::Camera(Projection projection) : projection(projection)
{
    if (projection == PROJECTION_ORTHOGRAPHIC) {
        nearClip = -1.0f;
        farClip = 1.0f;
    }
    if (KIV::System::Window* window = GetWindow()) {
        viewportDimensions = Vector2<int>(window->GetVideoMode().width, window->GetVideoMode().height);
    }
}

Camera::~Camera()
{
    RendererState* state = FindRendererState();
    if (state && state->currentCamera == this) {
        state->currentCamera = nullptr;
    }
}

void Camera::SetViewport(const Vector2<int>& origin, const Vector2<int>& dimensions)
{
    viewportOrigin = origin;
    viewportDimensions = dimensions;
}

void Camera::SetEye(const Vector3<float>& eye)
{
    SetLocalTranslation(eye);
}

Vector3<float> Camera::GetEye() const
{
    const Matrix& world = GetWorldTransform();
    return Vector3<float>(world[12], world[13], world[14]);
}

void Camera::BeginFrame()
{
    SetCurrentCamera(this);
    glViewport(viewportOrigin.x, viewportOrigin.y, viewportDimensions.x, viewportDimensions.y);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (projection == PROJECTION_ORTHOGRAPHIC) {
        glOrtho(0.0, viewportDimensions.x, viewportDimensions.y, 0.0, nearClip, farClip);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }
    // A window not sized yet has no height: any aspect beats a division by zero.
    const double aspect = viewportDimensions.y != 0 ? double(viewportDimensions.x) / double(viewportDimensions.y) : 1.0;
    gluPerspective(fieldOfView, aspect, nearClip, farClip);
    const Vector3<float> eye = GetEye();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, focus.x, focus.y, focus.z, up.x, up.y, up.z);
}

void Camera::EndFrame()
{
    FlushLayers();
    SetCurrentCamera(nullptr);
}

void Camera::UnprojectPoint(Vector3<float>& nearPoint, Vector3<float>& farPoint, float x, float y)
{
    const bool ownFrame = GetCurrentCamera() != this;
    if (ownFrame) {
        BeginFrame();
    }
    const ViewState view = ReadViewState();
    GLdouble px = 0.0;
    GLdouble py = 0.0;
    GLdouble pz = 0.0;
    gluUnProject(x, y, 0.0, view.modelView, view.projection, view.viewport, &px, &py, &pz);
    nearPoint = Vector3<float>(float(px), float(py), float(pz));
    gluUnProject(x, y, 1.0, view.modelView, view.projection, view.viewport, &px, &py, &pz);
    farPoint = Vector3<float>(float(px), float(py), float(pz));
    if (ownFrame) {
        EndFrame();
    }
}

void Camera::ProjectPoint(Vector2<float>& out, const Vector3<float>& point)
{
    const bool ownFrame = GetCurrentCamera() != this;
    if (ownFrame) {
        BeginFrame();
    }
    const ViewState view = ReadViewState();
    GLdouble wx = 0.0;
    GLdouble wy = 0.0;
    GLdouble wz = 0.0;
    gluProject(point.x, point.y, point.z, view.modelView, view.projection, view.viewport, &wx, &wy, &wz);
    out = Vector2<float>(float(wx), float(wy));
    if (ownFrame) {
        EndFrame();
    }
}

void SetCurrentCamera(Camera* camera)
{
    GetRendererState().currentCamera = camera;
    if (!camera) {
        return;
    }
    // Forgetting a bound light without switching it off would leave it shining into a frame
    // whose environment has nothing in that slot: an empty slot matches the empty record.
    LightEnvironment& bound = GetLightEnvironment();
    for (int i = 0; i < LightEnvironment::MAX_LIGHTS; ++i) {
        if (bound.GetLight(i)) {
            glDisable(GLenum(GL_LIGHT0 + i));
            bound.SetLight(i, nullptr);
        }
    }
}

Camera* GetCurrentCamera()
{
    return GetRendererState().currentCamera;
}

namespace Utilities
{

Matrix& ConstructBillboardMatrix(Matrix& m, Camera* camera)
{
    if (!camera) {
        camera = GetCurrentCamera();
    }
    if (!camera) {
        return m;
    }
    Vector3<float> toEye;
    Math::Normalise(toEye, camera->GetEye() - camera->GetFocus());
    Vector3<float> right;
    Math::CrossProduct(right, camera->GetUp(), toEye);
    const Vector3<float>& up = camera->GetUp();
    m = Matrix();
    m[0] = right.x;
    m[1] = right.y;
    m[2] = right.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = toEye.x;
    m[9] = toEye.y;
    m[10] = toEye.z;
    return m;
}

}

}
