// The registry of stream protocols. Protocols are kept in descending priority, a new one
// going before the first of equal or lower priority, so among equals the newest is asked
// first. The locator owns what is registered; its list is changed only while libraries
// load and unload, and takes no lock.
#pragma once

#include "core/Export.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

namespace KIV::Core
{

class StreamListener;
class StreamProtocol;

class KIV_CORE_API StreamLocator
{
public:
    static void AddProtocol(const String& key, StreamProtocol* protocol);  // takes ownership
    static void RemoveProtocol(const String& key);  // deletes every protocol under the key

    // The first stream a protocol of the URL's protocol id opens (one reference for the
    // caller), asked in list order; null when none serves it or all of them fail.
    static Stream* OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener);

private:
    friend class CoreLibraryInitialiser;

    StreamLocator() = delete;

    static void OnLibraryStartup();   // the empty list
    static void OnLibraryShutdown();  // deletes every protocol still registered, then the list
};

}
