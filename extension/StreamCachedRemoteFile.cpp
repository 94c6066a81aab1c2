/*
 * Delivers a remote file in two stages: Open queues a task that brings the file into the disk
 * cache, and OnTaskComplete later opens the cached copy, to which length, position, seek and read
 * calls are forwarded. Until that copy exists, those calls answer as an empty stream at its end.
 * The fetching flag ties the stream's reference on itself to the one outstanding task.
 */
#include "extension/StreamCachedRemoteFile.h"

#include "extension/AsyncTaskFetchCachedRemoteFile.h"
#include "extension/AsyncTaskManager.h"
#include "extension/CacheManager.h"

#include "core/Log.h"

namespace KIV::Extension
{

using KIV::Core::Stream;

StreamCachedRemoteFile::StreamCachedRemoteFile(const KIV::Core::URL& base_url, int revision)
    : baseURL(base_url), revision(revision)
{
}

StreamCachedRemoteFile::~StreamCachedRemoteFile() = default;

bool StreamCachedRemoteFile::Open(const KIV::Core::URL& url, Stream::StreamMode mode)
{
    ready = false;
    const int bits = static_cast<int>(mode);
    // A second Open is refused until the earlier task has completed, even after Close, because the
    // key and the self-reference serve one task at a time.
    if ((bits & (static_cast<int>(StreamMode::Write) | static_cast<int>(StreamMode::Append))) != 0 || fetching) {
        return false;
    }
    SetStreamDetails(url, bits | StreamMode::Remote);
    key = url.GetPathedFileName();
    blockCaching = false;

    AsyncTaskFetchCachedRemoteFile* task = new AsyncTaskFetchCachedRemoteFile(baseURL, revision, key, this);
    task->AttachListener(this);
    if (!AsyncTaskManager::AddTask(task)) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "Unable to queue the fetch of remote stream %s%s; the task manager is not started.",
                                baseURL.GetURL().CString(), key.CString());
        delete task;
        SetStreamDetails(url, 0);
        return false;
    }
    // The task reports to this stream: it must outlive the task whoever else lets go of it.
    AddReference();
    fetching = true;
    return true;
}

void StreamCachedRemoteFile::OnTaskComplete(AsyncTask* task)
{
    task->DetachListener(this);
    ready = true;
    // A stream closed while its task ran wants nothing more.
    if (GetStreamMode() != 0) {
        // The empty hash and -1 accept whatever copy the cache holds, so an older copy still
        // serves when the fetch brought no new one.
        cachedCopy = KIV::Core::AdoptReference(CacheManager::Fetch(key, KIV::Core::String(), -1));
        if (!cachedCopy) {
            NotifyError(StreamError::OpenFailed);
        } else {
            KIV::Core::Reference<Stream> self(this);  // a listener may release the stream while it is told
            NotifyOpen();
        }
    }
    if (fetching) {
        fetching = false;
        // This comes last: it may drop the final reference and destroy the stream, so no member
        // may be touched after it.
        RemoveReference();
    }
}

void StreamCachedRemoteFile::Close()
{
    Stream::Close();
    if (cachedCopy) {
        ready = false;
        // The copy is let go before its entry is invalidated, so this stream no longer holds the
        // file when it is deleted.
        cachedCopy.Reset();
        if (blockCaching) {
            CacheManager::InvalidateCacheEntry(key);
        }
    }
}

bool StreamCachedRemoteFile::IsEOS() const
{
    return !cachedCopy || cachedCopy->IsEOS();
}

unsigned StreamCachedRemoteFile::Length() const
{
    return cachedCopy ? cachedCopy->Length() : 0;
}

unsigned StreamCachedRemoteFile::Tell() const
{
    return cachedCopy ? cachedCopy->Tell() : 0;
}

bool StreamCachedRemoteFile::Seek(long offset, int origin)
{
    return cachedCopy && cachedCopy->Seek(offset, origin);
}

unsigned StreamCachedRemoteFile::Read(void* buffer, unsigned n)
{
    return cachedCopy ? cachedCopy->Read(buffer, n) : 0;
}

unsigned StreamCachedRemoteFile::Write(const void*, unsigned)
{
    return 0;
}

unsigned StreamCachedRemoteFile::Truncate(unsigned)
{
    return 0;
}

bool StreamCachedRemoteFile::IsReadReady()
{
    return ready;
}

bool StreamCachedRemoteFile::IsWriteReady()
{
    return false;
}

}
