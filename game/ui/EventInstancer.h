// Makes the game's Event listener for each event attribute of a loaded document. Registered
// once at start-up; the UI library's factory keeps it alive until the library shuts down.
#pragma once

#include "pelvar/core/EventListenerInstancer.h"

class EventInstancer : public Pelvar::Core::EventListenerInstancer
{
public:
    ~EventInstancer() override;

    // A new Event holding a copy of the value; it deletes itself when detached.
    Pelvar::Core::EventListener* MakeEventListener(const Pelvar::Core::String& value) override;
    void FreeInstancer() override;  // deletes the instancer
};
