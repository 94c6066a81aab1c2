// Speed work only: the band's strip sent as less than the whole quad strip the game's drawing
// asks for, with the same picture (what each part saves: PlanetBandDrawer.h).
#include "game/world/PlanetBandDrawer.h"

#include "game/world/BandPiece.h"
#include "game/world/BandSampling.h"
#include "game/world/BandVertex.h"
#include "game/world/PlanetArc.h"
#include "game/world/PlanetLayer.h"

#include "core/Math.h"
#include "render/TextureEnvironment.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

using VertexPair = PlanetLayer::VertexPair;

int Wrapped(int i, int n)
{
    return ((i % n) + n) % n;
}

}

PlanetBandDrawer::PlanetBandDrawer(const PlanetLayer& band)
    : band(band)
{
}

void PlanetBandDrawer::StripBuilt()
{
    reachesByLevel.clear();  // they follow the strip's texture coordinates
    innermost = std::numeric_limits<float>::max();
    for (const VertexPair& pair : band.GetStrip()) {
        innermost = std::min({innermost, Math::Magnitude(pair.top), Math::Magnitude(pair.base)});
    }
}

void PlanetBandDrawer::TextureChanged()
{
    alphaRead = false;
    reachesByLevel.clear();
}

std::vector<int> PlanetBandDrawer::GetDrawnPairs()
{
    const std::vector<VertexPair>& strip = band.GetStrip();
    std::vector<Vector2<float>> tops(strip.size());
    for (int i = 0; i <= band.GetSegmentCount(); ++i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        tops[static_cast<size_t>(i)] = pair.top + pair.topSway * band.GetSwayOffset(i);
    }
    return GetPieces(tops, 0, band.GetSegmentCount(), band.HasTexture());
}

void PlanetBandDrawer::Draw(float turn, const PlanetArc& arc, KIV::Render::Texture2DStatic* texture)
{
    const bool textured = texture != nullptr;
    const KIV::Core::Colour<float, 1>& baseColour = band.GetBaseColour();
    const int segments = band.GetSegmentCount();
    // A textured band in one colour takes it as the texture stage's constant rather than from
    // its vertices: the same product of texel and colour, and a software rasterizer then has
    // no colour to interpolate for each of the band's many fragments.
    KIV::Render::TextureEnvironment environment;
    if (textured && baseColour == band.GetTopColour()) {
        environment.Begin(KIV::Render::TextureEnvironment::MODE_MODULATE_CONSTANT, baseColour);
    }

    const float margin = SwayTops();
    int first = 0;
    int count = segments;
    arc.GetSegments(segments, turn, margin, first, count);
    int only = -1;
    const std::vector<int>& pieces = GetPieces(swayedTops, first, count, textured);
    const std::vector<Reach>* reaches = textured ? GetFrameReaches(pieces, only) : nullptr;
    const int baseLevel = textured ? texture->GetBaseLevel() : 0;
    const int maxLevel = textured ? texture->GetMaxLevel() : 0;
    using Filter = KIV::Render::Texture::Filter;
    const Filter minification = textured ? texture->GetMinificationFilter() : Filter::FILTER_NEAREST;
    const Filter mipmaps = textured ? texture->GetMipmapFilter() : Filter::FILTER_NEAREST;
    if (only >= 0) {
        texture->SetLevelRange(only, only);
        texture->SetMipmapFilter(KIV::Render::Texture::FILTER_NONE);  // with the filter: GL_LINEAR
        texture->SetMinificationFilter(KIV::Render::Texture::FILTER_LINEAR);
        texture->Bind(nullptr);
    }
    if (reaches) {
        DrawReaches(swayedTops, *reaches, pieces);
    } else {
        DrawStrip(swayedTops, pieces);
    }
    if (only >= 0) {
        // As they were, so that the texture draws as it was set up wherever else it is bound.
        texture->SetLevelRange(baseLevel, maxLevel);
        texture->SetMipmapFilter(mipmaps);
        texture->SetMinificationFilter(minification);
        texture->Bind(nullptr);
    }
    environment.End();
}

// The frame's top edge into swayedTops, each top vertex leaned by the sway; the most that
// turns a top vertex (radians): the sway leans it sideways by at most |a| + 2 |b|, over its
// distance from the centre.
float PlanetBandDrawer::SwayTops()
{
    const std::vector<VertexPair>& strip = band.GetStrip();
    const bool swaying = band.GetSwayPeriod() > 0.0f;
    swayedTops.resize(strip.size());
    for (int i = 0; i <= band.GetSegmentCount(); ++i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        swayedTops[static_cast<size_t>(i)] = pair.top;
        if (swaying) {
            swayedTops[static_cast<size_t>(i)] += pair.topSway * band.GetSwayOffset(i);
        }
    }
    if (!swaying) {
        return 0.0f;
    }
    return (std::fabs(band.GetSwayA()) + 2.0f * std::fabs(band.GetSwayB())) / std::max(innermost, 1e-3f);
}

// The stretch of each segment of a textured band that can show this frame, at the levels its
// pixels sample, with the one level every pixel samples (-1 when they differ); null while the
// texture's alpha is not known, and the band is drawn whole.
const std::vector<PlanetBandDrawer::Reach>* PlanetBandDrawer::GetFrameReaches(const std::vector<int>& pieces, int& only)
{
    only = -1;
    if (!alphaRead) {
        ReadAlpha();
    }
    if (!footprint.IsValid()) {
        return nullptr;
    }
    SampledLevels(swayedTops, pieces, only);
    // Where one level alone is sampled, only its own texels can show.
    const int segments = band.GetSegmentCount();
    frameReaches.resize(static_cast<size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        const int coarsest = only >= 0 ? only : segmentLevels[static_cast<size_t>(i)];
        const std::vector<Reach>& levelReaches = *FindReaches(only >= 0 ? only : 0, coarsest);
        frameReaches[static_cast<size_t>(i)] = levelReaches[static_cast<size_t>(i)];
    }
    return &frameReaches;
}

// The pieces' pairs in one strip, or two where they pass the closing pair: it ends the first
// strip and pair 0 starts the second.
void PlanetBandDrawer::DrawStrip(const std::vector<Vector2<float>>& tops, const std::vector<int>& pieces) const
{
    const std::vector<VertexPair>& strip = band.GetStrip();
    const KIV::Core::Colour<float, 1>& topColour = band.GetTopColour();
    const KIV::Core::Colour<float, 1>& baseColour = band.GetBaseColour();
    const int segments = band.GetSegmentCount();
    const auto emit = [&](int i) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        const Vector2<float>& top = tops[static_cast<size_t>(i)];
        glColor4f(topColour.red, topColour.green, topColour.blue, topColour.alpha);
        glTexCoord2f(pair.topTexture.x, pair.topTexture.y);
        glVertex3f(top.x, top.y, 0.0f);
        glColor4f(baseColour.red, baseColour.green, baseColour.blue, baseColour.alpha);
        glTexCoord2f(pair.baseTexture.x, pair.baseTexture.y);
        glVertex3f(pair.base.x, pair.base.y, 0.0f);
    };
    glBegin(GL_QUAD_STRIP);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const int k = pieces[p];
        const int i = Wrapped(k, segments);
        if (i == 0 && p != 0) {
            emit(segments);
            if (p + 1 == pieces.size()) {
                break;
            }
            glEnd();
            glBegin(GL_QUAD_STRIP);
        }
        emit(i);
    }
    glEnd();
}

// Where the pieces of a textured band may join neighbouring segments: on a planet seen whole
// a segment is a few pixels wide, and the rasterizer pays for every triangle, and for every
// block of pixels a triangle's edge crosses, whatever the triangle covers. Two segments are
// drawn as one piece when, on screen, each vertex between them lies within a third of a pixel
// of the point of the piece's edge with its texture coordinate, and the piece's long edges
// differ so little in length that its two triangles place a texel less than a pixel from
// where a trapezoid's columns would put it (a quarter of the difference, at most). Pieces of
// two start at even pairs, so they stay put as the arc turns. From first to first + count,
// unwrapped.
const std::vector<int>& PlanetBandDrawer::GetPieces(const std::vector<Vector2<float>>& tops, int first, int count, bool joining)
{
    constexpr float MOST_OFF_EDGE = 1.0f / 3.0f;  // pixels
    constexpr float MOST_TEXEL_SHIFT = 0.75f;     // pixels
    const std::vector<VertexPair>& strip = band.GetStrip();
    const int segments = band.GetSegmentCount();
    std::vector<int>& pieces = pieceBuffer;
    pieces.clear();
    float pixels[3][2] = {};
    const bool merging = joining && segments % 2 == 0 && GetBandPlaneOnScreen(pixels);
    const BandPlaneMap screen(pixels);
    const auto distance = [](const Vector2<float>& a, const Vector2<float>& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const auto joins = [&](int i) {  // segments i and i + 1 as one piece, i even
        const Vector2<float> t0 = screen(tops[static_cast<size_t>(i)]);
        const Vector2<float> t1 = screen(tops[static_cast<size_t>(i) + 1]);
        const Vector2<float> t2 = screen(tops[static_cast<size_t>(i) + 2]);
        const Vector2<float> b0 = screen(strip[static_cast<size_t>(i)].base);
        const Vector2<float> b1 = screen(strip[static_cast<size_t>(i) + 1].base);
        const Vector2<float> b2 = screen(strip[static_cast<size_t>(i) + 2].base);
        const Vector2<float> topMiddle((t0.x + t2.x) * 0.5f, (t0.y + t2.y) * 0.5f);
        const Vector2<float> baseMiddle((b0.x + b2.x) * 0.5f, (b0.y + b2.y) * 0.5f);
        return distance(t1, topMiddle) <= MOST_OFF_EDGE && distance(b1, baseMiddle) <= MOST_OFF_EDGE &&
            std::fabs(distance(t0, t2) - distance(b0, b2)) * 0.25f <= MOST_TEXEL_SHIFT;
    };
    const int end = first + count;
    int k = first;
    pieces.push_back(k);
    while (k < end) {
        const int i = Wrapped(k, segments);
        const int step = merging && i % 2 == 0 && k + 2 <= end && joins(i) ? 2 : 1;
        k += step;
        pieces.push_back(k);
    }
    return pieces;
}

// Each piece cut to its edges (BandPiece.h): a radial edge is cut to the union of the
// stretches of the pieces on either side. Only fully transparent texels lie outside the
// shapes.
void PlanetBandDrawer::DrawReaches(const std::vector<Vector2<float>>& tops, const std::vector<Reach>& reaches,
                                   const std::vector<int>& pieces)
{
    const std::vector<VertexPair>& strip = band.GetStrip();
    const KIV::Core::Colour<float, 1>& topColour = band.GetTopColour();
    const KIV::Core::Colour<float, 1>& baseColour = band.GetBaseColour();
    const int segments = band.GetSegmentCount();
    const std::vector<Reach>& own = GetPieceStretches(reaches, pieces);
    // The cut of the edge before piece p: the union of the pieces' on either side.
    const auto edge = [&](size_t p) {
        Reach reach{1.0f, 0.0f};
        JoinReach(reach, own[p]);
        JoinReach(reach, own[p + 1]);
        return reach;
    };
    bool begun = false;
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
        if (own[p + 1].from > own[p + 1].to) {
            continue;
        }
        const int i = Wrapped(pieces[p], segments);
        const int next = i + (pieces[p + 1] - pieces[p]);
        const BandVertex top0{tops[static_cast<size_t>(i)], strip[static_cast<size_t>(i)].topTexture, topColour};
        const BandVertex base0{strip[static_cast<size_t>(i)].base, strip[static_cast<size_t>(i)].baseTexture, baseColour};
        const BandVertex top1{tops[static_cast<size_t>(next)], strip[static_cast<size_t>(next)].topTexture, topColour};
        const BandVertex base1{strip[static_cast<size_t>(next)].base, strip[static_cast<size_t>(next)].baseTexture, baseColour};
        DrawBandPiece(top0, base0, top1, base1, edge(p), edge(p + 1), begun);
    }
    if (begun) {
        glEnd();
    }
}

// The stretch of each piece (the union of its segments'), after the single segment before the
// first and before the single segment after the last: pieces.size() + 1 of them.
const std::vector<PlanetBandDrawer::Reach>& PlanetBandDrawer::GetPieceStretches(const std::vector<Reach>& reaches,
                                                                                const std::vector<int>& pieces)
{
    const int segments = band.GetSegmentCount();
    const size_t count = pieces.size() - 1;
    std::vector<Reach>& own = pieceReaches;
    own.assign(count + 2, Reach{1.0f, 0.0f});
    JoinReach(own[0], reaches[static_cast<size_t>(Wrapped(pieces.front() - 1, segments))]);
    JoinReach(own[count + 1], reaches[static_cast<size_t>(Wrapped(pieces.back(), segments))]);
    for (size_t p = 0; p < count; ++p) {
        for (int k = pieces[p]; k < pieces[p + 1]; ++k) {
            JoinReach(own[p + 1], reaches[static_cast<size_t>(Wrapped(k, segments))]);
        }
    }
    if (pieces.back() - pieces.front() >= segments) {  // the whole ring: its ends are one edge
        own[0] = own[count];
        own[count + 1] = own[1];
    }
    return own;
}

// The view's scale from the matrices in force: pixels a unit of the band's plane, which faces
// the eye. A segment's pixels are sampled through the gradients of the two triangles it is
// drawn in (its own, and those of the piece where it joins its neighbour), so its coarsest
// level follows from those, with a level to spare for the rasterizer's estimate of the
// footprint and its rounding to the nearest level: a few steep or squeezed segments (where the
// terrain dips or the sway leans the top edge) do not widen the rest.
void PlanetBandDrawer::SampledLevels(const std::vector<Vector2<float>>& tops, const std::vector<int>& pieces, int& only)
{
    const std::vector<VertexPair>& strip = band.GetStrip();
    const KIV::Core::Colour<float, 1>& topColour = band.GetTopColour();
    const KIV::Core::Colour<float, 1>& baseColour = band.GetBaseColour();
    const int segments = band.GetSegmentCount();
    only = -1;
    const int coarsest = footprint.GetLevelCount() - 1;
    segmentLevels.assign(static_cast<size_t>(segments), coarsest);
    float pixels[3][2] = {};
    if (!GetBandPlaneOnScreen(pixels)) {
        return;
    }
    const float pixelsPerUnit = std::max(std::hypot(pixels[1][0] - pixels[0][0], pixels[1][1] - pixels[0][1]),
                                         std::hypot(pixels[2][0] - pixels[0][0], pixels[2][1] - pixels[0][1]));
    if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
        return;
    }
    const float width = static_cast<float>(footprint.GetWidth());
    const float height = static_cast<float>(footprint.GetHeight());
    // The coarsest level of the two triangles from pair i to pair next, as they are drawn
    // (DrawReaches), each with gradients of its own.
    const auto levelOf = [&](int i, int next) {
        const VertexPair& pair = strip[static_cast<size_t>(i)];
        const VertexPair& last = strip[static_cast<size_t>(next)];
        const BandVertex top0{tops[static_cast<size_t>(i)], pair.topTexture, topColour};
        const BandVertex base0{pair.base, pair.baseTexture, baseColour};
        const BandVertex top1{tops[static_cast<size_t>(next)], last.topTexture, topColour};
        const BandVertex base1{last.base, last.baseTexture, baseColour};
        const float most = std::max(GetTexelsPerPixel(top0, base0, base1, width, height, pixelsPerUnit),
                                    GetTexelsPerPixel(top1, top0, base1, width, height, pixelsPerUnit));
        if (!std::isfinite(most)) {
            return coarsest;
        }
        if (most <= 1.0f) {
            return 0;
        }
        return std::clamp(static_cast<int>(std::ceil(std::log2(most) + 0.5f)), 0, coarsest);
    };
    SingleMipmapLevel level(pixels, width, height, coarsest, *band.GetTexture());
    for (int i = 0; i < segments; ++i) {
        segmentLevels[static_cast<size_t>(i)] = levelOf(i, i + 1);
        if (level.IsSingle()) {
            const VertexPair& pair = strip[static_cast<size_t>(i)];
            const VertexPair& next = strip[static_cast<size_t>(i) + 1];
            const BandVertex top0{tops[static_cast<size_t>(i)], pair.topTexture, topColour};
            const BandVertex base0{pair.base, pair.baseTexture, baseColour};
            const BandVertex top1{tops[static_cast<size_t>(i) + 1], next.topTexture, topColour};
            const BandVertex base1{next.base, next.baseTexture, baseColour};
            level.Add(top0, base0, top1);
            level.Add(base0, base1, top1);
        }
    }
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
        const int span = pieces[p + 1] - pieces[p];
        if (span > 1) {
            const int i = Wrapped(pieces[p], segments);
            const int joined = levelOf(i, i + span);
            for (int k = 0; k < span; ++k) {
                int& segmentLevel = segmentLevels[static_cast<size_t>(Wrapped(i + k, segments))];
                segmentLevel = std::max(segmentLevel, joined);
            }
        }
    }
    only = level.GetLevel();
}

void PlanetBandDrawer::ReadAlpha()
{
    alphaRead = true;
    footprint.Measure(0, 0, {});
    reachesByLevel.clear();
    if (!band.HasTexture()) {
        return;
    }
    const KIV::Render::Texture2DStatic& texture = *band.GetTexture();
    const int w = texture.GetDimensions().x;
    const int h = texture.GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Texels GL leaves unwritten count as opaque: they can show.
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    if (!texture.ReadTexels(KIV::Render::Texture::CHANNELS_ALPHA, alpha)) {
        return;
    }
    footprint.Measure(w, h, alpha);
}

int PlanetBandDrawer::GetLevelCount()
{
    if (!alphaRead) {
        ReadAlpha();
    }
    return footprint.GetLevelCount();
}

const std::vector<PlanetBandDrawer::Reach>* PlanetBandDrawer::GetReaches(int level)
{
    return FindReaches(0, level);
}

const std::vector<PlanetBandDrawer::Reach>* PlanetBandDrawer::FindReaches(int finest, int coarsest)
{
    if (!alphaRead) {
        ReadAlpha();
    }
    if (!footprint.IsValid()) {
        return nullptr;
    }
    const std::vector<VertexPair>& strip = band.GetStrip();
    const int segments = band.GetSegmentCount();
    const int levels = footprint.GetLevelCount();
    coarsest = std::clamp(coarsest, 0, levels - 1);
    finest = std::clamp(finest, 0, coarsest);
    reachesByLevel.resize(static_cast<size_t>(2 * levels));
    std::vector<Reach>& reaches = reachesByLevel[static_cast<size_t>(finest == 0 ? coarsest : levels + coarsest)];
    if (reaches.empty()) {
        reaches.resize(static_cast<size_t>(segments));
        for (int i = 0; i < segments; ++i) {
            const float u0 = strip[static_cast<size_t>(i)].topTexture.x;
            const float u1 = strip[static_cast<size_t>(i) + 1].topTexture.x;
            reaches[static_cast<size_t>(i)] = footprint.GetReach(std::min(u0, u1), std::max(u0, u1), finest, coarsest);
        }
    }
    return &reaches;
}
