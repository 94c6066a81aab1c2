// Sources: playing sounds and keeping track of what they play.
#include "audio/Source.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"

namespace KIV::Audio
{

// Gets requests from sounds, ties them to this source through a link and their origin, and flags
// the linked ones when volume or pitch changes.
Source::Source() = default;

Source::~Source()
{
    // The requests live on under their owners and the per-frame update.
    for (RequestLinkPool::Link* link = links.First(); link; link = link->next) {
        if (link->request) {
            // A request can outlive the source and must not keep a pointer to it.
            link->request->origin = nullptr;
        }
    }
}

// Returns the request without starting it; that is left to the caller.
ChannelRequest* Source::Play(Sound* sound)
{
    if (!sound) {
        return nullptr;
    }
    // Taken first, so that a source with no free link fails before a request exists.
    RequestLinkPool::Link* link = links.Take();
    if (!link) {
        return nullptr;
    }
    ChannelRequest* request = sound->GenerateChannelRequest();
    if (!request) {
        links.GiveBack(link);
        return nullptr;
    }
    link->request = request;
    request->origin = this;
    return request;
}

void Source::SetVolume(float value)
{
    volume = value;
    MarkRequests(ChannelRequest::CHANGE_VOLUME);
}

void Source::SetPitch(float value)
{
    pitch = value;
    MarkRequests(ChannelRequest::CHANGE_PITCH);
}

void Source::MarkRequests(int flags)
{
    for (RequestLinkPool::Link* link = links.First(); link; link = link->next) {
        if (link->request) {
            link->request->SetFlag(flags);
        }
    }
}

}
