// A stream protocol serving files of a web server below a base URL, either through the disk
// cache (the stream returns at once and tells its listener when the fetch has completed) or
// directly (OpenStream waits for the download and returns the HTTP stream at the start of
// the body). The key of a file, and its path below the base URL, is the opened URL's pathed
// file name: "remote:///d/f.dat" gives "d/f.dat" (a host part of the URL is not used), so
// the base URL's text ends in "/".
//
//     StreamLocator::RegisterProtocol(new StreamProtocolRemoteFile("remote",
//         URL("http://example.org/files/"), 3, false, 10));
//
// Cached mode needs AsyncTaskManager and CacheManager started. Listeners follow the stream
// protocols' rule: a listener that is told (open or error) owns the stream's reference and
// releases it; without a listener the caller owns the returned stream.
#pragma once

#include "extension/Export.h"

#include "core/StreamProtocol.h"
#include "core/URL.h"

namespace KIV::Extension
{

class KIV_EXTENSION_API StreamProtocolRemoteFile : public KIV::Core::StreamProtocol
{
public:
    StreamProtocolRemoteFile(const KIV::Core::String& protocol_id, const KIV::Core::URL& base_url, int revision,
                             bool direct, int priority);
    ~StreamProtocolRemoteFile() override = default;

    // Cached mode: a StreamCachedRemoteFile whose fetch is queued, or null when it cannot
    // be (a write or append mode, no task manager). Direct mode: the HTTP stream once a
    // complete reply with status 200 has arrived (the listener is told OnStreamOpen), or
    // null (the listener is told OnStreamError) when the connection, the reply or its
    // status fails, or the download exceeds the fetch time-out.
    KIV::Core::Stream* OpenStream(const KIV::Core::URL& url, KIV::Core::Stream::StreamMode mode,
                                  KIV::Core::StreamListener* listener) override;

private:
    KIV::Core::URL baseURL;
    int revision = 0;
    bool direct = false;
};

}
