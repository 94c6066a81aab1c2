// A picture's stars, found by a flood fill of its visible texels, and their footprints for a
// repeat and a mipmap level. All of it speed work (StarSprites.h says what it saves): the
// picture drawn from the footprints is the one the whole square gives.
#include "game/ui/starfield/StarSprites.h"

#include "render/TextureStatic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{

int FloorDivide(int value, int divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

int CeilDivide(int value, int divisor)
{
    return -FloorDivide(-value, divisor);
}

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

}

StarSprites::StarSprites(const KIV::Render::Texture2DStatic& texture)
{
    const int w = texture.GetDimensions().x;
    const int h = texture.GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Opaque until read: a read that fails leaves the whole square drawn.
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    texture.ReadTexels(KIV::Render::Texture::CHANNELS_ALPHA, alpha);

    width = w;
    height = h;
    powerOfTwo = IsPowerOfTwo(w) && IsPowerOfTwo(h);
    opaque = std::all_of(alpha.begin(), alpha.end(), [](unsigned char a) { return a == 255; });
    for (int side = std::max(w, h); side > 1; side /= 2) {
        ++levelCount;
    }
    if (opaque) {
        return;
    }
    // Each group of touching texels, found by a flood fill from its first texel row by row.
    std::vector<bool> seen(alpha.size(), false);
    std::vector<int> pending;
    for (int start = 0; start < w * h; ++start) {
        if (alpha[start] == 0 || seen[start]) {
            continue;
        }
        seen[start] = true;
        pending.push_back(start);
        int x0 = w;
        int y0 = h;
        int x1 = 0;
        int y1 = 0;
        while (!pending.empty()) {
            const int texel = pending.back();
            pending.pop_back();
            const int x = texel % w;
            const int y = texel / w;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
            for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                    const int neighbour = ny * w + nx;
                    if (alpha[neighbour] != 0 && !seen[neighbour]) {
                        seen[neighbour] = true;
                        pending.push_back(neighbour);
                    }
                }
            }
        }
        stars.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)});
    }
}

const std::vector<StarSprites::Box>& StarSprites::GetFootprints(float repeat, int level) const
{
    level = std::clamp(level, 0, levelCount - 1);
    for (const Footprints& footprints : found) {
        if (footprints.repeat == repeat && footprints.level == level) {
            return footprints.boxes;
        }
    }
    Footprints footprints;
    footprints.repeat = repeat;
    footprints.level = level;
    const float across = repeat * static_cast<float>(width);
    const float up = repeat * static_cast<float>(height);
    std::vector<Box>& boxes = footprints.boxes;
    if (opaque || (level > 0 && !powerOfTwo)) {
        boxes.push_back({0.0f, 0.0f, across, up});
    } else {
        // A texel of level k is a block of base texels, never wider than the picture. At level
        // 0 the filter reaches half a texel beyond the star; below it, where the rasterizer
        // picks the levels from its own estimate of the scale, a star is seen as far as a
        // whole block of the coarsest level beyond the blocks it touches.
        const int blockX = std::min(1 << level, width);
        const int blockY = std::min(1 << level, height);
        const float reachX = level == 0 ? 0.5f : static_cast<float>(blockX);
        const float reachY = level == 0 ? 0.5f : static_cast<float>(blockY);
        const int copiesX = static_cast<int>(std::ceil(repeat));
        const int copiesY = static_cast<int>(std::ceil(repeat));
        for (int copyY = 0; copyY < copiesY; ++copyY) {
            for (int copyX = 0; copyX < copiesX; ++copyX) {
                for (const Box& star : stars) {
                    const int x0 = FloorDivide(static_cast<int>(star.x0), blockX) * blockX;
                    const int y0 = FloorDivide(static_cast<int>(star.y0), blockY) * blockY;
                    const int x1 = CeilDivide(static_cast<int>(star.x1), blockX) * blockX;
                    const int y1 = CeilDivide(static_cast<int>(star.y1), blockY) * blockY;
                    Box box;
                    box.x0 = std::max(0.0f, static_cast<float>(copyX * width + x0) - reachX);
                    box.y0 = std::max(0.0f, static_cast<float>(copyY * height + y0) - reachY);
                    box.x1 = std::min(across, static_cast<float>(copyX * width + x1) + reachX);
                    box.y1 = std::min(up, static_cast<float>(copyY * height + y1) + reachY);
                    if (box.x0 < box.x1 && box.y0 < box.y1) {
                        boxes.push_back(box);
                    }
                }
            }
        }
        // Overlapping footprints become the box around both, until none overlap: a pixel
        // blended twice would show its star brighter.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < boxes.size() && !merged; ++i) {
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    Box& a = boxes[i];
                    const Box& b = boxes[j];
                    if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                        a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                        break;
                    }
                }
            }
        }
    }
    found.push_back(std::move(footprints));
    return found.back().boxes;
}

float StarSprites::GetCoverage(float repeat, int level) const
{
    float area = 0.0f;
    for (const Box& box : GetFootprints(repeat, level)) {
        area += (box.x1 - box.x0) * (box.y1 - box.y0);
    }
    return area / (repeat * static_cast<float>(width) * repeat * static_cast<float>(height));
}
