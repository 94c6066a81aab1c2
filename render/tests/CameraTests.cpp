/*
 * Drives the camera through whole frames and compares what GL then holds with matrices and points
 * worked out by hand. A typical test sets viewport, eye, focus and up, calls BeginFrame, which
 * loads the matrices and makes the camera current, and reads the results before EndFrame draws the
 * queued layers and clears the current camera. Matrices are in GL's column-major order, so
 * elements 12 to 14 are the translation. GL state, the current camera and the layers are shared
 * between tests, which is why some tests set them first or put them back at the end.
 */
#include "render/Camera.h"

#include "render/Layer.h"
#include "render/tests/RendererTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Matrix;
using KIV::Core::Transform;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using namespace KIV::Render;

namespace
{

Matrix GetMatrix(GLenum name)
{
    Matrix m;
    glGetFloatv(name, m.Data());
    return m;
}

// The tolerance is absolute. A reported element i is row i % 4 of column i / 4, so element 14 is
// the z translation.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
    }
}

void ExpectNear(const Vector3<float>& actual, const Vector3<float>& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Takes the values column by column, as GL stores them, so each group of four in a caller's list
// is a column and not a row. The length is not checked; callers pass all 16.
Matrix Columns(std::initializer_list<float> values)
{
    Matrix m;
    int i = 0;
    for (float v : values) {
        m[i++] = v;
    }
    return m;
}

// glOrtho(0, w, h, 0, near, far), worked out by hand.
Matrix Orthographic(float w, float h, float n, float f)
{
    // The negative y scale puts 0 at the top: y = 0 gives 1 and y = h gives -1. With near -1 and
    // far 1 the z scale is -1 and the z offset 0.
    return Columns({2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -2.0f / (f - n), 0, -1, 1, -(f + n) / (f - n), 1});
}

// gluPerspective(fov, aspect, near, far), worked out by hand.
Matrix Perspective(double fovDegrees, double aspect, double n, double f)
{
    // Dividing by 360 instead of 180 takes half the angle along with the change to radians; 90
    // degrees gives c = 1. Planes at 1 and 1000 give about -1.002 and -2.002 for the two depth
    // terms.
    const double c = 1.0 / std::tan(fovDegrees * M_PI / 360.0);
    return Columns({float(c / aspect), 0, 0, 0, 0, float(c), 0, 0, 0, 0, float((f + n) / (n - f)), -1, 0, 0,
        float(2.0 * f * n / (n - f)), 0});
}

// A layer entry nobody draws (no shader, no geometry): only whether it is still queued counts.
struct QueuedEntry
{
    QueuedEntry()
    {
        // Starts the layers afresh, so the default layer holds this one entry and StillQueued can
        // simply ask whether it is empty.
        ShutdownLayers();
        StartupLayers();
        GetDefaultLayer()->AddGeometry(nullptr, nullptr, nullptr, Matrix());
    }
    ~QueuedEntry() { ShutdownLayers(); }
    bool StillQueued() const { return !GetDefaultLayer()->GetEntries().empty(); }
};

}

TEST(Camera, UsageExample)
{
    RequireRenderer();
    // The game's two cameras: window pixels for the UI, a perspective view of the world.
    Camera ui(Camera::PROJECTION_ORTHOGRAPHIC);
    Camera world(Camera::PROJECTION_PERSPECTIVE);
    world.SetFarClip(50000.0f);
    world.SetEye(Vector3<float>(0.0f, 0.0f, -10.0f));
    world.SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));

    world.BeginFrame();
    EXPECT_EQ(GetCurrentCamera(), &world);
    Vector3<float> nearPoint;
    Vector3<float> farPoint;
    world.UnprojectPoint(nearPoint, farPoint, 32.0f, 32.0f);  // the middle of the 64 by 64 window
    // The near plane defaults to 1, so from an eye at z = -10 looking along +z it lies at -9; the
    // far plane lies at -10 + 50000.
    ExpectNear(nearPoint, Vector3<float>(0.0f, 0.0f, -9.0f));
    // GL keeps its matrices in floats: 50,000 units deep, the far plane is known to about 0.5%.
    ExpectNear(farPoint, Vector3<float>(0.0f, 0.0f, 49990.0f), 250.0f);
    world.EndFrame();
    EXPECT_EQ(GetCurrentCamera(), nullptr);

    ui.BeginFrame();
    Vector2<float> window;
    ui.ProjectPoint(window, Vector3<float>(16.0f, 8.0f, 0.0f));
    EXPECT_NEAR(window.x, 16.0f, 1e-4f);
    EXPECT_NEAR(window.y, 64.0f - 8.0f, 1e-4f);  // GL counts up from the bottom
    ui.EndFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Camera, Defaults)
{
    RequireRenderer();
    struct Case
    {
        Camera::Projection projection;
        float nearClip;
        float farClip;
    } cases[] = {{Camera::PROJECTION_PERSPECTIVE, 1.0f, 1000.0f}, {Camera::PROJECTION_ORTHOGRAPHIC, -1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        Camera camera(c.projection);
        EXPECT_EQ(camera.GetProjection(), c.projection);
        EXPECT_EQ(camera.GetNearClip(), c.nearClip);
        EXPECT_EQ(camera.GetFarClip(), c.farClip);
        EXPECT_EQ(camera.GetFocus(), Vector3<float>(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(camera.GetUp(), Vector3<float>(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(camera.GetFOV(), 45.0f);
        EXPECT_EQ(camera.GetViewportOrigin(), Vector2<int>(0, 0));
        EXPECT_EQ(camera.GetViewportDimensions(), Vector2<int>(64, 64));  // the window's mode
        EXPECT_EQ(camera.GetEye(), Vector3<float>(0.0f, 0.0f, 0.0f));
    }
}

TEST(Camera, OrthographicMapsWindowPixels)
{
    RequireRenderer();
    Camera camera(Camera::PROJECTION_ORTHOGRAPHIC);
    camera.SetViewport({0, 0}, {1024, 768});
    camera.BeginFrame();
    ExpectMatrixNear(GetMatrix(GL_PROJECTION_MATRIX), Orthographic(1024, 768, -1, 1));
    ExpectMatrixNear(GetMatrix(GL_MODELVIEW_MATRIX), Matrix());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);

    // Points count y from the top: 100 becomes 768 - 100 = 668 from the bottom.
    struct Case
    {
        Vector3<float> point;
        Vector2<float> window;  // GL's: y up from the bottom
    } cases[] = {
        {{0, 0, 0}, {0, 768}},        // the top-left corner
        {{1024, 768, 0}, {1024, 0}},  // the bottom-right corner
        {{512, 100, 0}, {512, 668}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        Vector2<float> window;
        camera.ProjectPoint(window, c.point);
        EXPECT_NEAR(window.x, c.window.x, 1e-3f);
        EXPECT_NEAR(window.y, c.window.y, 1e-3f);
    }
    // Window depth 0 and 1 lie at z = -near and z = -far.
    Vector3<float> nearPoint;
    Vector3<float> farPoint;
    // Window y = 768 is the top edge, so this is the corner where world x and y are 0.
    camera.UnprojectPoint(nearPoint, farPoint, 0.0f, 768.0f);
    ExpectNear(nearPoint, Vector3<float>(0.0f, 0.0f, 1.0f));
    ExpectNear(farPoint, Vector3<float>(0.0f, 0.0f, -1.0f));
    camera.EndFrame();
}

TEST(Camera, PerspectiveLooksFromTheEyeAtTheFocus)
{
    RequireRenderer();
    // The view's last column is minus the eye measured along the view's axes: for the eye at 1, 2,
    // 3 with right -x, up +y and back -z this gives 1, -2, 3.
    struct Case
    {
        const char* name;
        Vector3<float> eye;
        Vector3<float> focus;
        Vector3<float> up;
        float fov;
        Vector2<int> size;
        Matrix view;  // gluLookAt, worked out by hand
    } cases[] = {
        // Looking down +z mirrors x: the view's right is world -x.
        {"defaults", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 45.0f, {1024, 768},
            Columns({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})},
        {"moved eye", {1, 2, 3}, {1, 2, 4}, {0, 1, 0}, 45.0f, {1024, 768},
            Columns({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, -2, 3, 1})},
        {"looking down -z", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 60.0f, {640, 480},
            Columns({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1})},
        {"up along x", {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, 90.0f, {300, 200},
            Columns({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera(Camera::PROJECTION_PERSPECTIVE);
        camera.SetViewport({0, 0}, c.size);
        camera.SetEye(c.eye);
        camera.SetFocus(c.focus);
        camera.SetUp(c.up);
        camera.SetFOV(c.fov);
        camera.BeginFrame();
        // No clip planes are set here, so the expected matrix uses the defaults of 1 and 1000.
        ExpectMatrixNear(GetMatrix(GL_PROJECTION_MATRIX),
            Perspective(c.fov, double(c.size.x) / double(c.size.y), 1.0, 1000.0));
        ExpectMatrixNear(GetMatrix(GL_MODELVIEW_MATRIX), c.view);
        // The focus is seen in the middle of the viewport.
        Vector2<float> window;
        camera.ProjectPoint(window, c.focus);
        EXPECT_NEAR(window.x, c.size.x / 2.0f, 1e-2f);
        EXPECT_NEAR(window.y, c.size.y / 2.0f, 1e-2f);
        camera.EndFrame();
    }
}

TEST(Camera, EyeFollowsTheParentTransform)
{
    RequireRenderer();
    Transform parent;
    parent.SetLocalTranslation(Vector3<float>(10.0f, 0.0f, 0.0f));
    Camera camera(Camera::PROJECTION_PERSPECTIVE);
    parent.AttachTransform(&camera);
    camera.SetEye(Vector3<float>(1.0f, 2.0f, 3.0f));
    // SetEye sets the position relative to the parent, GetEye returns it in the world: 10 + 1 =
    // 11. Moving the parent below gives 21 without another SetEye.
    EXPECT_EQ(camera.GetEye(), Vector3<float>(11.0f, 2.0f, 3.0f));
    parent.SetLocalTranslation(Vector3<float>(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.GetEye(), Vector3<float>(21.0f, 2.0f, 3.0f));
    parent.DetachTransform(&camera);
}

TEST(Camera, PointQueriesOnAnotherCameraRunAWholeFrame)
{
    RequireRenderer();
    Camera current(Camera::PROJECTION_ORTHOGRAPHIC);
    Camera other(Camera::PROJECTION_ORTHOGRAPHIC);
    QueuedEntry entry;
    current.BeginFrame();
    Vector3<float> nearPoint;
    Vector3<float> farPoint;
    // This camera is already current, so the query uses the frame that is open and leaves the
    // queue alone.
    current.UnprojectPoint(nearPoint, farPoint, 1.0f, 1.0f);
    EXPECT_TRUE(entry.StillQueued());
    EXPECT_EQ(GetCurrentCamera(), &current);

    // For a camera that isn't current, the query begins and ends a frame of its own. That empties
    // the layers and leaves no current camera; the one from before does not come back. Such a
    // query in the middle of a frame therefore cuts that frame short.
    other.UnprojectPoint(nearPoint, farPoint, 1.0f, 1.0f);
    EXPECT_FALSE(entry.StillQueued());
    EXPECT_EQ(GetCurrentCamera(), nullptr);

    GetDefaultLayer()->AddGeometry(nullptr, nullptr, nullptr, Matrix());
    Vector2<float> window;
    other.ProjectPoint(window, Vector3<float>());
    EXPECT_FALSE(entry.StillQueued());
    EXPECT_EQ(GetCurrentCamera(), nullptr);
}

TEST(Camera, EndFrameDrawsAndEmptiesTheLayers)
{
    RequireRenderer();
    Camera camera(Camera::PROJECTION_ORTHOGRAPHIC);
    QueuedEntry entry;
    camera.BeginFrame();
    EXPECT_TRUE(entry.StillQueued());
    camera.EndFrame();
    EXPECT_FALSE(entry.StillQueued());
    EXPECT_EQ(GetCurrentCamera(), nullptr);
}

TEST(Camera, DestroyedCurrentCameraIsNoLongerCurrent)
{
    RequireRenderer();
    {
        // The frame is never ended, so it falls to the destructor to clear the current camera;
        // otherwise GetCurrentCamera would return a pointer to a dead object.
        Camera camera(Camera::PROJECTION_ORTHOGRAPHIC);
        camera.BeginFrame();
        EXPECT_EQ(GetCurrentCamera(), &camera);
    }
    EXPECT_EQ(GetCurrentCamera(), nullptr);
}

TEST(Camera, BillboardMatrix)
{
    RequireRenderer();
    Camera camera(Camera::PROJECTION_PERSPECTIVE);
    // No frame is begun: the matrix comes from the camera's stored eye, focus and up. In the
    // second case the eye direction has length 1 although the focus is 10 away. In the last one
    // right takes over the length of up, so both are 2 and a billboard would come out twice as
    // large.
    struct Case
    {
        const char* name;
        Vector3<float> eye;
        Vector3<float> focus;
        Vector3<float> up;
        Matrix expected;  // right, up, eye direction
    } cases[] = {
        {"defaults", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, Columns({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})},
        {"from +x, focus far away", {10, 0, 0}, {0, 0, 0}, {0, 1, 0},
            Columns({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        // The up vector is taken as stored, not made square to the view.
        {"an up vector of length 2", {0, 0, 5}, {0, 0, 0}, {0, 2, 0}, Columns({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.SetEye(c.eye);
        camera.SetFocus(c.focus);
        camera.SetUp(c.up);
        Matrix m;
        m[12] = 7.0f;  // the whole matrix is rebuilt
        ExpectMatrixNear(Utilities::ConstructBillboardMatrix(m, &camera), c.expected);
    }
}

TEST(Camera, BillboardWithoutACameraLeavesTheMatrix)
{
    RequireRenderer();
    // An earlier test could have left a camera current, and a null argument falls back on that
    // one.
    SetCurrentCamera(nullptr);
    Matrix m;
    m[3] = 5.0f;
    const Matrix before = m;
    EXPECT_EQ(&Utilities::ConstructBillboardMatrix(m, nullptr), &m);
    EXPECT_EQ(m, before);

    // Inside a frame the current camera stands in.
    Camera camera(Camera::PROJECTION_PERSPECTIVE);
    camera.BeginFrame();
    Utilities::ConstructBillboardMatrix(m, nullptr);
    ExpectMatrixNear(m, Columns({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
    camera.EndFrame();
}

TEST(Camera, DrawnPointsLandWhereProjectPointSays)
{
    RequireRenderer();
    Camera camera(Camera::PROJECTION_PERSPECTIVE);
    camera.SetEye(Vector3<float>(0.0f, 0.0f, -5.0f));
    camera.SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
    camera.BeginFrame();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Vector3<float> point(1.0f, 0.5f, 0.0f);
    // Three pixels wide, the point still covers the pixel read below after the window position is
    // cut down to whole numbers.
    glPointSize(3.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_POINTS);
    glVertex3f(point.x, point.y, point.z);
    glEnd();
    Vector2<float> window;
    // With the default 45 degrees, 1 / tan(22.5) is about 2.414. At a distance of 5, x = 1 gives
    // -0.483, so about 32 - 15.5 = 16.5 in the window, and y = 0.5 gives about 39.7.
    camera.ProjectPoint(window, point);
    // Looking down +z with y up, world +x lies to the left on screen.
    EXPECT_LT(window.x, 32.0f);
    EXPECT_GT(window.y, 32.0f);
    unsigned char pixel[4] = {};
    glReadPixels(int(window.x), int(window.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    camera.EndFrame();
    glColor3f(1.0f, 1.0f, 1.0f);
    glPointSize(1.0f);
}

TEST(Camera, UiTrianglesSurviveCullingWhenCounterClockwiseOnScreen)
{
    RequireRenderer();
    // The state start-up leaves: back faces culled, counter-clockwise in front.
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    Camera ui(Camera::PROJECTION_ORTHOGRAPHIC);
    // Both cases use the same three corners and differ only in their order. GL decides the winding
    // in window coordinates, after the projection has turned y over, so what counts is the order
    // seen on screen.
    struct Case
    {
        const char* name;
        float vertices[3][2];  // window pixels, y down
        bool drawn;
    } cases[] = {
        {"top-left, bottom-left, top-right: counter-clockwise on screen", {{10, 10}, {10, 50}, {50, 10}}, true},
        {"top-left, top-right, bottom-left: clockwise on screen", {{10, 10}, {50, 10}, {10, 50}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.BeginFrame();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(0.0f, 1.0f, 0.0f);
        glBegin(GL_TRIANGLES);
        for (const auto& v : c.vertices) {
            glVertex2f(v[0], v[1]);
        }
        glEnd();
        unsigned char pixel[4] = {};
        // The pixel lies inside both triangles: 15 and 20 are above 10, and their sum 35 is below
        // the 60 of the slanted edge. glReadPixels counts rows from the bottom, hence 64 - 20.
        glReadPixels(15, 64 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // inside, at (15, 20)
        EXPECT_EQ(pixel[1] == 255, c.drawn);
        ui.EndFrame();
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_CULL_FACE);
}

// Before a frame begins, the camera knows what its BeginFrame makes GL see through: its own
// maths give GL's matrices, and their product what GL's product of the two holds, to float
// rounding; after BeginFrame the matrices in force say the same.
TEST(Camera, ViewProjectionIsWhatBeginFrameLoads)
{
    RequireRenderer();
    struct Case
    {
        const char* name;
        Camera::Projection projection;
        Vector3<float> eye;
        Vector3<float> focus;
        Vector3<float> up;
        Vector2<int> size;
    } cases[] = {
        {"the game's world camera", Camera::PROJECTION_PERSPECTIVE, {3, -2, -12}, {3, -1.5f, 0}, {0.6f, 0.8f, 0}, {1024, 768}},
        {"looking down -z", Camera::PROJECTION_PERSPECTIVE, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {640, 480}},
        {"no height", Camera::PROJECTION_PERSPECTIVE, {0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {640, 0}},
        {"window pixels", Camera::PROJECTION_ORTHOGRAPHIC, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1024, 768}},
        {"orthographic without area", Camera::PROJECTION_ORTHOGRAPHIC, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera(c.projection);
        camera.SetViewport({0, 0}, c.size);
        camera.SetFarClip(c.projection == Camera::PROJECTION_PERSPECTIVE ? 50000.0f : 1.0f);
        camera.SetEye(c.eye);
        camera.SetFocus(c.focus);
        camera.SetUp(c.up);
        const Matrix next = camera.GetViewProjection();
        double projection[16];
        double view[16];
        camera.GetProjectionMatrix(projection);
        camera.GetViewMatrix(view);

        camera.BeginFrame();
        const Matrix loadedProjection = GetMatrix(GL_PROJECTION_MATRIX);
        const Matrix loadedView = GetMatrix(GL_MODELVIEW_MATRIX);
        const MatricesInForce inForce = GetMatricesInForce();
        camera.EndFrame();
        // glOrtho refuses a box without area.
        EXPECT_EQ(glGetError(), GLenum(c.size.x == 0 && c.projection == Camera::PROJECTION_ORTHOGRAPHIC
                                           ? GL_INVALID_VALUE
                                           : GL_NO_ERROR));
        EXPECT_EQ(inForce.projection, loadedProjection);
        EXPECT_EQ(inForce.modelView, loadedView);
        const float viewport[4] = {0.0f, 0.0f, float(c.size.x), float(c.size.y)};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(inForce.viewport[i], viewport[i]) << "viewport " << i;
        }
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(testing::Message() << "element " << i);
            // The tolerance grows with the element: 1e-5 near 0, about 1.3e-4 for an element of
            // 12.
            EXPECT_NEAR(projection[i], loadedProjection[i], 1e-5 * (1.0 + std::fabs(loadedProjection[i])));
            EXPECT_NEAR(view[i], loadedView[i], 1e-5 * (1.0 + std::fabs(loadedView[i])));
            // Element i of the product is row i % 4 of the projection times column i / 4 of the
            // view. For i = 13 that is projection elements 1, 5, 9, 13 times view elements 12 to
            // 15.
            float product = 0.0f;
            for (int k = 0; k < 4; ++k) {
                product += loadedProjection[k * 4 + i % 4] * loadedView[(i / 4) * 4 + k];
            }
            // Compared exactly, so projectionView has to match this sum in floats, taken in this
            // order of k; another order may round the last digit differently. The camera's own
            // product only has to come close.
            EXPECT_EQ(inForce.projectionView[i], product);
            EXPECT_NEAR(next[i], product, 1e-5f * (1.0f + std::fabs(product)));
        }
    }
}

// The matrices in force are GL's as they stand, pushed and moved within a frame included.
TEST(Camera, MatricesInForceFollowWhatIsPushed)
{
    RequireRenderer();
    Camera camera(Camera::PROJECTION_PERSPECTIVE);
    camera.SetViewport({10, 20}, {300, 200});
    camera.SetEye(Vector3<float>(0.0f, 0.0f, -10.0f));
    camera.SetFocus(Vector3<float>(0.0f, 0.0f, 0.0f));
    camera.BeginFrame();
    const MatricesInForce frame = GetMatricesInForce();
    // These calls act on the matrix stack GL has selected, so BeginFrame has to leave the
    // modelview stack selected. The check below that the projection is unchanged depends on it
    // too.
    glPushMatrix();
    glTranslatef(1.0f, 2.0f, 3.0f);
    const MatricesInForce moved = GetMatricesInForce();
    glPopMatrix();
    camera.EndFrame();

    EXPECT_EQ(moved.projection, frame.projection);
    Matrix translation;
    translation[12] = 1.0f;
    translation[13] = 2.0f;
    translation[14] = 3.0f;
    // glTranslatef multiplies on the right, so the translation runs along the world's axes.
    // Looking along +z from z = -10, element 14 goes from -10 to -13 and element 12 from 0 to -1.
    for (int i = 0; i < 16; ++i) {
        float expected = 0.0f;
        for (int k = 0; k < 4; ++k) {
            expected += frame.modelView[k * 4 + i % 4] * translation[(i / 4) * 4 + k];
        }
        EXPECT_NEAR(moved.modelView[i], expected, 1e-5f) << i;
    }
    // A viewport away from 0, 0 shows that the origin is passed on too; the order is x, y, width,
    // height.
    EXPECT_EQ(frame.viewport[0], 10.0f);
    EXPECT_EQ(frame.viewport[1], 20.0f);
    EXPECT_EQ(frame.viewport[2], 300.0f);
    EXPECT_EQ(frame.viewport[3], 200.0f);
}

TEST(Camera, ScissorInForce)
{
    RequireRenderer();
    struct Case
    {
        bool enabled;
        int box[4];
    } cases[] = {{true, {1, 2, 30, 40}}, {false, {5, 6, 7, 8}}};
    // Each case has its own box, so one left over from the case before would be noticed. The box
    // has to be filled in even with the scissor test disabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        glScissor(c.box[0], c.box[1], c.box[2], c.box[3]);
        c.enabled ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        int box[4] = {};
        EXPECT_EQ(GetScissorInForce(box), c.enabled);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(box[i], c.box[i]) << i;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 64);
}
