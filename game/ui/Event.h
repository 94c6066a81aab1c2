// The listener the UI library asks the game for on every event attribute of a document
// ("onclick", "onload", ...): it keeps the attribute's text and hands it to the command
// interpreter when the event fires. Not to be confused with Pelvar::Core::Event, the event
// itself: always qualify that one.
#pragma once

#include "core/String.h"
#include "pelvar/core/EventListener.h"

class Event : public Pelvar::Core::EventListener
{
public:
    explicit Event(const KIV::Core::StringBase<char>& value);
    ~Event() override;

    void ProcessEvent(Pelvar::Core::Event& event) override;  // EventManager::ProcessCommands
    // The library detaches a listener exactly once, when its registration ends; the listener
    // lives as long as that registration and deletes itself here.
    void OnDetach(Pelvar::Core::Element* element) override;

private:
    KIV::Core::StringBase<char> value;  // the attribute's command text
};
