#include "extension/StreamProtocolRemoteFile.h"

#include "extension/AsyncTaskFetchCachedRemoteFile.h"
#include "extension/StreamCachedRemoteFile.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "core/StreamListener.h"
#include "network/StreamHTTP.h"
#include "system/OSLayer.h"

namespace KIV::Extension
{

using KIV::Core::AdoptReference;
using KIV::Core::Reference;
using KIV::Core::Stream;
using KIV::Core::String;

namespace
{

const long POLL_WAIT_MILLISECONDS = 1;

}

StreamProtocolRemoteFile::StreamProtocolRemoteFile(const String& protocol_id, const KIV::Core::URL& base_url,
                                                   int revision, bool direct, int priority)
    : KIV::Core::StreamProtocol(protocol_id, priority), baseURL(base_url), revision(revision), direct(direct)
{
}

Stream* StreamProtocolRemoteFile::OpenStream(const KIV::Core::URL& url, Stream::StreamMode mode,
                                             KIV::Core::StreamListener* listener)
{
    // The stream made here goes to the caller on success, and to the listener with the
    // failure when there is one; otherwise the holder releases it.
    if (!direct) {
        Reference<StreamCachedRemoteFile> stream = AdoptReference(new StreamCachedRemoteFile(baseURL, revision));
        if (listener != nullptr) {
            stream->AttachListener(listener);
        }
        if (!stream->Open(url, mode)) {
            return nullptr;  // no listener was told, so none takes it
        }
        return stream.Release();
    }

    String remote(baseURL.GetURL());
    remote.Append(url.GetPathedFileName());
    Reference<KIV::Network::StreamHTTP> http = AdoptReference(new KIV::Network::StreamHTTP());
    if (listener != nullptr) {
        http->AttachListener(listener);
    }
    // The HTTP stream tells no listener itself: this protocol tells the one it was given.
    auto fail = [&](const char* reason) -> Stream* {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error, "Remote stream %s failed: %s.", remote.CString(),
                                reason);
        if (listener != nullptr) {
            listener->OnStreamError(http.Release(), Stream::StreamError::OpenFailed);  // the listener releases it
        }
        return nullptr;
    };
    if (!http->Open(KIV::Core::URL(remote), mode)) {
        return fail("no connection");
    }
    // The HTTP stream fails by itself once its reply goes silent for its reply time-out;
    // the deadline also ends a reply that trickles on for ever.
    const double deadline = KIV::System::OSLayer::GetElapsedTime() + AsyncTaskFetchCachedRemoteFile::GetTimeout();
    for (;;) {
        http->IsReadReady();
        const KIV::Network::StreamHTTP::HTTPState state = http->GetState();
        if (state == KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE) {
            break;
        }
        if (state == KIV::Network::StreamHTTP::HTTP_STATE_FAILED) {
            return fail("the reply did not complete");
        }
        if (KIV::System::OSLayer::GetElapsedTime() > deadline) {
            return fail("the download took too long");
        }
        KIV::System::OSLayer::Sleep(POLL_WAIT_MILLISECONDS);
    }
    if (http->GetResponseCode() != 200) {
        return fail("the server did not answer 200");
    }
    if (listener != nullptr) {
        listener->OnStreamOpen(http.Get());
    }
    return http.Release();
}

}
