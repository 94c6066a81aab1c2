// Receives events from the elements it is added to. The library never owns a listener: it
// calls OnAttach once when a registration is made and OnDetach once when it ends (removal,
// or the element going away), and never touches the listener after OnDetach, so a listener
// may delete itself there.
#pragma once

#include "pelvar/core/Export.h"

namespace Pelvar::Core
{

class Element;
class Event;

class PELVAR_CORE_API EventListener
{
public:
    virtual ~EventListener();
    virtual void ProcessEvent(Event& event) = 0;
    virtual void OnAttach(Element* element);
    virtual void OnDetach(Element* element);
};

}
