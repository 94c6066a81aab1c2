// The deep-space ground drawn from a copy of its picture filtered once. Speed work, not drawing
// the field requires: the opaque ground layer is magnified wherever the game's camera can take it,
// and a software rasterizer pays more for a texel filtered linearly than for one taken as it is
// (FillBench: 18 ns a fragment against 14 ns, over a floor of 6 ns for one colour, llvmpipe on two
// cores). So the picture is filtered once, as the rasterizer would filter it, into a copy of one
// texel for each pixel a repeat of it covers on screen, and the copy is drawn without filtering:
// each pixel takes the filtered colour of a point at most half a pixel from its own, which on the
// ground's soft clouds and dim stars is the same picture. (Two texels a pixel came a quarter of a
// pixel near, for a copy four times the size whose texels the rasterizer fetched from twice as
// many cache lines.) The ground then costs about 15 ms of CPU a frame instead of 20
// (StarFieldBench, GroundTiled against GroundDrawn less the empty frame, at 1,024 x 768: 21 and 26
// ms against 6, the means of seven runs). The copy is made again when the scale on screen changes
// by more than a 32nd. Where the game covers discs of the screen (CoveredDiscs), their pixels are
// left out of the ground.
#pragma once

#include "core/Matrix.h"
#include "core/Reference.h"

#include <vector>

namespace KIV::Render
{
class Texture2D;
}

struct ScreenDisc;
struct StarLayer;

class GroundTile
{
public:
    GroundTile();
    ~GroundTile();  // releases the copy's texture (the GL context must still be current)
    GroundTile(const GroundTile&) = delete;
    GroundTile& operator=(const GroundTile&) = delete;

    // Draws the ground layer through the current matrices: from the copy where its texels are
    // magnified alike all over the square, else as the layer draws itself. From the copy,
    // the pixels inside a covered disc are left out: the viewport is cut into horizontal
    // strips, and the square is drawn through the scissor into each strip but for the runs
    // of whole pixels a disc covers over the strip's height (strips without such a run
    // together in one box), so every pixel drawn is the one the whole square gives.
    void Draw(const StarLayer& ground, const KIV::Core::Matrix& projectionView, const float (&viewport)[4],
              const std::vector<ScreenDisc>& covered = {});
    bool IsUsed() const { return used; }        // the last Draw sampled the copy
    int GetMadeCount() const { return made; }   // copies made so far
    int GetWidth() const { return width; }      // the copy's texels, 0 before the first
    int GetHeight() const { return height; }

    static constexpr int TEXELS_A_PIXEL = 1;    // along each side
    static constexpr int LARGEST = 2048;        // texels along a side: beyond, the layer draws itself
    static constexpr int STRIP_HEIGHT = 32;     // pixels of a strip where discs are left out

private:
    bool ReadPicture(const StarLayer& ground);  // the ground picture's texels, once
    // The square, inside its layer's matrices, drawn in strips without the discs (see Draw).
    static void Strips(const StarLayer& ground, const float (&viewport)[4], const std::vector<ScreenDisc>& covered);
    void Make(int newWidth, int newHeight);

    std::vector<unsigned char> picture;  // RGBA, from the row at t = 0 up
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool pictureRead = false;
    KIV::Core::Reference<KIV::Render::Texture2D> texture;  // the copy: nearest filters, repeating
    int width = 0;
    int height = 0;
    bool used = false;
    int made = 0;
};
