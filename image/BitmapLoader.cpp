// Image files as bitmap resources.
#include "image/BitmapLoader.h"

#include "image/Bitmap.h"
#include "image/FileFormat.h"

#include "core/Log.h"

namespace KIV::Image
{

// Passes a stream to the one FileFormat given at construction, whose header bytes go to the base
// class. With a null format the base gets a null header of length 0, and LoadResource refuses
// every resource.
BitmapLoader::BitmapLoader(FileFormat* format)
    : ResourceLoader(format ? format->GetHeader() : nullptr, format ? format->GetHeaderLength() : 0), format(format)
{
}

bool BitmapLoader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    // The cast gives null for a null resource too.
    auto* bitmap = dynamic_cast<Bitmap*>(resource);
    if (!bitmap || !format) {
        KIV::Core::Log::Message("kiv.image", KIV::Core::Log::Error, "Bitmap loader: '%s' is not a bitmap resource.",
                                stream ? stream->GetSourceURL().GetURL().CString() : "");
        return false;
    }
    return format->Decode(bitmap, stream);
}

}
