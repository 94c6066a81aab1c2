// Sizes and kinds of the pixel layouts.
#include "image/Format.h"

namespace KIV::Image
{

// An unlisted code falls to the default, so a layout added to the enum needs its own case here and
// in HasAlpha, or it counts as 0 bytes without alpha.
int GetBytesPerPixel(Format format)
{
    switch (format) {
    case FORMAT_R10G10B10A2:
    case FORMAT_R8G8B8A8:
    case FORMAT_D32:
        return 4;
    case FORMAT_R8G8B8:
    case FORMAT_D24:
        return 3;
    case FORMAT_R5G5B5A1:
    case FORMAT_R5G6B5:
    case FORMAT_R5G5B5:
    case FORMAT_L8A8:
    case FORMAT_D16:
        return 2;
    case FORMAT_L8:
    case FORMAT_A8:
    case FORMAT_S8:
        return 1;
    default:
        return 0;
    }
}

bool HasAlpha(Format format)
{
    switch (format) {
    case FORMAT_R10G10B10A2:
    case FORMAT_R8G8B8A8:
    case FORMAT_R5G5B5A1:
    case FORMAT_L8A8:
    case FORMAT_A8:
        return true;
    default:
        return false;
    }
}

bool IsColourFormat(Format format)
{
    // Relies on the enum's order: the depth layouts start at 11, right after FORMAT_A8, so a
    // colour layout numbered beyond them would be refused.
    return format >= FORMAT_R10G10B10A2 && format <= FORMAT_A8;
}

}
