// A fixed number of links to live requests, kept by a sound (16) and by a source (4). The
// links never own their request: a request gives its links back when it is destroyed.
#pragma once

#include "audio/Export.h"

#include <vector>

namespace KIV::Audio
{

class ChannelRequest;

class KIV_AUDIO_API RequestLinkPool
{
public:
    struct Link
    {
        ChannelRequest* request = nullptr;
        Link* previous = nullptr;
        Link* next = nullptr;
        bool live = false;
    };

    explicit RequestLinkPool(int capacity);  // all links free; the pool never grows
    RequestLinkPool(const RequestLinkPool&) = delete;
    RequestLinkPool& operator=(const RequestLinkPool&) = delete;

    Link* Take();                            // null when every link is taken
    void GiveBack(Link* link);               // a link that is not live is left alone
    bool Remove(const ChannelRequest* request);  // gives back the link of the request

    Link* First() const { return live; }     // the live links, most recent first
    int GetLiveCount() const { return liveCount; }
    int GetCapacity() const { return int(links.size()); }

private:
    std::vector<Link> links;
    Link* live = nullptr;
    Link* free = nullptr;
    int liveCount = 0;
};

}
