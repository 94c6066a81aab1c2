#include "core/Math.h"

#include <atomic>   // Required for: the generator's state, drawn from any thread
#include <cmath>
#include <cstdint>
#include <ctime>    // Required for: time, the start-up seed

namespace KIV::Core
{

namespace
{

// Until the core's start-up seeds it, the generator runs from the runtime's own default seed
// of 1, so draws made before start-up are still valid and repeatable.
std::atomic<std::uint32_t> randomState{1};

}

float Math::SquareRoot(float x)
{
    return std::sqrt(x);
}

float Math::AbsoluteValue(float x)
{
    return std::fabs(x);
}

float Math::ACos(float x)
{
    return std::acos(x);
}

float Math::ASin(float x)
{
    return std::asin(x);
}

float Math::ATan2(float y, float x)
{
    return std::atan2(y, x);
}

float Math::Cos(float x)
{
    return std::cos(x);
}

float Math::Sin(float x)
{
    return std::sin(x);
}

float Math::Tan(float x)
{
    return std::tan(x);
}

float Math::ApproximateATan2(float y, float x)
{
    return ATan2(y, x);
}

float Math::ApproximateCos(float x)
{
    return Cos(x);
}

float Math::ApproximateSin(float x)
{
    return Sin(x);
}

float Math::ApproximateTan(float x)
{
    return Tan(x);
}

float Math::ToDegrees(float radians)
{
    return radians * 57.295776f;
}

float Math::ToRadians(float degrees)
{
    return degrees * 0.017453292f;
}

int Math::ToInt(float x)
{
    // A plain conversion is undefined outside the int range; saturate there instead.
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 2147483648.0f) {
        return 2147483647;
    }
    if (x < -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(x);
}

int Math::Round(float x)
{
    return x > 0.0f ? ToInt(x + 0.5f) : ToInt(x - 0.5f);
}

int Math::ToPOT(int x)
{
    std::uint32_t value = static_cast<std::uint32_t>(x);
    if (value & 0x80000000u) {
        return static_cast<int>(0x80000000u);
    }
    if ((value & (value - 1)) == 0) {
        return x;
    }
    std::uint32_t power = 1;
    while (power < value) {
        power <<= 1;
    }
    return static_cast<int>(power);
}

int Math::HexToDecimal(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

bool Math::IsZero(float x)
{
    return std::fabs(x) < 0.0001f;
}

bool Math::AreEqual(float a, float b)
{
    return std::fabs(a - b) < 0.0001f;
}

int Math::Rand()
{
    std::uint32_t state = randomState.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
        next = state * 214013u + 2531011u;
    } while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void Math::SeedRandom(unsigned int seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

float Math::Random(float x)
{
    return static_cast<float>(Rand()) / 32767.0f * x;
}

int Math::RandomInteger(int n)
{
    // A modulus of zero would trap; a range without values has only 0 to give.
    if (n <= 0) {
        return 0;
    }
    return Rand() % n;
}

bool Math::RandomBool()
{
    return Rand() % 2 == 0;
}

void Math::OnLibraryStartup()
{
    SeedRandom(static_cast<unsigned int>(std::time(nullptr)));
}

}
