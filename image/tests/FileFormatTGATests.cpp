// The TGA decoder against files ImageMagick writes: every flavour the decoder reads, checked
// against the pixels the test meant and against ImageMagick's own decode of the same file;
// then malformed files, which must fail with a logged line and leave the bitmap alone.
#include "image/FileFormatTGA.h"

#include "image/Bitmap.h"
#include "image/FileFormat.h"
#include "image/tests/ImageTestFiles.h"

#include "core/StreamLocator.h"
#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace KIV::Image;
using namespace ImageTestFiles;
using KIV::Core::Stream;
using KIV::Core::Testing::LogCapture;

namespace
{

// A picture whose every pixel differs from its neighbours and whose rows differ from their
// mirror images, so a flipped row order or a swapped channel shows; width 5 is odd on purpose.
Bytes Pattern(int width, int height, bool translucent)
{
    Bytes rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.push_back(static_cast<unsigned char>(40 * x + 7));
            rgba.push_back(static_cast<unsigned char>(60 * y + 3));
            rgba.push_back(static_cast<unsigned char>(200 - 11 * (x + y)));
            rgba.push_back(translucent ? static_cast<unsigned char>(255 - 17 * (x + width * y)) : 255);
        }
    }
    return rgba;
}

// Long stretches of one colour, for runs longer than the 128 pixels one packet holds.
Bytes Stripes(int width, int height)
{
    Bytes rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool first = x < 150;
            rgba.insert(rgba.end(), {static_cast<unsigned char>(first ? 200 : 10), static_cast<unsigned char>(y * 50),
                                     static_cast<unsigned char>(x % 2 && !first ? 90 : 30), 255});
        }
    }
    return rgba;
}

Bytes Grey(const Bytes& rgba)
{
    Bytes grey = rgba;
    for (size_t i = 0; i < grey.size(); i += 4) {
        grey[i + 1] = grey[i];
        grey[i + 2] = grey[i];
    }
    return grey;
}

// Writes the picture through ImageMagick with the options and returns the TGA file's path.
// ImageMagick writes its rows in the order it holds them and only labels the file with an
// origin, bottom-left unless told otherwise: so a bottom-left file is flipped first, which
// makes its label true.
std::string MakeTGA(const std::string& name, int width, int height, const Bytes& rgba, const std::string& options,
                    bool topOrigin = false)
{
    const std::string source = Folder() + name + ".pam";
    const std::string target = Folder() + name + ".tga";
    WritePAM(source, width, height, rgba);
    const std::string origin = topOrigin ? " -orient TopLeft" : " -flip";
    EXPECT_TRUE(Run("convert '" + source + "'" + origin + " " + options + " '" + target + "'"))
        << "ImageMagick's convert is needed (scripts/install-deps installs it)";
    return target;
}

bool Decode(const Bytes& file, Bitmap& bitmap)
{
    FileFormatTGA tga;
    Stream* stream = MakeStream(file);
    const bool decoded = tga.Decode(&bitmap, stream);
    stream->RemoveReference();
    return decoded;
}

// A TGA header; the pixels follow.
Bytes Header(int type, int width, int height, int bits, int descriptor)
{
    return {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
            static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
            static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8),
            static_cast<unsigned char>(bits), static_cast<unsigned char>(descriptor)};
}

}

TEST(FileFormatTGA, UsageExample)
{
    // The image library lists its formats; TGA, which has no header bytes, is the last.
    ASSERT_GE(GetNumFileFormats(), 1u);
    FileFormat* last = GetFileFormat(static_cast<int>(GetNumFileFormats()) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(dynamic_cast<FileFormatTGA*>(last), nullptr);
    EXPECT_EQ(last->GetHeaderLength(), 0);
    EXPECT_EQ(GetFileFormat(static_cast<int>(GetNumFileFormats())), nullptr);
    EXPECT_EQ(GetFileFormat(-1), nullptr);

    // A sprite as the game's files hold them: 32 bits with alpha, opened as a local file.
    const Bytes pixels = Pattern(5, 3, true);
    const std::string path = MakeTGA("usage", 5, 3, pixels, "-type TrueColorAlpha");
    Stream* stream = KIV::Core::StreamLocator::OpenStream(KIV::Core::URL(path.c_str()), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    Bitmap* bitmap = new Bitmap();
    ASSERT_TRUE(last->Decode(bitmap, stream));
    stream->RemoveReference();

    EXPECT_EQ(bitmap->GetDimensions(), KIV::Core::Vector2<int>(5, 3));
    EXPECT_EQ(bitmap->GetFormat(), FORMAT_R8G8B8A8);
    EXPECT_EQ(Bytes(bitmap->GetData(), bitmap->GetData() + bitmap->GetDataSize()), pixels);  // top row first
    bitmap->RemoveReference();
}

TEST(FileFormatTGA, FilesWrittenByImageMagick)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        Bytes pixels;          // what the test means, RGBA, top row first
        const char* options;   // how convert writes it
        int type;              // the TGA image type convert must have written
        int bits;
        bool topOrigin;
        Format format;
    };
    const Bytes opaque = Pattern(5, 3, false);
    const Bytes translucent = Pattern(5, 3, true);
    const Bytes stripes = Stripes(300, 3);
    const Bytes bands = Pattern(300, 70, true);
    const Case cases[] = {
        {"rgb", 5, 3, opaque, "-type TrueColor", 2, 24, false, FORMAT_R8G8B8},
        {"rgb-rle", 5, 3, opaque, "-type TrueColor -compress RLE", 10, 24, false, FORMAT_R8G8B8},
        {"rgba", 5, 3, translucent, "-type TrueColorAlpha", 2, 32, false, FORMAT_R8G8B8A8},
        {"rgba-rle", 5, 3, translucent, "-type TrueColorAlpha -compress RLE", 10, 32, false, FORMAT_R8G8B8A8},
        {"rgba-top", 5, 3, translucent, "-type TrueColorAlpha", 2, 32, true, FORMAT_R8G8B8A8},
        {"rgb-rle-top", 5, 3, opaque, "-type TrueColor -compress RLE", 10, 24, true, FORMAT_R8G8B8},
        {"grey", 5, 3, Grey(opaque), "-type Grayscale", 3, 8, false, FORMAT_L8},
        {"grey-rle", 5, 3, Grey(opaque), "-type Grayscale -compress RLE", 11, 8, false, FORMAT_L8},
        {"grey-top", 5, 3, Grey(opaque), "-type Grayscale", 3, 8, true, FORMAT_L8},
        {"long-runs", 300, 3, stripes, "-type TrueColor -compress RLE", 10, 24, false, FORMAT_R8G8B8},
        // More rows than the decoder reads at once, the last band short.
        {"rgba-bands", 300, 70, bands, "-type TrueColorAlpha", 2, 32, false, FORMAT_R8G8B8A8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeTGA(c.name, c.width, c.height, c.pixels, c.options, c.topOrigin);
        const Bytes file = ReadFile(path);
        ASSERT_GE(file.size(), 18u);
        ASSERT_EQ(file[2], c.type);
        ASSERT_EQ(file[16], c.bits);
        ASSERT_EQ((file[17] & 0x20) != 0, c.topOrigin);

        Bitmap bitmap;
        ASSERT_TRUE(Decode(file, bitmap));
        EXPECT_EQ(bitmap.GetDimensions(), KIV::Core::Vector2<int>(c.width, c.height));
        EXPECT_EQ(bitmap.GetFormat(), c.format);
        EXPECT_EQ(ToRGBA(bitmap), c.pixels);
        EXPECT_EQ(ToRGBA(bitmap), ConvertToRGBA(path));
    }
}

// ImageMagick reads but does not write these; the files are built here and its decode is the
// reference where it reads them as TGA readers commonly do.
TEST(FileFormatTGA, FlavoursImageMagickOnlyReads)
{
    enum Reference
    {
        SAME,           // ImageMagick decodes the same bytes
        ROUNDED,        // it truncates when it widens 5-bit channels; the decoder rounds (16 -> 132, not 131)
        NOT_COMPARED,   // it reads 16-bit grey as one 16-bit grey value, and takes a true-colour
                        // image's colour map as a palette
    };
    struct Case
    {
        const char* name;
        Bytes file;
        Format format;
        Bytes expected;  // RGBA, top row first
        Reference reference;
    };
    // 16 bits: x1 r5 g5 b5, little-endian. Pixels: red, green, blue at 16 of 31, white.
    const Bytes colour16 = {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x00, 0xFF, 0xFF};
    auto with = [](Bytes header, const Bytes& pixels) {
        header.insert(header.end(), pixels.begin(), pixels.end());
        return header;
    };
    const Case cases[] = {
        // Bottom-left origin: the second stored row is the top one.
        {"colour-16-opaque", with(Header(2, 2, 2, 16, 0x00), colour16), FORMAT_R8G8B8,
         {0, 0, 132, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}, ROUNDED},
        {"colour-16-alpha-bit", with(Header(2, 2, 2, 16, 0x21), colour16), FORMAT_R8G8B8A8,
         {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 132, 0, 255, 255, 255, 255}, ROUNDED},
        {"colour-15", with(Header(2, 2, 1, 15, 0x20), {0x00, 0x7C, 0x1F, 0x00}), FORMAT_R8G8B8,
         {255, 0, 0, 255, 0, 0, 255, 255}, SAME},
        {"colour-16-rle", with(Header(10, 3, 1, 16, 0x20), {0x82, 0xE0, 0x03}), FORMAT_R8G8B8,
         {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, SAME},
        // Grey and alpha: the grey byte first, as image editors write them.
        {"grey-alpha-16", with(Header(3, 2, 1, 16, 0x28), {10, 200, 250, 5}), FORMAT_L8A8,
         {10, 10, 10, 200, 250, 250, 250, 5}, NOT_COMPARED},
        {"grey-alpha-16-rle", with(Header(11, 3, 1, 16, 0x28), {0x01, 1, 2, 3, 4, 0x80, 9, 8}), FORMAT_L8A8,
         {1, 1, 1, 2, 3, 3, 3, 4, 9, 9, 9, 8}, NOT_COMPARED},
        // The origin at the right: the first stored pixel of a row is its last.
        {"right-origin", with(Header(3, 3, 1, 8, 0x30), {1, 2, 3}), FORMAT_L8,
         {3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255}, SAME},
        {"bottom-right-origin", with(Header(2, 2, 2, 32, 0x18), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         FORMAT_R8G8B8A8, {15, 14, 13, 16, 11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4}, SAME},
        // A run may go on into the next row.
        {"run-across-rows", with(Header(11, 2, 2, 8, 0x20), {0x82, 7, 0x00, 9}), FORMAT_L8,
         {7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 9, 9, 9, 255}, SAME},
        // An identification field and a colour map on a true-colour image are skipped.
        {"id-and-colour-map",
         with({3, 1, 2, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 'a', 'b', 'c', 1, 2, 3, 4, 5, 6}, {30, 20, 10}),
         FORMAT_R8G8B8, {10, 20, 30, 255}, NOT_COMPARED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_TRUE(Decode(c.file, bitmap));
        EXPECT_EQ(bitmap.GetFormat(), c.format);
        const Bytes decoded = ToRGBA(bitmap);
        EXPECT_EQ(decoded, c.expected);
        if (c.reference == NOT_COMPARED) {
            continue;
        }
        const std::string path = Folder() + c.name + ".tga";
        WriteFile(path, c.file);
        const Bytes reference = ConvertToRGBA(path);
        ASSERT_EQ(reference.size(), decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_LE(std::abs(decoded[i] - reference[i]), c.reference == ROUNDED ? 1 : 0) << "byte " << i;
        }
    }
}

TEST(FileFormatTGA, MalformedFilesFailWithALoggedLine)
{
    struct Case
    {
        const char* name;
        Bytes file;
        const char* logged;
    };
    const std::string paletted = MakeTGA("paletted", 5, 3, Pattern(5, 3, false), "-type Palette");
    Bytes truncated = ReadFile(MakeTGA("cut", 5, 3, Pattern(5, 3, true), "-type TrueColorAlpha"));
    truncated.resize(18 + 5 * 3 * 4 - 1);
    Bytes cutRun = ReadFile(MakeTGA("cut-rle", 300, 3, Stripes(300, 3), "-type TrueColor -compress RLE"));
    ASSERT_EQ(cutRun[2], 10);
    cutRun.resize(cutRun.size() - 2);
    Bytes shortHeader = Header(2, 1, 1, 24, 0);
    shortHeader.resize(10);
    auto with = [](Bytes header, const Bytes& pixels) {
        header.insert(header.end(), pixels.begin(), pixels.end());
        return header;
    };
    const Case cases[] = {
        {"empty", {}, "shorter than the 18-byte header"},
        {"short header", shortHeader, "shorter than the 18-byte header"},
        {"colour-mapped", ReadFile(paletted), "image type 1"},
        {"unknown type", with(Header(7, 1, 1, 24, 0), {1, 2, 3}), "image type 7"},
        {"colour-map type", with({0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}, {1, 2, 3}), "colour-map type 2"},
        {"grey 24 bits", with(Header(3, 1, 1, 24, 0), {1, 2, 3}), "24 bits per pixel"},
        {"colour 8 bits", with(Header(2, 1, 1, 8, 0), {1}), "8 bits per pixel"},
        {"no pixels", Header(2, 0, 5, 24, 0), "no pixels"},
        {"huge", with(Header(2, 65535, 65535, 32, 0), {1, 2, 3, 4}), "more than a bitmap may hold"},
        {"truncated pixels", truncated, "bytes of its pixels"},
        {"colour map cut", {0, 1, 2, 0, 0, 200, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2}, "ends before its pixels"},
        {"run-length cut", cutRun, "ends inside a run"},
        {"run-length ends early", with(Header(11, 4, 1, 8, 0), {0x81, 5}), "ends after 2 of its 4 pixels"},
        {"run past the end", with(Header(11, 2, 1, 8, 0), {0x82, 5}), "past the end of the image"},
        // A few bytes claiming the largest image a bitmap holds: refused for what they hold.
        {"largest raw image cut", with(Header(2, 8192, 8192, 32, 0), {1, 2, 3, 4}), "holds 4 of the 268435456 bytes"},
        {"largest run-length image cut", with(Header(10, 8192, 8192, 32, 0), {0xFF, 1, 2, 3, 4}),
         "ends after 128 of its 67108864 pixels"},
        {"raw packet past the end", with(Header(11, 2, 1, 8, 0), {0x02, 5, 6, 7}), "past the end of the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bitmap that held a picture keeps it.
        Bitmap bitmap(KIV::Core::Vector2<int>(1, 1), FORMAT_L8, nullptr, true, true);
        bitmap.GetData()[0] = 42;
        LogCapture log;
        EXPECT_FALSE(Decode(c.file, bitmap));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find(c.logged), std::string::npos) << log.lines[0].text;
        EXPECT_EQ(log.lines[0].channel, "kiv.image");
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
        EXPECT_EQ(bitmap.GetDimensions(), KIV::Core::Vector2<int>(1, 1));
        EXPECT_EQ(bitmap.GetData()[0], 42);
    }
}

// A stream that says it holds more than it gives: the decoder trusts the length to read the
// pixels straight into a bitmap, and must still fail cleanly when the bytes run out.
TEST(FileFormatTGA, AStreamEndingBeforeItsLengthFails)
{
    class Overstating : public KIV::Core::StreamMemory
    {
    public:
        using StreamMemory::StreamMemory;
        unsigned Length() const override { return StreamMemory::Length() + 1000; }
    };
    Bytes file = Header(2, 4, 4, 32, 0);
    file.resize(file.size() + 4 * 4 * 4 - 10, 7);
    Overstating* stream = new Overstating(file.data(), static_cast<unsigned>(file.size()));
    Bitmap bitmap(KIV::Core::Vector2<int>(1, 1), FORMAT_L8, nullptr, true, true);
    bitmap.GetData()[0] = 42;
    LogCapture log;
    FileFormatTGA tga;
    EXPECT_FALSE(tga.Decode(&bitmap, stream));
    stream->RemoveReference();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("holds 54 of the 64 bytes of its pixels"), std::string::npos) << log.lines[0].text;
    EXPECT_EQ(bitmap.GetDimensions(), KIV::Core::Vector2<int>(1, 1));
    EXPECT_EQ(bitmap.GetData()[0], 42);
}

// A stream that hands out at most a few bytes a read, as a network stream gives what has
// arrived: every flavour decodes as it does from a stream that gives everything at once.
TEST(FileFormatTGA, StreamsHandingOutFewBytesARead)
{
    class Trickle : public KIV::Core::StreamMemory
    {
    public:
        Trickle(const Bytes& bytes, unsigned step)
            : StreamMemory(bytes.data(), static_cast<unsigned>(bytes.size())), step(step)
        {
        }
        using StreamMemory::Read;
        unsigned Read(void* buffer, unsigned n) override { return StreamMemory::Read(buffer, std::min(n, step)); }

    private:
        unsigned step;
    };
    struct Case
    {
        const char* name;
        int width;
        int height;
        Bytes pixels;
        const char* options;
    };
    const Case cases[] = {
        {"trickle-rgb", 5, 3, Pattern(5, 3, false), "-type TrueColor"},
        {"trickle-rgba", 300, 70, Pattern(300, 70, true), "-type TrueColorAlpha"},
        {"trickle-grey", 5, 3, Grey(Pattern(5, 3, false)), "-type Grayscale"},
        {"trickle-rle", 300, 3, Stripes(300, 3), "-type TrueColor -compress RLE"},
    };
    for (const Case& c : cases) {
        const Bytes file = ReadFile(MakeTGA(c.name, c.width, c.height, c.pixels, c.options));
        Bitmap whole;
        ASSERT_TRUE(Decode(file, whole)) << c.name;
        for (unsigned step : {1u, 3u, 7u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << step << " bytes a read");
            Trickle* stream = new Trickle(file, step);
            Bitmap bitmap;
            FileFormatTGA tga;
            EXPECT_TRUE(tga.Decode(&bitmap, stream));
            stream->RemoveReference();
            EXPECT_EQ(bitmap.GetDimensions(), whole.GetDimensions());
            EXPECT_EQ(bitmap.GetFormat(), whole.GetFormat());
            EXPECT_EQ(ToRGBA(bitmap), ToRGBA(whole));
        }
    }
}

TEST(FileFormatTGA, NothingToDecode)
{
    FileFormatTGA tga;
    Bitmap bitmap;
    LogCapture log;
    EXPECT_FALSE(tga.Decode(&bitmap, nullptr));
    EXPECT_TRUE(log.Contains("nothing to decode"));
}
