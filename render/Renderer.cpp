// The portable half of start-up: what a pixel format asks of the window system and what a
// format the window system offers stands for.
#include "render/Renderer.h"

namespace KIV::Render
{

namespace
{

struct ColourLayout
{
    int code;
    int red, green, blue, alpha;
    int bits;  // the colour bits a format of this code asks for
};

constexpr ColourLayout colour_layouts[] = {
    {2, 10, 10, 10, 2, 32},
    {3, 8, 8, 8, 8, 32},
    {4, 8, 8, 8, 0, 32},
    {5, 5, 5, 5, 1, 16},
    {6, 5, 6, 5, 0, 16},
    {7, 5, 5, 5, 0, 16},
};

const ColourLayout* FindLayout(int code)
{
    for (const ColourLayout& layout : colour_layouts) {
        if (layout.code == code) {
            return &layout;
        }
    }
    return nullptr;
}

int DepthBits(int code)
{
    switch (code) {
    case 11: return 32;
    case 12: return 24;
    case 13: return 16;
    default: return 0;
    }
}

int StencilBits(int code)
{
    return code == 14 ? 8 : 0;
}

}

std::vector<int> BuildPixelFormatAttributes(const PixelFormat& format, bool multisample)
{
    const ColourLayout none{0, 0, 0, 0, 0, 0};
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
    attributes.push_back(ATTRIBUTE_END);
    return attributes;
}

bool ClassifyPixelFormat(const PixelFormatDescription& description, int desktopBits, bool multisample,
    PixelFormat& out)
{
    if (desktopBits != 16 && desktopBits != 32) {
        return false;
    }
    if (!description.drawToWindow || !description.supportOpenGL || !description.doubleBuffer || !description.rgba) {
        return false;
    }
    int colour = 0;
    for (const ColourLayout& layout : colour_layouts) {
        if (layout.bits == desktopBits && layout.red == description.red && layout.green == description.green
            && layout.blue == description.blue && layout.alpha == description.alpha) {
            colour = layout.code;
            break;
        }
    }
    if (!colour) {
        return false;
    }
    int depth = 0;
    switch (description.depth) {
    case 0: depth = 0; break;
    case 16: depth = 13; break;
    case 24: depth = 12; break;
    case 32: depth = 11; break;
    default: return false;
    }
    int stencil = 0;
    switch (description.stencil) {
    case 0: stencil = 0; break;
    case 8: stencil = 14; break;
    default: return false;
    }
    out.colour = colour;
    out.depth = depth;
    out.stencil = stencil;
    out.samples = multisample && description.sampleBuffers != 0 ? description.samples : 1;
    return true;
}

}
