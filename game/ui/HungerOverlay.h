// The hunger overlay: a pulsing red vignette that closes in from the screen edges as the
// settler starves. Drawn after the world, in the UI camera's window pixels (origin at the top
// left, y down), as two passes of one quad strip each: from opaque red on a rectangle twice
// the window's size to transparent on an ellipse around the screen's centre, the texture
// "overlay.tga" sliding along the edges with the time.
//
//     overlay.AddTime(dt); overlay.SetIntensity(hunger);  ...  overlay.Render();
//
// The geometry is worked out by BuildPasses and BuildStrip, without GL, so it can be checked.
#pragma once

#include "core/Reference.h"
#include "core/Vector2.h"

#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

class HungerOverlay
{
public:
    static constexpr float THRESHOLD = 0.3f;  // nothing is drawn below this intensity
    static constexpr int STEPS = 32;          // vertex pairs per edge (33 on the closing edge)
    static constexpr int PASS_COUNT = 2;
    static constexpr int STRIP_VERTICES = 2 * (4 * STEPS + 1);

    // One vertex of a strip; its colour is (1, 0, 0, alpha).
    struct Vertex
    {
        KIV::Core::Vector2<float> position;
        KIV::Core::Vector2<float> texture;  // (s, t): t 0 on the outer rectangle, 1 on the ellipse
        float alpha = 0.0f;
    };

    // One pass: the texture's offset along the edges and the inner ellipse's radius.
    struct Pass
    {
        float textureOffset = 0.0f;
        float radius = 0.0f;
    };

    // Lifetime
    HungerOverlay();   // time 0, intensity 0; requests "data/sprites/overlay.tga"
    ~HungerOverlay();  // releases the texture
    HungerOverlay(const HungerOverlay&) = delete;
    HungerOverlay& operator=(const HungerOverlay&) = delete;

    // Per frame
    void AddTime(float dt);              // also while the game is paused
    void SetIntensity(float intensity);  // 0 fed to 1 starving
    float GetTime() const { return time; }
    float GetIntensity() const { return intensity; }
    // Draws over the game window (its video mode's size; the GL viewport's without one).
    // Needs the UI camera's projection. Without its texture it draws the plain red fade.
    void Render() const;
    void Render(float width, float height) const;
    bool HasTexture() const;

    // The geometry
    static bool IsDrawn(float intensity) { return intensity >= THRESHOLD; }
    static void BuildPasses(float time, float intensity, float height, Pass (&passes)[PASS_COUNT]);
    // Appends one edge's vertex pairs (outer, inner) from a to b: STEPS pairs, one more when
    // closing, the inner ones on the quarter of the ellipse that starts at angleOffset + pi/4.
    static void BuildEdge(std::vector<Vertex>& out, const KIV::Core::Vector2<float>& a,
                          const KIV::Core::Vector2<float>& b, float angleOffset,
                          const KIV::Core::Vector2<float>& centre, float radius, float aspect, float textureOffset,
                          bool closing);
    // One pass's whole strip over a window of the size: bottom, left, top and right edges.
    static void BuildStrip(std::vector<Vertex>& out, float width, float height, const Pass& pass);

private:
    float time = 0.0f;
    float intensity = 0.0f;
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;  // empty when it did not load
};
