// The "file" protocol: existence check, then a StreamFile opened with the caller's mode.
#include "system/StreamProtocolFile.h"

#include "system/FileUtilities.h"
#include "system/StreamFile.h"

#include "core/Reference.h"
#include "core/StreamListener.h"

namespace KIV::System
{

StreamProtocolFile::StreamProtocolFile(const KIV::Core::String& protocolId,
                                       const KIV::Core::String& basePath, int priority)
    : KIV::Core::StreamProtocol(protocolId, priority), basePath(basePath)
{
}

KIV::Core::Stream* StreamProtocolFile::OpenStream(const KIV::Core::URL& url,
                                                  KIV::Core::Stream::StreamMode mode,
                                                  KIV::Core::StreamListener* listener)
{
    KIV::Core::URL fileURL(url);
    if (!basePath.Empty()) {
        fileURL.PrefixPath(basePath);
    }

    FileUtilities::FileAttributes attributes;
    if (!FileUtilities::GetFileAttributes(attributes, fileURL)) {
        return nullptr;
    }

    // Checked before the stream exists: a refused mode tells no listener, so no listener
    // would take the stream's reference either.
    if (!StreamFile::IsSupportedMode(int(mode))) {
        return nullptr;
    }

    KIV::Core::Reference<StreamFile> stream = KIV::Core::AdoptReference(new StreamFile());
    if (listener) {
        stream->AttachListener(listener);
    }
    if (!stream->Open(fileURL, mode)) {
        if (listener) {
            stream.Release();  // the listener heard the failure and took the reference
        }
        return nullptr;
    }
    return stream.Release();
}

}
