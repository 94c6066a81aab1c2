/*
 * Passes its stored command text to EventManager::ProcessCommands at each firing; OnDetach deletes
 * it, so instances must come from new.
 */
#include "game/ui/Event.h"

#include "game/ui/EventManager.h"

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
