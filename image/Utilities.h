// Bitmap helpers the renderer builds textures with: joining a colour and an alpha picture,
// taking the alpha out of a picture, and the folder textures' image URLs are taken from.
#pragma once

#include "image/Export.h"

#include "core/String.h"

namespace KIV::Image
{

class Bitmap;

class KIV_IMAGE_API Utilities
{
public:
    // A new bitmap (one reference, the caller's) of the colour bitmap's colour and the alpha
    // bitmap's alpha: FORMAT_L8A8 when the colour is grey (formats 8, 9, 10), FORMAT_R8G8B8A8
    // otherwise. The alpha of a pixel is its alpha channel; a grey layout without one gives its
    // grey value, a colour layout without one gives opaque. Null (logged) when either bitmap
    // is missing or empty, their dimensions differ, or a format is not a colour layout.
    static Bitmap* MergeBitmaps(Bitmap* colour, Bitmap* alpha);

    // A new FORMAT_A8 bitmap (one reference, the caller's) of the bitmap's alpha, by the same
    // rule. Null (logged) for a missing or empty bitmap or a format that is not a colour layout.
    static Bitmap* StripColour(Bitmap* bitmap);

    // The folder prefixed to the URLs of textures' image sources: empty, so that those URLs
    // name files from the working directory as every other resource URL does.
    static const KIV::Core::String& GetImagePath();

private:
    Utilities() = delete;
};

}
