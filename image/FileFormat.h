// Image file formats: each knows the leading bytes that mark its files and decodes a stream
// into a bitmap. The registered formats are listed in a fixed order, formats with header
// bytes first; a format without them (TGA) matches any stream and therefore comes last.
//
//     for (unsigned i = 0; i < KIV::Image::GetNumFileFormats(); ++i) {
//         FileFormat* format = KIV::Image::GetFileFormat(i);   // owned by the library
//         ... format->GetHeader(), format->GetHeaderLength() ...
//     }
#pragma once

#include "image/Export.h"

#include "core/Stream.h"

namespace KIV::Image
{

class Bitmap;

class KIV_IMAGE_API FileFormat
{
public:
    // The header bytes are not copied and must outlive the format. Length 0 accepts any stream.
    FileFormat(const unsigned char* header, int headerLength);
    virtual ~FileFormat();

    // Decodes the stream, read from its current position, into the bitmap, replacing what it
    // held. False, with one logged line naming the cause, when the stream cannot be decoded;
    // the bitmap is then left as it was.
    virtual bool Decode(Bitmap* bitmap, KIV::Core::Stream* stream) = 0;

    const unsigned char* GetHeader() const { return header; }
    int GetHeaderLength() const { return headerLength; }

private:
    const unsigned char* header = nullptr;
    int headerLength = 0;
};

KIV_IMAGE_API unsigned int GetNumFileFormats();
KIV_IMAGE_API FileFormat* GetFileFormat(int index);  // null outside [0, GetNumFileFormats())

}
