// A button: takes focus by Tab, by a press of the mouse and by the pointer moving onto it,
// and Enter on it clicks it.
#pragma once

#include "pelvar/controls/Export.h"

#include "pelvar/core/Element.h"

namespace Pelvar::Controls
{

class PELVAR_CONTROLS_API ElementFormControlButton : public Pelvar::Core::Element
{
public:
    explicit ElementFormControlButton(const Pelvar::Core::String& tag);

    void ProcessEvent(Pelvar::Core::Event& event) override;
    bool IsFocusable() const override { return true; }
    bool IsTabStop() const override { return true; }
    // Its hooks are Element's; a type derived from it may have its own.
    bool HasFrameHooks() const override;

    // Gives the button the focus when a "mousemove" reaching it says the pointer moved onto
    // it, so the button Enter presses is the one the pointer chose. A pointer that merely
    // lies over it moves no focus, nor does one passing while a text field has the focus:
    // what is typed there must not go astray. Button-type inputs share it.
    static void FocusOnPointerMove(Pelvar::Core::Element& button, Pelvar::Core::Event& event);
};

}
