// The passes a document goes through before it is drawn: style resolution (the cascade),
// layout (boxes, lines of text, geometry), and rendering. They are friends of Element.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include <string>
#include <vector>

namespace Pelvar::Core
{

class Element;
class ElementDocument;
class FontFaceHandle;
class RenderInterface;
class StyleSheet;
struct ComputedStyle;
struct StyleDeclaration;
struct StyleRule;

class StyleResolver
{
public:
    static void Resolve(ElementDocument* document);
    static const StyleSheet& GetDefaultSheet();  // the library's defaults, before every document's own
    static bool Matches(const StyleRule& rule, const Element* element);

private:
    static void ResolveElement(Element* element, const ComputedStyle* parentStyle,
                               const std::vector<const StyleRule*>& rules);
    static void Apply(ComputedStyle& style, const StyleDeclaration& declaration, const ComputedStyle* parentStyle);
};

class LayoutEngine
{
public:
    static void Layout(ElementDocument* document, const Vector2i& viewport);
    // The face and line height that text of this style is laid out with; exported for the
    // controls that draw their own text.
    PELVAR_CORE_API static FontFaceHandle* GetFont(const ComputedStyle& style);
    PELVAR_CORE_API static float GetLineHeight(const ComputedStyle& style, FontFaceHandle* font);
};

class Renderer
{
public:
    static void Render(ElementDocument* document);
    static void DrawElementGeometry(RenderInterface* render, Element* element, const Vector2f& translation);
};

}
