/*
 * Hands its stored string to EventManager with each event and deletes itself on detach, so it must
 * come from new.
 */
#include "game/Event.h"

#include "game/EventManager.h"

Event::Event(const KIV::Core::StringBase<char>& value) : value(value) {}

Event::~Event() = default;

void Event::ProcessEvent(Pelvar::Core::Event& event)
{
    EventManager::ProcessCommands(event, value);
}

void Event::OnDetach(Pelvar::Core::Element*)
{
    delete this;
}
