// The portable half of start-up: what a pixel format asks of the window system and what a
// format the window system offers stands for.
#include "render/Renderer.h"

namespace KIV::Render
{

using namespace KIV::Image;

namespace
{

// Read both ways: FindLayout goes from a code to its bit counts, ClassifyPixelFormat from bit
// counts back to the code.
struct ColourLayout
{
    Format code;
    int red, green, blue, alpha;
    int bits;  // the colour bits a format of this code asks for
};

// The last column is the pixel size asked for, not the sum of the channels: FORMAT_R8G8B8 asks for
// 32 though its channels add up to 24. Alpha is then what tells it from FORMAT_R8G8B8A8.
constexpr ColourLayout colour_layouts[] = {
    {FORMAT_R10G10B10A2, 10, 10, 10, 2, 32},
    {FORMAT_R8G8B8A8, 8, 8, 8, 8, 32},
    {FORMAT_R8G8B8, 8, 8, 8, 0, 32},
    {FORMAT_R5G5B5A1, 5, 5, 5, 1, 16},
    {FORMAT_R5G6B5, 5, 6, 5, 0, 16},
    {FORMAT_R5G5B5, 5, 5, 5, 0, 16},
};

const ColourLayout* FindLayout(Format code)
{
    for (const ColourLayout& layout : colour_layouts) {
        if (layout.code == code) {
            return &layout;
        }
    }
    return nullptr;
}

// ClassifyPixelFormat holds the reverse of this mapping, so a new depth format has to go into
// both.
int DepthBits(Format code)
{
    switch (code) {
    case FORMAT_D32: return 32;
    case FORMAT_D24: return 24;
    case FORMAT_D16: return 16;
    default: return 0;
    }
}

int StencilBits(Format code)
{
    return code == FORMAT_S8 ? 8 : 0;
}

}

// For example FORMAT_R5G6B5, FORMAT_D24, FORMAT_S8 and 4 samples with multisampling give colour
// 16, channels 5, 6, 5 and 0, depth 24, stencil 8, sample buffers 1, samples 4 and the end mark:
// 27 ints.
std::vector<int> BuildPixelFormatAttributes(const PixelFormat& format, bool multisample)
{
    const ColourLayout none{FORMAT_NONE, 0, 0, 0, 0, 0};
    const ColourLayout* layout = FindLayout(format.colour);
    if (!layout) {
        layout = &none;
    }
    std::vector<int> attributes = {
        ATTRIBUTE_DRAW_TO_WINDOW, 1,
        ATTRIBUTE_SUPPORT_OPENGL, 1,
        ATTRIBUTE_DOUBLE_BUFFER, 1,
        ATTRIBUTE_PIXEL_TYPE, ATTRIBUTE_TYPE_RGBA,
        ATTRIBUTE_COLOUR_BITS, layout->bits,
        ATTRIBUTE_RED_BITS, layout->red,
        ATTRIBUTE_GREEN_BITS, layout->green,
        ATTRIBUTE_BLUE_BITS, layout->blue,
        ATTRIBUTE_ALPHA_BITS, layout->alpha,
        ATTRIBUTE_DEPTH_BITS, DepthBits(format.depth),
        ATTRIBUTE_STENCIL_BITS, StencilBits(format.stencil),
    };
    if (multisample) {
        if (format.samples <= 1) {
            attributes.insert(attributes.end(), {ATTRIBUTE_SAMPLE_BUFFERS, 0});
        } else {
            attributes.insert(attributes.end(), {ATTRIBUTE_SAMPLE_BUFFERS, 1, ATTRIBUTE_SAMPLES, format.samples});
        }
    }
    // Values may be 0 too, as alpha often is, so a reader must step in pairs and look for the end
    // only where an attribute is due.
    attributes.push_back(ATTRIBUTE_END);
    return attributes;
}

// Writes out only on success; a rejected description leaves it untouched.
bool ClassifyPixelFormat(const PixelFormatDescription& description, int desktopBits, bool multisample,
    PixelFormat& out)
{
    if (desktopBits != 16 && desktopBits != 32) {
        return false;
    }
    if (!description.drawToWindow || !description.supportOpenGL || !description.doubleBuffer || !description.rgba) {
        return false;
    }
    Format colour = FORMAT_NONE;
    for (const ColourLayout& layout : colour_layouts) {
        // Every count must match exactly: 5, 6, 5 and 0 is FORMAT_R5G6B5 on a 16-bit desktop and
        // nothing on a 32-bit one.
        if (layout.bits == desktopBits && layout.red == description.red && layout.green == description.green
            && layout.blue == description.blue && layout.alpha == description.alpha) {
            colour = layout.code;
            break;
        }
    }
    if (colour == FORMAT_NONE) {
        return false;
    }
    Format depth = FORMAT_NONE;
    // A depth without a code rejects the format instead of being rounded, so the result never
    // claims a depth that was not offered.
    switch (description.depth) {
    case 0: depth = FORMAT_NONE; break;
    case 16: depth = FORMAT_D16; break;
    case 24: depth = FORMAT_D24; break;
    case 32: depth = FORMAT_D32; break;
    default: return false;
    }
    Format stencil = FORMAT_NONE;
    switch (description.stencil) {
    case 0: stencil = FORMAT_NONE; break;
    case 8: stencil = FORMAT_S8; break;
    default: return false;
    }
    out.colour = colour;
    out.depth = depth;
    out.stencil = stencil;
    // Without multisampling the count is set to 1 whatever was described, so such formats compare
    // equal when their other fields do.
    out.samples = multisample && description.sampleBuffers != 0 ? description.samples : 1;
    return true;
}

}
