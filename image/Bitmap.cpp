// Bitmap storage: own, adopted or wrapped pixels, with bounded dimensions.
#include "image/Bitmap.h"

#include "core/Log.h"

#include <cstring>
#include <new>
#include <utility>

namespace KIV::Image
{

// Holds a pixel pointer with its size, format and a flag for whether the bytes are deleted with
// it. The sized constructor and Allocate both ask ComputeDataSize before they touch any field, so
// a refused size changes nothing. Release is where held pixels are freed; the destructor and
// Allocate go through it.
Bitmap::Bitmap() = default;

Bitmap::Bitmap(const KIV::Core::Vector2<int>& size, Format format, unsigned char* pixels,
               bool copyPixels, bool ownPixels)
{
    unsigned bytes = 0;
    if (!ComputeDataSize(size, format, bytes)) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error,
                                "Bitmap: %d x %d pixels of format %d cannot be held.", size.x, size.y,
                                static_cast<int>(format));
        if (ownPixels && !copyPixels) {
            delete[] pixels;
        }
        return;
    }
    // Copying ignores ownPixels: the caller's array is never deleted here, even with both flags
    // set.
    if (copyPixels) {
        if (!Allocate(size, format)) {
            return;
        }
        if (pixels) {
            std::memcpy(data, pixels, bytes);
        }
        return;
    }
    dimensions = size;
    this->format = format;
    data = pixels;
    ownsData = ownPixels;
}

Bitmap::~Bitmap()
{
    Release();
}

// The ownership flag must travel with its pointer, or one bitmap would delete wrapped pixels and
// the other leak its own.
void Bitmap::SwapPixels(Bitmap& other)
{
    std::swap(dimensions, other.dimensions);
    std::swap(format, other.format);
    std::swap(data, other.data);
    std::swap(ownsData, other.ownsData);
}

unsigned Bitmap::GetDataSize() const
{
    return static_cast<unsigned>(dimensions.x) * static_cast<unsigned>(dimensions.y) *
           static_cast<unsigned>(GetBytesPerPixel(format));
}

bool Bitmap::Allocate(const KIV::Core::Vector2<int>& size, Format newFormat)
{
    unsigned bytes = 0;
    if (!ComputeDataSize(size, newFormat, bytes)) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error,
                                "Bitmap: %d x %d pixels of format %d cannot be held.", size.x, size.y,
                                static_cast<int>(newFormat));
        return false;
    }
    // Allocated before Release, so running out of memory keeps the old picture.
    unsigned char* storage = new (std::nothrow) unsigned char[bytes]();
    if (!storage) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error,
                                "Bitmap: out of memory for %u bytes of pixels.", bytes);
        return false;
    }
    // Release also clears the size and format, so the new values must be set after it.
    Release();
    data = storage;
    ownsData = true;
    dimensions = size;
    format = newFormat;
    return true;
}

bool Bitmap::ComputeDataSize(const KIV::Core::Vector2<int>& size, Format format, unsigned& bytes)
{
    const int pixelBytes = GetBytesPerPixel(format);
    if (pixelBytes == 0 || size.x <= 0 || size.y <= 0 || size.x > MAX_DIMENSION || size.y > MAX_DIMENSION) {
        return false;
    }
    // Both sides are at most 2^14, so the product fits 64 bits with room to spare.
    const unsigned long long total = static_cast<unsigned long long>(size.x) *
                                     static_cast<unsigned long long>(size.y) *
                                     static_cast<unsigned long long>(pixelBytes);
    // The limit itself is allowed: 16384 x 16384 at one byte a pixel is exactly 268435456 bytes
    // and passes, while three bytes a pixel is refused.
    if (total > MAX_DATA_SIZE) {
        return false;
    }
    bytes = static_cast<unsigned>(total);
    return true;
}

void Bitmap::Release()
{
    // Wrapped pixels are only forgotten, never deleted.
    if (ownsData) {
        delete[] data;
    }
    data = nullptr;
    ownsData = false;
    dimensions = KIV::Core::Vector2<int>();
    format = FORMAT_NONE;
}

}
