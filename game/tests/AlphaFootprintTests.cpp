// The footprint of a texture's alpha without a display, on small pictures written out row by
// row: how far along t a range of s can show anything through the linear filter (half a texel
// each way, and a texel to spare), at the base level and with coarser mipmap levels sampled
// too, across the wrap of s, and for pictures that are all clear, all opaque, not powers of
// two or missing.
#include "game/world/AlphaFootprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One byte a texel from rows of '.' (alpha 0), '1' (alpha 1, barely there: it still shows)
// and '#' (opaque), first row first.
std::vector<unsigned char> Alpha(const std::vector<std::string>& rows)
{
    std::vector<unsigned char> alpha;
    for (const std::string& row : rows) {
        for (const char texel : row) {
            alpha.push_back(texel == '#' ? 255 : texel == '1' ? 1 : 0);
        }
    }
    return alpha;
}

AlphaFootprint Measured(const std::vector<std::string>& rows)
{
    AlphaFootprint footprint;
    footprint.Measure(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), Alpha(rows));
    return footprint;
}

bool IsEmpty(const AlphaFootprint::Reach& reach)
{
    return reach.from > reach.to;
}

// Grass: clear above, blades of two heights, solid ground along the last row.
const std::vector<std::string> GRASS = {
    "........",
    "........",
    "...#....",
    "...#..#.",
    "..##..#.",
    "..###.##",
    ".#######",
    "########",
};

// One texel, barely visible, in column 5 and row 4.
const std::vector<std::string> SPECK = {
    "........",
    "........",
    "........",
    "........",
    ".....1..",
    "........",
    "........",
    "........",
};

}

TEST(AlphaFootprint, UsageExample)
{
    const AlphaFootprint grass = Measured(GRASS);
    ASSERT_TRUE(grass.IsValid());
    EXPECT_EQ(grass.GetLevelCount(), 4);  // 8, 4, 2 and 1 texels a side

    // Across the whole picture, what shows starts at row 2, which the filter reads from a
    // sample half a texel above it (one more to spare); the ground runs to the last row.
    const AlphaFootprint::Reach whole = grass.GetReach(0.0f, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(whole.from, 0.5f / 8.0f);
    EXPECT_FLOAT_EQ(whole.to, 1.0f);

    // Samples over the first column read columns 7 to 1 (6 to 2 with the texel to spare,
    // across the wrap), where nothing stands above row 3.
    const AlphaFootprint::Reach left = grass.GetReach(0.0f, 0.0625f, 0, 0);
    EXPECT_FLOAT_EQ(left.from, 1.5f / 8.0f);
    EXPECT_FLOAT_EQ(left.to, 1.0f);
}

TEST(AlphaFootprint, ReachesOfOneTexel)
{
    const AlphaFootprint speck = Measured(SPECK);
    struct Case
    {
        const char* name;
        float s0;
        float s1;
        int finest;  // the levels sampled
        int coarsest;
        bool empty;
        float from;
        float to;
    };
    // Column 5 is read by samples from s = 4.5 / 8 to 6.5 / 8, rows 2.5 / 8 to 6.5 / 8 with
    // the texel to spare; 3.5 / 8 to 7.5 / 8 across with it.
    const Case cases[] = {
        {"over its column", 5.5f / 8.0f, 5.5f / 8.0f, 0, 0, false, 2.5f / 8.0f, 6.5f / 8.0f},
        {"short of its reach, within the texel to spare", 3.8f / 8.0f, 3.8f / 8.0f, 0, 0, false, 2.5f / 8.0f,
         6.5f / 8.0f},
        {"beyond the texel to spare on the left", 3.4f / 8.0f, 3.4f / 8.0f, 0, 0, true, 0.0f, 0.0f},
        {"beyond the texel to spare on the right", 7.6f / 8.0f, 7.9f / 8.0f, 0, 0, true, 0.0f, 0.0f},
        {"a range across it", 1.0f / 8.0f, 7.0f / 8.0f, 0, 0, false, 2.5f / 8.0f, 6.5f / 8.0f},
        {"three repeats on", 3.0f + 5.5f / 8.0f, 3.0f + 5.6f / 8.0f, 0, 0, false, 2.5f / 8.0f, 6.5f / 8.0f},
        {"before the first repeat", -3.0f / 8.0f, -2.5f / 8.0f, 0, 0, false, 2.5f / 8.0f, 6.5f / 8.0f},
        // At level 1 it is in column 2 and row 2 of 4: rows from 0.5 / 4 on, and every column
        // with the filter's reach and the texel to spare; level 0's reach lies inside.
        {"level 1, over it", 5.5f / 8.0f, 5.5f / 8.0f, 0, 1, false, 0.5f / 4.0f, 1.0f},
        {"level 1, where level 0 is clear", 2.0f / 8.0f, 2.0f / 8.0f, 0, 1, false, 0.5f / 4.0f, 1.0f},
        // The last level is one texel: everything shows, and a level past it is the last.
        {"the coarsest level", 0.0f, 0.1f, 0, 3, false, 0.0f, 1.0f},
        {"past the coarsest level", 0.0f, 0.1f, 0, 9, false, 0.0f, 1.0f},
        // Where one level alone is sampled, only its texels count.
        {"level 0 alone, where level 1 would show", 2.0f / 8.0f, 2.0f / 8.0f, 0, 0, true, 0.0f, 0.0f},
        {"level 1 alone", 5.5f / 8.0f, 5.5f / 8.0f, 1, 1, false, 0.5f / 4.0f, 1.0f},
        {"the coarsest level alone", 0.5f, 0.5f, 3, 3, false, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlphaFootprint::Reach reach = speck.GetReach(c.s0, c.s1, c.finest, c.coarsest);
        EXPECT_EQ(IsEmpty(reach), c.empty);
        if (!c.empty) {
            EXPECT_FLOAT_EQ(reach.from, c.from);
            EXPECT_FLOAT_EQ(reach.to, c.to);
        }
    }
}

TEST(AlphaFootprint, PicturesWithNothingToTrimOrNothingToShow)
{
    const AlphaFootprint opaque = Measured(std::vector<std::string>(4, "########"));
    const AlphaFootprint clear = Measured(std::vector<std::string>(4, "........"));
    // Six columns wide and five rows high: filtered across the blocks from level 1 on.
    const AlphaFootprint uneven = Measured({"......", "......", "#.....", "......", "......"});
    ASSERT_TRUE(opaque.IsValid());
    ASSERT_TRUE(clear.IsValid());
    ASSERT_TRUE(uneven.IsValid());
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        const AlphaFootprint::Reach all = opaque.GetReach(0.2f, 0.3f, 0, level);
        EXPECT_FLOAT_EQ(all.from, 0.0f);
        EXPECT_FLOAT_EQ(all.to, 1.0f);
        EXPECT_TRUE(IsEmpty(clear.GetReach(0.0f, 2.0f, 0, level)));
    }
    const AlphaFootprint::Reach base = uneven.GetReach(0.0f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(base.from, 0.5f / 5.0f);
    EXPECT_FLOAT_EQ(base.to, 4.5f / 5.0f);
    EXPECT_TRUE(IsEmpty(uneven.GetReach(0.5f, 0.5f, 0, 0)));  // columns 1 to 4
    const AlphaFootprint::Reach coarser = uneven.GetReach(0.5f, 0.5f, 1, 1);
    EXPECT_FLOAT_EQ(coarser.from, 0.0f);
    EXPECT_FLOAT_EQ(coarser.to, 1.0f);
}

TEST(AlphaFootprint, WithoutAPictureEverythingMayShow)
{
    AlphaFootprint none;
    AlphaFootprint empty;
    empty.Measure(0, 0, {});
    AlphaFootprint shortOfData;
    shortOfData.Measure(8, 8, std::vector<unsigned char>(63, 255));
    AlphaFootprint remeasured = Measured(SPECK);
    remeasured.Measure(0, 4, {});
    for (const AlphaFootprint* footprint : {&none, &empty, &shortOfData, &remeasured}) {
        EXPECT_FALSE(footprint->IsValid());
        EXPECT_EQ(footprint->GetLevelCount(), 1);
        const AlphaFootprint::Reach reach = footprint->GetReach(0.0f, 1.0f, 0, 2);
        EXPECT_FLOAT_EQ(reach.from, 0.0f);
        EXPECT_FLOAT_EQ(reach.to, 1.0f);
    }
}
