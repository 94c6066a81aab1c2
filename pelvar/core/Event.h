// An event on its way through the element tree: capture from the document down to the
// target's parent, the target, then bubble back up. Parameters travel in a dictionary;
// key events carry "key_identifier" (an integer key code in the engine's numbering) and the
// modifier bits as "modifiers".
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include "core/Dictionary.h"
#include "core/Variant.h"

namespace Pelvar::Core
{

class Element;

class PELVAR_CORE_API Event
{
public:
    enum Phase : int
    {
        PHASE_UNKNOWN = 0,
        PHASE_CAPTURE = 1,
        PHASE_TARGET = 2,
        PHASE_BUBBLE = 4,
    };

    Event(Element* target, const String& type, const KIV::Core::Dictionary& parameters, bool interruptible);
    virtual ~Event();

    bool operator==(const String& other) const { return type == other; }
    bool operator==(const char* other) const { return type == other; }
    bool operator!=(const char* other) const { return !(type == other); }

    const String& GetType() const { return type; }
    Element* GetTargetElement() const { return target; }
    Element* GetCurrentElement() const { return current; }
    Phase GetPhase() const { return phase; }

    // Stops the event after the current element; ignored for events that cannot be stopped.
    void StopPropagation();
    bool IsPropagating() const { return propagating; }
    bool IsInterruptible() const { return interruptible; }

    const KIV::Core::Dictionary* GetParameters() const { return &parameters; }
    KIV::Core::Dictionary* GetParameters() { return &parameters; }
    // The parameter converted as Variant::Get converts, else the default.
    template <typename T>
    T GetParameter(const String& key, const T& defaultValue) const;

private:
    friend void SetEventPosition(Event& event, Event::Phase phase, Element* current);

    String type;
    Element* target = nullptr;
    Element* current = nullptr;
    Phase phase = PHASE_UNKNOWN;
    bool interruptible = true;
    bool propagating = true;
    KIV::Core::Dictionary parameters;
};

template <typename T>
T Event::GetParameter(const String& key, const T& defaultValue) const
{
    const KIV::Core::Variant* value = parameters.Get(key);
    T out = defaultValue;
    if (value == nullptr || !value->Get(out)) {
        return defaultValue;
    }
    return out;
}

}
