// Speed work: a textured band's piece cut to what its texels can show (BandPiece.h).
#include "game/world/BandPiece.h"

#include <GL/gl.h>

#include <algorithm>

namespace
{

// A point of a piece in texture space: q the share of the way across the piece, t = v.
struct CutPoint
{
    float q = 0.0f;
    float t = 0.0f;
};

void Emit(const BandVertex& v)
{
    glColor4f(v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha);
    glTexCoord2f(v.texture.x, v.texture.y);
    glVertex3f(v.position.x, v.position.y, 0.0f);
}

// The part of a piece's shape on one side of the diagonal (t - q >= 0 in the first triangle,
// <= 0 in the second), with the points where its edges cross the diagonal: a four-sided shape
// whose two sides run along t keeps at most five corners. The number of corners.
int ClipToSide(const CutPoint (&shape)[4], float side, CutPoint (&part)[6])
{
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const CutPoint& p = shape[k];
        const CutPoint& r = shape[(k + 1) % 4];
        const float dp = (p.t - p.q) * side;
        const float dr = (r.t - r.q) * side;
        if (dp >= 0.0f) {
            part[n++] = p;
        }
        if ((dp > 0.0f && dr < 0.0f) || (dp < 0.0f && dr > 0.0f)) {
            const float q = p.q + (r.q - p.q) * (dp / (dp - dr));
            part[n++] = CutPoint{q, q};
        }
    }
    return n;
}

}

void JoinReach(AlphaFootprint::Reach& into, const AlphaFootprint::Reach& reach)
{
    if (reach.from <= reach.to) {
        into.from = std::min(into.from, reach.from);
        into.to = std::max(into.to, reach.to);
    }
}

// Each part of the shape is fanned from its first corner.
void DrawBandPiece(const BandVertex& top0, const BandVertex& base0, const BandVertex& top1, const BandVertex& base1,
                   const AlphaFootprint::Reach& left, const AlphaFootprint::Reach& right, bool& begun)
{
    // A corner of the shape: on the diagonal, or on either radial edge, worked out there as
    // the neighbour works it out.
    const auto vertex = [&](const CutPoint& corner) {
        if (corner.t == corner.q) {
            return Between(top0, base1, corner.q);
        }
        return corner.q == 0.0f ? Between(top0, base0, corner.t) : Between(top1, base1, corner.t);
    };
    const CutPoint shape[4] = {CutPoint{0.0f, left.from}, CutPoint{0.0f, left.to}, CutPoint{1.0f, right.to},
                               CutPoint{1.0f, right.from}};
    for (const float side : {1.0f, -1.0f}) {
        CutPoint part[6];
        const int n = ClipToSide(shape, side, part);
        if (n < 3) {
            continue;
        }
        if (!begun) {
            glBegin(GL_TRIANGLES);
            begun = true;
        }
        const BandVertex first = vertex(part[0]);
        BandVertex previous = vertex(part[1]);
        for (int m = 2; m < n; ++m) {
            const BandVertex latest = vertex(part[m]);
            Emit(first);
            Emit(previous);
            Emit(latest);
            previous = latest;
        }
    }
}
