// The text input control.
#include "pelvar/controls/ElementFormControlInput.h"

#include "pelvar/core/Core.h"
#include "pelvar/core/Drawing.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/SystemInterface.h"
#include "pelvar/core/TextUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Pelvar::Controls
{

using Pelvar::Core::String;

namespace
{

const int KEY_BACKSPACE = 69;
const int KEY_ENTER = 72;
const int KEY_END = 88;
const int KEY_HOME = 89;
const int KEY_LEFT = 90;
const int KEY_RIGHT = 92;
const int KEY_DELETE = 99;

std::string ToUTF8(const std::vector<unsigned short>& characters)
{
    std::string out;
    for (unsigned short c : characters) {
        Pelvar::Core::AppendUTF8(out, c);
    }
    return out;
}

}

ElementFormControlInput::ElementFormControlInput(const String& tag) : Element(tag) {}

bool ElementFormControlInput::IsTextField() const
{
    String type = GetAttribute("type", "text");
    return !(type == "button") && !(type == "submit");
}

String ElementFormControlInput::GetValue() const
{
    return String(ToUTF8(value).c_str());
}

void ElementFormControlInput::SetValue(const String& text)
{
    value.clear();
    Pelvar::Core::DecodeUTF8(std::string(text.CString(), text.Length()), value);
    int limit = maxLength > 0 ? std::min(maxLength, MAXIMUM_LENGTH) : MAXIMUM_LENGTH;
    if (static_cast<int>(value.size()) > limit) {
        value.resize(static_cast<std::size_t>(limit));
    }
    caret = static_cast<int>(value.size());
    writingValue = true;
    SetAttribute("value", GetValue());
    writingValue = false;
    DirtyLayout();
}

void ElementFormControlInput::OnAttributeChange(const std::string& name)
{
    if (writingValue) {
        return;
    }
    if (name == "maxlength") {
        String text = GetAttribute("maxlength");
        long parsed = std::strtol(text.CString(), nullptr, 10);
        maxLength = parsed > 0 ? static_cast<int>(std::min<long>(parsed, MAXIMUM_LENGTH)) : 0;
        SetValue(GetValue());
    } else if (name == "value") {
        SetValue(GetAttribute("value"));
    }
}

bool ElementFormControlInput::GetIntrinsicText(std::string& text) const
{
    text = ToUTF8(value);
    return true;
}

void ElementFormControlInput::Edited()
{
    writingValue = true;
    SetAttribute("value", GetValue());
    writingValue = false;
    DirtyLayout();
    KIV::Core::Dictionary parameters;
    KIV::Core::Variant text;
    text.Set(GetValue());
    parameters.Set("value", text);
    DispatchEvent("change", parameters, false, true);
}

void ElementFormControlInput::ProcessEvent(Pelvar::Core::Event& event)
{
    Element::ProcessEvent(event);
    if (event.GetTargetElement() != this || event.GetPhase() != Pelvar::Core::Event::PHASE_TARGET) {
        return;
    }
    if (!IsTextField()) {
        if (event == "keydown" && event.GetParameter<int>("key_identifier", 0) == KEY_ENTER) {
            Click();
        }
        return;
    }
    int length = static_cast<int>(value.size());
    if (event == "keydown") {
        switch (event.GetParameter<int>("key_identifier", 0)) {
        case KEY_BACKSPACE:
            if (caret > 0) {
                value.erase(value.begin() + (caret - 1));
                --caret;
                Edited();
            }
            break;
        case KEY_DELETE:
            if (caret < length) {
                value.erase(value.begin() + caret);
                Edited();
            }
            break;
        case KEY_HOME: caret = 0; break;
        case KEY_END: caret = length; break;
        case KEY_LEFT: caret = std::max(0, caret - 1); break;
        case KEY_RIGHT: caret = std::min(length, caret + 1); break;
        default: break;
        }
    } else if (event == "textinput") {
        int character = event.GetParameter<int>("data", 0);
        int limit = maxLength > 0 ? maxLength : MAXIMUM_LENGTH;
        // Control characters arrive as keys (Backspace, Enter), never as text.
        if (character >= 32 && character != 127 && character <= 0xFFFF && !(character >= 0xD800 && character <= 0xDFFF) &&
            length < limit) {
            value.insert(value.begin() + caret, static_cast<unsigned short>(character));
            ++caret;
            Edited();
        }
    }
}

void ElementFormControlInput::OnRender()
{
    if (!IsTextField() || !IsPseudoClassSet("focus")) {
        return;
    }
    // The caret blinks: on for the first half of every second.
    Pelvar::Core::SystemInterface* system = Pelvar::Core::GetSystemInterface();
    float time = system != nullptr ? system->GetElapsedTime() : 0.0f;
    if (time - std::floor(time) >= 0.5f) {
        return;
    }
    const Pelvar::Core::ComputedStyle& style = GetComputedStyle();
    Pelvar::Core::FontFaceHandle* font = Pelvar::Core::FontDatabase::GetFontFaceHandle(
        style.fontFamily, style.bold, static_cast<int>(style.fontSize + 0.5f));
    std::vector<unsigned short> before(value.begin(), value.begin() + caret);
    float offset = font != nullptr ? font->GetStringWidth(before) : 0.0f;
    float height = font != nullptr ? static_cast<float>(font->GetLineHeight()) : style.fontSize;
    const Pelvar::Core::Box& box = GetBox();
    Pelvar::Core::Drawing::DrawRectangle(std::round(box.GetContentX() + offset), box.GetContentY(), 1.0f, height,
                                         style.colour);
}

}
