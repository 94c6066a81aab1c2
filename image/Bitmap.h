// A decoded picture: dimensions, a pixel layout and the pixel bytes, rows top row first and
// tightly packed (a row is width times the layout's bytes, with no padding). A bitmap is a
// shared resource: it is made with one reference and deletes itself when the last goes.
//
//     Reference<Bitmap> glyphs = AdoptReference(new Bitmap(size, FORMAT_R8G8B8A8, pixels, false, false));  // wraps pixels
//     texture->SetColourSource(glyphs.Get(), 0);  // the texture takes a reference of its own
//
// Pixel storage is either the bitmap's own or the caller's, as the constructor's flags say.
// Dimensions are bounded (MAX_DIMENSION a side, MAX_DATA_SIZE bytes in all), so decoders that
// size a bitmap from a file's header never allocate more than that.
#pragma once

#include "image/Export.h"
#include "image/Format.h"

#include "core/Vector2.h"
#include "system/Resource.h"

namespace KIV::Image
{

class KIV_IMAGE_API Bitmap : public KIV::System::Resource
{
public:
    static constexpr int MAX_DIMENSION = 16384;
    static constexpr unsigned MAX_DATA_SIZE = 256u << 20;

    Bitmap();  // empty (0 by 0, no format): something to decode into
    // copyPixels: the bitmap allocates storage of its own for the size, filled from pixels
    //     when they are given, zero otherwise.
    // ownPixels (without copyPixels): the bitmap adopts pixels, made with new[], and deletes
    //     them; with neither flag it only wraps them, and the caller keeps them alive and
    //     unchanged for as long as the bitmap is used.
    // Dimensions that are negative or over the bounds leave the bitmap empty (logged); an
    // adopted buffer is then deleted at once.
    Bitmap(const KIV::Core::Vector2<int>& size, Format format, unsigned char* pixels,
           bool copyPixels, bool ownPixels);
    ~Bitmap() override;

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    const KIV::Core::Vector2<int>& GetDimensions() const { return dimensions; }
    Format GetFormat() const { return format; }
    unsigned char* GetData() { return data; }
    const unsigned char* GetData() const { return data; }
    unsigned GetDataSize() const;  // width x height x the layout's bytes per pixel
    bool IsEmpty() const { return data == nullptr; }

    // Replaces the contents with zeroed storage of the bitmap's own. False (logged, contents
    // left as they were) when the dimensions are out of bounds or the format has no size.
    bool Allocate(const KIV::Core::Vector2<int>& size, Format format);

    // Exchanges the pictures of two bitmaps: dimensions, format and pixel storage, with whether
    // each owns it. References and listeners stay with each bitmap.
    void SwapPixels(Bitmap& other);

    // True when the dimensions are positive and within the bounds for the format; the byte
    // count is stored in size.
    static bool ComputeDataSize(const KIV::Core::Vector2<int>& size, Format format, unsigned& bytes);

private:
    void Release();

    KIV::Core::Vector2<int> dimensions;
    Format format = FORMAT_NONE;
    unsigned char* data = nullptr;
    bool ownsData = false;
};

}
