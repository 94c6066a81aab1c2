#include "game/world/AlphaFootprint.h"

#include <algorithm>
#include <cmath>

namespace
{

// The texels by which a sample's coordinate may stray from the exact one on every side. The
// rasterizer works out a triangle's gradients from vertices it has snapped to its grid, and
// across a narrow triangle as tall as the band that strays by a fair part of a texel.
constexpr float SLACK = 1.0f;

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

}

void AlphaFootprint::Measure(int w, int h, const std::vector<unsigned char>& alpha)
{
    width = 0;
    height = 0;
    first.assign(1, {});
    last.assign(1, {});
    if (w <= 0 || h <= 0 || alpha.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) {
        return;
    }
    std::vector<int> columnFirst(static_cast<size_t>(w), h);
    std::vector<int> columnLast(static_cast<size_t>(w), -1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (alpha[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] != 0) {
                columnFirst[static_cast<size_t>(x)] = std::min(columnFirst[static_cast<size_t>(x)], y);
                columnLast[static_cast<size_t>(x)] = y;
            }
        }
    }
    int levels = 1;
    for (int side = std::max(w, h); side > 1; side /= 2) {
        ++levels;
    }
    first.assign(static_cast<size_t>(levels), {});
    last.assign(static_cast<size_t>(levels), {});
    for (int k = 0; k < levels; ++k) {
        const int levelWidth = std::max(1, w >> k);
        const int blockWidth = w / levelWidth;
        const int blockHeight = h / std::max(1, h >> k);
        std::vector<int>& levelFirst = first[static_cast<size_t>(k)];
        std::vector<int>& levelLast = last[static_cast<size_t>(k)];
        levelFirst.assign(static_cast<size_t>(levelWidth), h);
        levelLast.assign(static_cast<size_t>(levelWidth), -1);
        for (int x = 0; x < levelWidth * blockWidth; ++x) {
            const size_t column = static_cast<size_t>(x / blockWidth);
            if (columnFirst[static_cast<size_t>(x)] <= columnLast[static_cast<size_t>(x)]) {
                levelFirst[column] = std::min(levelFirst[column], columnFirst[static_cast<size_t>(x)] / blockHeight);
                levelLast[column] = std::max(levelLast[column], columnLast[static_cast<size_t>(x)] / blockHeight);
            }
        }
    }
    width = w;
    height = h;
    powerOfTwo = IsPowerOfTwo(w) && IsPowerOfTwo(h);
}

// A sample at x texels (of its level) reads the columns floor(x - 0.5) and the one after, and
// likewise the rows, so row r can be read from y in (r - 0.5, r + 1.5). From level 1 on, a
// texture whose sides are not powers of two is filtered across the blocks of its base texels,
// so there every row may show.
AlphaFootprint::Reach AlphaFootprint::GetReach(float s0, float s1, int finest, int coarsest) const
{
    if (!IsValid() || !std::isfinite(s0) || !std::isfinite(s1)) {
        return Reach{};
    }
    coarsest = std::clamp(coarsest, 0, GetLevelCount() - 1);
    finest = std::clamp(finest, 0, coarsest);
    Reach reach{1.0f, 0.0f};
    for (int k = finest; k <= coarsest; ++k) {
        if (k > 0 && !powerOfTwo) {
            return Reach{};
        }
        const std::vector<int>& levelFirst = first[static_cast<size_t>(k)];
        const std::vector<int>& levelLast = last[static_cast<size_t>(k)];
        const int levelWidth = static_cast<int>(levelFirst.size());
        const int levelHeight = std::max(1, height >> k);
        const float x0 = std::min(s0, s1) * static_cast<float>(levelWidth);
        const float x1 = std::max(s0, s1) * static_cast<float>(levelWidth);
        const float firstColumn = std::floor(x0 - 0.5f - SLACK);
        const float lastColumn = std::floor(x1 - 0.5f + SLACK) + 1.0f;
        const int columns = static_cast<int>(std::min(lastColumn - firstColumn + 1.0f, static_cast<float>(levelWidth)));
        const int start = static_cast<int>(std::fmod(firstColumn, static_cast<float>(levelWidth)));
        int top = levelHeight;
        int bottom = -1;
        for (int c = 0; c < columns; ++c) {
            const size_t column = static_cast<size_t>((((start + c) % levelWidth) + levelWidth) % levelWidth);
            top = std::min(top, levelFirst[column]);
            bottom = std::max(bottom, levelLast[column]);
        }
        if (top > bottom) {
            continue;
        }
        const float rows = static_cast<float>(levelHeight);
        const float from = std::clamp((static_cast<float>(top) - 0.5f - SLACK) / rows, 0.0f, 1.0f);
        const float to = std::clamp((static_cast<float>(bottom) + 1.5f + SLACK) / rows, 0.0f, 1.0f);
        if (reach.from > reach.to) {
            reach = Reach{from, to};
        } else {
            reach = Reach{std::min(reach.from, from), std::max(reach.to, to)};
        }
    }
    return reach;
}
