// Image files as textures, and image files decoded ahead of their loads.
#include "render/TextureLoader.h"

#include "render/ImagePreload.h"
#include "render/RendererState.h"
#include "render/TextureStatic.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/StreamLocator.h"
#include "image/Bitmap.h"
#include "image/FileFormat.h"
#include "image/Format.h"
#include "system/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>

namespace KIV::Render
{

namespace
{

// The first image format whose header the stream starts with, as the resource manager tries
// the texture loaders: in the image library's order, a format without header bytes taking any
// stream.
KIV::Image::FileFormat* ChooseFormat(KIV::Core::Stream* stream)
{
    std::vector<unsigned char> header;
    unsigned delivered = 0;
    for (unsigned int i = 0; i < KIV::Image::GetNumFileFormats(); ++i) {
        KIV::Image::FileFormat* format = KIV::Image::GetFileFormat(static_cast<int>(i));
        const unsigned length = static_cast<unsigned>(format->GetHeaderLength());
        if (header.size() < length) {
            header.assign(length, 0);
            delivered = stream->Peek(header.data(), length);
        }
        if (delivered < length) {
            continue;
        }
        if (length == 0 || std::memcmp(header.data(), format->GetHeader(), length) == 0) {
            return format;
        }
    }
    return nullptr;
}

void DecodeEntries(ImagePreload* work)
{
    for (std::size_t i = work->next++; i < work->entries.size(); i = work->next++) {
        ImagePreloadEntry& entry = work->entries[i];
        KIV::Core::Reference<KIV::Core::Stream> stream = std::move(entry.stream);
        KIV::Image::FileFormat* format = ChooseFormat(stream.Get());
        auto bitmap = KIV::Core::AdoptReference(new KIV::Image::Bitmap());
        const bool decoded = format && format->Decode(bitmap.Get(), stream.Get());
        stream = nullptr;
        if (!decoded) {
            bitmap = nullptr;
        }
        std::lock_guard<std::mutex> guard(work->lock);
        entry.format = format;
        entry.bitmap = std::move(bitmap);
        entry.decoded = decoded;
        entry.finished = true;
        work->finished.notify_all();
    }
}

// The preloaded entry for the URL when it was decoded, or failed to decode, with `format`,
// waiting for its thread; null when the URL is not preloaded with that format or was taken.
ImagePreloadEntry* TakePreloaded(const KIV::Core::URL& url, const KIV::Image::FileFormat* format)
{
    const RendererState* state = FindRendererState();
    ImagePreload* preload = state ? state->imagePreload.get() : nullptr;
    if (!preload) {
        return nullptr;
    }
    for (ImagePreloadEntry& entry : preload->entries) {
        if (entry.taken || entry.url.GetURL() != url.GetURL()) {
            continue;
        }
        std::unique_lock<std::mutex> guard(preload->lock);
        preload->finished.wait(guard, [&entry] { return entry.finished; });
        if (entry.format != format) {
            return nullptr;  // the manager chose another loader: it reads the stream itself
        }
        entry.taken = true;
        return &entry;
    }
    return nullptr;
}

}

Texture2DStaticLoader::Texture2DStaticLoader(KIV::Image::FileFormat* format)
    : ResourceLoader(format ? format->GetHeader() : nullptr, format ? format->GetHeaderLength() : 0), format(format)
{
}

bool Texture2DStaticLoader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    auto* texture = dynamic_cast<Texture2DStatic*>(resource);
    if (!texture || !format) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture loader: '%s' is not a static 2D texture or has no image format.",
                                stream ? stream->GetSourceURL().GetURL().CString() : "");
        return false;
    }
    KIV::Core::Reference<KIV::Image::Bitmap> bitmap;
    if (ImagePreloadEntry* preloaded = TakePreloaded(stream->GetSourceURL(), format)) {
        if (!preloaded->decoded) {
            return false;
        }
        bitmap = std::move(preloaded->bitmap);
    } else {
        bitmap = KIV::Core::AdoptReference(new KIV::Image::Bitmap());
        if (!format->Decode(bitmap.Get(), stream)) {
            return false;
        }
    }
    // A bitmap of alpha alone (A8) gives the texture no colour.
    const KIV::Image::Format layout = bitmap->GetFormat();
    if (KIV::Image::IsColourFormat(layout) && layout != KIV::Image::FORMAT_A8) {
        texture->SetColourSource(bitmap.Get(), 0);
    }
    if (KIV::Image::HasAlpha(layout)) {
        texture->SetAlphaSource(bitmap.Get(), 0);
    }
    // The upload's result is the load's: a texture that failed to upload is no loaded texture.
    // (The texture held references of its own on the bitmap while it needed it.)
    return texture->Allocate();
}

void RegisterTextureLoaders()
{
    for (unsigned int i = 0; i < KIV::Image::GetNumFileFormats(); ++i) {
        KIV::System::ResourceManager::RegisterLoader<Texture2DStatic>(
            new Texture2DStaticLoader(KIV::Image::GetFileFormat(static_cast<int>(i))));
    }
}

void BeginImagePreload(const std::vector<KIV::Core::URL>& urls, int threads)
{
    EndImagePreload();
    auto work = std::make_unique<ImagePreload>();
    work->entries.reserve(urls.size());
    for (const KIV::Core::URL& url : urls) {
        ImagePreloadEntry entry;
        entry.url = url;
        entry.stream = KIV::Core::AdoptReference(
            KIV::Core::StreamLocator::OpenStream(url, KIV::Core::Stream::StreamMode::Read, nullptr));
        if (entry.stream) {
            work->entries.push_back(entry);
        }
    }
    const std::size_t count = std::min<std::size_t>(work->entries.size(), threads > 0 ? threads : 1);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            work->threads.emplace_back(DecodeEntries, work.get());
        } catch (const std::system_error& error) {
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Warning,
                                    "Image preload: a decoding thread could not be started: %s.",
                                    error.what());
            break;
        }
    }
    if (work->threads.empty()) {
        return;  // the entries let go of their streams
    }
    GetRendererState().imagePreload = std::move(work);
}

void EndImagePreload()
{
    if (RendererState* state = FindRendererState()) {
        state->imagePreload.reset();
    }
}

ImagePreload::~ImagePreload()
{
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}
