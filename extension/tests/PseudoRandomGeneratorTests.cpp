/*
 * Checks the generator word for word against std::mt19937 seeded alike, so both must consume
 * exactly one 32-bit word per draw. An integer draw is expected to be that word modulo the bound,
 * and a float draw the word scaled into a range that starts at 0 and stays below max. Further
 * tests cover what reseeding, copying and a zero bound do to the position in the sequence.
 */
#include "extension/PseudoRandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace KIV::Extension;

TEST(PseudoRandomGenerator, UsageExample)
{
    PseudoRandomGenerator generator(5489);
    // Under the modulo rule a bound of 4294967295 changes no word but 4294967295 itself, so these
    // draws show the raw output.
    EXPECT_EQ(generator.GenerateInteger(4294967295u), 3499211612u);
    EXPECT_EQ(generator.GenerateInteger(4294967295u), 581869302u);
    EXPECT_EQ(generator.GenerateInteger(4294967295u), 3890346734u);

    const unsigned die = generator.GenerateInteger(6);
    EXPECT_LT(die, 6u);
    const float unit = generator.GenerateFloat(1.0f);
    EXPECT_GE(unit, 0.0f);
    EXPECT_LT(unit, 1.0f);
}

TEST(PseudoRandomGenerator, MatchesReferenceTwister)
{
    // Several thousand draws cross the state regeneration more than once.
    for (unsigned seed : {0u, 1u, 5489u, 19650218u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(seed);
        PseudoRandomGenerator generator(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(generator.GenerateInteger(4294967295u), static_cast<unsigned>(reference())) << "draw " << i;
        }
    }
}

TEST(PseudoRandomGenerator, ReseedRestarts)
{
    PseudoRandomGenerator generator(7);
    for (int i = 0; i < 700; ++i) {
        // 700 draws pass the 624-word state once and stop 76 words into the next block, so Seed()
        // must reset the position as well as the words.
        generator.GenerateInteger(10);
    }
    generator.Seed(5489);
    EXPECT_EQ(generator.GenerateInteger(4294967295u), 3499211612u);

    // A copy carries the whole state and continues the same sequence.
    PseudoRandomGenerator copy = generator;
    // The two draw in turn; if they shared any state, each would take every second word and the
    // values would differ.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(copy.GenerateInteger(4294967295u), generator.GenerateInteger(4294967295u));
    }
}

TEST(PseudoRandomGenerator, IntegerBounds)
{
    // A bound of 1 gives only 0, and 4294967294 wraps just the two highest words, to 0 and 1.
    const unsigned bounds[] = {1u, 2u, 7u, 1000u, 4294967294u};
    for (unsigned bound : bounds) {
        SCOPED_TRACE(bound);
        PseudoRandomGenerator generator(42);
        std::mt19937 reference(42);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(generator.GenerateInteger(bound), static_cast<unsigned>(reference()) % bound);
        }
    }
}

TEST(PseudoRandomGenerator, ZeroBoundGivesZeroAndAdvances)
{
    // A zero bound would be a division by zero; it yields 0 and still consumes a word.
    PseudoRandomGenerator generator(5489);
    EXPECT_EQ(generator.GenerateInteger(0), 0u);
    EXPECT_EQ(generator.GenerateInteger(4294967295u), 581869302u);
}

TEST(PseudoRandomGenerator, FloatScaling)
{
    PseudoRandomGenerator generator(123);
    std::mt19937 reference(123);
    for (float max : {1.0f, 10.0f, 0.5f, 1000.0f}) {
        SCOPED_TRACE(max);
        for (int i = 0; i < 200; ++i) {
            const double word = static_cast<double>(reference());
            // The product is formed in double and narrowed to float once; the comparison is exact,
            // so scaling in single precision could differ in the last bit.
            const float expected = static_cast<float>(word * 2.3283064365386963e-10 * max);
            ASSERT_EQ(generator.GenerateFloat(max), expected);
        }
    }
}

TEST(PseudoRandomGenerator, FloatStaysBelowMax)
{
    // Words from 4294967168 up round to max in single precision. With seed 5489 the first
    // such word is draw 60571531 (4294967265), found with the reference generator.
    const unsigned long long skip = 60571531;
    std::mt19937 reference(5489);
    reference.discard(skip);
    ASSERT_EQ(reference(), 4294967265u);

    for (float max : {1.0f, 8.0f}) {
        SCOPED_TRACE(max);
        PseudoRandomGenerator generator(5489);
        for (unsigned long long i = 0; i < skip; ++i) {
            generator.GenerateInteger(4294967295u);
        }
        // 4294967265 / 4294967296 is about 0.9999999928, which as a float rounds to 1, so the
        // result must be held to the float just below max.
        EXPECT_EQ(generator.GenerateFloat(max), std::nextafter(max, 0.0f));
    }
}
