// The button control.
#include "pelvar/controls/ElementFormControlButton.h"

#include "pelvar/core/Event.h"
#include "pelvar/core/KeyCodes.h"

#include <typeinfo>

namespace Pelvar::Controls
{

ElementFormControlButton::ElementFormControlButton(const Pelvar::Core::String& tag) : Element(tag) {}

void ElementFormControlButton::ProcessEvent(Pelvar::Core::Event& event)
{
    Element::ProcessEvent(event);
    // Keyboard-only menus: Enter on the focused button clicks it.
    if (event.GetTargetElement() == this && event.GetPhase() == Pelvar::Core::Event::PHASE_TARGET &&
        event == "keydown" && event.GetParameter<int>("key_identifier", 0) == Pelvar::Core::KEY_ENTER) {
        Click();
    }
}

bool ElementFormControlButton::HasFrameHooks() const
{
    return typeid(*this) != typeid(ElementFormControlButton);
}

}
