// One ring-shaped band of scenery around a planet (sky gradient, grass, clouds, tundra hills,
// rocks): a strip of quads between a base edge and a top edge, each at an altitude above the
// planet's base circle or its terrain, shaded by a gradient from the base colour to the top
// colour, optionally textured (the texture repeats around the ring, s wraps and t clamps,
// v = 0 on the top edge), and optionally animated by turning (clouds) or by swaying its top
// edge sideways (grass). The planet owns its layers; the world's factory configures each one
// and then builds it once: configuration after Build reaches the picture only where it is
// read at draw time (colours, texture, motion).
//
// Most of a textured band's texels are fully transparent, and a software rasterizer pays for a
// transparent fragment as for any other: a textured band sends only the part of each segment
// whose texels (with the filter's reach at the mipmap levels that segment's pixels sample) can
// show anything, cut from the strip's own triangles so that what is drawn is interpolated as
// before.
// Where every pixel of the band samples the same mipmap level (the view scales it about evenly
// across), that level alone is sampled, filtered linearly: the same texels and weights, without
// the rasterizer working out a level for each block of pixels.
#pragma once

#include "game/world/AlphaFootprint.h"

#include "core/Colour.h"
#include "core/Reference.h"
#include "core/URL.h"
#include "core/Vector2.h"

#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

class Planet;

// The part of a planet's rings on screen: the angles (radians, counter-clockwise from the
// planet's up, as its surface angles) within the half-width of the middle one. A half-width of
// pi or more is the whole ring. A software rasterizer pays for every triangle it is sent,
// those off screen too, so the bands send only the segments that reach this arc.
struct PlanetArc
{
    float angle = 0.0f;
    float halfWidth = 4.0f;

    // The segments of a ring of the count, turned by the offset (radians), that reach the arc
    // widened by the margin (radians): count of them from first on, taken round the ring.
    void GetSegments(int segments, float offset, float margin, int& first, int& count) const;
};

class PlanetLayer
{
public:
    explicit PlanetLayer(int segments);  // white, altitudes 0, no texture, still
    ~PlanetLayer();                      // lets go of the texture
    PlanetLayer(const PlanetLayer&) = delete;
    PlanetLayer& operator=(const PlanetLayer&) = delete;

    // Configuration
    void SetAltitudes(float base, float top, bool followsTerrain);
    void SetColours(const KIV::Core::Colour<float, 1>& base, const KIV::Core::Colour<float, 1>& top);
    void SetSway(float a, float b, float period);  // also restarts the sway timer
    void SetRotation(float angle, float speed);    // start angle in degrees, degrees a second
    // The texture through the resource manager; a texture that does not load leaves the band
    // untextured (logged once by the loader), and the repeat count is kept either way.
    void SetTexture(const KIV::Core::URL& url, int repeat);
    float GetMaxAltitude() const;  // the larger of the two altitudes

    // Geometry and frame
    void Build(const Planet& planet);  // fills the strip from the planet's radius and terrain
    void Update(float dt);             // turns the band and advances the sway
    // Draws the band around the centre, turned by an extra rotation in radians. Leaves
    // texturing off and blending on (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
    void Render(const KIV::Core::Vector2<float>& centre, float rotation) const;
    // The same, only the segments that reach the arc (with those the sway leans into it).
    void Render(const KIV::Core::Vector2<float>& centre, float rotation, const PlanetArc& arc) const;

    // One pair of the strip: pair i lies at angle i / n x 2 pi; pair n closes the ring.
    struct VertexPair
    {
        KIV::Core::Vector2<float> top;
        KIV::Core::Vector2<float> topTexture;
        KIV::Core::Vector2<float> topSway;  // unit vector along the ring
        KIV::Core::Vector2<float> base;
        KIV::Core::Vector2<float> baseTexture;
        KIV::Core::Vector2<float> baseSway;
    };

    // Read access for tests and for the planet's bounding circle
    const std::vector<VertexPair>& GetStrip() const { return strip; }
    int GetSegmentCount() const { return segments; }
    float GetBaseAltitude() const { return baseAltitude; }
    float GetTopAltitude() const { return topAltitude; }
    bool FollowsTerrain() const { return followsTerrain; }
    const KIV::Core::Colour<float, 1>& GetBaseColour() const { return baseColour; }
    const KIV::Core::Colour<float, 1>& GetTopColour() const { return topColour; }
    float GetAngle() const { return angle; }
    float GetSpeed() const { return speed; }
    float GetSwayA() const { return swayA; }
    float GetSwayB() const { return swayB; }
    float GetSwayPeriod() const { return swayPeriod; }
    float GetSwayTimer() const { return swayTimer; }
    int GetRepeatCount() const { return repeatCount; }
    const KIV::Render::Texture2DStatic* GetTexture() const { return texture.Get(); }
    // Whether the band draws textured: a texture came back from the request and has loaded
    // (a texture that failed to load is held but never bound).
    bool HasTexture() const;
    // The sideways offset of pair i's top vertex at the current sway time (0 without sway).
    float GetSwayOffset(int i) const;
    // The first pair of each piece the whole ring is drawn in, through the matrices in force
    // (the band's own turn applied, as Render applies it), the last closing the ring: a textured
    // band seen small joins neighbouring segments into one piece where the picture allows.
    std::vector<int> GetDrawnPairs() const;

    // The stretch of texture coordinate v (0 on the top edge, 1 on the base edge) of each
    // segment that can show anything when mipmap levels 0 to level are sampled; from > to when
    // nothing can. Null while the band is untextured or its texture's alpha cannot be read.
    using Reach = AlphaFootprint::Reach;
    const std::vector<Reach>* GetReaches(int level) const;
    int GetLevelCount() const;  // mipmap levels of the texture (1 until its alpha is read)

private:
    float baseAltitude = 0.0f;
    float topAltitude = 0.0f;
    bool followsTerrain = false;
    KIV::Core::Colour<float, 1> baseColour = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f);
    KIV::Core::Colour<float, 1> topColour = KIV::Core::Colour<float, 1>(1.0f, 1.0f, 1.0f, 1.0f);
    float angle = 0.0f;  // degrees, kept in [0, 360]
    float speed = 0.0f;  // degrees a second
    float swayA = 0.0f;
    float swayB = 0.0f;
    float swayPeriod = 0.0f;  // 0: no sway
    float swayTimer = 0.0f;
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;
    int repeatCount = 0;
    std::vector<VertexPair> strip;  // segments + 1 pairs
    int segments = 0;

    void ReadAlpha() const;
    // The coarsest level a pixel of each segment may sample, through the triangles of the
    // piece it is drawn in (into segmentLevels), and the one level every pixel samples (-1 when
    // they may differ). The alpha must have been read.
    void SampledLevels(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<int>& pieces,
                       int& only) const;
    // Each segment's reach when the levels finest to coarsest are sampled, finest being 0 or
    // coarsest; null while there is nothing to trim by.
    const std::vector<Reach>* FindReaches(int finest, int coarsest) const;
    // The first pair of each piece drawn, from first to first + count (unwrapped), the last
    // closing the run: one segment a piece, or two where the view lets neighbours join.
    const std::vector<int>& GetPieces(const std::vector<KIV::Core::Vector2<float>>& tops, int first, int count,
                                      bool joining) const;
    void DrawStrip(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<int>& pieces) const;
    void DrawReaches(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<Reach>& reaches,
                     const std::vector<int>& pieces) const;
    const std::vector<Reach>& GetPieceStretches(const std::vector<Reach>& reaches, const std::vector<int>& pieces) const;
    float SwayTops() const;  // fills swayedTops; the most the sway turns a top vertex
    const std::vector<Reach>* GetFrameReaches(const std::vector<int>& pieces, int& only) const;
    mutable std::vector<int> pieceBuffer;     // GetPieces' answer, kept to spare the allocation
    mutable std::vector<Reach> pieceReaches;  // DrawReaches' stretch of each piece
    float innermost = 0.0f;  // the least distance of the strip's vertices from the centre

    // The texture's alpha as far as the trimming needs it, read on first use.
    mutable bool alphaRead = false;
    mutable AlphaFootprint footprint;  // invalid: nothing to trim by
    // Found on demand: levels 0 to k at k, level k alone at the level count + k.
    mutable std::vector<std::vector<Reach>> reachesByLevel;
    mutable std::vector<int> segmentLevels;   // the frame's, per segment
    mutable std::vector<Reach> frameReaches;  // the frame's, per segment
    mutable std::vector<KIV::Core::Vector2<float>> swayedTops;  // the frame's top edge
};
