// Merging and stripping work through one reader of any colour layout into red, green, blue
// and alpha bytes, so every pairing of layouts is handled alike.
#include "image/Utilities.h"

#include "image/Bitmap.h"

#include "core/Log.h"
#include "core/Reference.h"

namespace KIV::Image
{

namespace
{

// Carries one pixel from a source bitmap towards a result. MergeBitmaps and StripColour take the
// same route: CheckSource refuses unusable input, a result that comes out empty ends the call,
// then ReadTexel fills one of these per source pixel and the wanted bytes are written in order.
// The sources are only read.
struct Texel
{
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    // Opaque unless a layout says otherwise; FORMAT_R5G6B5 relies on this, as its case sets no
    // alpha.
    unsigned char a = 255;
};

unsigned char ScaleBits(unsigned value, unsigned bits)
{
    const unsigned maximum = (1u << bits) - 1;
    // Adding half the maximum rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132, where
    // plain division gives 131. Zero stays 0 and the maximum becomes 255. At least one bit is
    // needed, or the divisor is zero.
    return static_cast<unsigned char>((value * 255 + maximum / 2) / maximum);
}

Texel ReadTexel(Format format, const unsigned char* p)
{
    Texel t;
    switch (format) {
    case FORMAT_R10G10B10A2: {
        // The top byte is cast before its shift because it would otherwise be a signed int, which
        // 128 << 24 overflows. Building the word from bytes also makes the result independent of
        // the host's byte order.
        const unsigned v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
        t.r = ScaleBits(v & 0x3FF, 10);
        t.g = ScaleBits((v >> 10) & 0x3FF, 10);
        t.b = ScaleBits((v >> 20) & 0x3FF, 10);
        // Two bits give four alpha levels: 0, 85, 170 and 255.
        t.a = ScaleBits(v >> 30, 2);
        break;
    }
    case FORMAT_R8G8B8A8:
        t = {p[0], p[1], p[2], p[3]};
        break;
    case FORMAT_R8G8B8:
        t = {p[0], p[1], p[2], 255};
        break;
    case FORMAT_R5G5B5A1:
    case FORMAT_R5G5B5: {
        const unsigned v = p[0] | (p[1] << 8);
        t.r = ScaleBits(v & 31, 5);
        t.g = ScaleBits((v >> 5) & 31, 5);
        t.b = ScaleBits((v >> 10) & 31, 5);
        // The two layouts differ only in bit 15: clear means transparent for FORMAT_R5G5B5A1,
        // while FORMAT_R5G5B5 ignores it and is opaque.
        t.a = (format == FORMAT_R5G5B5A1 && !(v & 0x8000)) ? 0 : 255;
        break;
    }
    case FORMAT_R5G6B5: {
        const unsigned v = p[0] | (p[1] << 8);
        t.r = ScaleBits(v & 31, 5);
        t.g = ScaleBits((v >> 5) & 63, 6);
        t.b = ScaleBits((v >> 11) & 31, 5);
        break;
    }
    case FORMAT_L8:
        // A grey picture used as a mask: its grey value is the alpha.
        t = {p[0], p[0], p[0], p[0]};
        break;
    case FORMAT_L8A8:
        t = {p[0], p[0], p[0], p[1]};
        break;
    case FORMAT_A8:
        // Read as colour, an alpha layout is grey, as GL reads it for luminance uploads.
        t = {p[0], p[0], p[0], p[0]};
        break;
    default:
        break;
    }
    return t;
}

bool IsGrey(Format format)
{
    // For these layouts ReadTexel gives equal red, green and blue, so a merge can keep red alone
    // without losing colour.
    return format == FORMAT_L8 || format == FORMAT_L8A8 || format == FORMAT_A8;
}

bool CheckSource(const Bitmap* bitmap, const char* role)
{
    if (!bitmap || bitmap->IsEmpty()) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error, "Bitmap utilities: the %s bitmap is missing or empty.",
                                role);
        return false;
    }
    // Past this check the format has a case in ReadTexel and a non-zero pixel size; without it a
    // depth layout would read as opaque black.
    if (!IsColourFormat(bitmap->GetFormat())) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error,
                                "Bitmap utilities: the %s bitmap's format %d holds no colour or alpha.", role,
                                static_cast<int>(bitmap->GetFormat()));
        return false;
    }
    return true;
}

}

Bitmap* Utilities::MergeBitmaps(Bitmap* colour, Bitmap* alpha)
{
    if (!CheckSource(colour, "colour") || !CheckSource(alpha, "alpha")) {
        return nullptr;
    }
    const KIV::Core::Vector2<int>& size = colour->GetDimensions();
    // Pixels are paired by index with no scaling, so unequal sizes would mismatch rows or read
    // past the smaller bitmap.
    if (size != alpha->GetDimensions()) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error,
                                "Bitmap utilities: cannot merge a %d x %d colour bitmap with a %d x %d alpha bitmap.",
                                size.x, size.y, alpha->GetDimensions().x, alpha->GetDimensions().y);
        return nullptr;
    }
    const bool grey = IsGrey(colour->GetFormat());
    KIV::Core::Reference<Bitmap> result =
        KIV::Core::AdoptReference(new Bitmap(size, grey ? FORMAT_L8A8 : FORMAT_R8G8B8A8, nullptr, true, true));
    // Valid sources can still give a result too large to hold: a 16384 x 16384 FORMAT_L8 picture
    // fits, but its FORMAT_L8A8 result needs twice the bytes.
    if (result->IsEmpty()) {
        return nullptr;
    }
    const int colourStep = GetBytesPerPixel(colour->GetFormat());
    const int alphaStep = GetBytesPerPixel(alpha->GetFormat());
    const unsigned count = static_cast<unsigned>(size.x) * static_cast<unsigned>(size.y);
    const unsigned char* c = colour->GetData();
    const unsigned char* a = alpha->GetData();
    unsigned char* out = result->GetData();
    // Each source advances by its own pixel size, while out moves 2 bytes for a grey result and 4
    // for a coloured one, matching the format chosen above.
    for (unsigned i = 0; i < count; ++i, c += colourStep, a += alphaStep) {
        const Texel colourTexel = ReadTexel(colour->GetFormat(), c);
        const unsigned char alphaValue = ReadTexel(alpha->GetFormat(), a).a;
        if (grey) {
            *out++ = colourTexel.r;
        } else {
            *out++ = colourTexel.r;
            *out++ = colourTexel.g;
            *out++ = colourTexel.b;
        }
        *out++ = alphaValue;
    }
    // Hands the one reference to the caller; until here the early return leaves it to the
    // Reference to drop.
    return result.Release();
}

Bitmap* Utilities::StripColour(Bitmap* bitmap)
{
    if (!CheckSource(bitmap, "source")) {
        return nullptr;
    }
    const KIV::Core::Vector2<int>& size = bitmap->GetDimensions();
    KIV::Core::Reference<Bitmap> result = KIV::Core::AdoptReference(new Bitmap(size, FORMAT_A8, nullptr, true, true));
    if (result->IsEmpty()) {
        return nullptr;
    }
    const int step = GetBytesPerPixel(bitmap->GetFormat());
    const unsigned count = static_cast<unsigned>(size.x) * static_cast<unsigned>(size.y);
    const unsigned char* in = bitmap->GetData();
    unsigned char* out = result->GetData();
    for (unsigned i = 0; i < count; ++i, in += step) {
        // FORMAT_A8 takes one byte a pixel, so the pixel index is also the byte offset.
        out[i] = ReadTexel(bitmap->GetFormat(), in).a;
    }
    return result.Release();
}

}
