// One piece of a textured planet band drawn only as far as its texels can show: speed work.
// The game's drawing is the band's whole strip; most of a textured band's texels are fully
// transparent, and a software rasterizer pays for a transparent fragment as for any other, so
// the drawer sends of each piece only the shape between the stretches of its radial edges
// that can show, cut from the strip's own two triangles so that every pixel drawn is
// interpolated as before (what it saves: PlanetBandDrawer.h).
//
// A piece from pair i to pair j of the strip is the triangles (top i, base i, base j) and
// (top j, top i, base j), as Mesa splits a quad strip. Seen in texture space, with q the share
// of the way across the piece and t = v, the first is the half t >= q of the unit square and
// the second the half t <= q. The piece is drawn as the four-sided shape between its two cut
// edges, split along the diagonal t = q into the part in each triangle. Neighbours cut their
// shared edge at the same points, worked out from the same vertices, so no pixel along it is
// drawn twice or missed; each part keeps its triangle's interpolation and turning sense (an
// uncut piece is its two triangles with their vertices in the same order), and the shape is
// seldom more than three triangles.
#pragma once

#include "game/world/AlphaFootprint.h"
#include "game/world/BandVertex.h"

// The union of the stretch with a reach that shows anything (from <= to).
void JoinReach(AlphaFootprint::Reach& into, const AlphaFootprint::Reach& reach);

// One piece between its radial edges' cuts (left: from top0 to base0, right: from top1 to
// base1), as GL triangles; begins them (glBegin) on first use and sets begun, and the caller
// ends them after its last piece.
void DrawBandPiece(const BandVertex& top0, const BandVertex& base0, const BandVertex& top1, const BandVertex& base1,
                   const AlphaFootprint::Reach& left, const AlphaFootprint::Reach& right, bool& begun);
