// The stars of a repeating star picture, found once from its texels, and a layer's square as
// their footprints only. Speed work, not drawing the field requires: the star pictures are
// nearly all transparent, and a software rasterizer pays as much for a transparent fragment
// as for a visible one, so a layer drawn as its stars' footprints gives the same picture for
// a small share of the fill. With StarBatch, the hundred star layers send 61 thousand
// fragments where their whole squares sent 3.9 million, and the field's frame, ground
// included, costs 25 ms of CPU instead of 119 ms (StarFieldBench, Stars against WholeSquares:
// 1,024 x 768, llvmpipe on two cores).
//
// A star is a group of touching texels (sides or corners) that are not fully transparent; its
// footprint is the box of texels around it widened by the reach of the linear filter: half a
// texel at mipmap level 0, and a whole block of the coarsest level the layer samples beyond
// the blocks of that level the star touches where mipmaps are sampled. Everything outside the
// footprints samples transparent texels only and, blended over the frame, would leave it as it
// was. Footprints that would overlap are merged into one box, so that no pixel is blended
// twice, and they are clipped to the square. A picture whose mipmaps do not halve evenly is
// filtered across blocks: sampled below level 0, its square is one footprint.
#pragma once

#include <deque>
#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

class StarSprites
{
public:
    // A footprint in texels of the square's texture coordinates: the square runs from 0 to
    // repeat x width across and repeat x height up.
    struct Box
    {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
    };

    explicit StarSprites(const KIV::Render::Texture2DStatic& texture);  // reads the texture's texels

    bool IsValid() const { return width > 0; }  // false when the texture has no texels
    bool IsOpaque() const { return opaque; }    // every texel fully opaque
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetLevelCount() const { return levelCount; }  // mipmap levels the texture has
    int GetStarCount() const { return static_cast<int>(stars.size()); }  // in one copy of the picture

    // The footprints of the square with the picture repeated repeat times along each side, as
    // drawn with mipmap levels 0 to level; one box over the whole square when every texel shows.
    const std::vector<Box>& GetFootprints(float repeat, int level) const;
    // The share of the square's area that the footprints cover (1 for the whole square).
    float GetCoverage(float repeat, int level) const;

private:
    struct Footprints
    {
        float repeat = 0.0f;
        int level = 0;
        std::vector<Box> boxes;
    };

    int width = 0;
    int height = 0;
    int levelCount = 1;
    bool powerOfTwo = false;
    bool opaque = false;
    std::vector<Box> stars;  // texel boxes of one copy of the picture, ends excluded
    mutable std::deque<Footprints> found;  // a deque: the boxes handed out stay in place
};
