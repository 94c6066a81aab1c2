// The game's textures and sprites as the build writes them into data/sprites/: each exists in
// the one TGA layout the decoder is given (uncompressed true colour, 32 bits with 8 alpha
// bits, no id, no colour map), is drawn at its aspect ratio, and the textures that the
// planet bands repeat around the ring wrap without a visible seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// What a test needs of an image: its size and its pixels as RGBA, top row first.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    int Alpha(int x, int y) const { return At(x, y)[3]; }
};

// Reads an uncompressed 32-bit TGA; false (with a message) for anything else.
bool ReadTga(const std::string& path, Image& image, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "missing";
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 18) {
        why = "shorter than a TGA header";
        return false;
    }
    image.header.assign(bytes.begin(), bytes.begin() + 18);
    const std::uint8_t* h = bytes.data();
    image.width = h[12] | (h[13] << 8);
    image.height = h[14] | (h[15] << 8);
    if (h[0] != 0 || h[1] != 0 || h[2] != 2 || h[16] != 32 || (h[17] & 0x0F) != 8) {
        why = "not an uncompressed 32-bit TGA with 8 alpha bits and no id or colour map";
        return false;
    }
    const size_t count = static_cast<size_t>(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || bytes.size() < 18 + count * 4) {
        why = "no pixels, or fewer than the header promises";
        return false;
    }
    const bool topFirst = (h[17] & 0x20) != 0;
    const bool rightFirst = (h[17] & 0x10) != 0;
    image.rgba.resize(count * 4);
    for (int row = 0; row < image.height; ++row) {
        const int y = topFirst ? row : image.height - 1 - row;
        for (int column = 0; column < image.width; ++column) {
            const int x = rightFirst ? image.width - 1 - column : column;
            const std::uint8_t* p = &bytes[18 + (static_cast<size_t>(row) * image.width + column) * 4];
            std::uint8_t* q = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = p[3];
        }
    }
    return true;
}

// How a picture is drawn, and so what it must be.
enum Use : unsigned
{
    SPRITE = 0,
    WRAPS = 1u << 0,         // a band texture: u repeats around the ring, so columns 0 and w-1 meet
    OPAQUE_BOTTOM = 1u << 1, // the base edge of the band is solid ground
    CLEAR_TOP = 1u << 2,     // the top edge (clamped) is empty, so nothing is cut off there
    CLEAR_BORDER = 1u << 3,  // a puff that fades out before every edge
};

struct Case
{
    const char* name;
    double minimumAspect; // width / height
    double maximumAspect;
    unsigned use;
    // Sprites drawn at so many units a texel must have the size their scale was chosen for
    // (0: any size at the aspect).
    int width = 0;
    int height = 0;
};

// Band textures are drawn at whatever aspect the band has around its planet, so their
// ranges are the span of those bands; sprites are fitted to a stated size, so theirs are
// the stated ratio.
const Case cases[] = {
    // grass: 0.57 to 0.7 units wide a repeat, bands 0.55 and 0.7 tall
    {"grass", 0.8, 1.25, WRAPS | OPAQUE_BOTTOM | CLEAR_TOP},
    // clouds: 4.6 to 10.5 units a repeat, bands 0.6 tall
    {"clouds", 7.0, 20.0, WRAPS | CLEAR_TOP},
    // tundra: about 4 to 5 units a repeat, bands 0.3 and 0.4 tall
    {"tundra_bg", 12.0, 17.0, WRAPS | OPAQUE_BOTTOM | CLEAR_TOP},
    {"tundra_fg", 12.0, 17.0, WRAPS | OPAQUE_BOTTOM | CLEAR_TOP},
    // rocks: moons of radius 0.65 to 1.45, 5 or 8 repeats, bands 0.12 and 0.15 tall
    {"rocks", 5.0, 11.0, WRAPS | OPAQUE_BOTTOM | CLEAR_TOP},
    {"particle", 1.0, 1.0, CLEAR_BORDER},

    // The settler, at 0.0006 (body) and 0.0009 (leg, head) units a texel: hips at 0.115 and
    // the neck at 0.23, a leg of 0.115 below its centred pivot, a head 0.115 across.
    {"settler_body", 2.0 / 3.0, 2.0 / 3.0, SPRITE, 128, 192},
    {"settler_leg", 1.0 / 8.0, 1.0 / 8.0, SPRITE, 32, 256},
    {"settler_head", 1.0, 1.0, SPRITE, 128, 128},
    // Plant parts, fitted to their width with the part's height: the attach points depend
    // on these ratios.
    {"tree_branch", 0.25, 0.25, SPRITE},
    {"tree_seed", 1.0, 1.0, SPRITE},
    {"crop_stem", 0.125, 0.125, SPRITE},
    {"crop_leaf", 0.25, 0.25, SPRITE},
    {"crop_head", 0.25, 0.25, SPRITE},
    {"crop_seed", 1.0, 1.0, SPRITE},
    // Items, fitted to 0.3 by 0.3.
    {"meat", 1.0, 1.0, SPRITE},
    {"wheat", 1.0, 1.0, SPRITE},
    {"wood", 1.0, 1.0, SPRITE},
    // The truck, fitted to 0.25x0.8; its fuel lamps at 0.001 units a texel.
    {"space_truck_0", 5.0 / 16.0, 5.0 / 16.0, SPRITE},
    {"space_truck_1", 5.0 / 16.0, 5.0 / 16.0, SPRITE},
    {"space_truck_2", 5.0 / 16.0, 5.0 / 16.0, SPRITE},
    {"light", 1.0, 1.0, SPRITE, 32, 32},
    // Cows at s*0.005 (body) and s*0.007 (heads) units a texel, children at
    // 0.4*growth*0.0025 (128 texels are the newborn's 0.05 units).
    {"cow_body", 2.0, 2.0, SPRITE, 128, 64},
    {"cow_male_1", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_male_2", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_male_3", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_male_4", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_female_1", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_female_2", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_female_3", 1.0, 1.0, SPRITE, 32, 32},
    {"cow_female_4", 1.0, 1.0, SPRITE, 32, 32},
    {"boy_0", 1.0, 1.0, SPRITE, 128, 128},
    {"boy_1", 1.0, 1.0, SPRITE, 128, 128},
    {"boy_2", 1.0, 1.0, SPRITE, 128, 128},
    {"girl_0", 1.0, 1.0, SPRITE, 128, 128},
    {"girl_1", 1.0, 1.0, SPRITE, 128, 128},
    {"girl_2", 1.0, 1.0, SPRITE, 128, 128},
    // The house and the fence, fitted: base 1x1, chimney 0.1611x0.6444, deck 0.445 square,
    // fence post 0.125x0.5.
    {"house_base", 1.0, 1.0, SPRITE},
    {"house_chimney", 0.25, 0.25, SPRITE},
    {"house_deck", 1.0, 1.0, SPRITE},
    {"fence", 0.25, 0.25, SPRITE},
    // The navigation markers at 0.4 window pixels a texel, and the hunger overlay, which
    // runs once along each screen edge (u repeats round the four, t from off screen inward).
    {"arrow", 1.0, 1.0, SPRITE, 128, 128},
    {"arrow_home", 1.0, 1.0, SPRITE, 128, 128},
    {"overlay", 2.0, 2.0, WRAPS, 512, 256},
};

std::string PathOf(const char* name)
{
    return std::string(RELPRST_DATA_DIR) + "/sprites/" + name + ".tga";
}

int Difference(const std::uint8_t* a, const std::uint8_t* b)
{
    // Colour only counts where a texel shows; alpha always counts.
    int d = std::abs(a[3] - b[3]);
    const int shown = std::min(a[3], b[3]);
    for (int c = 0; c < 3; ++c) {
        d = std::max(d, std::abs(a[c] - b[c]) * shown / 255);
    }
    return d;
}

// The step from column a to column b: mean and largest texel difference down the rows.
void ColumnStep(const Image& image, int a, int b, double& mean, int& largest)
{
    long sum = 0;
    largest = 0;
    for (int y = 0; y < image.height; ++y) {
        const int d = Difference(image.At(a, y), image.At(b, y));
        sum += d;
        largest = std::max(largest, d);
    }
    mean = static_cast<double>(sum) / image.height;
}

} // namespace

TEST(SpriteAssets, EachIsAnUncompressed32BitTgaAtItsAspect)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_TRUE(ReadTga(PathOf(c.name), image, why)) << PathOf(c.name) << ": " << why;
        const double aspect = static_cast<double>(image.width) / image.height;
        EXPECT_GE(aspect, c.minimumAspect - 1e-9) << image.width << "x" << image.height;
        EXPECT_LE(aspect, c.maximumAspect + 1e-9) << image.width << "x" << image.height;
        if (c.width != 0) {
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
        }
        // Something is drawn, and the alpha channel is used (not one solid rectangle).
        int shown = 0;
        int clear = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                shown += image.Alpha(x, y) > 0;
                clear += image.Alpha(x, y) < 255;
            }
        }
        EXPECT_GT(shown, 0);
        EXPECT_GT(clear, 0);
    }
}

// The band repeats the texture a whole number of times around the ring, so the last column
// is drawn next to the first. The step across that seam must be no harder than the steps
// between neighbouring columns inside the picture: on average no more than twice theirs
// (plus a little for quantising), and nowhere more than the hardest step inside.
TEST(SpriteAssets, BandTexturesWrapWithoutASeam)
{
    for (const Case& c : cases) {
        if (!(c.use & WRAPS)) {
            continue;
        }
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_TRUE(ReadTga(PathOf(c.name), image, why)) << why;
        ASSERT_GE(image.width, 2);
        double insideMean = 0.0;
        int insideLargest = 0;
        for (int x = 0; x + 1 < image.width; ++x) {
            double mean = 0.0;
            int largest = 0;
            ColumnStep(image, x, x + 1, mean, largest);
            insideMean += mean;
            insideLargest = std::max(insideLargest, largest);
        }
        insideMean /= image.width - 1;
        double seamMean = 0.0;
        int seamLargest = 0;
        ColumnStep(image, image.width - 1, 0, seamMean, seamLargest);
        EXPECT_LE(seamMean, 2.0 * insideMean + 1.0) << "inside, the mean step is " << insideMean;
        EXPECT_LE(seamLargest, insideLargest);
    }
}

TEST(SpriteAssets, EdgesAreSolidOrClearAsDrawn)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_TRUE(ReadTga(PathOf(c.name), image, why)) << why;
        const int last = image.height - 1;
        for (int x = 0; x < image.width; ++x) {
            if (c.use & OPAQUE_BOTTOM) {
                ASSERT_EQ(image.Alpha(x, last), 255) << "bottom row, column " << x;
            }
            if (c.use & (CLEAR_TOP | CLEAR_BORDER)) {
                ASSERT_LE(image.Alpha(x, 0), 4) << "top row, column " << x;
            }
            if (c.use & CLEAR_BORDER) {
                ASSERT_LE(image.Alpha(x, last), 4) << "bottom row, column " << x;
            }
        }
        if (c.use & CLEAR_BORDER) {
            for (int y = 0; y < image.height; ++y) {
                ASSERT_LE(image.Alpha(0, y), 4) << "left column, row " << y;
                ASSERT_LE(image.Alpha(image.width - 1, y), 4) << "right column, row " << y;
            }
            EXPECT_GE(image.Alpha(image.width / 2, image.height / 2), 240) << "the centre is solid";
        }
    }
}

// The decoder is told the layout by the header alone (TGA has no magic number), so the
// bytes that say "uncompressed, true colour, 32 bits, 8 of them alpha" are pinned here.
TEST(SpriteAssets, HeaderBytes)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::string why;
        ASSERT_TRUE(ReadTga(PathOf(c.name), image, why)) << why;
        EXPECT_EQ(image.header[0], 0);  // no image id
        EXPECT_EQ(image.header[1], 0);  // no colour map
        EXPECT_EQ(image.header[2], 2);  // uncompressed true colour
        EXPECT_EQ(image.header[16], 32);
        EXPECT_EQ(image.header[17] & 0x0F, 8);
    }
}
