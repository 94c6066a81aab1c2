// The text input: a one-line value with a caret, edited by typed characters, Backspace,
// Delete, Home, End and the Left and Right arrows; "maxlength" limits the characters. The
// field draws its value itself, on one line cut to its content box, and scrolls it sideways
// so the caret stays in view. With the type "button" or "submit" it is a push button showing
// its value instead. Edits send "change" with the parameter "value".
#pragma once

#include "pelvar/controls/Export.h"

#include "pelvar/core/Element.h"

#include <string>
#include <vector>

namespace Pelvar::Controls
{

class PELVAR_CONTROLS_API ElementFormControlInput : public Pelvar::Core::Element
{
public:
    explicit ElementFormControlInput(const Pelvar::Core::String& tag);

    Pelvar::Core::String GetValue() const;
    void SetValue(const Pelvar::Core::String& value);  // cut to the maximum length; caret at the end
    int GetMaxLength() const { return maxLength; }     // characters; 0 means no limit
    int GetCaretIndex() const { return caret; }        // in characters, 0 to the value's length
    bool IsTextField() const;                          // false for the button types

    void ProcessEvent(Pelvar::Core::Event& event) override;
    void OnRender() override;
    bool IsFocusable() const override { return true; }
    bool IsTabStop() const override { return true; }
    void OnAttributeChange(const Pelvar::Core::String& name) override;
    bool GetIntrinsicText(Pelvar::Core::String& text) const override;
    bool DrawsIntrinsicText() const override { return IsTextField(); }

    static constexpr int MAXIMUM_LENGTH = 1024;  // a field never holds more, whatever maxlength says

private:
    void Edited();

    std::vector<unsigned short> value;
    int caret = 0;
    float scrollLeft = 0.0f;  // pixels of the value hidden to the left of the content box
    int maxLength = 0;
    bool writingValue = false;
};

}
