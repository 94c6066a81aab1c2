// The stream protocol of local files, registered for "file" when the library loads, so every
// URL without another protocol -- a plain path included -- opens through it. It opens only
// files that exist, in every mode: it never creates one (writers of new files make a
// StreamFile themselves).
#pragma once

#include "system/Export.h"

#include "core/StreamProtocol.h"
#include "core/String.h"

namespace KIV::System
{

class KIV_SYSTEM_API StreamProtocolFile : public KIV::Core::StreamProtocol
{
public:
    // basePath, when not empty, is put in front of every URL's path.
    StreamProtocolFile(const KIV::Core::String& protocolId, const KIV::Core::String& basePath,
                       int priority);

    // Opens at once, inside the call. With a listener, the listener is told and owns the
    // stream's reference (it may already have released it): the result then only tells
    // success (non-null) from failure (null). Without one, the caller owns the returned
    // stream. A missing file gives null and tells nobody; a file that exists but does not
    // open tells the listener OpenFailed and gives null.
    KIV::Core::Stream* OpenStream(const KIV::Core::URL& url, KIV::Core::Stream::StreamMode mode,
                                  KIV::Core::StreamListener* listener) override;

    const KIV::Core::String& GetBasePath() const { return basePath; }

private:
    KIV::Core::String basePath;
};

}
