#include "extension/PseudoRandomGenerator.h"

#include <cmath>

namespace KIV::Extension
{

PseudoRandomGenerator::PseudoRandomGenerator(unsigned seed)
{
    index = 0;
    Seed(seed);
}

void PseudoRandomGenerator::Seed(unsigned seed)
{
    // The state words are 32 bits wide whatever the width of long, so the multiply wraps
    // where the reference generator's does.
    state[0] = static_cast<uint32_t>(seed);
    for (int i = 1; i < n; ++i) {
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    index = n;
}

unsigned PseudoRandomGenerator::GenerateInteger(unsigned max)
{
    const uint32_t y = Draw();
    if (max == 4294967295u) {
        return y;
    }
    // A zero bound has no residue; the draw still advances the state so sequences stay aligned.
    if (max == 0) {
        return 0;
    }
    return y % max;
}

float PseudoRandomGenerator::GenerateFloat(float max)
{
    const uint32_t y = Draw();
    const float result = static_cast<float>(static_cast<double>(y) * 2.3283064365386963e-10 * max);
    // The top 128 words round up to max itself in single precision; keep the range half-open.
    if (result == max && max != 0.0f) {
        return std::nextafter(max, 0.0f);
    }
    return result;
}

void PseudoRandomGenerator::GenerateState()
{
    for (int i = 0; i < n - m; ++i) {
        state[i] = state[i + m] ^ Twiddle(state[i], state[i + 1]);
    }
    for (int i = n - m; i < n - 1; ++i) {
        state[i] = state[i + m - n] ^ Twiddle(state[i], state[i + 1]);
    }
    state[n - 1] = state[m - 1] ^ Twiddle(state[n - 1], state[0]);
    index = 0;
}

uint32_t PseudoRandomGenerator::Twiddle(uint32_t u, uint32_t v)
{
    return (((u & 0x80000000u) | (v & 0x7FFFFFFFu)) >> 1) ^ ((v & 1u) ? 0x9908B0DFu : 0u);
}

uint32_t PseudoRandomGenerator::Draw()
{
    if (index == n) {
        GenerateState();
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace KIV::Extension
