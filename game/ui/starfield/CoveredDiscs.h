// The discs of the screen that the game drawn over the star field in the same frame covers
// with opaque colour (its planets' bodies, fills and opaque sky), worked out before the game
// draws: the field need not draw there. Speed work, not drawing the field requires: nothing
// the field draws inside such a disc can show, and a software rasterizer pays for every
// fragment sent. Under the game's follow view the field then sends 560 thousand fragments
// instead of 848 thousand, and its CPU a frame falls from about 26 ms to 20; as the camera
// follows the settler on his planet, 697 thousand instead of 847 thousand (GameFrameBench, the
// field alone, cut against whole, llvmpipe on two cores). The game says where its planets
// cover a disc (Planet::GetOpaqueRadius), the camera what the game's drawing will be seen
// through (GameCamera::GetNextView); GroundTile leaves the discs' pixels out of the ground and
// StarBatch the stars inside them.
#pragma once

#include "core/Matrix.h"

#include <vector>

class Game;
class World;

// A disc of the viewport, in pixels from the viewport's corner as SquareOnScreen counts them.
struct ScreenDisc
{
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;

    bool Holds(float pixelX, float pixelY) const;  // strictly inside
};

namespace CoveredDiscs
{

constexpr float MARGIN = 2.0f;  // pixels of rounding to spare at a disc's edge

// The discs the world's planets cover with opaque colour as projectionView and the viewport
// show them, each shrunk by MARGIN pixels; a planet the view sees aslant, or behind the eye,
// is left out, and so is a disc that does not reach into the viewport.
std::vector<ScreenDisc> Find(const World& world, const KIV::Core::Matrix& projectionView, const float (&viewport)[4]);

// The discs the game covers when the UI library draws it after the field in this frame (the
// field's document lies below every other), seen through the world camera one smoothing step
// on from the field's own view: after the field's BeginWorld, with the viewport in force. None
// without a game to draw over the field (none, its element hidden, no world) or when the
// game's view will have another viewport.
std::vector<ScreenDisc> FindForNextDraw(const Game* game, const float (&viewport)[4]);

}
