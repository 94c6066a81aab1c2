// Makes the listener of an event attribute: every on<type> attribute of a loaded document
// gets MakeEventListener(value), attached to its element for <type>. Listeners are not
// owned by the library (see EventListener).
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include "core/ReferenceCountable.h"

namespace Pelvar::Core
{

class EventListener;

class PELVAR_CORE_API EventListenerInstancer : public KIV::Core::ReferenceCountable
{
public:
    ~EventListenerInstancer() override;

    virtual EventListener* MakeEventListener(const String& value) = 0;  // null: no listener
    virtual void FreeInstancer() = 0;

protected:
    void OnReferenceDeactivate() override;
};

}
