// Style resolution, the first pass a document goes through before it is drawn: the cascade
// of the library's default sheet, the document's sheets, the inline style and the style set
// from code, into each element's computed style (and its decorator).
#pragma once

#include <vector>

namespace Pelvar::Core
{

class Element;
class ElementDocument;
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

}
