/*
 * Allocates one Event per request and leaves its deletion to Event::OnDetach; FreeInstancer
 * requires the instancer itself to come from new.
 */
#include "game/ui/EventInstancer.h"

#include "game/ui/Event.h"

EventInstancer::~EventInstancer() = default;

Pelvar::Core::EventListener* EventInstancer::MakeEventListener(const Pelvar::Core::String& value)
{
    return new Event(value);
}

void EventInstancer::FreeInstancer()
{
    delete this;
}
