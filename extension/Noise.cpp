#include "extension/Noise.h"

#include "core/Math.h"

#include <cmath>
#include <cstdint>

namespace KIV::Extension
{

namespace
{

const float pi = 3.1415927f;
const int octaveSeedStep = 520363;

// The lattice hash wraps around in 32 bits; unsigned arithmetic gives the same bits as the
// two's-complement form without undefined overflow.
float LatticeValue(uint32_t n)
{
    n ^= n << 13;
    const uint32_t m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return static_cast<float>(1.0 - static_cast<double>(m) * 9.313225746154785e-10);
}

uint32_t LatticeIndex(int seed, int x, int y = 0, int z = 0)
{
    return static_cast<uint32_t>(seed) + static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y) +
           349u * static_cast<uint32_t>(z);
}

// Neighbouring lattice coordinates wrap around at the ends of the int range, as the index
// does, so every cell has neighbours.
int Step(int x, int d)
{
    return static_cast<int>(static_cast<uint32_t>(x) + static_cast<uint32_t>(d));
}

// The cell a coordinate falls in and the fraction within it (negative below zero). Beyond the
// int range the cell saturates; every float out there is a whole number, so the fraction is
// 0, and infinities are taken as the farthest cells. NaN is cell 0, fraction 0.
struct Cell
{
    int index = 0;
    float fraction = 0.0f;
};

Cell CellOf(float x)
{
    Cell cell;
    cell.index = Core::Math::ToInt(x);
    if (std::isfinite(x) && x < 2147483648.0f && x >= -2147483648.0f) {
        cell.fraction = x - static_cast<float>(cell.index);
    }
    return cell;
}

float BlendWeight(float f)
{
    const float angle = f * pi;
    return static_cast<float>((1.0f - Core::Math::Cos(angle)) * 0.5f);
}

float Blend(float a, float b, float w)
{
    return a * (1.0f - w) + b * w;
}

} // namespace

Noise::Noise(int num_octaves, float amplitude, float frequency, float persistence)
    : num_octaves(num_octaves), amplitude(amplitude), frequency(frequency), persistence(persistence)
{
}

float Noise::GenerateNoise(int seed, float x) const
{
    float total = 0.0f;
    float f = frequency;
    float a = amplitude;
    int s = seed;
    for (int octave = 0; octave < num_octaves; ++octave) {
        total += GenerateOctave(s, f * x) * a;
        a /= persistence;
        s = static_cast<int>(static_cast<uint32_t>(s) + octaveSeedStep);
        f += f;
    }
    return total;
}

float Noise::GenerateNoise(int seed, float x, float y) const
{
    float total = 0.0f;
    float f = frequency;
    float a = amplitude;
    int s = seed;
    for (int octave = 0; octave < num_octaves; ++octave) {
        total += GenerateOctave(s, f * x, f * y) * a;
        a /= persistence;
        s = static_cast<int>(static_cast<uint32_t>(s) + octaveSeedStep);
        f += f;
    }
    return total;
}

float Noise::GenerateNoise(int seed, float x, float y, float z) const
{
    float total = 0.0f;
    float f = frequency;
    float a = amplitude;
    int s = seed;
    for (int octave = 0; octave < num_octaves; ++octave) {
        total += GenerateOctave(s, f * x, f * y, f * z) * a;
        a /= persistence;
        s = static_cast<int>(static_cast<uint32_t>(s) + octaveSeedStep);
        f += f;
    }
    return total;
}

float Noise::GenerateOctave(int seed, float x) const
{
    const Cell cx = CellOf(x);
    const int i = cx.index;
    return Interpolate(SmoothRandom(seed, i), SmoothRandom(seed, Step(i, 1)), cx.fraction);
}

float Noise::GenerateOctave(int seed, float x, float y) const
{
    const Cell cx = CellOf(x);
    const Cell cy = CellOf(y);
    const int i = cx.index;
    const int j = cy.index;
    const float wx = BlendWeight(cx.fraction);
    const float wy = BlendWeight(cy.fraction);
    const float a = Blend(SmoothRandom(seed, i, j), SmoothRandom(seed, Step(i, 1), j), wx);
    const float b = Blend(SmoothRandom(seed, i, Step(j, 1)), SmoothRandom(seed, Step(i, 1), Step(j, 1)), wx);
    return Blend(a, b, wy);
}

float Noise::GenerateOctave(int seed, float x, float y, float z) const
{
    const Cell cx = CellOf(x);
    const Cell cy = CellOf(y);
    const Cell cz = CellOf(z);
    const int i = cx.index;
    const int j = cy.index;
    const float wx = BlendWeight(cx.fraction);
    const float wy = BlendWeight(cy.fraction);
    const float wz = BlendWeight(cz.fraction);
    float planes[2];
    for (int dz = 0; dz < 2; ++dz) {
        const int k = Step(cz.index, dz);
        const float a = Blend(SmoothRandom(seed, i, j, k), SmoothRandom(seed, Step(i, 1), j, k), wx);
        const float b = Blend(SmoothRandom(seed, i, Step(j, 1), k), SmoothRandom(seed, Step(i, 1), Step(j, 1), k), wx);
        planes[dz] = Blend(a, b, wy);
    }
    return Blend(planes[0], planes[1], wz);
}

float Noise::SmoothRandom(int seed, int x) const
{
    const double centre = Random(seed, x);
    const double sides = static_cast<double>(Random(seed, Step(x, -1))) + Random(seed, Step(x, 1));
    return static_cast<float>(centre * 0.5 + sides * 0.25);
}

float Noise::SmoothRandom(int seed, int x, int y) const
{
    const int left = Step(x, -1);
    const int right = Step(x, 1);
    const int below = Step(y, -1);
    const int above = Step(y, 1);
    const double centre = Random(seed, x, y);
    const double sides = static_cast<double>(Random(seed, left, y)) + Random(seed, right, y) +
                         Random(seed, x, below) + Random(seed, x, above);
    const double corners = static_cast<double>(Random(seed, left, below)) + Random(seed, right, below) +
                           Random(seed, left, above) + Random(seed, right, above);
    return static_cast<float>(centre * 0.25 + sides * 0.125 + corners * 0.0625);
}

float Noise::SmoothRandom(int seed, int x, int y, int z) const
{
    // Neighbours are weighted by how many coordinates they differ in: 0.125 for the centre,
    // then 0.0625, 0.03125 and 0.015625 for faces, edges and corners.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int offAxes = (dx != 0) + (dy != 0) + (dz != 0);
                sums[offAxes] += Random(seed, Step(x, dx), Step(y, dy), Step(z, dz));
            }
        }
    }
    return static_cast<float>(sums[0] * 0.125 + sums[1] * 0.0625 + sums[2] * 0.03125 + sums[3] * 0.015625);
}

float Noise::Random(int seed, int x) const
{
    return LatticeValue(LatticeIndex(seed, x));
}

float Noise::Random(int seed, int x, int y) const
{
    return LatticeValue(LatticeIndex(seed, x, y));
}

float Noise::Random(int seed, int x, int y, int z) const
{
    return LatticeValue(LatticeIndex(seed, x, y, z));
}

float Noise::Interpolate(float a, float b, float t) const
{
    return Blend(a, b, BlendWeight(t));
}

} // namespace KIV::Extension
