// Pixel layouts, by the codes the renderer's pixel formats share. Colour layouts are stored
// byte by byte in the order their names give (red first); the packed 16- and 32-bit layouts
// are little-endian words with red in the lowest bits, as GL's *_REV packed types read them.
#pragma once

#include "image/Export.h"

namespace KIV::Image
{

enum Format : int
{
    FORMAT_NONE = 0,
    FORMAT_DEFAULT = 1,        // the screen's colour layout, or the plain depth format
    FORMAT_R10G10B10A2 = 2,    // 32-bit word: red bits 0-9, green 10-19, blue 20-29, alpha 30-31
    FORMAT_R8G8B8A8 = 3,
    FORMAT_R8G8B8 = 4,
    FORMAT_R5G5B5A1 = 5,       // 16-bit word: red bits 0-4, green 5-9, blue 10-14, alpha 15
    FORMAT_R5G6B5 = 6,         // 16-bit word: red bits 0-4, green 5-10, blue 11-15
    FORMAT_R5G5B5 = 7,         // 16-bit word: red bits 0-4, green 5-9, blue 10-14
    FORMAT_L8 = 8,
    FORMAT_L8A8 = 9,
    FORMAT_A8 = 10,
    FORMAT_D32 = 11,
    FORMAT_D24 = 12,
    FORMAT_D16 = 13,
    FORMAT_S8 = 14,
};

KIV_IMAGE_API int GetBytesPerPixel(Format format);  // 0 for none, the default and unknown codes
KIV_IMAGE_API bool HasAlpha(Format format);         // 2, 3, 5, 9 and 10
KIV_IMAGE_API bool IsColourFormat(Format format);   // 2 to 10: layouts a bitmap's pixels take

}
