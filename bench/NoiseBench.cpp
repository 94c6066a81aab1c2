// Two-dimensional value noise against a peer and against its floor. The peer is libnoise's
// coherent value noise on the same points, summed over the same three octaves (frequencies
// 4, 8 and 16, weights 1, 0.5 and 0.25) in its plane z = 0 with its cubic s-curve blend. The
// floor is a plain loop over the same lattice hash, nine values per lattice point and four
// lattice points per octave, with no smoothing or blending arithmetic. The ratios show what
// the blend and the octave bookkeeping cost, and where the engine's noise stands.
#include "extension/Noise.h"

#include <benchmark/benchmark.h>

#include <libnoise/noise.h>

#include <cstdint>

namespace
{

const int gridSide = 64;

void NoiseGenerate2D(benchmark::State& state)
{
    const KIV::Extension::Noise noise;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int j = 0; j < gridSide; ++j) {
            for (int i = 0; i < gridSide; ++i) {
                sum += noise.GenerateNoise(7, i * 0.013f, j * 0.017f);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * gridSide * gridSide);
}
BENCHMARK(NoiseGenerate2D);

void LibnoiseValueCoherent2D(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (int j = 0; j < gridSide; ++j) {
            for (int i = 0; i < gridSide; ++i) {
                const double x = i * 0.013f;
                const double y = j * 0.017f;
                double frequency = 4.0;
                double weight = 1.0;
                double point = 0.0;
                for (int octave = 0; octave < 3; ++octave) {
                    point += weight * noise::ValueCoherentNoise3D(x * frequency, y * frequency, 0.0, 7 + octave,
                                                                   noise::QUALITY_STD);
                    frequency *= 2.0;
                    weight *= 0.5;
                }
                sum += point;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * gridSide * gridSide);
}
BENCHMARK(LibnoiseValueCoherent2D);

float Hash(uint32_t n)
{
    n ^= n << 13;
    const uint32_t m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return static_cast<float>(1.0 - static_cast<double>(m) * 9.313225746154785e-10);
}

// The same number of hash values as three octaves of the 2-D noise: 3 x 4 x 9.
void LatticeHashFloor(benchmark::State& state)
{
    for (auto _ : state) {
        float sum = 0.0f;
        for (int j = 0; j < gridSide; ++j) {
            for (int i = 0; i < gridSide; ++i) {
                const uint32_t base = 7u + static_cast<uint32_t>(i) + 57u * static_cast<uint32_t>(j);
                for (uint32_t k = 0; k < 3 * 4 * 9; ++k) {
                    sum += Hash(base + k * 520363u);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * gridSide * gridSide);
}
BENCHMARK(LatticeHashFloor);

} // namespace

BENCHMARK_MAIN();
