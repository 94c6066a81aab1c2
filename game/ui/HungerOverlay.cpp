/*
 * Turns a stored time and intensity into two blended quad strips over the window. AddTime and
 * SetIntensity only record values; the work happens in Render, which takes offsets and radii from
 * BuildPasses, has BuildStrip join four BuildEdge runs into a closed ring for each pass, and sends
 * the vertices to GL. The build functions depend on their arguments alone, and a texture that
 * failed to load changes the look, not the geometry.
 */
#include "game/ui/HungerOverlay.h"

#include "game/Application.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/URL.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

const char* const TEXTURE = "data/sprites/overlay.tga";

}

HungerOverlay::HungerOverlay()
{
    texture = KIV::Core::AdoptReference(
        KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(TEXTURE)));
    // A resource that did not load is let go here, so HasTexture and Render need only test for
    // null.
    if (texture && !texture->IsLoaded()) {
        texture.Reset();
    }
    if (texture) {
        // The texture runs once along each edge and the four edges follow on: s must repeat.
        texture->SetAddressingMode(0, KIV::Render::Texture::ADDRESS_REPEAT);
        // t crosses the fade just once, from 0 to 1; clamping keeps filtering at one rim from
        // mixing in the other.
        texture->SetAddressingMode(1, KIV::Render::Texture::ADDRESS_CLAMP);
    }
}

HungerOverlay::~HungerOverlay() = default;

void HungerOverlay::AddTime(float dt)
{
    time += dt;
}

void HungerOverlay::SetIntensity(float value)
{
    intensity = value;
}

bool HungerOverlay::HasTexture() const
{
    return texture != nullptr;
}

void HungerOverlay::BuildPasses(float t, float level, float height, Pass (&passes)[PASS_COUNT])
{
    // At height 600, level 0.3 gives 420, just inside the 424 at which the ellipse would pass
    // through the window's corners; level 1 gives 0.
    const float radius = height * (1.0f - level);
    passes[0].textureOffset = std::sin(0.1f * t);
    passes[0].radius = radius;
    passes[1].textureOffset = std::cos(0.15f * t);
    // The second ellipse swells from 0 to 60 pixels beyond the first, whatever the window's
    // height.
    passes[1].radius = radius + 30.0f * (1.0f + std::sin(0.5f * t));
}

void HungerOverlay::BuildEdge(std::vector<Vertex>& out, const Vector2<float>& a, const Vector2<float>& b,
                              float angleOffset, const Vector2<float>& centre, float radius, float aspect,
                              float textureOffset, bool closing)
{
    // An open edge stops at s = 31/32 because the next one starts on the shared corner; the
    // closing edge adds s = 1 to meet the first pair again.
    const int last = closing ? STEPS : STEPS - 1;
    for (int i = 0; i <= last; ++i) {
        const float s = static_cast<float>(i) / static_cast<float>(STEPS);
        Vertex outer;
        outer.position = a * (1.0f - s) + b * s;
        outer.texture = Vector2<float>(s + textureOffset, 0.0f);
        outer.alpha = 1.0f;
        out.push_back(outer);

        // For the bottom edge theta runs from pi/4, lower right with y down, to 3 pi/4, lower
        // left, so each inner vertex faces its outer one.
        const float theta = angleOffset + Math::PI / 4.0f + s * Math::PI / 2.0f;
        Vertex inner;
        inner.position = centre + Vector2<float>(std::cos(theta) * radius * aspect, std::sin(theta) * radius);
        inner.texture = Vector2<float>(s + textureOffset, 1.0f);
        inner.alpha = 0.0f;
        out.push_back(inner);
    }
}

void HungerOverlay::BuildStrip(std::vector<Vertex>& out, float width, float height, const Pass& pass)
{
    const float x0 = -width / 2.0f;
    const float y0 = -height / 2.0f;
    const float x1 = 3.0f * width / 2.0f;
    const float y1 = 3.0f * height / 2.0f;
    const Vector2<float> centre(width / 2.0f, height / 2.0f);
    const float aspect = width / height;
    const float u = pass.textureOffset;
    const float r = pass.radius;
    BuildEdge(out, Vector2<float>(x1, y1), Vector2<float>(x0, y1), 0.0f, centre, r, aspect, u, false);
    // Each edge starts one texture repeat after the one before, where that one would have ended;
    // the closing u + 4 matches the first u under repeat.
    BuildEdge(out, Vector2<float>(x0, y1), Vector2<float>(x0, y0), Math::PI / 2.0f, centre, r, aspect, u + 1.0f, false);
    BuildEdge(out, Vector2<float>(x0, y0), Vector2<float>(x1, y0), Math::PI, centre, r, aspect, u + 2.0f, false);
    BuildEdge(out, Vector2<float>(x1, y0), Vector2<float>(x1, y1), 3.0f * Math::PI / 2.0f, centre, r, aspect, u + 3.0f, true);
}

void HungerOverlay::Render() const
{
    if (!IsDrawn(intensity)) {
        return;
    }
    const Vector2<float> size = Application::GetDrawingSize();
    Render(size.x, size.y);
}

void HungerOverlay::Render(float width, float height) const
{
    // The size check also keeps BuildStrip from dividing by a zero height.
    if (!IsDrawn(intensity) || width <= 0.0f || height <= 0.0f) {
        return;
    }
    Pass passes[PASS_COUNT];
    BuildPasses(time, intensity, height, passes);

    // The strip fades to nothing, so blending is what makes it a vignette: it is set here
    // rather than trusted to whatever drew last, and everything changed is put back.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // An alpha test left on could cut away the faint inner part of the fade.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (texture) {
        texture->Bind(nullptr);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    std::vector<Vertex> strip;
    strip.reserve(STRIP_VERTICES);
    for (const Pass& pass : passes) {
        strip.clear();
        BuildStrip(strip, width, height, pass);
        glBegin(GL_QUAD_STRIP);
        for (const Vertex& vertex : strip) {
            glColor4f(1.0f, 0.0f, 0.0f, vertex.alpha);
            glTexCoord2f(vertex.texture.x, vertex.texture.y);
            glVertex2f(vertex.position.x, vertex.position.y);
        }
        glEnd();
    }
    glPopAttrib();
}
