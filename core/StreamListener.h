// What a stream tells about an open that ends later, or fails. Listeners are not owned by
// the stream; both callbacks do nothing unless overridden.
#pragma once

#include "core/Export.h"
#include "core/Stream.h"

namespace KIV::Core
{

class KIV_CORE_API StreamListener
{
public:
    virtual ~StreamListener();

    virtual void OnStreamOpen(Stream* stream);
    virtual void OnStreamError(Stream* stream, Stream::StreamError error);
};

}
