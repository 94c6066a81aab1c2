/*
 * Pins down how a bit field lays out its bits, what resizing and copying keep, and how it answers
 * bad arguments. Bits are set and read by index, then compared with the raw byte array, where
 * index i sits in byte i / 8 under the mask 1 << (i % 8). The out-of-range and negative cases hold
 * a log capture during the calls, since the expected assertions arrive there as lines.
 */
#include "core/BitField.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

TEST(BitField, UsageExample)
{
    BitField flags(10);
    EXPECT_EQ(flags.GetSize(), 10);
    EXPECT_EQ(flags.GetByteCount(), 2);
    flags.SetBit(9, true);
    EXPECT_TRUE(flags[9]);
    EXPECT_FALSE(flags.GetBit(8));
    EXPECT_EQ(flags.GetBitArray()[0], 0x00);
    // Bit 9 is in byte 9 / 8 = 1 at position 9 % 8 = 1, hence 0x02.
    EXPECT_EQ(flags.GetBitArray()[1], 0x02);
    flags.SetBit(9, false);
    EXPECT_EQ(flags.GetBitArray()[1], 0x00);
}

TEST(BitField, DefaultHoldsEightClearBits)
{
    BitField flags;
    EXPECT_EQ(flags.GetSize(), 8);
    EXPECT_EQ(flags.GetByteCount(), 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(flags[i]);
    }
}

TEST(BitField, LeastSignificantBitFirst)
{
    struct Case
    {
        int index;
        int byte;
        unsigned char value;
    };
    const Case cases[] = {{0, 0, 0x01}, {7, 0, 0x80}, {8, 1, 0x01}, {15, 1, 0x80}, {16, 2, 0x01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        BitField flags(17);
        flags.SetBit(c.index, true);
        // The other bytes are checked as well, so a write that spills into a neighbour fails too.
        for (int b = 0; b < flags.GetByteCount(); ++b) {
            EXPECT_EQ(flags.GetBitArray()[b], b == c.byte ? c.value : 0);
        }
    }
}

TEST(BitField, ResizeGrowsAndKeepsBits)
{
    BitField flags(10);
    flags.SetBit(3, true);
    flags.Resize(20);
    EXPECT_EQ(flags.GetSize(), 20);
    EXPECT_EQ(flags.GetByteCount(), 3);
    EXPECT_TRUE(flags[3]);
    for (int i = 10; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(flags[i]);
    }
}

TEST(BitField, ResizeNeverShrinksTheBytes)
{
    BitField flags(10);
    for (int i = 4; i < 10; ++i) {
        flags.SetBit(i, true);
    }
    flags.Resize(4);
    EXPECT_EQ(flags.GetSize(), 4);
    EXPECT_EQ(flags.GetByteCount(), 2);
    flags.Resize(16);
    EXPECT_EQ(flags.GetByteCount(), 2);
    // Resize(4) lowered the size but left the bits beyond it in the bytes, so they are readable
    // again at size 16.
    for (int i = 4; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(flags[i]);
    }
    EXPECT_FALSE(flags[10]);
}

TEST(BitField, CopiesOwnTheirBytes)
{
    BitField a(12);
    a.SetBit(11, true);
    BitField b(a);
    BitField c;
    c = a;
    a.SetBit(11, false);
    EXPECT_TRUE(b[11]);
    EXPECT_TRUE(c[11]);
    EXPECT_EQ(c.GetSize(), 12);
    // Self-assignment must keep the bytes; freeing them before copying would lose bit 11.
    const BitField& same = c;
    c = same;
    EXPECT_TRUE(c[11]);
}

TEST(BitField, OutOfRangeIsAnAssertionAndTouchesNothing)
{
    // 10 and 12 still fall inside the two bytes held and 16 is the first index past them, so the
    // limit has to be the size, not the byte count.
    const int indices[] = {-1, 10, 12, 16, 1000000};
    for (int index : indices) {
        SCOPED_TRACE(index);
        LogCapture capture;
        BitField flags(10);
        flags.SetBit(index, true);
        EXPECT_FALSE(flags.GetBit(index));
        EXPECT_EQ(flags.GetBitArray()[0], 0);
        EXPECT_EQ(flags.GetBitArray()[1], 0);
        // One line from SetBit and one from GetBit.
        ASSERT_EQ(capture.lines.size(), 2u);
        EXPECT_EQ(capture.lines[0].channel, "kiv.assert");
        EXPECT_EQ(capture.lines[0].type, Log::Assert);
        EXPECT_TRUE(capture.Contains("outside a field of 10 bits"));
    }
}

TEST(BitField, NegativeSizeIsAnAssertion)
{
    LogCapture capture;
    BitField empty(-5);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_TRUE(capture.Contains("negative size"));
    BitField flags(4);
    flags.Resize(-1);
    EXPECT_EQ(flags.GetSize(), 4);
    EXPECT_EQ(capture.lines.size(), 2u);
}
