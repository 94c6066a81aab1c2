// What a game object drew, read back through GL's feedback mode: one box a polygon GL
// received, in world units, under an orthographic view of the 1024 x 768 window with the
// origin in the middle at the given window pixels a world unit.
#pragma once

#include "game/objects/GameObject.h"

#include "core/Vector2.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace RELPRSTTesting
{

struct DrawnShape
{
    KIV::Core::Vector2<float> low = KIV::Core::Vector2<float>(1e9f, 1e9f);  // world units
    KIV::Core::Vector2<float> high = KIV::Core::Vector2<float>(-1e9f, -1e9f);
    float alpha = 0.0f;
    KIV::Core::Vector2<float> Centre() const { return (low + high) * 0.5f; }
    KIV::Core::Vector2<float> Size() const { return high - low; }
};

// Draws the object once in feedback mode; bufferFloats bounds what GL may hand back.
inline std::vector<DrawnShape> CaptureShapes(GameObject& object, float pixels, size_t bufferFloats)
{
    glViewport(0, 0, 1024, 768);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-512.0 / pixels, 512.0 / pixels, -384.0 / pixels, 384.0 / pixels, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> buffer(bufferFloats, 0.0f);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    object.Render();
    const GLint count = glRenderMode(GL_RENDER);
    glEnable(GL_CULL_FACE);
    // A quad comes back as one polygon or as two triangles, depending on the driver.
    std::vector<DrawnShape> shapes;
    bool halfQuad = false;
    for (GLint i = 0; i < count;) {
        if (static_cast<GLint>(buffer[i++]) != GL_POLYGON_TOKEN) {
            break;
        }
        const GLint n = static_cast<GLint>(buffer[i++]);
        if (n != 3 || !halfQuad) {
            shapes.push_back(DrawnShape());
        }
        halfQuad = n == 3 && !halfQuad;
        DrawnShape& shape = shapes.back();
        for (GLint v = 0; v < n; ++v, i += 7) {
            const KIV::Core::Vector2<float> p((buffer[i] - 512.0f) / pixels, (buffer[i + 1] - 384.0f) / pixels);
            shape.low = KIV::Core::Vector2<float>(std::min(shape.low.x, p.x), std::min(shape.low.y, p.y));
            shape.high = KIV::Core::Vector2<float>(std::max(shape.high.x, p.x), std::max(shape.high.y, p.y));
            shape.alpha = buffer[i + 6];
        }
    }
    return shapes;
}

}
