// A remote file served through the disk cache. Open returns at once and queues a fetch on
// task stream 0; once the task has completed (on the scheduler's thread) the stream opens
// the cached copy and tells its listeners OnStreamOpen, or OnStreamError(OpenFailed) when
// no copy of the key exists. Reads are served from the cached copy.
//
// The stream keeps a reference on itself from Open until its task has completed, so a
// caller may release it early without leaving the task a dangling stream.
#pragma once

#include "extension/AsyncTask.h"
#include "extension/Export.h"

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

#include <atomic>

namespace KIV::Extension
{

class KIV_EXTENSION_API StreamCachedRemoteFile : public KIV::Core::Stream, public AsyncTaskListener
{
public:
    StreamCachedRemoteFile(const KIV::Core::URL& base_url, int revision);
    ~StreamCachedRemoteFile() override;

    // Closes the stream; releases the cached copy, and deletes it from the cache when the
    // server asked not to cache it.
    void Close() override;
    bool IsEOS() const override;
    unsigned Length() const override;
    unsigned Tell() const override;
    bool Seek(long offset, int origin) override;
    using KIV::Core::Stream::Read;
    unsigned Read(void* buffer, unsigned n) override;
    using KIV::Core::Stream::Write;
    unsigned Write(const void* data, unsigned n) override;  // 0: read only
    unsigned Truncate(unsigned length) override;            // 0
    bool IsReadReady() override;                            // true once the fetch completed
    bool IsWriteReady() override;                           // false

    // Queues the fetch of the URL's pathed file name. False for a mode with the write or
    // append bit, or when the task manager does not take the task (logged); nothing is
    // queued and no listener is told then.
    virtual bool Open(const KIV::Core::URL& url, KIV::Core::Stream::StreamMode mode);

    // The server asked not to cache the file: the copy is deleted when the stream closes.
    // Called from the fetch task's worker thread.
    void BlockCaching() { blockCaching = true; }
    bool IsCachingBlocked() const { return blockCaching; }

    const KIV::Core::String& GetKey() const { return key; }

    void OnTaskComplete(AsyncTask* task) override;

private:
    KIV::Core::String key;
    std::atomic<bool> blockCaching{false};
    std::atomic<bool> ready{false};
    bool fetching = false;                 // the self-reference is held
    KIV::Core::Reference<KIV::Core::Stream> cachedCopy;
    KIV::Core::URL baseURL;
    int revision = 0;
};

}
