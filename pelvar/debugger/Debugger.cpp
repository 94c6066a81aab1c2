// The visual debugger's overlay.
#include "pelvar/debugger/Debugger.h"

#include "pelvar/core/Box.h"
#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Drawing.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Pelvar::Debugger
{

namespace
{

using namespace Pelvar::Core;

// Outlines the elements of one context's shown documents and prints a line about the hovered one.
// A single overlay object, created on first use, holds the attached context and the visible flag.
// Initialise attaches it, SetVisible switches it and Shutdown undoes both; since the flag starts
// false, attaching alone shows nothing. OnRender ignores contexts other than the attached one.
// DescribeElement makes the text and can be called without the overlay.
class Overlay : public ContextOverlay
{
public:
    void OnRender(Context* context) override;

    Context* context = nullptr;
    bool visible = false;
};

Overlay& GetOverlay()
{
    static Overlay overlay;
    return overlay;
}

void Outline(Element* element, Colourb colour)
{
    const Box& box = element->GetBox();
    if (box.GetPaddingWidth() > 0.0f && box.GetPaddingHeight() > 0.0f) {
        Drawing::DrawOutline(box.x, box.y, box.GetPaddingWidth(), box.GetPaddingHeight(), 1.0f, colour);
    }
}

void Overlay::OnRender(Context* rendered)
{
    if (!visible || rendered != context) {
        return;
    }
    const Colourb outline{0, 200, 255, 160};
    for (int d = 0; d < rendered->GetNumDocuments(); ++d) {
        ElementDocument* document = rendered->GetDocument(d);
        if (document == nullptr || !document->IsShown()) {
            continue;
        }
        // An explicit stack in place of recursion, so a deep tree does not use up the call stack.
        std::vector<Element*> pending{document};
        while (!pending.empty()) {
            Element* element = pending.back();
            pending.pop_back();
            if (element->GetComputedStyle().display == ComputedStyle::Display::None) {
                // The children are not pushed either, so display: none hides the whole subtree.
                continue;
            }
            if (!(element->GetTagName() == "#text")) {
                Outline(element, outline);
            }
            // Pushed last to first so that the first child is popped first: children a and b go on
            // as b, a and are outlined as a, b, each after its parent.
            for (int i = element->GetNumChildren() - 1; i >= 0; --i) {
                pending.push_back(element->GetChild(i));
            }
        }
    }
    Element* hovered = rendered->GetHoverElement();
    if (hovered == nullptr) {
        return;
    }
    // Drawn after the walk, so it lies on top of the outlines already there.
    Outline(hovered, Colourb{255, 64, 64, 255});
    char text[512];
    DescribeElement(hovered, text, sizeof(text));
    FontFaceHandle* font = FontDatabase::GetFontFaceHandle("", false, 14);
    float width = font != nullptr ? font->GetStringWidth(std::string(text)) : 0.0f;
    float height = font != nullptr ? static_cast<float>(font->GetLineHeight()) : 14.0f;
    // Keeps 8 pixels free under the text: with a context 768 high and a line of 16, y is 744 and
    // the bar runs from 742 to 762.
    float y = static_cast<float>(rendered->GetDimensions().y) - height - 8.0f;
    Drawing::DrawRectangle(4.0f, y - 2.0f, width + 8.0f, height + 4.0f, Colourb{0, 0, 0, 200});
    Drawing::DrawText(font, text, 8.0f, y, Colourb{255, 255, 255, 255});
}

}

bool Initialise(Context* context)
{
    if (context == nullptr) {
        return false;
    }
    Overlay& overlay = GetOverlay();
    // Moves the overlay away from an earlier context, but only if that context still has this one;
    // an overlay set there by other code stays.
    if (overlay.context != nullptr && overlay.context != context && overlay.context->GetOverlay() == &overlay) {
        overlay.context->SetOverlay(nullptr);
    }
    overlay.context = context;
    context->SetOverlay(&overlay);
    return true;
}

void Shutdown()
{
    Overlay& overlay = GetOverlay();
    if (overlay.context != nullptr && overlay.context->GetOverlay() == &overlay) {
        overlay.context->SetOverlay(nullptr);
    }
    // Without this a later Initialise would call into a context that may be gone by then.
    overlay.context = nullptr;
    overlay.visible = false;
}

bool IsVisible()
{
    return GetOverlay().visible;
}

void SetVisible(bool visible)
{
    GetOverlay().visible = visible;
}

void DescribeElement(const Element* element, char* out, int size)
{
    // With no room even for the terminator, nothing is written.
    if (out == nullptr || size <= 0) {
        return;
    }
    if (element == nullptr) {
        out[0] = '\0';
        return;
    }
    std::string text = element->GetTagName().CString();
    String id = element->GetId();
    if (!id.Empty()) {
        text += " #";
        text += id.CString();
    }
    String classes = element->GetClassNames();
    std::string names = classes.CString();
    // Splits the class names at blanks and gives each a dot: "row odd" adds " .row .odd".
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find(' ', start);
        text += " .";
        text += names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const Box& box = element->GetBox();
    char geometry[96];
    std::snprintf(geometry, sizeof(geometry), " %.0f,%.0f %.0f x %.0f", box.x, box.y, box.GetPaddingWidth(),
                  box.GetPaddingHeight());
    text += geometry;
    // Cuts the text to size - 1 characters and always ends it with a null: with a size of 8,
    // "button #ok" becomes "button ".
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
}

}
