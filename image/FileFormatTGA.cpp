// The TGA decoder. The whole pixel section is read into memory first, bounded by the most
// bytes the header's image can need, and decoded from there with every read checked against
// what was really read: a short file, an over-long run or a lying header is refused.
#include "image/FileFormatTGA.h"

#include "image/Bitmap.h"

#include "core/Log.h"
#include "core/Reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KIV::Image
{

namespace
{

const int HEADER_SIZE = 18;
const unsigned READ_CHUNK = 64 * 1024;

// Header fields by their byte offsets.
struct Header
{
    int idLength = 0;
    int colourMapType = 0;
    int imageType = 0;
    int colourMapLength = 0;
    int colourMapEntryBits = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int descriptor = 0;
};

Header ParseHeader(const unsigned char* bytes)
{
    Header header;
    header.idLength = bytes[0];
    header.colourMapType = bytes[1];
    header.imageType = bytes[2];
    header.colourMapLength = bytes[5] | (bytes[6] << 8);
    header.colourMapEntryBits = bytes[7];
    header.width = bytes[12] | (bytes[13] << 8);
    header.height = bytes[14] | (bytes[15] << 8);
    header.bitsPerPixel = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

// Reads into the buffer until count bytes have come or the stream ends: a stream may hand
// out fewer bytes a call than asked (the HTTP client's gives what has arrived so far).
unsigned ReadFully(KIV::Core::Stream* stream, unsigned char* buffer, unsigned count)
{
    unsigned total = 0;
    while (total < count) {
        const unsigned got = stream->Read(buffer + total, count - total);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

// Reads up to limit bytes, however the stream hands them out.
std::vector<unsigned char> ReadUpTo(KIV::Core::Stream* stream, unsigned long long limit)
{
    std::vector<unsigned char> bytes;
    while (bytes.size() < limit) {
        const unsigned long long wanted = limit - bytes.size();
        const unsigned chunk = wanted < READ_CHUNK ? static_cast<unsigned>(wanted) : READ_CHUNK;
        const size_t start = bytes.size();
        bytes.resize(start + chunk);
        const unsigned got = stream->Read(bytes.data() + start, chunk);
        bytes.resize(start + got);
        if (got == 0) {
            break;
        }
    }
    return bytes;
}

unsigned char Scale5(unsigned value)
{
    return static_cast<unsigned char>((value * 255 + 15) / 31);
}

// Turns count stored pixels (little-endian, blue first) into the bitmap's layout.
void ConvertPixels(const unsigned char* in, size_t count, int storedBits, bool grey, bool alphaBit, unsigned char* out)
{
    if (grey) {
        std::memcpy(out, in, count * (storedBits == 16 ? 2 : 1));
        return;
    }
    switch (storedBits) {
    case 15:
    case 16:
        for (size_t i = 0; i < count; ++i, in += 2) {
            const unsigned value = in[0] | (in[1] << 8);
            out[0] = Scale5((value >> 10) & 31);
            out[1] = Scale5((value >> 5) & 31);
            out[2] = Scale5(value & 31);
            if (alphaBit) {
                out[3] = (value & 0x8000) ? 255 : 0;
                out += 4;
            } else {
                out += 3;
            }
        }
        break;
    case 24:
        for (size_t i = 0; i < count; ++i, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    default:
        for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
        break;
    }
}

// Mirrors a row of count pixels of the given size in place.
void MirrorRow(unsigned char* row, size_t count, unsigned pixelBytes)
{
    unsigned char swap[4];
    for (size_t left = 0, right = count - 1; left < right; ++left, --right) {
        std::memcpy(swap, row + left * pixelBytes, pixelBytes);
        std::memcpy(row + left * pixelBytes, row + right * pixelBytes, pixelBytes);
        std::memcpy(row + right * pixelBytes, swap, pixelBytes);
    }
}

// What the header says of the pixels, as the decoder uses it.
struct PixelLayout
{
    KIV::Core::Vector2<int> size;
    Format format = FORMAT_NONE;
    int bits = 0;               // stored bits per pixel
    bool grey = false;
    bool alphaBit = false;
    bool topOrigin = false;     // the first stored row is the top one
    bool rightOrigin = false;   // the first stored pixel of a row is its rightmost
};

// Uncompressed pixels read a band of rows at a time and converted straight into the bitmap,
// which is allocated first: the stream must have said it holds them all.
bool DecodeRows(Bitmap* bitmap, KIV::Core::Stream* stream, const char* name, const PixelLayout& layout)
{
    using KIV::Core::Log;
    if (!bitmap->Allocate(layout.size, layout.format)) {
        return false;
    }
    const size_t storedRow = static_cast<size_t>(layout.size.x) * ((layout.bits + 7) / 8);
    const unsigned pixelBytes = static_cast<unsigned>(GetBytesPerPixel(layout.format));
    const size_t rowBytes = static_cast<size_t>(layout.size.x) * pixelBytes;
    const int bandRows = static_cast<int>(std::max<size_t>(1, READ_CHUNK / storedRow));
    std::vector<unsigned char> band(storedRow * static_cast<size_t>(std::min(bandRows, layout.size.y)));
    unsigned char* target = bitmap->GetData();
    for (int row = 0; row < layout.size.y;) {
        const int rows = std::min(bandRows, layout.size.y - row);
        const unsigned wanted = static_cast<unsigned>(storedRow * rows);
        const unsigned got = ReadFully(stream, band.data(), wanted);
        if (got != wanted) {
            Log::Message("kiv.image", Log::Error, "TGA: '%s' holds %llu of the %llu bytes of its pixels.", name,
                         static_cast<unsigned long long>(row) * storedRow + got,
                         static_cast<unsigned long long>(storedRow) * layout.size.y);
            return false;
        }
        for (int i = 0; i < rows; ++i, ++row) {
            unsigned char* to = target + static_cast<size_t>(layout.topOrigin ? row : layout.size.y - 1 - row) * rowBytes;
            ConvertPixels(&band[static_cast<size_t>(i) * storedRow], static_cast<size_t>(layout.size.x), layout.bits,
                          layout.grey, layout.alphaBit, to);
            if (layout.rightOrigin) {
                MirrorRow(to, static_cast<size_t>(layout.size.x), pixelBytes);
            }
        }
    }
    return true;
}

}

FileFormatTGA::FileFormatTGA() : FileFormat(nullptr, 0)
{
}

bool FileFormatTGA::Decode(Bitmap* bitmap, KIV::Core::Stream* stream)
{
    using KIV::Core::Log;
    if (!bitmap || !stream) {
        Log::Message("kiv.image", Log::Error, "TGA: nothing to decode (no bitmap or no stream).");
        return false;
    }
    const char* name = stream->GetSourceURL().GetURL().CString();

    unsigned char headerBytes[HEADER_SIZE];
    if (ReadFully(stream, headerBytes, HEADER_SIZE) != HEADER_SIZE) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' is shorter than the 18-byte header.", name);
        return false;
    }
    const Header header = ParseHeader(headerBytes);

    if (header.colourMapType > 1) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' has the unknown colour-map type %d.", name,
                     header.colourMapType);
        return false;
    }
    const bool grey = header.imageType == 3 || header.imageType == 11;
    const bool runLength = header.imageType == 10 || header.imageType == 11;
    if (header.imageType != 2 && header.imageType != 3 && !runLength) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' has the image type %d; only 2, 3, 10 and 11 are read.",
                     name, header.imageType);
        return false;
    }
    const int bits = header.bitsPerPixel;
    const bool bitsValid = grey ? (bits == 8 || bits == 16) : (bits == 15 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsValid) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' has %d bits per pixel, which a %s image cannot have.",
                     name, bits, grey ? "grey" : "true-colour");
        return false;
    }

    const bool alphaBit = !grey && bits <= 16 && (header.descriptor & 0x0F) != 0;
    Format format = FORMAT_NONE;
    if (grey) {
        format = bits == 8 ? FORMAT_L8 : FORMAT_L8A8;
    } else if (bits == 24) {
        format = FORMAT_R8G8B8;
    } else if (bits == 32 || alphaBit) {
        format = FORMAT_R8G8B8A8;
    } else {
        format = FORMAT_R8G8B8;
    }

    const KIV::Core::Vector2<int> size(header.width, header.height);
    unsigned outputBytes = 0;
    if (size.x == 0 || size.y == 0) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' has no pixels (%d x %d).", name, size.x, size.y);
        return false;
    }
    if (!Bitmap::ComputeDataSize(size, format, outputBytes)) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' claims %d x %d pixels, more than a bitmap may hold.",
                     name, size.x, size.y);
        return false;
    }

    // The image identification field and a colour map that a true-colour image may carry
    // are skipped.
    const unsigned long long skipped =
        header.idLength +
        (header.colourMapType == 1
             ? static_cast<unsigned long long>(header.colourMapLength) * ((header.colourMapEntryBits + 7) / 8)
             : 0ull);
    if (ReadUpTo(stream, skipped).size() != skipped) {
        Log::Message("kiv.image", Log::Error, "TGA: '%s' ends before its pixels begin.", name);
        return false;
    }

    const unsigned pixelCount = static_cast<unsigned>(size.x) * static_cast<unsigned>(size.y);
    const unsigned storedBytes = static_cast<unsigned>((bits + 7) / 8);
    const unsigned pixelBytes = static_cast<unsigned>(GetBytesPerPixel(format));
    // Descriptor bit 5 puts the first stored row at the top, bit 4 the first stored column at
    // the right; bitmaps always go top row first, left to right.
    const bool topOrigin = (header.descriptor & 0x20) != 0;
    const bool rightOrigin = (header.descriptor & 0x10) != 0;
    const size_t rowBytes = static_cast<size_t>(size.x) * pixelBytes;

    // Uncompressed pixels that the stream is known to hold whole go straight into the bitmap, a
    // band of rows at a time: a decode's cost is mostly memory touched for the first time, and
    // this way the bitmap is the only image-sized block it touches.
    const unsigned long long rawBytes = static_cast<unsigned long long>(pixelCount) * storedBytes;
    const unsigned long long length = stream->Length();
    const unsigned long long offset = stream->Tell();
    if (!runLength && length >= offset && length - offset >= rawBytes) {
        // Decoded aside, so that a stream ending before its length leaves the bitmap as it was.
        const KIV::Core::Reference<Bitmap> aside = KIV::Core::AdoptReference(new Bitmap());
        const PixelLayout layout{size, format, bits, grey, alphaBit, topOrigin, rightOrigin};
        const bool done = DecodeRows(aside.Get(), stream, name, layout);
        if (done) {
            bitmap->SwapPixels(*aside);
        }
        return done;
    }

    // A run-length section is at its longest when every packet is raw and one pixel long.
    const unsigned long long limit = static_cast<unsigned long long>(pixelCount) * (storedBytes + (runLength ? 1 : 0));
    const std::vector<unsigned char> source = ReadUpTo(stream, limit);

    // Pixels in the order they are stored, already in the bitmap's layout. It grows with what
    // the file holds, never ahead of it: a header alone may claim a gigabyte of pixels.
    std::vector<unsigned char> decoded;
    if (!runLength) {
        if (source.size() < static_cast<unsigned long long>(pixelCount) * storedBytes) {
            Log::Message("kiv.image", Log::Error, "TGA: '%s' holds %zu of the %llu bytes of its pixels.", name,
                         source.size(), static_cast<unsigned long long>(pixelCount) * storedBytes);
            return false;
        }
        decoded.resize(outputBytes);
        ConvertPixels(source.data(), pixelCount, bits, grey, alphaBit, decoded.data());
    } else {
        size_t position = 0;
        unsigned done = 0;
        while (done < pixelCount) {
            if (position >= source.size()) {
                Log::Message("kiv.image", Log::Error, "TGA: '%s' ends after %u of its %u pixels.", name, done,
                             pixelCount);
                return false;
            }
            const unsigned char packet = source[position++];
            const unsigned count = (packet & 0x7Fu) + 1;
            if (count > pixelCount - done) {
                Log::Message("kiv.image", Log::Error, "TGA: '%s' has a run of %u pixels past the end of the image.",
                             name, count);
                return false;
            }
            const bool repeated = (packet & 0x80) != 0;
            const size_t needed = repeated ? storedBytes : static_cast<size_t>(count) * storedBytes;
            if (source.size() - position < needed) {
                Log::Message("kiv.image", Log::Error, "TGA: '%s' ends inside a run, after %u of its %u pixels.",
                             name, done, pixelCount);
                return false;
            }
            decoded.resize(static_cast<size_t>(done + count) * pixelBytes);
            unsigned char* out = &decoded[static_cast<size_t>(done) * pixelBytes];
            if (repeated) {
                ConvertPixels(&source[position], 1, bits, grey, alphaBit, out);
                for (unsigned i = 1; i < count; ++i) {
                    std::memcpy(out + i * pixelBytes, out, pixelBytes);
                }
            } else {
                ConvertPixels(&source[position], count, bits, grey, alphaBit, out);
            }
            position += needed;
            done += count;
        }
    }

    if (!bitmap->Allocate(size, format)) {
        return false;
    }
    unsigned char* target = bitmap->GetData();
    for (int row = 0; row < size.y; ++row) {
        const unsigned char* from = &decoded[row * rowBytes];
        unsigned char* to = target + (topOrigin ? row : size.y - 1 - row) * rowBytes;
        if (!rightOrigin) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int column = 0; column < size.x; ++column) {
            std::memcpy(to + static_cast<size_t>(size.x - 1 - column) * pixelBytes, from + column * pixelBytes,
                        pixelBytes);
        }
    }
    return true;
}

}
