// Mipmap levels on the CPU: the taps of each side are worked out once per level, in integers.
#include "render/Mipmaps.h"

#include <algorithm>
#include <vector>

namespace KIV::Render::Mipmaps
{

namespace
{

// Where a target texel samples along one side: the two source texels and the weight of the
// second, in 256ths.
struct Tap
{
    int first = 0;
    int second = 0;
    int weight = 0;
};

// Target texel i's centre, (i + 1/2) x source / target - 1/2 in source texels, kept as a
// fraction over 2 x target so that the weight is rounded exactly.
std::vector<Tap> ComputeTaps(int source, int target)
{
    std::vector<Tap> taps(static_cast<size_t>(target));
    const long long denominator = 2ll * target;
    for (int i = 0; i < target; ++i) {
        const long long numerator = (2ll * i + 1) * source - target;   // never negative: source >= target
        const int whole = static_cast<int>(numerator / denominator);
        const long long remainder = numerator % denominator;
        Tap& tap = taps[static_cast<size_t>(i)];
        tap.first = std::min(whole, source - 1);
        tap.second = std::min(whole + 1, source - 1);
        tap.weight = static_cast<int>((remainder * 256 + target) / denominator);
    }
    return taps;
}

inline int Lerp(int a, int b, int weight)
{
    return a + (((b - a) * weight + 128) >> 8);
}

}

KIV::Core::Vector2<int> NextLevelSize(const KIV::Core::Vector2<int>& size)
{
    return KIV::Core::Vector2<int>(std::max(size.x / 2, 1), std::max(size.y / 2, 1));
}

int CountLevels(const KIV::Core::Vector2<int>& size)
{
    int levels = 1;
    for (int side = std::max(size.x, size.y); side > 1; side /= 2) {
        ++levels;
    }
    return levels;
}

void BuildNextLevel(const unsigned char* source, const KIV::Core::Vector2<int>& size, int channels,
                    unsigned char* target)
{
    const KIV::Core::Vector2<int> next = NextLevelSize(size);
    if (size.x == 2 * next.x && size.y == 2 * next.y) {
        // Both sides halve exactly (nearly every level of every texture): every weight is a
        // half, and each step the rounded mean of two.
        const size_t sourceRow = static_cast<size_t>(size.x) * channels;
        for (int y = 0; y < next.y; ++y) {
            const unsigned char* upper = source + static_cast<size_t>(2 * y) * sourceRow;
            const unsigned char* lower = upper + sourceRow;
            for (int x = 0; x < next.x; ++x, upper += 2 * channels, lower += 2 * channels) {
                for (int c = 0; c < channels; ++c) {
                    const int top = (upper[c] + upper[c + channels] + 1) >> 1;
                    const int bottom = (lower[c] + lower[c + channels] + 1) >> 1;
                    *target++ = static_cast<unsigned char>((top + bottom + 1) >> 1);
                }
            }
        }
        return;
    }
    const std::vector<Tap> columns = ComputeTaps(size.x, next.x);
    const std::vector<Tap> rows = ComputeTaps(size.y, next.y);
    const size_t sourceRow = static_cast<size_t>(size.x) * channels;
    for (const Tap& row : rows) {
        const unsigned char* upper = source + static_cast<size_t>(row.first) * sourceRow;
        const unsigned char* lower = source + static_cast<size_t>(row.second) * sourceRow;
        for (const Tap& column : columns) {
            const size_t left = static_cast<size_t>(column.first) * channels;
            const size_t right = static_cast<size_t>(column.second) * channels;
            for (int c = 0; c < channels; ++c) {
                const int top = Lerp(upper[left + c], upper[right + c], column.weight);
                const int bottom = Lerp(lower[left + c], lower[right + c], column.weight);
                *target++ = static_cast<unsigned char>(Lerp(top, bottom, row.weight));
            }
        }
    }
}

}
