// TGA images as the game's sprites and textures reach the image library: a stream decoded by
// the format the library lists last (TGA has no signature, so it takes any stream). A decoded
// bitmap holds exactly its dimensions' worth of pixels.
#include "fuzz/FuzzSupport.h"

#include "image/Bitmap.h"
#include "image/FileFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    KIV::Image::FileFormat* tga = KIV::Image::GetFileFormat(int(KIV::Image::GetNumFileFormats()) - 1);
    FUZZ_CHECK(tga != nullptr && tga->GetHeaderLength() == 0);
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    KIV::Image::Bitmap* bitmap = new KIV::Image::Bitmap();
    if (tga->Decode(bitmap, stream)) {
        const KIV::Core::Vector2<int>& dimensions = bitmap->GetDimensions();
        FUZZ_CHECK(dimensions.x > 0 && dimensions.y > 0 && !bitmap->IsEmpty());
        unsigned bytes = 0;
        FUZZ_CHECK(KIV::Image::Bitmap::ComputeDataSize(dimensions, bitmap->GetFormat(), bytes));
        FUZZ_CHECK(bytes == bitmap->GetDataSize());
        // Every pixel was written: reading them all is defined.
        unsigned sum = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            sum += bitmap->GetData()[i];
        }
        FUZZ_CHECK(sum <= 255u * bytes);
    }
    bitmap->RemoveReference();
    stream->RemoveReference();
    return 0;
}
