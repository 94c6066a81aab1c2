// The maths library's scalar helpers and its random generator.
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using KIV::Core::Math;

TEST(Math, UsageExample)
{
    EXPECT_EQ(Math::ToPOT(200), 256);  // texture sizes round up to a power of two
    EXPECT_EQ(Math::Round(2.5f), 3);
    EXPECT_EQ(Math::ToInt(-1.9f), -1);
    EXPECT_EQ(Math::HexToDecimal('c'), 12);
    EXPECT_FLOAT_EQ(Math::ToDegrees(Math::ToRadians(90.0f)), 90.0f);

    Math::SeedRandom(7);
    float f = Math::Random(10.0f);
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 10.0f);
    int die = Math::RandomInteger(6);
    EXPECT_GE(die, 0);
    EXPECT_LT(die, 6);
}

TEST(Math, ToPOT)
{
    struct Case
    {
        int value;
        int expected;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {17, 32}, {32, 32}, {33, 64}, {1023, 1024},
        {0x40000000, 0x40000000}, {0x40000001, static_cast<int>(0x80000000u)},
        {static_cast<int>(0x80000000u), static_cast<int>(0x80000000u)}, {-1, static_cast<int>(0x80000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Math::ToPOT(c.value), c.expected);
    }
}

// Round adds the half in single precision, so at 2^24 - 1 the sum rounds up to 2^24 first.
TEST(Math, ToIntAndRound)
{
    struct Case
    {
        float value;
        int truncated;
        int rounded;
    };
    const Case cases[] = {
        {2.5f, 2, 3}, {-2.5f, -2, -3}, {-1.9f, -1, -2}, {1.9f, 1, 2}, {0.0f, 0, 0}, {-0.4f, 0, 0},
        {0.4f, 0, 0}, {16777215.0f, 16777215, 16777216}, {-16777215.0f, -16777215, -16777216},
        {8388607.0f, 8388607, 8388607},  // below 2^23 the half still fits the float
        {2147483520.0f, 2147483520, 2147483520},  // the largest float below 2^31 still converts exactly
        {-2147483648.0f, -2147483647 - 1, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Math::ToInt(c.value), c.truncated);
        EXPECT_EQ(Math::Round(c.value), c.rounded);
    }
}

TEST(Math, ToIntOutsideTheIntRangeSaturates)
{
    EXPECT_EQ(Math::ToInt(3.0e9f), 2147483647);
    EXPECT_EQ(Math::ToInt(-3.0e9f), -2147483647 - 1);
    EXPECT_EQ(Math::ToInt(std::numeric_limits<float>::infinity()), 2147483647);
    EXPECT_EQ(Math::ToInt(-std::numeric_limits<float>::infinity()), -2147483647 - 1);
    EXPECT_EQ(Math::ToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Math, HexToDecimal)
{
    const char* digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; digits[i]; ++i) {
        SCOPED_TRACE(digits[i]);
        EXPECT_EQ(Math::HexToDecimal(digits[i]), values[i]);
    }
    for (char c : {'G', 'g', 'x', ' ', '\0', '/', ':', '@', '`'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(Math::HexToDecimal(c), -1);
    }
}

TEST(Math, ComparisonTolerance)
{
    EXPECT_TRUE(Math::IsZero(0.00009f));
    EXPECT_TRUE(Math::IsZero(-0.00009f));
    EXPECT_FALSE(Math::IsZero(0.0001f));
    EXPECT_TRUE(Math::AreEqual(1.0f, 1.00005f));
    EXPECT_FALSE(Math::AreEqual(1.0f, 1.0002f));
}

TEST(Math, ScalarFunctions)
{
    EXPECT_EQ(Math::SquareRoot(16.0f), 4.0f);
    EXPECT_EQ(Math::AbsoluteValue(-3.5f), 3.5f);
    EXPECT_EQ(Math::Cos(0.5f), std::cos(0.5f));
    EXPECT_EQ(Math::ApproximateCos(0.5f), Math::Cos(0.5f));
    EXPECT_EQ(Math::ApproximateSin(0.5f), Math::Sin(0.5f));
    EXPECT_EQ(Math::ApproximateTan(0.5f), Math::Tan(0.5f));
    EXPECT_EQ(Math::ApproximateATan2(1.0f, 2.0f), Math::ATan2(1.0f, 2.0f));
    EXPECT_EQ(Math::ASin(1.0f), std::asin(1.0f));
    EXPECT_EQ(Math::ACos(-1.0f), std::acos(-1.0f));
    EXPECT_EQ(Math::ToDegrees(1.0f), 57.295776f);
    EXPECT_EQ(Math::ToRadians(1.0f), 0.017453292f);
}

// The engine and the game take their angles from these; a wrong digit would quietly change
// every result that uses one, so each is held to the float nearest its exact value.
TEST(Math, AngleConstantsAreTheNearestFloats)
{
    const double pi = std::numbers::pi;
    EXPECT_EQ(Math::PI, static_cast<float>(pi));
    EXPECT_EQ(Math::TWO_PI, static_cast<float>(2.0 * pi));
    EXPECT_EQ(Math::HALF_PI, static_cast<float>(pi / 2.0));
    EXPECT_EQ(Math::QUARTER_PI, static_cast<float>(pi / 4.0));
}

// The generator is the runtime-style linear congruential one; from the seed 1 (also its state
// before start-up seeds it) it gives the sequence every program built on that runtime knows.
TEST(Math, RandMatchesTheClassicSequence)
{
    Math::SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) {
        EXPECT_EQ(Math::Rand(), value);
    }
    Math::SeedRandom(12345);
    const int fromOtherSeed[] = {7584, 19164, 25795, 22125, 5828};
    for (int value : fromOtherSeed) {
        EXPECT_EQ(Math::Rand(), value);
    }
}

TEST(Math, RandomFamilyFollowsTheDraw)
{
    Math::SeedRandom(1);  // draws 41, 18467, 6334, 26500, ...
    EXPECT_EQ(Math::Random(1.0f), 41.0f / 32767.0f);
    EXPECT_EQ(Math::RandomInteger(100), 18467 % 100);
    EXPECT_TRUE(Math::RandomBool());   // 6334 is even
    EXPECT_TRUE(Math::RandomBool());   // 26500
    EXPECT_FALSE(Math::RandomBool());  // 19169
}

// The two forms the game's formulas fix in double precision: each differs from the same
// sum worked in float (the second column's neighbours), so a float shortcut would show.
TEST(Math, RandomFractionIsTheDrawInDoublePrecision)
{
    struct Case
    {
        unsigned int seed;
        int draw;
        double fraction;
    };
    const Case cases[] = {
        {1, 41, 0.0012512588885158849},  // in float: 0.0012512588873505592
        {20057, 0, 0.0},
        {30091, 32767, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Math::SeedRandom(c.seed);
        const int draw = Math::Rand();
        ASSERT_EQ(draw, c.draw);
        Math::SeedRandom(c.seed);
        EXPECT_EQ(Math::RandomFraction(), c.fraction);
    }
    Math::SeedRandom(1);
    Math::RandomFraction();
    EXPECT_EQ(Math::RandomFraction(), 0.5635853144932401);  // the second draw, 18467
}

TEST(Math, RandomRangeWorksInDoubleAndRoundsOnce)
{
    struct Case
    {
        float low;
        float high;
        float expected;
    };
    // In order from the seed 1, which draws 41, 18467, 6334, 26500, 19169, then 15724.
    const Case cases[] = {
        {150.0f, 210.0f, 150.0750732421875f},
        {-1.0f, 1.0f, 0.1271706223487854f},    // in float: 0.12717068195343018
        {5.0f, 5.0f, 5.0f},                    // an empty range still takes its draw
        {120.0f, 150.0f, 144.26222229003906f}, // in float: 144.26220703125
        {0.1f, 0.3f, 0.21700187027454376f},    // in float: 0.21700188517570496
    };
    Math::SeedRandom(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        EXPECT_EQ(Math::RandomRange(c.low, c.high), c.expected);
    }
    EXPECT_EQ(Math::Rand(), 15724);
}

TEST(Math, RandStaysInFifteenBits)
{
    Math::SeedRandom(99);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        int value = Math::Rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, Math::RANDOM_MAX);
        highest = value > highest ? value : highest;
    }
    EXPECT_GT(highest, 32000);
}

// A range without values used to be a modulus by zero, which traps.
TEST(Math, RandomIntegerOfAnEmptyRangeIsZero)
{
    Math::SeedRandom(3);
    EXPECT_EQ(Math::RandomInteger(0), 0);
    EXPECT_EQ(Math::RandomInteger(-5), 0);
    EXPECT_EQ(Math::RandomInteger(1), 0);
}
