// A button: takes focus by Tab and by the mouse, and Enter on it clicks it.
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
};

}
