// The colour value types and their channel-by-channel modulation.
#include "core/Colour.h"

#include <gtest/gtest.h>

using KIV::Core::Colour;

using ByteColour = Colour<unsigned char, 255>;
using FloatColour = Colour<float, 1>;

TEST(Colour, UsageExample)
{
    ByteColour tint(255, 128, 0);  // opaque unless said
    EXPECT_EQ(tint.alpha, 255);
    // Each channel is a * b / 255, so a factor of 255 changes nothing: green is 128 * 255 / 255 =
    // 128 and alpha 255 * 128 / 255 = 128.
    ByteColour lit = tint * ByteColour(255, 255, 255, 128);
    EXPECT_EQ(lit, ByteColour(255, 128, 0, 128));

    FloatColour half(0.5f, 0.5f, 0.5f);
    FloatColour shade(1.0f, 0.5f, 0.0f, 0.5f);
    // The alpha of half defaults to 1, so shade keeps its own 0.5.
    shade *= half;
    EXPECT_EQ(shade, FloatColour(0.5f, 0.25f, 0.0f, 0.5f));
}

TEST(Colour, ByteModulationDividesInIntegers)
{
    struct Case
    {
        ByteColour a;
        ByteColour b;
        ByteColour expected;
    };
    // The quotient is cut, not rounded: 100 * 3 / 255 is about 1.18 and gives 1, while 254 * 1 /
    // 255 is nearly 1 and gives 0.
    const Case cases[] = {
        {{128, 255, 0, 255}, {128, 128, 128, 255}, {64, 128, 0, 255}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{1, 254, 100, 0}, {254, 1, 3, 255}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected.red));
        EXPECT_EQ(c.a * c.b, c.expected);
        ByteColour inPlace = c.a;
        inPlace *= c.b;
        EXPECT_EQ(inPlace, c.expected);
    }
}
