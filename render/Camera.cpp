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

#include <cmath>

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

// These values come from GL, not from the camera's settings, so a setter called since BeginFrame
// has no effect on them, while a model transform multiplied onto the model-view matrix does.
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
    // With -1 and 1 the depth box is centred on z = 0, so flat drawing at z = 0 lands in the
    // middle of it instead of on a clip plane.
    if (projection == PROJECTION_ORTHOGRAPHIC) {
        nearClip = -1.0f;
        farClip = 1.0f;
    }
    // The size is read once, here. A later change of video mode reaches the camera through
    // SetViewport alone.
    if (KIV::System::Window* window = GetWindow()) {
        viewportDimensions = Vector2<int>(window->GetVideoMode().width, window->GetVideoMode().height);
    }
}

Camera::~Camera()
{
    // The lookup may give null, so a camera can be destroyed while there is no renderer state. The
    // lights are left as they are; the next camera to become current clears them.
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
    // Elements 12 to 14 are the translation column. The result equals what SetEye was given when
    // nothing above the camera moves it: a local eye of (0, 0, 5) under a parent shifted by (10,
    // 0, 0) gives (10, 0, 5).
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
        // Passing the height as bottom and 0 as top turns y over. In an 800 by 600 viewport, (0,
        // 0) maps to (-1, 1) in clip space and (800, 600) to (1, -1).
        glOrtho(0.0, viewportDimensions.x, viewportDimensions.y, 0.0, nearClip, farClip);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }
    // A window not sized yet has no height: any aspect beats a division by zero.
    const double aspect = viewportDimensions.y != 0 ? double(viewportDimensions.x) / double(viewportDimensions.y) : 1.0;
    gluPerspective(fieldOfView, aspect, nearClip, farClip);
    // The eye follows the world transform, but focus and up are used as they were set. A camera
    // riding on a moving object keeps facing the same world point until SetFocus is called.
    const Vector3<float> eye = GetEye();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, focus.x, focus.y, focus.z, up.x, up.y, up.z);
}

void Camera::EndFrame()
{
    // The flush comes first so that this camera is still the current one while the layers draw.
    FlushLayers();
    SetCurrentCamera(nullptr);
}

void Camera::UnprojectPoint(Vector3<float>& nearPoint, Vector3<float>& farPoint, float x, float y)
{
    // This must be kept before BeginFrame, which makes this camera current: asking again at the
    // end would leave the borrowed frame open.
    const bool ownFrame = GetCurrentCamera() != this;
    if (ownFrame) {
        BeginFrame();
    }
    const ViewState view = ReadViewState();
    GLdouble px = 0.0;
    GLdouble py = 0.0;
    GLdouble pz = 0.0;
    // Window depth 0 is the near clip plane and 1, in the second call, the far one, so the two
    // results span the line of sight through the pixel. With a 600 high viewport at the origin, a
    // mouse position 100 below the top is passed as y = 500.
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
    // The depth in wz is not handed back. As an example, an orthographic 800 by 600 camera with
    // its viewport at the origin and no model transform puts (100, 50, 0) at (100, 550), because
    // window y counts from the bottom.
    gluProject(point.x, point.y, point.z, view.modelView, view.projection, view.viewport, &wx, &wy, &wz);
    out = Vector2<float>(float(wx), float(wy));
    if (ownFrame) {
        EndFrame();
    }
}

void Camera::GetProjectionMatrix(double (&m)[16]) const
{
    const double width = viewportDimensions.x;
    const double height = viewportDimensions.y;
    if (projection == PROJECTION_PERSPECTIVE) {
        // A window not sized yet has no height: any aspect beats a division by zero.
        Utilities::ConstructPerspectiveMatrix(m, fieldOfView, height != 0.0 ? width / height : 1.0, nearClip, farClip);
        return;
    }
    // Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i) {
        m[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
    if (width == 0.0 || height == 0.0 || nearClip == farClip) {
        return;  // glOrtho refuses such a box and leaves the identity BeginFrame loaded
    }
    // glOrtho(0, width, height, 0, near, far): y grows downward.
    m[0] = 2.0 / width;
    // For a height of 600, y = 0 gives 0 + 1 = 1 and y = 600 gives -2 + 1 = -1. This has to stay
    // in step with the glOrtho call in BeginFrame.
    m[5] = -2.0 / height;
    m[10] = -2.0 / (double(farClip) - nearClip);
    m[12] = -1.0;
    m[13] = 1.0;
    m[14] = -(double(farClip) + nearClip) / (double(farClip) - nearClip);
}

void Camera::GetViewMatrix(double (&m)[16]) const
{
    if (projection == PROJECTION_PERSPECTIVE) {
        Utilities::ConstructLookAtMatrix(m, GetEye(), focus, up);
        return;
    }
    for (int i = 0; i < 16; ++i) {
        m[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
}

Matrix Camera::GetViewProjection() const
{
    double projectionMatrix[16];
    double view[16];
    double product[16];
    GetProjectionMatrix(projectionMatrix);
    GetViewMatrix(view);
    // The projection stands on the left, so a point goes through the view first.
    Utilities::MultiplyMatrices(product, projectionMatrix, view);
    Matrix m;
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<float>(product[i]);
    }
    return m;
}

MatricesInForce GetMatricesInForce()
{
    MatricesInForce matrices;
    glGetFloatv(GL_PROJECTION_MATRIX, matrices.projection.Data());
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices.modelView.Data());
    glGetFloatv(GL_VIEWPORT, matrices.viewport);
    // Transforms a point from model space straight to clip space. The result is a snapshot:
    // matrices loaded into GL later do not change it.
    Math::MultiplyMatrices(matrices.projectionView, matrices.projection, matrices.modelView);
    return matrices;
}

bool GetScissorInForce(int (&box)[4])
{
    GLint read[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, read);
    for (int i = 0; i < 4; ++i) {
        box[i] = read[i];
    }
    return glIsEnabled(GL_SCISSOR_TEST);
}

void SetCurrentCamera(Camera* camera)
{
    GetRendererState().currentCamera = camera;
    // Clearing the camera leaves the bound lights alone, so they stay on after EndFrame until the
    // next camera is set. Setting the camera that is already current does clear them.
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

void ConstructPerspectiveMatrix(double (&m)[16], double fieldOfView, double aspect, double nearClip, double farClip)
{
    // Dividing by 360 halves the angle and turns it into radians at once. A field of view of 90
    // gives tan(45 degrees) = 1 and f = 1; with an aspect of 2 the x scale is then 0.5. The near
    // and far distances must differ and the aspect must not be 0, as they are divided by below.
    const double f = 1.0 / std::tan(fieldOfView * 3.14159265358979323846 / 360.0);
    const double n = nearClip;
    const double z = farClip;
    const double values[16] = {f / aspect, 0.0, 0.0, 0.0, 0.0, f, 0.0, 0.0, 0.0, 0.0, (z + n) / (n - z), -1.0,
                               0.0, 0.0, 2.0 * z * n / (n - z), 0.0};
    for (int i = 0; i < 16; ++i) {
        m[i] = values[i];
    }
}

void ConstructLookAtMatrix(double (&m)[16], const Vector3<float>& eye, const Vector3<float>& focus,
                           const Vector3<float>& up)
{
    const auto normalised = [](double (&v)[3]) {
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays zero instead of becoming NaN. It occurs when the eye is at the
        // focus, or when up is parallel to the line of sight.
        if (length > 0.0) {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    };
    double forward[3] = {double(focus.x) - eye.x, double(focus.y) - eye.y, double(focus.z) - eye.z};
    normalised(forward);
    double side[3] = {forward[1] * up.z - forward[2] * up.y, forward[2] * up.x - forward[0] * up.z,
                      forward[0] * up.y - forward[1] * up.x};
    normalised(side);
    // Up is worked out again from side and forward, so the given up need not be at right angles to
    // the view, nor of unit length.
    const double upward[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                              side[0] * forward[1] - side[1] * forward[0]};
    const double rows[3][3] = {{side[0], side[1], side[2]},
                               {upward[0], upward[1], upward[2]},
                               {-forward[0], -forward[1], -forward[2]}};
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0;
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m[column * 4 + row] = rows[row][column];
        }
        // Minus the eye measured along each axis, which moves the eye to the origin. From (0, 0,
        // 5) toward (0, 0, 0) with up (0, 1, 0), the third row is (0, 0, 1) and m[14] is -5, so
        // the focus ends up 5 units down the negative z axis.
        m[12 + row] = -(rows[row][0] * eye.x + rows[row][1] * eye.y + rows[row][2] * eye.z);
    }
    m[15] = 1.0;
}

void MultiplyMatrices(double (&out)[16], const double (&a)[16], const double (&b)[16])
{
    // Collected apart from out, so out may be the same array as a or b.
    double product[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            product[column * 4 + row] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) {
        out[i] = product[i];
    }
}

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
    // Up goes in as set, unlike in ConstructLookAtMatrix. For a pure rotation it must have unit
    // length and be at right angles to the line from focus to eye.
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
