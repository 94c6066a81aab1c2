// The text input control.
#include "pelvar/controls/ElementFormControlInput.h"

#include "pelvar/controls/ElementFormControlButton.h"
#include "pelvar/core/Box.h"
#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/Drawing.h"
#include "pelvar/core/Event.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"
#include "pelvar/core/KeyCodes.h"
#include "pelvar/core/LayoutEngine.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"
#include "pelvar/core/TextUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace Pelvar::Controls
{

using Pelvar::Core::String;

namespace
{

// Keeps the field's text as 16-bit characters with a caret index between them, edits it from
// events and draws it. ProcessEvent changes the text and caret, then Edited copies the text to the
// "value" attribute and sends "change"; SetValue and attribute changes replace the text without
// that event. The flag writingValue stops the control's own attribute writes from coming back as
// new input. OnRender works out the character positions afresh and keeps only the sideways scroll
// for the next call.
std::string ToUTF8(const std::vector<unsigned short>& characters)
{
    std::string out;
    for (unsigned short c : characters) {
        Pelvar::Core::AppendUTF8(out, c);
    }
    return out;
}

// Counted in the fitting and scrolling sums too, so a caret after the last character still has
// room inside the field.
const float CARET_WIDTH = 1.0f;

// Holds edges, not sizes, with y growing downwards; it serves for pixels and for texture
// coordinates.
struct Rectangle
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// Collects the glyphs of one font page, so that they go out in a single draw call.
struct Quads
{
    std::vector<Pelvar::Core::Vertex> vertices;
    std::vector<int> indices;
};

// Adds a glyph's quad cut to the clip rectangle, its texture coordinates cut in proportion, so
// a glyph on the edge of the field shows only its inner part.
void AddClippedQuad(Quads& quads, const Rectangle& quad, const Rectangle& uv, const Rectangle& clip,
                    Pelvar::Core::Colourb colour)
{
    Rectangle cut{std::max(quad.left, clip.left), std::max(quad.top, clip.top), std::min(quad.right, clip.right),
                  std::min(quad.bottom, clip.bottom)};
    // Also catches a quad of no width or height, so the divisions below never divide by zero.
    if (cut.left >= cut.right || cut.top >= cut.bottom) {
        return;
    }
    // A quad from x 10 to 20 with u from 0.2 to 0.4, cut at x 15, starts at u = 0.2 + 0.2 * 5 / 10
    // = 0.3.
    auto u = [&](float x) { return uv.left + (uv.right - uv.left) * (x - quad.left) / (quad.right - quad.left); };
    auto v = [&](float y) { return uv.top + (uv.bottom - uv.top) * (y - quad.top) / (quad.bottom - quad.top); };
    // Must be read before the corners are added: the indices count from this quad's first vertex.
    int first = static_cast<int>(quads.vertices.size());
    auto corner = [&](float x, float y) {
        Pelvar::Core::Vertex vertex;
        vertex.position = Pelvar::Core::Vector2f(x, y);
        vertex.colour = colour;
        vertex.texCoord = Pelvar::Core::Vector2f(u(x), v(y));
        quads.vertices.push_back(vertex);
    };
    corner(cut.left, cut.top);
    corner(cut.left, cut.bottom);
    corner(cut.right, cut.bottom);
    corner(cut.right, cut.top);
    // Two triangles sharing the diagonal from top left to bottom right; they rely on the order of
    // the corners above.
    for (int index : {0, 1, 2, 0, 2, 3}) {
        quads.indices.push_back(first + index);
    }
}

}

ElementFormControlInput::ElementFormControlInput(const String& tag) : Element(tag) {}

bool ElementFormControlInput::IsTextField() const
{
    // A missing type counts as text, and so does any type other than the two named below.
    String type = GetAttribute("type", "text");
    return !(type == "button") && !(type == "submit");
}

String ElementFormControlInput::GetValue() const
{
    return String(ToUTF8(value).c_str());
}

// Replaces the whole value and sends no "change".
void ElementFormControlInput::SetValue(const String& text)
{
    value.clear();
    Pelvar::Core::DecodeUTF8(std::string(text.CString(), text.Length()), value);
    int limit = maxLength > 0 ? std::min(maxLength, MAXIMUM_LENGTH) : MAXIMUM_LENGTH;
    if (static_cast<int>(value.size()) > limit) {
        value.resize(static_cast<std::size_t>(limit));
    }
    // The caret must never exceed the value's length, since OnRender uses it as an index into the
    // pen positions.
    caret = static_cast<int>(value.size());
    // The attribute receives the text after cutting, so it agrees with the field; the flag makes
    // OnAttributeChange ignore this write.
    writingValue = true;
    SetAttribute("value", GetValue());
    writingValue = false;
    DirtyLayout();
}

void ElementFormControlInput::OnAttributeChange(const String& name)
{
    if (writingValue) {
        return;
    }
    if (name == "maxlength") {
        String text = GetAttribute("maxlength");
        long parsed = std::strtol(text.CString(), nullptr, 10);
        // "5000" becomes 1024; "abc" and "-3" become 0, which means no limit of its own.
        maxLength = parsed > 0 ? static_cast<int>(std::min<long>(parsed, MAXIMUM_LENGTH)) : 0;
        // Cuts a value already present to the new limit; this also moves the caret to the end.
        SetValue(GetValue());
    } else if (name == "value") {
        SetValue(GetAttribute("value"));
    }
}

bool ElementFormControlInput::GetIntrinsicText(String& text) const
{
    text = String(ToUTF8(value).c_str());
    return true;
}

// Call it once the value and caret are both final: a listener may read them, or call SetValue,
// while "change" is being sent.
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
    // Events aimed at other elements, or passing in another phase, must not edit this field.
    if (event.GetTargetElement() != this || event.GetPhase() != Pelvar::Core::Event::PHASE_TARGET) {
        return;
    }
    if (!IsTextField()) {
        ElementFormControlButton::FocusOnPointerMove(*this, event);
        if (event == "keydown" && event.GetParameter<int>("key_identifier", 0) == Pelvar::Core::KEY_ENTER) {
            Click();
        }
        return;
    }
    int length = static_cast<int>(value.size());
    if (event == "keydown") {
        switch (event.GetParameter<int>("key_identifier", 0)) {
        case Pelvar::Core::KEY_BACKSPACE:
            if (caret > 0) {
                // With "abc" and the caret at 2, this removes "b" and leaves "ac" with the caret
                // at 1.
                value.erase(value.begin() + (caret - 1));
                --caret;
                Edited();
            }
            break;
        case Pelvar::Core::KEY_DELETE:
            if (caret < length) {
                // The caret stays put, as the following characters move down to it.
                value.erase(value.begin() + caret);
                Edited();
            }
            break;
        // Caret moves change no text, so they skip Edited and send nothing.
        case Pelvar::Core::KEY_HOME: caret = 0; break;
        case Pelvar::Core::KEY_END: caret = length; break;
        case Pelvar::Core::KEY_LEFT: caret = std::max(0, caret - 1); break;
        case Pelvar::Core::KEY_RIGHT: caret = std::min(length, caret + 1); break;
        default: break;
        }
    } else if (event == "textinput") {
        int character = event.GetParameter<int>("data", 0);
        // No second cap is needed here, as OnAttributeChange already holds maxLength to
        // MAXIMUM_LENGTH.
        int limit = maxLength > 0 ? maxLength : MAXIMUM_LENGTH;
        // Control characters arrive as keys (Backspace, Enter), never as text.
        if (character >= 32 && character != 127 && character <= 0xFFFF && !(character >= 0xD800 && character <= 0xDFFF) &&
            length < limit) {
            // The checks above let the character fit 16 bits without loss and keep out lone
            // surrogate halves.
            value.insert(value.begin() + caret, static_cast<unsigned short>(character));
            ++caret;
            Edited();
        }
    }
}

void ElementFormControlInput::OnRender()
{
    if (!IsTextField()) {
        return;
    }
    const Pelvar::Core::ComputedStyle& style = GetComputedStyle();
    Pelvar::Core::FontFaceHandle* font = Pelvar::Core::LayoutEngine::GetFont(style);
    Pelvar::Core::RenderInterface* render = Pelvar::Core::GetRenderInterface();
    if (font == nullptr || render == nullptr) {
        return;
    }
    // Drawn where the renderer puts this element's own geometry: moved up by the scroll of
    // every ancestor that clips its content.
    float shiftY = 0.0f;
    for (const Pelvar::Core::Element* ancestor = GetParentNode(); ancestor != nullptr;
         ancestor = ancestor->GetParentNode()) {
        if (ancestor->GetComputedStyle().ClipsContent()) {
            shiftY -= ancestor->GetScrollTop();
        }
    }
    const Pelvar::Core::Box& box = GetBox();
    Rectangle content{box.GetContentX(), box.GetContentY() + shiftY, box.GetContentX() + box.contentWidth,
                      box.GetContentY() + shiftY + box.contentHeight};

    // The pen before each character and after the last, as layout places a word.
    std::vector<float> pens(value.size() + 1, 0.0f);
    // Kerning is added before a pen is stored, so it shifts the character itself. Advances of 8
    // and 7 with a kerning of -1 give the pens 0, 7 and 14.
    float pen = 0.0f;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) {
            pen += font->GetKerning(value[i - 1], value[i]);
        }
        pens[i] = pen;
        pen += font->GetGlyph(value[i]).advance;
    }
    pens[value.size()] = pen;

    // A value that fits is aligned by text-align; a longer one scrolls just enough to keep the
    // caret inside the content box, and never past its end.
    float width = box.contentWidth;
    float textWidth = pens.back();
    float alignment = 0.0f;
    // In a field 100 wide, text of 99 fits beside the caret, while text of 99.5 scrolls.
    if (textWidth + CARET_WIDTH <= width) {
        // Drops any scroll left from a longer value, which would otherwise shift the short one.
        scrollLeft = 0.0f;
        if (style.textAlign == Pelvar::Core::ComputedStyle::TextAlign::Centre) {
            alignment = std::floor((width - textWidth) / 2.0f);
        } else if (style.textAlign == Pelvar::Core::ComputedStyle::TextAlign::Right) {
            // Leaves the caret's pixel free at the right edge: width 100 and text 35 start at 64.
            alignment = width - textWidth - CARET_WIDTH;
        }
    } else {
        float caretX = pens[static_cast<std::size_t>(caret)];
        // With width 100, text 150 and the caret at the end, scroll 0 becomes 150 + 1 - 100 = 51.
        // Moving the caret back to 80 keeps 51, as it is still in view; Home brings 0.
        scrollLeft = std::min(scrollLeft, caretX);
        scrollLeft = std::max(scrollLeft, caretX + CARET_WIDTH - width);
        // Pulls the text back after deletions leave a gap at the right. The upper bound is above
        // zero in this branch, as clamp requires.
        scrollLeft = std::clamp(scrollLeft, 0.0f, textWidth + CARET_WIDTH - width);
    }
    // Glyphs and caret both start from this origin, so they shift together.
    float originX = std::round(content.left + alignment - scrollLeft);
    float lineHeight = Pelvar::Core::LayoutEngine::GetLineHeight(style, font);
    float natural = static_cast<float>(font->GetLineHeight());
    float baselineY = std::round(box.GetContentY() + static_cast<float>(font->GetBaseline()) +
                                 (lineHeight - natural) / 2.0f) +
                      shiftY;

    std::map<int, Quads> pages;
    for (std::size_t i = 0; i < value.size(); ++i) {
        float x = originX + pens[i];
        if (x >= content.right) {
            break;
        }
        const Pelvar::Core::GlyphInfo& glyph = font->GetGlyph(value[i]);
        // Blanks have nothing to draw, but their advance is already in the pens.
        if (glyph.page < 0 || glyph.width <= 0 || glyph.height <= 0) {
            continue;
        }
        Rectangle quad{x + static_cast<float>(glyph.left), baselineY - static_cast<float>(glyph.top),
                       x + static_cast<float>(glyph.left + glyph.width),
                       baselineY - static_cast<float>(glyph.top) + static_cast<float>(glyph.height)};
        AddClippedQuad(pages[glyph.page], quad, Rectangle{glyph.u0, glyph.v0, glyph.u1, glyph.v1}, content,
                       style.colour);
    }
    // The pages' textures are asked for last: the glyphs above may have added to them.
    for (auto& [page, quads] : pages) {
        Pelvar::Core::TextureHandle texture = font->GetPageTexture(page);
        // A page can have an empty batch when its glyphs were all clipped away.
        if (texture != 0 && !quads.indices.empty()) {
            render->DrawGeometry(quads.vertices.data(), static_cast<int>(quads.vertices.size()), quads.indices.data(),
                                 static_cast<int>(quads.indices.size()), texture, Pelvar::Core::Vector2f(0.0f, 0.0f));
        }
    }

    if (!IsPseudoClassSet("focus")) {
        return;
    }
    // The caret blinks: on for the first half of every second.
    Pelvar::Core::SystemInterface* system = Pelvar::Core::GetSystemInterface();
    // Without a system interface the time stays 0, so the caret shows steadily.
    float time = system != nullptr ? system->GetElapsedTime() : 0.0f;
    if (time - std::floor(time) >= 0.5f) {
        return;
    }
    // Rounding may put it half a pixel past an edge: it stays inside.
    float caretX = std::round(originX + pens[static_cast<std::size_t>(caret)]);
    caretX = std::max(content.left, std::min(caretX, content.right - CARET_WIDTH));
    // The caret spans the font's natural height, not the line height, and is cut to the content
    // box.
    float caretTop = std::max(content.top, baselineY - static_cast<float>(font->GetBaseline()));
    float caretBottom = std::min(content.bottom, baselineY - static_cast<float>(font->GetBaseline()) + natural);
    Pelvar::Core::Drawing::DrawRectangle(caretX, caretTop, CARET_WIDTH, caretBottom - caretTop, style.colour);
}

}
