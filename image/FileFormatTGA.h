// Truevision TGA images: uncompressed (types 2 and 3) and run-length encoded (10 and 11),
// true-colour of 15, 16, 24 or 32 bits and grey of 8 or 16 bits (grey and alpha), with the
// origin at either corner. Colour-mapped images are refused.
//
// Results, always top row first and left to right:
//     grey 8 bits               FORMAT_L8
//     grey 16 bits              FORMAT_L8A8
//     colour 24 bits            FORMAT_R8G8B8
//     colour 32 bits            FORMAT_R8G8B8A8
//     colour 15 or 16 bits      FORMAT_R8G8B8A8 when the header gives an attribute (alpha)
//                               bit, else FORMAT_R8G8B8; 5-bit channels scaled to 8 bits
//
// The format has no header bytes that mark it, so it accepts any stream. Everything a header
// claims is checked against the bitmap bounds and the bytes the stream really holds; a failed
// decode leaves the bitmap as it was.
#pragma once

#include "image/Export.h"
#include "image/FileFormat.h"

namespace KIV::Image
{

class KIV_IMAGE_API FileFormatTGA : public FileFormat
{
public:
    FileFormatTGA();

    bool Decode(Bitmap* bitmap, KIV::Core::Stream* stream) override;
};

}
