// The button control.
#include "pelvar/controls/ElementFormControlButton.h"

#include "pelvar/controls/ElementFormControlInput.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/KeyCodes.h"

#include <typeinfo>

namespace Pelvar::Controls
{

ElementFormControlButton::ElementFormControlButton(const Pelvar::Core::String& tag) : Element(tag) {}

void ElementFormControlButton::ProcessEvent(Pelvar::Core::Event& event)
{
    Element::ProcessEvent(event);
    FocusOnPointerMove(*this, event);
    // Keyboard-only menus: Enter on the focused button clicks it.
    if (event.GetTargetElement() == this && event.GetPhase() == Pelvar::Core::Event::PHASE_TARGET &&
        event == "keydown" && event.GetParameter<int>("key_identifier", 0) == Pelvar::Core::KEY_ENTER) {
        Click();
    }
}

void ElementFormControlButton::FocusOnPointerMove(Pelvar::Core::Element& button, Pelvar::Core::Event& event)
{
    if (!(event == "mousemove") || event.GetParameter<int>("mouse_moved", 0) == 0) {
        return;
    }
    // The move reaches the button from its text too: the nearest control under the pointer
    // is the one it chose.
    Pelvar::Core::Element* chosen = event.GetTargetElement();
    while (chosen && !chosen->IsFocusable() && !chosen->IsTabStop()) {
        chosen = chosen->GetParentNode();
    }
    Pelvar::Core::Context* context = button.GetContext();
    if (chosen != &button || !context) {
        return;
    }
    const auto* field = dynamic_cast<const ElementFormControlInput*>(context->GetFocusElement());
    if (field && field->IsTextField()) {
        return;
    }
    button.Focus();
}

bool ElementFormControlButton::HasFrameHooks() const
{
    return typeid(*this) != typeid(ElementFormControlButton);
}

}
