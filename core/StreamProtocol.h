// A factory of streams for one protocol id ("file", "http", ...), asked by the stream
// locator in descending priority. Once registered, the locator owns it.
#pragma once

#include "core/Export.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

namespace KIV::Core
{

class StreamListener;

class KIV_CORE_API StreamProtocol
{
public:
    StreamProtocol(const String& protocolId, int priority);
    virtual ~StreamProtocol();

    // A new stream with one reference for the caller, or null when this protocol cannot
    // open the URL. An asynchronous open reports its end or failure to the listener.
    virtual Stream* OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener) = 0;

    const String& GetProtocolID() const;
    int GetPriority() const;

private:
    String protocolId;
    int priority = 0;
};

}
