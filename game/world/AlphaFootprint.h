// Where a repeating texture can show anything through the linear filter: from the alpha of its
// base level, per texel column the first and last rows that are not fully transparent, and from
// those the stretch of t that a range of s can reach when mipmap levels 0 to k are sampled.
// s repeats and t is clamped, as the planet's bands address their textures. The scenery bands
// use it to send the rasterizer only what can change a pixel; it needs no GL.
#pragma once

#include <vector>

class AlphaFootprint
{
public:
    // A stretch of t (0 on the first row, 1 past the last); from > to when nothing can show.
    struct Reach
    {
        float from = 0.0f;
        float to = 1.0f;
    };

    // Measures a width x height picture's alpha, one byte a texel, rows in order of t.
    // Without a picture (a size of 0) the footprint stays invalid.
    void Measure(int width, int height, const std::vector<unsigned char>& alpha);
    bool IsValid() const { return width > 0; }
    int GetLevelCount() const { return static_cast<int>(first.size()); }  // 1 until measured
    int GetWidth() const { return width; }   // of the base level; 0 until measured
    int GetHeight() const { return height; }

    // The stretch of t that samples taken anywhere in [s0, s1] (texture coordinates, any
    // number of repeats, s0 <= s1) can read a texel that is not fully transparent from, with
    // the linear filter's reach at each of the levels finest to coarsest (clamped to those the
    // picture has). The whole of [0, 1] while invalid.
    Reach GetReach(float s0, float s1, int finest, int coarsest) const;

private:
    int width = 0;
    int height = 0;
    bool powerOfTwo = false;
    // Per level, per texel column of that level, the first and last rows of that level that
    // are not fully transparent (first > last: none). A level's texel is the box of the base
    // texels under it, so it is clear only where they all are.
    std::vector<std::vector<int>> first = std::vector<std::vector<int>>(1);
    std::vector<std::vector<int>> last = std::vector<std::vector<int>>(1);
};
