// Image files decoded ahead of their loads, on threads of their own (BeginImagePreload in
// TextureLoader.h). Private to KIVRender: the renderer's state record holds the one running,
// from BeginImagePreload to EndImagePreload or the renderer's Shutdown.
#pragma once

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/URL.h"
#include "image/Bitmap.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace KIV::Image
{
class FileFormat;
}

namespace KIV::Render
{

// One preloaded file: its stream until a thread decodes it, then the picture or the failure.
struct ImagePreloadEntry
{
    KIV::Core::URL url;
    KIV::Core::Reference<KIV::Core::Stream> stream;    // until the decoding thread is done with it
    KIV::Image::FileFormat* format = nullptr;          // the format the stream's header chose
    KIV::Core::Reference<KIV::Image::Bitmap> bitmap;   // until a load takes it
    bool finished = false;
    bool decoded = false;
    bool taken = false;
};

// Threads take entries in order through `next`; everything else in an entry is read or
// written under the lock once the entry's stream is handed out.
struct ImagePreload
{
    ImagePreload() = default;
    ~ImagePreload();   // waits for the threads; the pictures no load took go with the entries
    ImagePreload(const ImagePreload&) = delete;
    ImagePreload& operator=(const ImagePreload&) = delete;

    std::vector<ImagePreloadEntry> entries;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::thread> threads;
};

}
