/*
 * Checks a seeded noise function from the inside out: lattice hash, neighbour smoothing, cosine
 * blending, a single octave, then the weighted sum of octaves. NoiseProbe opens the inner stages,
 * and the higher tests compute their expected values from the lower ones, so a fault in the hash
 * also shows up further on. Two kinds of table pin the full result: golden values from a separate
 * model, compared with a tolerance, and recorded bit patterns and digests, compared exactly. Table
 * rows reach the matching overload through Generate, and Bits and Mix turn results into the
 * recorded form. The tests share only constant tables, so they can run in any order.
 */
#include "extension/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace KIV::Extension
{

// Reaches the lattice, smoothing and octave stages, which are private to the noise.
class NoiseProbe
{
public:
    // Each wrapper works on a fresh default Noise, so parameters set elsewhere in a test never
    // reach these stages. The class has to stay in KIV::Extension, outside the unnamed namespace
    // below, for the access granted to it to keep applying.
    static float Random(int seed, int x) { return Noise().Random(seed, x); }
    static float Random(int seed, int x, int y) { return Noise().Random(seed, x, y); }
    static float Random(int seed, int x, int y, int z) { return Noise().Random(seed, x, y, z); }
    static float SmoothRandom(int seed, int x) { return Noise().SmoothRandom(seed, x); }
    static float SmoothRandom(int seed, int x, int y) { return Noise().SmoothRandom(seed, x, y); }
    static float SmoothRandom(int seed, int x, int y, int z) { return Noise().SmoothRandom(seed, x, y, z); }
    // Takes a coordinate already multiplied by the octave's frequency and returns the value before
    // weighting; OctaveSum applies both factors itself.
    static float Octave(int seed, float x) { return Noise().GenerateOctave(seed, x); }
    static float Octave(int seed, float x, float y) { return Noise().GenerateOctave(seed, x, y); }
    static float Octave(int seed, float x, float y, float z) { return Noise().GenerateOctave(seed, x, y, z); }
    // Gives a at t = 0 and b at t = 1.
    static float Interpolate(float a, float b, float t) { return Noise().Interpolate(a, b, t); }
};

} // namespace KIV::Extension

using namespace KIV::Extension;

namespace
{

// Same order as the Noise constructor's arguments. The tables fill it by position, so swapping two
// of the float fields would still compile and silently give every row a different meaning.
struct Parameters
{
    int numOctaves;
    float amplitude;
    float frequency;
    // At the default of 2, each octave weighs half as much as the one before it.
    float persistence;
};

// One row of the golden table: the noise settings, the point to sample and the value the model
// gives for it.
struct GoldenCase
{
    Parameters parameters;
    int seed;
    // Selects the overload in Generate: 1, 2 or 3.
    int dimensions;
    // Entries past the dimension count are filled with zero and not read by Generate, though they
    // still appear in the failure trace.
    float coordinates[3];
    float expected;
};

// Produced by noise_golden.py beside this file, an independent float32 model of the noise.
const GoldenCase goldenCases[] = {
    {{3, 1.0f, 4.0f, 2.0f}, 0, 1, {0.0f, 0.0f, 0.0f}, 0.3829125761985779f},
    {{3, 1.0f, 4.0f, 2.0f}, 7, 1, {0.30000001192092896f, 0.0f, 0.0f}, -0.20953227579593658f},
    {{3, 1.0f, 4.0f, 2.0f}, -12, 1, {1.3700000047683716f, 0.0f, 0.0f}, -0.19648894667625427f},
    {{3, 1.0f, 4.0f, 2.0f}, 123456, 1, {-0.800000011920929f, 0.0f, 0.0f}, 0.11319157481193542f},
    {{3, 1.0f, 4.0f, 2.0f}, 2147483000, 1, {5.5f, 0.0f, 0.0f}, -0.19018606841564178f},
    {{3, 1.0f, 4.0f, 2.0f}, 0, 2, {0.0f, 0.0f, 0.0f}, 0.17123422026634216f},
    {{3, 1.0f, 4.0f, 2.0f}, 1, 2, {0.25f, 0.75f, 0.0f}, -0.34813717007637024f},
    {{3, 1.0f, 4.0f, 2.0f}, 42, 2, {1.2000000476837158f, 3.4000000953674316f, 0.0f}, -0.18793565034866333f},
    {{3, 1.0f, 4.0f, 2.0f}, -9, 2, {-0.6000000238418579f, 2.0999999046325684f, 0.0f}, -0.3080696761608124f},
    {{3, 1.0f, 4.0f, 2.0f}, 999, 2, {10.010000228881836f, 0.33000001311302185f, 0.0f}, 0.22338543832302094f},
    {{3, 1.0f, 4.0f, 2.0f}, 3, 3, {0.0f, 0.0f, 0.0f}, -0.02699468657374382f},
    {{3, 1.0f, 4.0f, 2.0f}, 11, 3, {0.10000000149011612f, 0.20000000298023224f, 0.30000001192092896f}, -0.06497754901647568f},
    {{3, 1.0f, 4.0f, 2.0f}, -5, 3, {2.5f, -0.4000000059604645f, 1.75f}, 0.04182726517319679f},
    {{3, 1.0f, 4.0f, 2.0f}, 77, 3, {3.299999952316284f, 4.400000095367432f, 5.5f}, -0.21441321074962616f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 0, 1, {0.0f, 0.0f, 0.0f}, 0.07658251374959946f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 7, 1, {0.30000001192092896f, 0.0f, 0.0f}, -0.03101225383579731f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, -12, 1, {1.3700000047683716f, 0.0f, 0.0f}, -0.062209755182266235f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 123456, 1, {-0.800000011920929f, 0.0f, 0.0f}, 0.0702538713812828f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 2147483000, 1, {5.5f, 0.0f, 0.0f}, 0.08088968694210052f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 0, 2, {0.0f, 0.0f, 0.0f}, 0.03424684703350067f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 1, 2, {0.25f, 0.75f, 0.0f}, -0.043739259243011475f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 42, 2, {1.2000000476837158f, 3.4000000953674316f, 0.0f}, -0.042720574885606766f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, -9, 2, {-0.6000000238418579f, 2.0999999046325684f, 0.0f}, 0.05410703271627426f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 999, 2, {10.010000228881836f, 0.33000001311302185f, 0.0f}, -0.01586192101240158f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 3, 3, {0.0f, 0.0f, 0.0f}, -0.005398937501013279f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 11, 3, {0.10000000149011612f, 0.20000000298023224f, 0.30000001192092896f}, -0.001969852950423956f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, -5, 3, {2.5f, -0.4000000059604645f, 1.75f}, 0.005718973930925131f},
    {{3, 0.20000000298023224f, 3.0f, 2.0f}, 77, 3, {3.299999952316284f, 4.400000095367432f, 5.5f}, -0.004075088072568178f},
    {{1, 1.0f, 1.0f, 2.0f}, 0, 1, {0.0f, 0.0f, 0.0f}, 0.027542822062969208f},
    {{1, 1.0f, 1.0f, 2.0f}, 7, 1, {0.30000001192092896f, 0.0f, 0.0f}, -0.1298568993806839f},
    {{1, 1.0f, 1.0f, 2.0f}, -12, 1, {1.3700000047683716f, 0.0f, 0.0f}, -0.13105963170528412f},
    {{1, 1.0f, 1.0f, 2.0f}, 123456, 1, {-0.800000011920929f, 0.0f, 0.0f}, -0.02868061140179634f},
    {{1, 1.0f, 1.0f, 2.0f}, 2147483000, 1, {5.5f, 0.0f, 0.0f}, 0.7877392768859863f},
    {{1, 1.0f, 1.0f, 2.0f}, 0, 2, {0.0f, 0.0f, 0.0f}, 0.007429827470332384f},
    {{1, 1.0f, 1.0f, 2.0f}, 1, 2, {0.25f, 0.75f, 0.0f}, -0.09216950088739395f},
    {{1, 1.0f, 1.0f, 2.0f}, 42, 2, {1.2000000476837158f, 3.4000000953674316f, 0.0f}, 0.23728272318840027f},
    {{1, 1.0f, 1.0f, 2.0f}, -9, 2, {-0.6000000238418579f, 2.0999999046325684f, 0.0f}, -0.25634828209877014f},
    {{1, 1.0f, 1.0f, 2.0f}, 999, 2, {10.010000228881836f, 0.33000001311302185f, 0.0f}, -0.4486646056175232f},
    {{1, 1.0f, 1.0f, 2.0f}, 3, 3, {0.0f, 0.0f, 0.0f}, -0.014082198962569237f},
    {{1, 1.0f, 1.0f, 2.0f}, 11, 3, {0.10000000149011612f, 0.20000000298023224f, 0.30000001192092896f}, -0.17320558428764343f},
    {{1, 1.0f, 1.0f, 2.0f}, -5, 3, {2.5f, -0.4000000059604645f, 1.75f}, -0.0990518182516098f},
    {{1, 1.0f, 1.0f, 2.0f}, 77, 3, {3.299999952316284f, 4.400000095367432f, 5.5f}, -0.1317136436700821f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 0, 1, {0.0f, 0.0f, 0.0f}, 0.3575517237186432f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 7, 1, {0.30000001192092896f, 0.0f, 0.0f}, -0.16195285320281982f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, -12, 1, {1.3700000047683716f, 0.0f, 0.0f}, -0.41592392325401306f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 123456, 1, {-0.800000011920929f, 0.0f, 0.0f}, 0.252145379781723f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 2147483000, 1, {5.5f, 0.0f, 0.0f}, -0.20652741193771362f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 0, 2, {0.0f, 0.0f, 0.0f}, 0.1482144296169281f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 1, 2, {0.25f, 0.75f, 0.0f}, 0.044261813163757324f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 42, 2, {1.2000000476837158f, 3.4000000953674316f, 0.0f}, 0.05479662865400314f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, -9, 2, {-0.6000000238418579f, 2.0999999046325684f, 0.0f}, -0.28202322125434875f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 999, 2, {10.010000228881836f, 0.33000001311302185f, 0.0f}, 0.28304028511047363f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 3, 3, {0.0f, 0.0f, 0.0f}, -0.025694819167256355f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 11, 3, {0.10000000149011612f, 0.20000000298023224f, 0.30000001192092896f}, -0.027830716222524643f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, -5, 3, {2.5f, -0.4000000059604645f, 1.75f}, 0.12566225230693817f},
    {{5, 0.75f, 1.5f, 1.7000000476837158f}, 77, 3, {3.299999952316284f, 4.400000095367432f, 5.5f}, 0.012728323228657246f},
};

// Turns a dimension count known only at run time into a choice of GenerateNoise overload, so that
// one table can cover all three. The pointer must lead to at least as many floats as the chosen
// overload reads.
float Generate(const Noise& noise, int seed, int dimensions, const float* c)
{
    switch (dimensions) {
    case 1:
        return noise.GenerateNoise(seed, c[0]);
    case 2:
        return noise.GenerateNoise(seed, c[0], c[1]);
    // Three dimensions, and also any count other than 1 or 2, so a mistyped count in a table is
    // sampled as three-dimensional instead of being rejected.
    default:
        return noise.GenerateNoise(seed, c[0], c[1], c[2]);
    }
}


// Bit patterns of today's results, recorded from the implementation itself before any change
// to how it computes them: a rewrite for speed must give every one of them unchanged. The
// rows give the default noise at single points; the digests (FNV-1a over the bytes of each
// result's bits) cover four parameter sets over every seed and point of the table, and a
// 64 x 64 grid like the benchmark's.
const float infinity = std::numeric_limits<float>::infinity();
// Used as the third coordinate of one recorded point, so NaN enters the noise only in three
// dimensions there.
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Mixes ordinary fractions, negatives, a value just under 1, whole numbers, magnitudes beyond int,
// infinities, NaN, a tiny value and negative zero. Position matters twice: RecordedPoint refers to
// rows by index, and the table digests fold the rows in this order. Adding, removing or moving a
// row therefore invalidates the digests, and possibly the indices too.
const float recordedPoints[][3] = {
    {0.0f, 0.0f, 0.0f},          {0.3f, 1.7f, -2.2f},          {-0.45f, 0.99999f, 3.5f},
    {12.25f, -7.75f, 0.125f},    {1000.5f, -2000.25f, 3.0e4f}, {-1.0f, -2.0f, -3.0f},
    {3.0e9f, -3.0e9f, 1.0e9f},   {infinity, -infinity, notANumber}, {1.0e-30f, -0.0f, 5.0e5f},
};
// Covers both ends of the int range, where adding a coordinate or an octave offset must wrap. The
// lowest int is written as a subtraction because 2147483648 does not fit in an int before the
// minus sign applies. These seeds feed the digests in this order; the single-point table uses only
// 0, -7 and 2147483647.
const int recordedSeeds[] = {0, 1, -7, 123456789, 2147483647, -2147483647 - 1};

// Exact results of the default noise for one seed at one recorded point.
struct RecordedPoint
{
    int seed;
    int point;         // in recordedPoints
    uint32_t bits[3];  // one, two and three dimensions
};

// Three seeds by nine points. The first entry, 0x3EC40D1E, is the float 0.38291258, the same value
// as the first golden row. Some rows agree by design of the index: with seed 0, point 6 saturates
// to cell 2147483647, and in one dimension that gives the same sum as seed 2147483647 at cell 0,
// hence 0x3ECF2286 in both. Point 8 repeats point 0 in one and two dimensions, because 1.0e-30 and
// -0.0 behave as zero.
const RecordedPoint recordedDefaults[] = {
    {0, 0, {0x3EC40D1Eu, 0x3E2F5806u, 0x3B695110u}},
    {0, 1, {0xBE02B8BEu, 0x3E28632Du, 0xBD32E858u}},
    {0, 2, {0xBEBC22B4u, 0xBE017F72u, 0x3E0B43F3u}},
    {0, 3, {0x3DD733BFu, 0xBEAAA961u, 0xBEA439FAu}},
    {0, 4, {0xBDFA8B49u, 0xBC4802E0u, 0x3DECCD89u}},
    {0, 5, {0xBDDE8BEBu, 0x3E9AFDF1u, 0x3D04DEC3u}},
    {0, 6, {0x3ECF2286u, 0x3E5FD2EEu, 0x3E7A9149u}},
    {0, 7, {0x3ECF2286u, 0x3E5FD2EEu, 0x3D718FE2u}},
    {0, 8, {0x3EC40D1Eu, 0x3E2F5806u, 0x3E6CDF20u}},
    {-7, 0, {0xBF4828B3u, 0xBEC36435u, 0xBE3EEC58u}},
    {-7, 1, {0xBE842238u, 0xBDF70545u, 0xBCFD8C06u}},
    {-7, 2, {0xBF0C9BA4u, 0xBDF6B5DBu, 0xBD38217Fu}},
    {-7, 3, {0xBF2FC62Bu, 0xBDCBACA8u, 0xBE37A367u}},
    {-7, 4, {0xBF132C98u, 0xBED55ADCu, 0xBD85328Au}},
    {-7, 5, {0xBE8692B2u, 0x3DCACF77u, 0xBEB5CBC7u}},
    {-7, 6, {0xBF757778u, 0xBEA8DB33u, 0xBE716CAAu}},
    {-7, 7, {0xBF757778u, 0xBEA8DB33u, 0xBEB17EA3u}},
    {-7, 8, {0xBF4828B3u, 0xBEC36435u, 0xBD4BE68Cu}},
    {2147483647, 0, {0x3ECF2286u, 0x3E5FD2EEu, 0x3D718FE2u}},
    {2147483647, 1, {0x3DEB5039u, 0x3DC85905u, 0xBDBA99F8u}},
    {2147483647, 2, {0xBE1A8F50u, 0xBEACAD71u, 0x3D9CDA88u}},
    {2147483647, 3, {0x3E6EF613u, 0xBEE2D42Fu, 0xBE9B39C3u}},
    {2147483647, 4, {0x3E32D22Eu, 0xBD54296Eu, 0x3CAA947Au}},
    {2147483647, 5, {0xBE35199Eu, 0xBC3B0F08u, 0xBE310CE1u}},
    {2147483647, 6, {0xBE80209Eu, 0xBDDBA888u, 0x3E87C359u}},
    {2147483647, 7, {0xBE80209Eu, 0xBDDBA888u, 0xBD3D2437u}},
    {2147483647, 8, {0x3ECF2286u, 0x3E5FD2EEu, 0x3E1C524Cu}},
};

// Digests of many results for one parameter set. A mismatch tells only that some result changed,
// while the single-point rows show which one.
struct RecordedDigests
{
    Parameters parameters;
    uint32_t table[3];  // every seed and point above, one digest per dimension count
    uint32_t grid[3];   // seed 7 at (0.013 i, 0.017 j, 0.011 (i - j)), i and j from 0 to 63
};

// Hexadecimal literals fix the float bits without decimal rounding: 0x1.99999ap-3f is 0.2f,
// 0x1.b33334p+0f is 1.7f and 0x1.7ae148p-2f is 0.37f. The first set equals the defaults; the last
// has a negative amplitude of -1.5 and a persistence of 0.5, below 1.
const RecordedDigests recordedDigests[] = {
    {{3, 0x1p+0f, 0x1p+2f, 0x1p+1f}, {0xD5EB2BFAu, 0xFE8C6FCFu, 0x3D4168A4u}, {0x1829DBC5u, 0xA4CBF1DBu, 0xCB8186BDu}},
    {{1, 0x1p+0f, 0x1p+0f, 0x1p+1f}, {0x3FF8A4F5u, 0xBA09E2AFu, 0x1BAFDD59u}, {0x47701345u, 0x8C5C1D92u, 0xDF52B8B6u}},
    {{6, 0x1.99999ap-3f, 0x1.8p+1f, 0x1.b33334p+0f}, {0xA4AA736Eu, 0x675659E6u, 0x22F4462Bu}, {0x1DBE9DC5u, 0x36E6CA60u, 0x92F5C0F5u}},
    {{4, -0x1.8p+0f, 0x1.7ae148p-2f, 0x1p-1f}, {0x92645A78u, 0xEA3D443Cu, 0x348ED8D0u}, {0xAF0D7CC5u, 0x290509AFu, 0xDA920A85u}},
};

// Copies the representation, since reading a float through an integer pointer would break the
// aliasing rules. Comparing the patterns is stricter than comparing floats: 0.0f and -0.0f differ
// here, and a NaN can equal itself.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Folds one result into a running digest that the caller starts at 2166136261. The outcome depends
// on the order of the calls, so values must be added in the order used when the digest was
// recorded.
void Mix(uint32_t& digest, float value)
{
    const uint32_t bits = Bits(value);
    for (int byte = 0; byte < 4; ++byte) {
        // Shifting takes the lowest byte first whatever the machine's byte order: 1.0f, with bits
        // 0x3F800000, goes in as 00, 00, 80, 3F. The xor has to come before the multiplication,
        // and the unsigned product wraps modulo 2^32 as the hash requires.
        digest = (digest ^ ((bits >> (8 * byte)) & 0xFFu)) * 16777619u;
    }
}

} // namespace

TEST(Noise, UsageExample)
{
    // A height field: the same seed and point always give the same height.
    Noise terrain(3, 0.2f, 3.0f, 2.0f);
    const float height = terrain.GenerateNoise(1234, 1.5f, 2.25f);
    EXPECT_EQ(height, terrain.GenerateNoise(1234, 1.5f, 2.25f));
    // Amplitude 0.2 halves per octave, and smoothing and blending are weighted averages of lattice
    // values between -1 and 1, so the sum cannot pass 0.35 in size.
    EXPECT_LE(std::fabs(height), 0.2f + 0.1f + 0.05f);

    // A copy carries the parameters, and with them the whole result; nothing about the terrain
    // depends on the object that produced it.
    Noise copy = terrain;
    EXPECT_EQ(copy.GenerateNoise(1234, 1.5f, 2.25f), height);
}

// Pins the default settings, which the default-noise rows of both tables rely on.
TEST(Noise, DefaultsAndSetters)
{
    Noise noise;
    EXPECT_EQ(noise.GetNumOctaves(), 3);
    EXPECT_EQ(noise.GetAmplitude(), 1.0f);
    EXPECT_EQ(noise.GetFrequency(), 4.0f);
    EXPECT_EQ(noise.GetPersistence(), 2.0f);

    // Setters store what they are given, unchecked.
    noise.SetNumOctaves(-2);
    noise.SetAmplitude(-1.5f);
    noise.SetFrequency(0.0f);
    noise.SetPersistence(0.0f);
    EXPECT_EQ(noise.GetNumOctaves(), -2);
    EXPECT_EQ(noise.GetAmplitude(), -1.5f);
    EXPECT_EQ(noise.GetFrequency(), 0.0f);
    EXPECT_EQ(noise.GetPersistence(), 0.0f);

    // Leading arguments can be given alone; the frequency and persistence left out fall back to 4
    // and 2.
    Noise partial(5, 2.0f);
    EXPECT_EQ(partial.GetNumOctaves(), 5);
    EXPECT_EQ(partial.GetAmplitude(), 2.0f);
    EXPECT_EQ(partial.GetFrequency(), 4.0f);
    EXPECT_EQ(partial.GetPersistence(), 2.0f);
}

TEST(Noise, MatchesIndependentModel)
{
    for (const GoldenCase& c : goldenCases) {
        // An EXPECT failure does not stop the loop, so the trace is what ties each reported
        // mismatch to its row.
        SCOPED_TRACE(testing::Message() << "octaves " << c.parameters.numOctaves << " amplitude "
                                        << c.parameters.amplitude << " seed " << c.seed << " dims "
                                        << c.dimensions << " at " << c.coordinates[0] << ", "
                                        << c.coordinates[1] << ", " << c.coordinates[2]);
        const Noise noise(c.parameters.numOctaves, c.parameters.amplitude, c.parameters.frequency,
                          c.parameters.persistence);
        // The tolerance leaves room for rounding differences between two separate implementations.
        // Exact bits are held by RecordedResultsUnchanged instead.
        EXPECT_NEAR(Generate(noise, c.seed, c.dimensions, c.coordinates), c.expected, 1e-6);
    }
}

// Establishes the lattice function that the later tests build their expected values from.
TEST(Noise, LatticeHash)
{
    // 1376312589 / 1073741824 is about 1.28179097, and 1 minus that gives the value here.
    // EXPECT_FLOAT_EQ allows four units in the last place; the next check is exact.
    EXPECT_FLOAT_EQ(NoiseProbe::Random(0, 0), -0.28179097f);
    // 1 - 1376312589 / 2^30, rounded to float.
    EXPECT_EQ(NoiseProbe::Random(0, 0), static_cast<float>(1.0 - 1376312589.0 * 9.313225746154785e-10));

    // The index is seed + x + 57y + 349z, wrapping in 32 bits.
    EXPECT_EQ(NoiseProbe::Random(5, 3, 2), NoiseProbe::Random(0, 5 + 3 + 57 * 2));
    // Worked through, 5 + 3 + 114 + 2443 = 2565, so the one-dimensional hash at 2565 must give the
    // same value.
    EXPECT_EQ(NoiseProbe::Random(5, 3, 2, 7), NoiseProbe::Random(0, 5 + 3 + 57 * 2 + 349 * 7));
    // 2147483647 + 1 must land on -2147483648. Signed overflow is undefined in C++, so the index
    // has to be summed in a way that wraps by definition.
    EXPECT_EQ(NoiseProbe::Random(2147483647, 1), NoiseProbe::Random(-2147483647 - 1, 0));
    // Seed and x enter the sum alike, so moving the x coordinate by one equals raising the seed by
    // one.
    EXPECT_EQ(NoiseProbe::Random(0, 1, 0, 0), NoiseProbe::Random(1, 0));

    // ASSERT ends the test at the first value out of range, which avoids up to 2001 repeated
    // reports.
    for (int n = -1000; n <= 1000; ++n) {
        const float value = NoiseProbe::Random(0, n);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 1.0f);
    }
}

// Rebuilds each smoothed value from the lattice and the intended weights. The sums run in double
// and round to float once at the end, so the expected side adds almost no error of its own.
TEST(Noise, SmoothingWeights)
{
    const int seed = 17;
    {
        SCOPED_TRACE("one dimension");
        const double expected = NoiseProbe::Random(seed, 4) * 0.5 +
                                (static_cast<double>(NoiseProbe::Random(seed, 3)) + NoiseProbe::Random(seed, 5)) * 0.25;
        EXPECT_FLOAT_EQ(NoiseProbe::SmoothRandom(seed, 4), static_cast<float>(expected));
    }
    {
        SCOPED_TRACE("two dimensions");
        double expected = 0.0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Centre, edge neighbour and corner: 0.25 + 4 * 0.125 + 4 * 0.0625 = 1, so
                // smoothing keeps a constant field unchanged.
                const double weight = (dx == 0 && dy == 0) ? 0.25 : (dx == 0 || dy == 0) ? 0.125 : 0.0625;
                expected += weight * NoiseProbe::Random(seed, -2 + dx, 6 + dy);
            }
        }
        EXPECT_FLOAT_EQ(NoiseProbe::SmoothRandom(seed, -2, 6), static_cast<float>(expected));
    }
    {
        SCOPED_TRACE("three dimensions");
        const double weights[4] = {0.125, 0.0625, 0.03125, 0.015625};
        double expected = 0.0;
        double weightSum = 0.0;
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The number of axes on which the neighbour is offset picks the weight, from 0
                    // for the centre to 3 for a corner. The cube has 1, 6, 12 and 8 such points,
                    // giving 0.125 + 0.375 + 0.375 + 0.125 = 1.
                    const double weight = weights[(dx != 0) + (dy != 0) + (dz != 0)];
                    weightSum += weight;
                    expected += weight * NoiseProbe::Random(seed, 1 + dx, 2 + dy, 3 + dz);
                }
            }
        }
        // Exact equality holds because every weight is a power of two and none of the partial sums
        // needs rounding.
        EXPECT_EQ(weightSum, 1.0);
        EXPECT_FLOAT_EQ(NoiseProbe::SmoothRandom(seed, 1, 2, 3), static_cast<float>(expected));
    }
}

TEST(Noise, CosineBlend)
{
    // At fraction 0 the second value gets no weight at all, so the first must come back exactly.
    // IntegerCoordinatesGiveSmoothedLattice depends on this.
    EXPECT_EQ(NoiseProbe::Interpolate(2.0f, 6.0f, 0.0f), 2.0f);
    // Half weight gives 2 + (6 - 2) * 0.5 = 4. A tolerance is needed here and at 1 because pi has
    // no exact float, so the cosine may be slightly off.
    EXPECT_NEAR(NoiseProbe::Interpolate(2.0f, 6.0f, 0.5f), 4.0f, 1e-6);
    EXPECT_NEAR(NoiseProbe::Interpolate(2.0f, 6.0f, 1.0f), 6.0f, 1e-6);
    // The weight is even in the fraction.
    EXPECT_EQ(NoiseProbe::Interpolate(2.0f, 6.0f, -0.3f), NoiseProbe::Interpolate(2.0f, 6.0f, 0.3f));
}

// A whole coordinate leaves fraction 0, so blending must return the cell's own smoothed value bit
// for bit. The negative cases check that -4 stays in cell -4.
TEST(Noise, IntegerCoordinatesGiveSmoothedLattice)
{
    const int cases[][3] = {{0, 0, 0}, {3, 5, 7}, {-4, 2, -9}, {100, -100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        const float x = static_cast<float>(c[0]);
        const float y = static_cast<float>(c[1]);
        const float z = static_cast<float>(c[2]);
        EXPECT_EQ(NoiseProbe::Octave(9, x), NoiseProbe::SmoothRandom(9, c[0]));
        EXPECT_EQ(NoiseProbe::Octave(9, x, y), NoiseProbe::SmoothRandom(9, c[0], c[1]));
        EXPECT_EQ(NoiseProbe::Octave(9, x, y, z), NoiseProbe::SmoothRandom(9, c[0], c[1], c[2]));
    }
}

TEST(Noise, OctaveSum)
{
    // Defaults: frequencies 4, 8, 16, weights 1, 0.5, 0.25, seeds s, s + 520363, s + 1040726.
    const float x = 0.3f;
    const float y = 1.7f;
    const int seed = 99;
    // Adds the octaves one at a time, first to last, because float addition is not associative and
    // the comparison is exact. Scaling by 4, 8 and 16 and weighting by 1, 0.5 and 0.25 only change
    // the exponent, so the additions are the one place where rounding enters outside the octaves.
    const float expected1 = NoiseProbe::Octave(seed, 4.0f * x) * 1.0f;
    const float expected2 = expected1 + NoiseProbe::Octave(seed + 520363, 8.0f * x) * 0.5f;
    const float expected3 = expected2 + NoiseProbe::Octave(seed + 1040726, 16.0f * x) * 0.25f;
    EXPECT_EQ(Noise().GenerateNoise(seed, x), expected3);

    // The expression groups from the left, giving the same order of additions as the
    // one-dimensional case.
    const float planar = NoiseProbe::Octave(seed, 4.0f * x, 4.0f * y) +
                         NoiseProbe::Octave(seed + 520363, 8.0f * x, 8.0f * y) * 0.5f +
                         NoiseProbe::Octave(seed + 1040726, 16.0f * x, 16.0f * y) * 0.25f;
    EXPECT_EQ(Noise().GenerateNoise(seed, x, y), planar);

}

// Setters accept any octave count, so zero and negative counts must mean an empty sum and not a
// failure.
TEST(Noise, NoOctavesGiveZero)
{
    for (int octaves : {0, -1, -100}) {
        SCOPED_TRACE(octaves);
        const Noise noise(octaves);
        EXPECT_EQ(noise.GenerateNoise(3, 0.4f), 0.0f);
        EXPECT_EQ(noise.GenerateNoise(3, 0.4f, 7.5f), 0.0f);
        EXPECT_EQ(noise.GenerateNoise(3, 0.4f, 7.5f, -2.0f), 0.0f);
    }
}

TEST(Noise, EvenBetweenMinusOneAndOne)
{
    // Cells truncate toward zero and the fraction keeps its sign, so a scaled coordinate in
    // (-1, 1) gives the same octave as its absolute value.
    const Noise noise;
    // The third octave scales by 16, so the limit is 1/16 = 0.0625. The largest value used,
    // 0.0615, scales to 0.984 and stays in cell 0; from 0.0625 on, x and -x would fall in cells 1
    // and -1 and the symmetry would end.
    for (float x : {0.01f, 0.03f, 0.05f, 0.0625f - 0.001f}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(noise.GenerateNoise(8, -x), noise.GenerateNoise(8, x));
        EXPECT_EQ(noise.GenerateNoise(8, -x, 0.5f), noise.GenerateNoise(8, x, 0.5f));
        // Only the negated coordinate has to stay under the limit; the others may lie in any cell.
        EXPECT_EQ(noise.GenerateNoise(8, 0.5f, -x, 1.25f), noise.GenerateNoise(8, 0.5f, x, 1.25f));
    }
}

TEST(Noise, JumpsAtNegativeIntegers)
{
    // Just above -1 the cell is 0 with a fraction near -1; at -1 the cell is -1. The two sides
    // come from different lattice points, so the octave is discontinuous there.
    const float before = NoiseProbe::Octave(5, -0.99999f);
    const float at = NoiseProbe::Octave(5, -1.0f);
    EXPECT_EQ(at, NoiseProbe::SmoothRandom(5, -1));
    EXPECT_NEAR(before, NoiseProbe::SmoothRandom(5, 1), 1e-4);
    // The gap must be ten times the tolerance above, so the two sides are truly different values
    // and not rounding noise.
    EXPECT_GT(std::fabs(before - at), 1e-3);
}

// Smoothing reads cell - 1 and cell + 1, so at the ends of the range the neighbour's coordinate
// itself overflows: one past 2147483647 has to be -2147483648, and one below -2147483648 has to be
// 2147483647.
TEST(Noise, LatticeWrapsAroundAtTheIntLimits)
{
    // The farthest cells' neighbours lie across the wrap, as the index does.
    const int highest = 2147483647;
    const int lowest = -2147483647 - 1;
    const double top = NoiseProbe::Random(3, highest) * 0.5 +
                       (static_cast<double>(NoiseProbe::Random(3, highest - 1)) + NoiseProbe::Random(3, lowest)) * 0.25;
    EXPECT_FLOAT_EQ(NoiseProbe::SmoothRandom(3, highest), static_cast<float>(top));
    const double bottom = NoiseProbe::Random(3, lowest) * 0.5 +
                          (static_cast<double>(NoiseProbe::Random(3, highest)) + NoiseProbe::Random(3, lowest + 1)) * 0.25;
    EXPECT_FLOAT_EQ(NoiseProbe::SmoothRandom(3, lowest), static_cast<float>(bottom));
}

// Converting a float outside the int range, or NaN, to int is undefined in C++, so the cell must
// be settled before any such conversion. The fraction must count as 0 as well, because subtracting
// a cell from infinity would carry infinity into the blend.
TEST(Noise, CoordinatesBeyondTheIntRange)
{
    // Out there every float is a whole number: the octave is the smoothed value of the
    // saturated cell. Infinities count as the farthest cells, NaN as cell 0.
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float coordinate;
        int cell;
    };
    // 2147483648.0f is the smallest float above the int range, since 2147483647 itself has no
    // float form; it must already saturate.
    const Case cases[] = {
        {3.0e9f, 2147483647},           {-3.0e9f, -2147483647 - 1}, {2147483648.0f, 2147483647},
        {3.0e38f, 2147483647},          {-3.0e38f, -2147483647 - 1}, {infinity, 2147483647},
        {-infinity, -2147483647 - 1},   {std::nanf(""), 0},
    };
    const Noise noise;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        const float x = c.coordinate;
        EXPECT_EQ(NoiseProbe::Octave(9, x), NoiseProbe::SmoothRandom(9, c.cell));
        EXPECT_EQ(NoiseProbe::Octave(9, x, x), NoiseProbe::SmoothRandom(9, c.cell, c.cell));
        // Puts an ordinary axis between two saturated ones, so each axis has to be handled
        // separately.
        EXPECT_EQ(NoiseProbe::Octave(9, x, 0.0f, x), NoiseProbe::SmoothRandom(9, c.cell, 0, c.cell));

        // The octave sum of the defaults weighs 1 + 0.5 + 0.25.
        for (float value : {noise.GenerateNoise(9, x), noise.GenerateNoise(9, x, -x), noise.GenerateNoise(9, 1.5f, x, x)}) {
            // The default frequencies scale the input before the cell is chosen: 3.0e38f times 4
            // overflows to infinity, and even then the sum must stay finite.
            EXPECT_TRUE(std::isfinite(value));
            EXPECT_LE(std::fabs(value), 1.75f);
        }
    }
    // 1e9 is still in range, but its octaves are scaled past it (the micro program NS1 o 1e9).
    for (float x : {1.0e9f, -1.0e9f}) {
        SCOPED_TRACE(x);
        // The first octave already reaches 4e9, above 2147483647.
        const float value = noise.GenerateNoise(0, x, x, x);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_LE(std::fabs(value), 1.75f);
    }
}

// Guards against any change of bits, even ones far too small for the golden table to notice. A
// change meant to alter the noise needs these tables recorded again.
TEST(Noise, RecordedResultsUnchanged)
{
    const Noise defaults;
    for (const RecordedPoint& r : recordedDefaults) {
        const float* c = recordedPoints[r.point];
        SCOPED_TRACE(testing::Message() << "seed " << r.seed << " at " << c[0] << ", " << c[1] << ", " << c[2]);
        for (int dimensions = 1; dimensions <= 3; ++dimensions) {
            SCOPED_TRACE(testing::Message() << dimensions << " dimensions");
            // Compares integers, so there is no tolerance, and a zero with the wrong sign also
            // fails.
            EXPECT_EQ(Bits(Generate(defaults, r.seed, dimensions, c)), r.bits[dimensions - 1]);
        }
    }

    for (const RecordedDigests& r : recordedDigests) {
        const Parameters& p = r.parameters;
        SCOPED_TRACE(testing::Message() << "octaves " << p.numOctaves << " amplitude " << p.amplitude << " frequency "
                                        << p.frequency << " persistence " << p.persistence);
        const Noise noise(p.numOctaves, p.amplitude, p.frequency, p.persistence);
        for (int dimensions = 1; dimensions <= 3; ++dimensions) {
            SCOPED_TRACE(testing::Message() << dimensions << " dimensions");
            // Restarts from the FNV-1a starting value for each dimension count, so every digest
            // stands alone and a mismatch names its overload.
            uint32_t table = 2166136261u;
            // Seeds outside, points inside: 6 * 9 = 54 results per digest. Swapping the loops
            // would change the digest even with identical results.
            for (int seed : recordedSeeds) {
                for (const auto& c : recordedPoints) {
                    Mix(table, Generate(noise, seed, dimensions, c));
                }
            }
            EXPECT_EQ(table, r.table[dimensions - 1]);

            uint32_t grid = 2166136261u;
            // Rows of j outside and i inside, 4096 results in all, again in the recorded order.
            for (int j = 0; j < 64; ++j) {
                for (int i = 0; i < 64; ++i) {
                    // Each coordinate is computed afresh from its index; adding a step repeatedly
                    // would accumulate rounding and sample slightly different points. The third
                    // runs from -0.693 to 0.693, so cells on both sides of zero are covered once
                    // the frequency is applied.
                    const float c[3] = {i * 0.013f, j * 0.017f, (i - j) * 0.011f};
                    Mix(grid, Generate(noise, 7, dimensions, c));
                }
            }
            EXPECT_EQ(grid, r.grid[dimensions - 1]);
        }
    }
}
