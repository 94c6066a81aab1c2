#include "extension/Noise.h"

#include "core/Math.h"

#include <cmath>
#include <cstdint>

namespace KIV::Extension
{

namespace
{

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

// The cell a coordinate falls in (truncation toward zero) and the fraction within it
// (negative below zero). Beyond the int range the cell saturates; every float out there is a
// whole number, so the fraction is 0, and infinities are taken as the farthest cells. NaN is
// cell 0, fraction 0.
struct Cell
{
    int index = 0;
    float fraction = 0.0f;
};

inline Cell CellOf(float x)
{
    Cell cell;
    if (x >= -2147483648.0f && x < 2147483648.0f) {
        cell.index = static_cast<int>(x);
        cell.fraction = x - static_cast<float>(cell.index);
    } else if (x >= 2147483648.0f) {
        cell.index = 2147483647;
    } else if (x < -2147483648.0f) {
        cell.index = -2147483647 - 1;
    }
    return cell;
}

// Core::Math::Cos is this same float cosine; called here directly, as the library's exported
// function could not be inlined.
inline float BlendWeight(float f)
{
    const float angle = f * KIV::Core::Math::PI;
    return static_cast<float>((1.0f - std::cos(angle)) * 0.5f);
}

inline float Blend(float a, float b, float w)
{
    return a * (1.0f - w) + b * w;
}

struct OctaveParameters
{
    int count = 0;
    float amplitude = 0.0f;   // of the first octave
    float frequency = 0.0f;   // of the first octave, doubled for each next one
    float persistence = 0.0f; // each next octave's amplitude is the last one's divided by it
};

// An octave reads the smoothed values of a cell's two (four, eight) corners; between them
// they cover a block of 4 (4 x 4, 4 x 4 x 4) lattice values, each hashed once here, eight at
// a time, in place of three (nine, 27) hashes for each corner.
//
// Lanes in GCC's vector types, as the ray collider's boxes: the compiler picks the machine's
// instructions, and each lane's arithmetic is the scalar form's. Vectors are passed by
// reference: these functions are inlined, and by value eight lanes would change the calling
// convention between instruction sets.
typedef uint32_t Index8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));

// LatticeValue on eight indices. 1 - m / 2^30 is the whole number 2^30 - m (it fits an int)
// scaled by 2^-30: rounding that number to float and scaling it gives the same bits as the
// scalar form's double arithmetic and one rounding.
// The indices come by reference: a 32-byte vector passed by value would change the calling
// convention between the AVX2 and the default clones.
inline void LatticeValues(const Index8& indices, Float8& values)
{
    Index8 n = indices;
    n ^= n << 13;
    const Index8 m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    const Int8 whole = reinterpret_cast<Int8>(0x40000000u - m);
    values = __builtin_convertvector(whole, Float8) * (1.0f / 1073741824.0f);
}

// Two rows of four lattice values along x from the cell's left neighbour: the row whose
// index is given and the one after it, rowStep further on.
inline void LatticeRows(uint32_t rowIndex, uint32_t rowStep, Double4& first, Double4& second)
{
    const Index8 lanes = {0u, 1u, 2u, 3u, rowStep, rowStep + 1u, rowStep + 2u, rowStep + 3u};
    Float8 values;
    LatticeValues(rowIndex - 1u + lanes, values);
    first = __builtin_convertvector(__builtin_shufflevector(values, values, 0, 1, 2, 3), Double4);
    second = __builtin_convertvector(__builtin_shufflevector(values, values, 4, 5, 6, 7), Double4);
}

// The smoothing is the product of one weighting per axis, 1/4, 1/2, 1/4 across the
// neighbours. Lattice values are whole multiples of 2^-30 below 2 in size, so every weighted
// sum of up to 27 of them is exact in a double: the order of the sums cannot change a bit,
// and the result is rounded to float once, as in SmoothRandom.
inline void SmoothAcross(const Double4& before, const Double4& centre, const Double4& after, Double4& out)
{
    out = before * 0.25 + centre * 0.5 + after * 0.25;
}

// The smoothed values at the cell's corners along x, from two rows of four values: the first
// row's low and high corners, then the second row's.
inline Float4 SmoothAlong(const Double4& low, const Double4& high)
{
    Double4 sum;
    SmoothAcross(__builtin_shufflevector(low, high, 0, 1, 4, 5), __builtin_shufflevector(low, high, 1, 2, 5, 6),
                 __builtin_shufflevector(low, high, 2, 3, 6, 7), sum);
    return __builtin_convertvector(sum, Float4);
}

__attribute__((always_inline)) inline float Octave(int seed, float x)
{
    const Cell cx = CellOf(x);
    Double4 row, unused;
    LatticeRows(static_cast<uint32_t>(seed) + static_cast<uint32_t>(cx.index), 0u, row, unused);
    const Float4 s = SmoothAlong(row, row);
    return Blend(s[0], s[1], BlendWeight(cx.fraction));
}

__attribute__((always_inline)) inline float Octave(int seed, float x, float y)
{
    const Cell cx = CellOf(x);
    const Cell cy = CellOf(y);
    const uint32_t first = static_cast<uint32_t>(seed) + static_cast<uint32_t>(cx.index) +
                           57u * (static_cast<uint32_t>(cy.index) - 1u);
    Double4 rows[4];
    LatticeRows(first, 57u, rows[0], rows[1]);
    LatticeRows(first + 2u * 57u, 57u, rows[2], rows[3]);
    Double4 low, high;
    SmoothAcross(rows[0], rows[1], rows[2], low);
    SmoothAcross(rows[1], rows[2], rows[3], high);
    const Float4 s = SmoothAlong(low, high);
    const float wx = BlendWeight(cx.fraction);
    const float wy = BlendWeight(cy.fraction);
    const float a = Blend(s[0], s[1], wx);
    const float b = Blend(s[2], s[3], wx);
    return Blend(a, b, wy);
}

__attribute__((always_inline)) inline float Octave(int seed, float x, float y, float z)
{
    const Cell cx = CellOf(x);
    const Cell cy = CellOf(y);
    const Cell cz = CellOf(z);
    const uint32_t first = static_cast<uint32_t>(seed) + static_cast<uint32_t>(cx.index) +
                           57u * (static_cast<uint32_t>(cy.index) - 1u) + 349u * (static_cast<uint32_t>(cz.index) - 1u);
    // Each plane smoothed along y at the cell's two y corners.
    Double4 low[4];
    Double4 high[4];
    for (uint32_t p = 0; p < 4; ++p) {
        Double4 rows[4];
        LatticeRows(first + 349u * p, 57u, rows[0], rows[1]);
        LatticeRows(first + 349u * p + 2u * 57u, 57u, rows[2], rows[3]);
        SmoothAcross(rows[0], rows[1], rows[2], low[p]);
        SmoothAcross(rows[1], rows[2], rows[3], high[p]);
    }
    const float wx = BlendWeight(cx.fraction);
    const float wy = BlendWeight(cy.fraction);
    const float wz = BlendWeight(cz.fraction);
    float planes[2];
    for (int dz = 0; dz < 2; ++dz) {
        Double4 lowZ, highZ;
        SmoothAcross(low[dz], low[dz + 1], low[dz + 2], lowZ);
        SmoothAcross(high[dz], high[dz + 1], high[dz + 2], highZ);
        const Float4 s = SmoothAlong(lowZ, highZ);
        const float a = Blend(s[0], s[1], wx);
        const float b = Blend(s[2], s[3], wx);
        planes[dz] = Blend(a, b, wy);
    }
    return Blend(planes[0], planes[1], wz);
}

int NextOctaveSeed(int seed)
{
    return static_cast<int>(static_cast<uint32_t>(seed) + octaveSeedStep);
}

// The octave sums, made once for machines with AVX2 (eight lanes a step, and a 32-bit lane
// multiply) and once for any other; the first call picks one. Without FMA in either, every
// multiply and add rounds on its own, so both give the same bits. The thread sanitizer's
// build keeps the default alone: the clones' resolver runs while the library is relocated,
// before the sanitizer's run-time has started, and its instrumented entry crashes there.
#if defined(__SANITIZE_THREAD__)
#define KIV_NOISE_CLONES
#else
#define KIV_NOISE_CLONES __attribute__((target_clones("avx2", "default")))
#endif

KIV_NOISE_CLONES float Sum(const OctaveParameters& p, int seed, float x)
{
    float total = 0.0f;
    float f = p.frequency;
    float a = p.amplitude;
    int s = seed;
    for (int octave = 0; octave < p.count; ++octave) {
        total += Octave(s, f * x) * a;
        a /= p.persistence;
        s = NextOctaveSeed(s);
        f += f;
    }
    return total;
}

KIV_NOISE_CLONES float Sum(const OctaveParameters& p, int seed, float x, float y)
{
    float total = 0.0f;
    float f = p.frequency;
    float a = p.amplitude;
    int s = seed;
    for (int octave = 0; octave < p.count; ++octave) {
        total += Octave(s, f * x, f * y) * a;
        a /= p.persistence;
        s = NextOctaveSeed(s);
        f += f;
    }
    return total;
}

KIV_NOISE_CLONES float Sum(const OctaveParameters& p, int seed, float x, float y, float z)
{
    float total = 0.0f;
    float f = p.frequency;
    float a = p.amplitude;
    int s = seed;
    for (int octave = 0; octave < p.count; ++octave) {
        total += Octave(s, f * x, f * y, f * z) * a;
        a /= p.persistence;
        s = NextOctaveSeed(s);
        f += f;
    }
    return total;
}

#undef KIV_NOISE_CLONES

} // namespace

Noise::Noise(int num_octaves, float amplitude, float frequency, float persistence)
    : num_octaves(num_octaves), amplitude(amplitude), frequency(frequency), persistence(persistence)
{
}

float Noise::GenerateNoise(int seed, float x) const
{
    return Sum({num_octaves, amplitude, frequency, persistence}, seed, x);
}

float Noise::GenerateNoise(int seed, float x, float y) const
{
    return Sum({num_octaves, amplitude, frequency, persistence}, seed, x, y);
}

float Noise::GenerateNoise(int seed, float x, float y, float z) const
{
    return Sum({num_octaves, amplitude, frequency, persistence}, seed, x, y, z);
}

float Noise::GenerateOctave(int seed, float x) const
{
    return Octave(seed, x);
}

float Noise::GenerateOctave(int seed, float x, float y) const
{
    return Octave(seed, x, y);
}

float Noise::GenerateOctave(int seed, float x, float y, float z) const
{
    return Octave(seed, x, y, z);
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
