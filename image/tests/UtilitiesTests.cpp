// Merging a colour and an alpha bitmap, stripping colour, and the image folder.
#include "image/Utilities.h"

#include "image/Bitmap.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KIV::Image;
using KIV::Core::Vector2;
using KIV::Core::Testing::LogCapture;
using Bytes = std::vector<unsigned char>;

namespace
{

// A 2 by 1 bitmap of the format holding the bytes, with one reference for the caller.
Bitmap* Make(Format format, const Bytes& bytes)
{
    Bitmap* bitmap = new Bitmap(Vector2<int>(2, 1), format, nullptr, true, true);
    // The list must hold exactly two pixels, such as 6 bytes for R8G8B8 or 2 for L8, because the
    // copy below is sized by the list and not by the bitmap. The check reports a mismatch but does
    // not stop the copy.
    EXPECT_EQ(bitmap->GetDataSize(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), bitmap->GetData());
    return bitmap;
}

// Copies the bitmap's whole buffer, so comparing the result checks its length as well as its
// values.
Bytes Data(const Bitmap* bitmap)
{
    return Bytes(bitmap->GetData(), bitmap->GetData() + bitmap->GetDataSize());
}

}

TEST(Utilities, UsageExample)
{
    // A picture and a separate mask make one translucent picture.
    Bitmap* picture = Make(FORMAT_R8G8B8, {10, 20, 30, 40, 50, 60});
    // A grey mask's brightness serves as the alpha: 255 and 128 become the fourth byte of the two
    // merged pixels.
    Bitmap* mask = Make(FORMAT_L8, {255, 128});
    Bitmap* merged = Utilities::MergeBitmaps(picture, mask);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetFormat(), FORMAT_R8G8B8A8);
    EXPECT_EQ(Data(merged), Bytes({10, 20, 30, 255, 40, 50, 60, 128}));
    // The merged bitmap comes back with a single reference, which the caller must release.
    EXPECT_EQ(merged->GetReferenceCount(), 1);

    // And the alpha alone comes back out.
    Bitmap* alpha = Utilities::StripColour(merged);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetFormat(), FORMAT_A8);
    EXPECT_EQ(Data(alpha), Bytes({255, 128}));

    for (Bitmap* bitmap : {picture, mask, merged, alpha}) {
        bitmap->RemoveReference();
    }
    EXPECT_TRUE(Utilities::GetImagePath().Empty());
}

TEST(Utilities, MergeByLayout)
{
    // One row per pairing of layouts; expected holds the merged bytes in the result format.
    struct Case
    {
        const char* name;
        Format colourFormat;
        Bytes colour;
        Format alphaFormat;
        Bytes alpha;
        Format result;
        Bytes expected;
    };
    // The packed rows store each pixel low byte first. In 5-5-5-1, 0x1F 0x80 is 0x801F: the low
    // five bits are full, giving 255 in the first output byte, while the alpha comes from the
    // other bitmap's top bit. In 5-5-5, 0x0010 is 16 of 31, which widens to 132, and the missing
    // alpha reads as 255. In 10-10-10-2, the top two bits 01 and 10 widen to 85 and 170.
    const Case cases[] = {
        {"rgba colour, rgba alpha", FORMAT_R8G8B8A8, {1, 2, 3, 4, 5, 6, 7, 8}, FORMAT_R8G8B8A8,
         {0, 0, 0, 90, 0, 0, 0, 91}, FORMAT_R8G8B8A8, {1, 2, 3, 90, 5, 6, 7, 91}},
        {"rgb alpha is opaque", FORMAT_R8G8B8, {1, 2, 3, 4, 5, 6}, FORMAT_R8G8B8, {9, 9, 9, 0, 0, 0},
         FORMAT_R8G8B8A8, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"alpha layout", FORMAT_R8G8B8, {1, 2, 3, 4, 5, 6}, FORMAT_A8, {17, 34}, FORMAT_R8G8B8A8,
         {1, 2, 3, 17, 4, 5, 6, 34}},
        {"grey colour gives grey and alpha", FORMAT_L8, {100, 200}, FORMAT_L8A8, {0, 7, 0, 8}, FORMAT_L8A8,
         {100, 7, 200, 8}},
        {"alpha layout as colour is grey", FORMAT_A8, {100, 200}, FORMAT_A8, {1, 2}, FORMAT_L8A8, {100, 1, 200, 2}},
        {"packed 5-5-5-1", FORMAT_R5G5B5A1, {0x1F, 0x80, 0xE0, 0x03}, FORMAT_R5G5B5A1, {0x00, 0x80, 0x00, 0x00},
         FORMAT_R8G8B8A8, {255, 0, 0, 255, 0, 255, 0, 0}},
        {"packed 5-6-5", FORMAT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07}, FORMAT_L8, {3, 4}, FORMAT_R8G8B8A8,
         {0, 0, 255, 3, 0, 255, 0, 4}},
        {"packed 5-5-5", FORMAT_R5G5B5, {0x00, 0x7C, 0x10, 0x00}, FORMAT_R5G5B5, {0, 0, 0, 0}, FORMAT_R8G8B8A8,
         {0, 0, 255, 255, 132, 0, 0, 255}},
        {"packed 10-10-10-2", FORMAT_R10G10B10A2, {0xFF, 0x03, 0x00, 0x40, 0x00, 0x00, 0xF0, 0xBF},
         FORMAT_R10G10B10A2, {0xFF, 0x03, 0x00, 0x40, 0x00, 0x00, 0xF0, 0xBF}, FORMAT_R8G8B8A8,
         {255, 0, 0, 85, 0, 0, 255, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap* colour = Make(c.colourFormat, c.colour);
        Bitmap* alpha = Make(c.alphaFormat, c.alpha);
        Bitmap* merged = Utilities::MergeBitmaps(colour, alpha);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->GetFormat(), c.result);
        EXPECT_EQ(merged->GetDimensions(), Vector2<int>(2, 1));
        EXPECT_EQ(Data(merged), c.expected);
        // Stripping the alpha source must find the same alphas that the merge took from it, so the
        // two functions have to agree on every layout.
        Bitmap* stripped = Utilities::StripColour(alpha);
        ASSERT_NE(stripped, nullptr);
        Bytes alphas;
        for (size_t i = 0; i < 2; ++i) {
            // Picks the alphas out of the expected bytes: 1 and 3 for L8A8, 3 and 7 for R8G8B8A8.
            alphas.push_back(c.expected[i * (c.result == FORMAT_L8A8 ? 2 : 4) + (c.result == FORMAT_L8A8 ? 1 : 3)]);
        }
        EXPECT_EQ(Data(stripped), alphas);
        for (Bitmap* bitmap : {colour, alpha, merged, stripped}) {
            bitmap->RemoveReference();
        }
    }
}

TEST(Utilities, RefusedSources)
{
    // The valid partner in the rows below, so that each refusal has a single cause.
    Bitmap* small = Make(FORMAT_L8, {1, 2});
    Bitmap* wide = new Bitmap(Vector2<int>(3, 1), FORMAT_L8, nullptr, true, true);
    Bitmap* depth = new Bitmap(Vector2<int>(2, 1), FORMAT_D16, nullptr, true, true);
    Bitmap* empty = new Bitmap();
    struct Case
    {
        const char* name;
        Bitmap* colour;
        Bitmap* alpha;
        // Part of the expected message, found anywhere in the logged line.
        const char* logged;
    };
    const Case cases[] = {
        {"no colour", nullptr, small, "the colour bitmap is missing or empty"},
        {"empty alpha", small, empty, "the alpha bitmap is missing or empty"},
        {"sizes differ", small, wide, "cannot merge a 2 x 1 colour bitmap with a 3 x 1 alpha bitmap"},
        {"depth layout", depth, small, "format 13 holds no colour or alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row keeps the count to the lines of this one call.
        LogCapture log;
        EXPECT_EQ(Utilities::MergeBitmaps(c.colour, c.alpha), nullptr);
        // Stops the test here when nothing was logged, since the checks below read the first line.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find(c.logged), std::string::npos) << log.lines[0].text;
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
    }
    {
        LogCapture log;
        EXPECT_EQ(Utilities::StripColour(nullptr), nullptr);
        EXPECT_EQ(Utilities::StripColour(depth), nullptr);
        // One line for the missing bitmap and one for the depth layout.
        EXPECT_EQ(log.lines.size(), 2u);
    }
    // The rows share these bitmaps, so they are released once, after the last use.
    for (Bitmap* bitmap : {small, wide, depth, empty}) {
        bitmap->RemoveReference();
    }
}
