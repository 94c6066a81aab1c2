// The links of a sound or a source to its live requests.
#include "audio/RequestLinkPool.h"

namespace KIV::Audio
{

// Threads the links of one vector onto two lists, free and live. Take moves a link from the first
// to the second and GiveBack returns it, both without allocating. Callers hold pointers into the
// vector, so it must not be resized.
RequestLinkPool::RequestLinkPool(int capacity) : links(capacity > 0 ? capacity : 0)
{
    for (Link& link : links) {
        link.next = free;
        free = &link;
    }
}

RequestLinkPool::Link* RequestLinkPool::Take()
{
    Link* link = free;
    if (!link) {
        return nullptr;
    }
    free = link->next;
    link->request = nullptr;
    link->previous = nullptr;
    link->next = live;
    link->live = true;
    if (live) {
        live->previous = link;
    }
    live = link;
    ++liveCount;
    return link;
}

void RequestLinkPool::GiveBack(Link* link)
{
    // Putting a free link on the free list again would let Take hand it out twice.
    if (!link || !link->live) {
        return;
    }
    if (link->previous) {
        link->previous->next = link->next;
    } else {
        live = link->next;
    }
    if (link->next) {
        link->next->previous = link->previous;
    }
    link->request = nullptr;
    link->previous = nullptr;
    link->live = false;
    link->next = free;
    free = link;
    --liveCount;
}

bool RequestLinkPool::Remove(const ChannelRequest* request)
{
    for (Link* link = live; link; link = link->next) {
        if (link->request == request) {
            // GiveBack redirects the link's next pointer into the free list, so the walk must end
            // here.
            GiveBack(link);
            return true;
        }
    }
    return false;
}

}
