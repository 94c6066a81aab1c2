// Bitmaps: own, adopted and wrapped pixel storage, the layouts' sizes and the bounds that
// keep a decoder from allocating what a header merely claims.
#include "image/Bitmap.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

using namespace KIV::Image;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;

// The constructor's last two flags settle who holds the pixels: true, true with no data gives
// zeroed storage of the bitmap's own, and false, false wraps the caller's buffer. A bitmap made
// with new starts with one reference, and dropping it ends the bitmap.
TEST(Bitmap, UsageExample)
{
    // The renderer's way: storage of the bitmap's own, filled afterwards.
    Bitmap* ramp = new Bitmap(Vector2<int>(3, 2), FORMAT_L8, nullptr, true, true);
    ASSERT_FALSE(ramp->IsEmpty());
    EXPECT_EQ(ramp->GetDataSize(), 6u);
    for (unsigned i = 0; i < ramp->GetDataSize(); ++i) {
        EXPECT_EQ(ramp->GetData()[i], 0);   // zeroed until filled
        ramp->GetData()[i] = static_cast<unsigned char>(i * 40);
    }
    EXPECT_EQ(ramp->GetReferenceCount(), 1);
    ramp->RemoveReference();   // the last reference deletes it

    // The game's way: its own RGBA pixels wrapped, read in place.
    unsigned char glyphs[2 * 2 * 4] = {1, 2, 3, 4};
    // A wrapped buffer is used at its own address, so it has to outlive the bitmap.
    Bitmap* wrapped = new Bitmap(Vector2<int>(2, 2), FORMAT_R8G8B8A8, glyphs, false, false);
    EXPECT_EQ(wrapped->GetData(), glyphs);
    EXPECT_EQ(wrapped->GetDimensions(), Vector2<int>(2, 2));
    EXPECT_EQ(wrapped->GetFormat(), FORMAT_R8G8B8A8);
    wrapped->RemoveReference();
    EXPECT_EQ(glyphs[0], 1);   // left to the caller
}

TEST(Bitmap, StorageFlags)
{
    unsigned char source[3] = {7, 8, 9};
    {
        // With true, false the pixels are copied and the source stays the caller's. It is an array
        // on the stack here, so the bitmap must not delete it.
        Bitmap copied(Vector2<int>(1, 1), FORMAT_R8G8B8, source, true, false);
        EXPECT_NE(copied.GetData(), source);
        EXPECT_EQ(copied.GetData()[2], 9);
    }
    {
        // Adopted by false, true, the buffer must come from new[], and nothing here deletes it.
        // The enclosing block ends the bitmap's life before the rest of the test.
        unsigned char* adopted = new unsigned char[3]{1, 2, 3};
        Bitmap owner(Vector2<int>(1, 1), FORMAT_R8G8B8, adopted, false, true);
        EXPECT_EQ(owner.GetData(), adopted);   // deleted with the bitmap (the leak checker sees it)
    }
    Bitmap empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetFormat(), FORMAT_NONE);
    EXPECT_EQ(empty.GetDimensions(), Vector2<int>(0, 0));
    EXPECT_EQ(empty.GetDataSize(), 0u);
}

TEST(Bitmap, BytesPerPixel)
{
    struct Case
    {
        Format format;
        int bytes;
        bool alpha;
    };
    // The last row casts 15, one past FORMAT_S8, to reach the defaults. FORMAT_L8 has no alpha
    // here although merging reads its grey as alpha: HasAlpha tells of the layout's own channel.
    const Case cases[] = {
        {FORMAT_NONE, 0, false},        {FORMAT_DEFAULT, 0, false},    {FORMAT_R10G10B10A2, 4, true},
        {FORMAT_R8G8B8A8, 4, true},     {FORMAT_R8G8B8, 3, false},     {FORMAT_R5G5B5A1, 2, true},
        {FORMAT_R5G6B5, 2, false},      {FORMAT_R5G5B5, 2, false},     {FORMAT_L8, 1, false},
        {FORMAT_L8A8, 2, true},         {FORMAT_A8, 1, true},          {FORMAT_D32, 4, false},
        {FORMAT_D24, 3, false},         {FORMAT_D16, 2, false},        {FORMAT_S8, 1, false},
        {static_cast<Format>(15), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetBytesPerPixel(c.format), c.bytes);
        EXPECT_EQ(HasAlpha(c.format), c.alpha);
    }
}

TEST(Bitmap, DimensionBounds)
{
    struct Case
    {
        Vector2<int> size;
        Format format;
        bool held;
    };
    // Two limits apply separately: each side up to MAX_DIMENSION, and the total bytes. 8192 x 8192
    // x 4 and 16384 x 16384 x 1 both come to 268435456, the most held; one more row of 8192
    // four-byte pixels, or a second byte per pixel, goes over.
    const Case cases[] = {
        {{1, 1}, FORMAT_A8, true},
        {{Bitmap::MAX_DIMENSION, 1}, FORMAT_R8G8B8A8, true},
        {{Bitmap::MAX_DIMENSION + 1, 1}, FORMAT_A8, false},
        {{1, Bitmap::MAX_DIMENSION + 1}, FORMAT_A8, false},
        {{8192, 8192}, FORMAT_R8G8B8A8, true},     // exactly the byte bound
        {{8192, 8193}, FORMAT_R8G8B8A8, false},
        {{16384, 16384}, FORMAT_L8, true},
        {{16384, 16384}, FORMAT_L8A8, false},
        {{0, 4}, FORMAT_L8, false},
        {{-1, -1}, FORMAT_L8, false},              // the product would be positive
        {{4, 4}, FORMAT_NONE, false},
        {{4, 4}, FORMAT_DEFAULT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << " format " << c.format);
        unsigned bytes = 0;
        EXPECT_EQ(Bitmap::ComputeDataSize(c.size, c.format, bytes), c.held);
        // The byte count is checked only for sizes that are held; what a refused call leaves in it
        // is not part of the test.
        if (c.held) {
            EXPECT_EQ(bytes, static_cast<unsigned>(c.size.x) * c.size.y * GetBytesPerPixel(c.format));
        }
    }
}

TEST(Bitmap, OutOfBoundsSizesLeaveItEmpty)
{
    LogCapture log;
    Bitmap tooWide(Vector2<int>(Bitmap::MAX_DIMENSION + 1, 1), FORMAT_L8, nullptr, true, true);
    EXPECT_TRUE(tooWide.IsEmpty());
    EXPECT_EQ(tooWide.GetDimensions(), Vector2<int>(0, 0));
    // Asserted rather than expected, since the next lines index the first entry.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "Bitmap: 16385 x 1 pixels of format 8 cannot be held.\n");
    EXPECT_EQ(log.lines[0].channel, "kiv.image");

    // An adopted buffer that cannot be used is still the bitmap's to free.
    Bitmap negative(Vector2<int>(-2, 3), FORMAT_L8, new unsigned char[6], false, true);
    EXPECT_TRUE(negative.IsEmpty());

    Bitmap kept(Vector2<int>(2, 1), FORMAT_L8, nullptr, true, true);
    kept.GetData()[1] = 5;
    // Drops the lines logged by the two bitmaps above, so the count below covers the refused
    // Allocate alone.
    log.lines.clear();
    // Zero height is refused, and the bitmap must keep both its old size and its old pixels; the 5
    // written beforehand shows that the storage was neither replaced nor cleared.
    EXPECT_FALSE(kept.Allocate(Vector2<int>(1, 0), FORMAT_L8));
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(kept.GetDimensions(), Vector2<int>(2, 1));
    EXPECT_EQ(kept.GetData()[1], 5);
}
