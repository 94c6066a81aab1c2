/*
 * Brings one remote file into the cache on a worker thread. Run first asks CacheManager whether
 * the stored copy has the wanted revision; if not, it opens an HTTP stream and polls it until it
 * ends, is refused or runs out of time. The cache file is made only once a reply is ready, and
 * each piece goes straight from the HTTP stream into it. Success needs no call: the file's release
 * at the end of Run records it, so a bad download must be discarded before that.
 */
#include "extension/AsyncTaskFetchCachedRemoteFile.h"

#include "extension/CacheManager.h"
#include "extension/StreamCachedFile.h"
#include "extension/StreamCachedRemoteFile.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "network/StreamHTTP.h"
#include "system/OSLayer.h"

#include <atomic>

namespace KIV::Extension
{

using KIV::Core::String;

namespace
{

// The most one Read may move, so the deadline is checked again between pieces.
const unsigned COPY_PIECE_SIZE = 1048576;
const long IDLE_WAIT_MILLISECONDS = 10;

// Atomic because a worker may read it while another thread sets it.
std::atomic<double> downloadTimeout{300.0};

}

// Must be made with new, since the manager deletes it. Tasks of one stream run in turn, so a
// second request for the same key and revision normally finds the first one's copy.
AsyncTaskFetchCachedRemoteFile::AsyncTaskFetchCachedRemoteFile(const KIV::Core::URL& base_url, int revision,
                                                               const String& key, StreamCachedRemoteFile* stream)
    : AsyncTask(0, true), baseURL(base_url), revision(revision), key(key), stream(stream)
{
}

// A download under way keeps the deadline Run worked out at its start.
void AsyncTaskFetchCachedRemoteFile::SetTimeout(double seconds)
{
    downloadTimeout = seconds;
}

double AsyncTaskFetchCachedRemoteFile::GetTimeout()
{
    return downloadTimeout;
}

void AsyncTaskFetchCachedRemoteFile::OnComplete()
{
}

void AsyncTaskFetchCachedRemoteFile::Run()
{
    int storedRevision = 0;
    // Equality is required, not a minimum: stored revision 5 does not satisfy a request for 3.
    if (CacheManager::VerifyCacheEntry(key, nullptr, &storedRevision) && storedRevision == revision) {
        return;  // the cached copy is current
    }
    // A stored copy of another revision keeps its own revision until a new download has
    // been recorded: stamping it first would pass old content off as new if the download
    // then failed.

    String remote(baseURL.GetURL());
    // Joined without a separator: base "data/" and key "d/f.dat" give "data/d/f.dat".
    remote.Append(key);
    KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Info, "Opening remote stream %s.", remote.CString());

    KIV::Core::Reference<KIV::Network::StreamHTTP> http = KIV::Core::AdoptReference(new KIV::Network::StreamHTTP());
    if (!http->Open(KIV::Core::URL(remote), KIV::Core::Stream::StreamMode::Read)) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error, "Unable to connect for remote stream %s.",
                                remote.CString());
        return;
    }

    // Counted from after Open: at 40 seconds elapsed, the default limit gives 340.
    const double deadline = KIV::System::OSLayer::GetElapsedTime() + downloadTimeout.load();
    KIV::Core::Reference<StreamCachedFile> file;  // releasing it closes it, which records a complete download
    bool refused = false;
    bool timedOut = false;
    while (!http->IsEOS()) {
        if (KIV::System::OSLayer::GetElapsedTime() > deadline) {
            timedOut = true;
            break;
        }
        if (!http->IsReadReady()) {
            KIV::System::OSLayer::Sleep(IDLE_WAIT_MILLISECONDS);
            continue;
        }
        if (!file) {
            // An error page is no copy of the file.
            if (http->GetResponseCode() != 200) {
                refused = true;
                break;
            }
            if (http->GetHeader("Cache-Control") == "no-cache") {
                stream->BlockCaching();
            }
            file = KIV::Core::AdoptReference(CacheManager::Cache(key, http->GetHeader("X-KIVXHash"), revision));
            if (!file) {
                KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                        "Unable to create a cache file for remote stream %s.", remote.CString());
                break;
            }
        }
        http->Read(file.Get(), COPY_PIECE_SIZE);
    }

    // The stream can end before its reply is complete, so reaching its end is not enough.
    const bool complete = http->GetState() == KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE &&
                          http->GetResponseCode() == 200 && !refused && !timedOut;
    if (refused) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "Remote stream %s answered %d; nothing was cached.", remote.CString(),
                                http->GetResponseCode());
    } else if (timedOut) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "Remote stream %s took longer than %.0f seconds; nothing was cached.", remote.CString(),
                                downloadTimeout.load());
    } else if (file && !complete) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "Remote stream %s ended before its reply was complete; nothing was cached.",
                                remote.CString());
    }
    if (file && !complete) {
        file->Discard();
    }
}

}
