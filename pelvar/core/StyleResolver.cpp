// The cascade: the library's defaults, then the document's rules by specificity and order,
// then the element's style attribute, then what code set with SetProperty. Inherited
// properties come from the parent's result.
#include "pelvar/core/StyleResolver.h"

#include "pelvar/core/ComputedStyle.h"
#include "pelvar/core/Decorator.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/StyleSheet.h"

#include <algorithm>
#include <cstring>

namespace Pelvar::Core
{

namespace
{

// Turns a document's style rules into one ComputedStyle per element. Resolve sorts the rules from
// weakest to strongest and walks the tree from the root, and for each element ResolveElement
// starts from the inherited values, then lets Matches pick rules and Apply write their
// declarations, so a later write wins. The result lands in the element's state, where its children
// read it as their parent style; that is why a parent has to be resolved before its children. A
// change of decorator is carried out in the same step. Resolve ends by clearing the document's
// dirty flag and raising its layout version.
const char* const defaultSheetText =
    "body { display: block; font-size: 16px; color: #ffffff; }\n"
    "span, strong, b, em, i, a, br, font { display: inline; }\n"
    "strong, b { font-weight: bold; }\n"
    "h1 { font-size: 2em; font-weight: bold; }\n"
    "h2 { font-size: 1.5em; font-weight: bold; }\n"
    "h3 { font-size: 1.17em; font-weight: bold; }\n"
    "head, title, style, link, script { display: none; }\n"
    "input { display: inline-block; width: 12em; }\n"
    "button { display: block; }\n"
    "table { display: table; }\n"
    "thead, tbody, tfoot { display: table-row-group; }\n"
    "tr { display: table-row; }\n"
    "td, th { display: table-cell; }\n"
    "th { font-weight: bold; text-align: center; }\n"
    "img { display: inline-block; }\n";

// An empty field sets no condition, so the part made from "*" matches every element. The
// conditions that are set must all hold: "p.a.b" needs the tag and both classes.
bool MatchesPart(const SimpleSelector& part, const Element* element)
{
    if (!part.tag.empty() && !(StateOf(element).tag == part.tag.c_str())) {
        return false;
    }
    if (!part.id.empty() && !(element->GetId() == part.id.c_str())) {
        return false;
    }
    for (const std::string& name : part.classes) {
        if (!element->IsClassSet(name.c_str())) {
            return false;
        }
    }
    if (part.hover && !element->IsPseudoClassSet("hover")) {
        return false;
    }
    if (part.focus && !element->IsPseudoClassSet("focus")) {
        return false;
    }
    return true;
}

// Matches parts [0, index] with the element standing for part index.
bool MatchesFrom(const Selector& selector, int index, const Element* element)
{
    if (!MatchesPart(selector.parts[index], element)) {
        return false;
    }
    if (index == 0) {
        return true;
    }
    // combinators[i] stands between parts[i] and parts[i + 1], so the link to the part on the left
    // is at index - 1.
    char combinator = selector.combinators[index - 1];
    const Element* ancestor = StateOf(element).parent;
    if (combinator == '>') {
        return ancestor != nullptr && MatchesFrom(selector, index - 1, ancestor);
    }
    // The loop has to go on after a failed try, because a nearer ancestor can match this part and
    // still fail further left. With "div > p b" and the tree div, p, i, p, b, the inner p matches
    // but its parent is i; only the outer p completes the selector.
    for (; ancestor != nullptr; ancestor = StateOf(ancestor).parent) {
        if (MatchesFrom(selector, index - 1, ancestor)) {
            return true;
        }
    }
    return false;
}

Colourb ToColour(const StyleValue& value)
{
    return Colourb{value.colour[0], value.colour[1], value.colour[2], value.colour[3]};
}

}

const StyleSheet& StyleResolver::GetDefaultSheet()
{
    // Parsed once, on the first call, and kept for the life of the program. The error and warnings
    // go into locals that are dropped, so a mistake made while editing the text above shows only
    // as missing styles.
    static StyleSheet sheet = [] {
        StyleSheet defaults;
        std::string error;
        std::vector<std::string> warnings;
        defaults.Parse(defaultSheetText, std::strlen(defaultSheetText), error, warnings);
        return defaults;
    }();
    return sheet;
}

bool StyleResolver::Matches(const StyleRule& rule, const Element* element)
{
    const Selector& selector = rule.selector;
    // Matching begins at the rightmost part, the one that describes the element itself, and works
    // out through the ancestors. A selector without parts matches nothing, which also keeps the
    // index from starting at -1.
    return !selector.parts.empty() && MatchesFrom(selector, static_cast<int>(selector.parts.size()) - 1, element);
}

void StyleResolver::Apply(ComputedStyle& style, const StyleDeclaration& declaration, const ComputedStyle* parentStyle)
{
    const StyleValue& value = declaration.value;
    // Relative font sizes are measured against the parent's computed size, or 16 pixels for the
    // root, which has no parent.
    float parentSize = parentStyle != nullptr ? parentStyle->fontSize : 16.0f;
    switch (declaration.id) {
    case PropertyId::Display:
        // Texts can be compared exactly because the parser stores keywords in lower case. The last
        // branch of such a chain takes whatever was not named before it, so a keyword newly
        // allowed in the parser needs its own branch here.
        style.display = value.text == "block"             ? ComputedStyle::Display::Block
                        : value.text == "inline"          ? ComputedStyle::Display::Inline
                        : value.text == "inline-block"    ? ComputedStyle::Display::InlineBlock
                        : value.text == "table"           ? ComputedStyle::Display::Table
                        : value.text == "table-row-group" ? ComputedStyle::Display::TableRowGroup
                        : value.text == "table-row"       ? ComputedStyle::Display::TableRow
                        : value.text == "table-cell"      ? ComputedStyle::Display::TableCell
                                                          : ComputedStyle::Display::None;
        break;
    case PropertyId::Position:
        style.position = value.text == "relative"   ? ComputedStyle::Position::Relative
                         : value.text == "absolute" ? ComputedStyle::Position::Absolute
                                                    : ComputedStyle::Position::Static;
        break;
    case PropertyId::Left: style.left = value; break;
    case PropertyId::Top: style.top = value; break;
    case PropertyId::Right: style.right = value; break;
    case PropertyId::Bottom: style.bottom = value; break;
    case PropertyId::Width: style.width = value; break;
    case PropertyId::Height: style.height = value; break;
    case PropertyId::MarginTop:
    case PropertyId::MarginRight:
    case PropertyId::MarginBottom:
    case PropertyId::MarginLeft:
        // The distance from the Top member is the array index, which needs the four ids to be
        // consecutive in the order top, right, bottom, left. ParseProperty counts on the same
        // order when it expands the shorthand.
        style.margin[static_cast<int>(declaration.id) - static_cast<int>(PropertyId::MarginTop)] = value;
        break;
    case PropertyId::PaddingTop:
    case PropertyId::PaddingRight:
    case PropertyId::PaddingBottom:
    case PropertyId::PaddingLeft:
        style.padding[static_cast<int>(declaration.id) - static_cast<int>(PropertyId::PaddingTop)] = value;
        break;
    case PropertyId::BackgroundColour: style.backgroundColour = ToColour(value); break;
    case PropertyId::Colour: style.colour = ToColour(value); break;
    case PropertyId::FontFamily: style.fontFamily = value.text; break;
    case PropertyId::FontSize:
        // With a parent at 20 pixels, 1.5em gives 30 and 50% gives 10. Only the finished pixel
        // size is stored, so children inherit 30 and do not multiply again.
        if (value.unit == StyleValue::EM) {
            style.fontSize = value.number * parentSize;
        } else if (value.unit == StyleValue::PERCENT) {
            style.fontSize = value.number * parentSize / 100.0f;
        } else {
            style.fontSize = value.number;
        }
        // The clamp comes after the conversion, so nested em sizes cannot grow past 512 or shrink
        // below 1.
        style.fontSize = std::max(1.0f, std::min(style.fontSize, 512.0f));
        break;
    case PropertyId::FontWeight: style.bold = value.text == "bold"; break;
    case PropertyId::TextAlign:
        style.textAlign = value.text == "center"  ? ComputedStyle::TextAlign::Centre
                          : value.text == "right" ? ComputedStyle::TextAlign::Right
                                                  : ComputedStyle::TextAlign::Left;
        break;
    case PropertyId::Visibility: style.visible = value.text != "hidden"; break;
    case PropertyId::ZIndex:
        // The parser yields a keyword here only for "auto"; zIndexAuto keeps that apart from an
        // explicit 0.
        style.zIndexAuto = value.unit == StyleValue::KEYWORD;
        style.zIndex = style.zIndexAuto ? 0 : static_cast<int>(value.number);
        break;
    case PropertyId::Overflow:
        style.overflow = value.text == "hidden"   ? ComputedStyle::Overflow::Hidden
                         : value.text == "clip"   ? ComputedStyle::Overflow::Clip
                         : value.text == "scroll" ? ComputedStyle::Overflow::Scroll
                         : value.text == "auto"   ? ComputedStyle::Overflow::Auto
                                                  : ComputedStyle::Overflow::Visible;
        break;
    case PropertyId::Decorator: style.decorator = value.IsKeyword("none") ? std::string() : value.text; break;
    case PropertyId::LineHeight: style.lineHeight = value; break;
    case PropertyId::Count: break;
    }
}

void StyleResolver::ResolveElement(Element* element, const ComputedStyle* parentStyle,
                                   const std::vector<const StyleRule*>& rules)
{
    ElementState& state = StateOf(element);
    // Built from a fresh object on each pass, so a value from a rule that no longer matches does
    // not linger. The fields copied below are the properties flagged as inherited in the style
    // sheet's table; keep the two in step.
    ComputedStyle style;
    if (parentStyle != nullptr) {
        style.colour = parentStyle->colour;
        style.fontFamily = parentStyle->fontFamily;
        style.fontSize = parentStyle->fontSize;
        style.bold = parentStyle->bold;
        style.textAlign = parentStyle->textAlign;
        style.visible = parentStyle->visible;
        style.lineHeight = parentStyle->lineHeight;
    }
    // Text takes only inherited values and is inline; it returns before rules, inline style and
    // decorators are looked at.
    if (dynamic_cast<ElementText*>(element) != nullptr) {
        style.display = ComputedStyle::Display::Inline;
        state.style = style;
        return;
    }
    // The starting value for elements whose display no declaration sets. It must come before the
    // rules, or it would overwrite them.
    style.display = ComputedStyle::Display::Block;
    for (const StyleRule* rule : rules) {
        if (Matches(*rule, element)) {
            for (const StyleDeclaration& declaration : rule->declarations) {
                Apply(style, declaration, parentStyle);
            }
        }
    }
    for (const StyleDeclaration& declaration : state.inlineStyle) {
        Apply(style, declaration, parentStyle);
    }
    for (const StyleDeclaration& declaration : state.codeStyle) {
        Apply(style, declaration, parentStyle);
    }
    // Stored before the decorator step, so the element handed to MakeElementData already carries
    // its new style.
    state.style = style;

    // One decorator per declaration value in a document, each element with its own data.
    if (style.decorator != state.decoratorName) {
        ReleaseDecorator(element);
        if (!style.decorator.empty() && state.document != nullptr) {
            Decorator* decorator = GetDecorator(state.document, style.decorator);
            if (decorator != nullptr) {
                state.decorator.Reset(decorator);
                // Recorded only once a decorator was found. After a failed lookup the names still
                // differ, and the next pass with the same style tries again.
                state.decoratorName = style.decorator;
                state.decoratorData = decorator->MakeElementData(element);
            }
        }
    }
}

void StyleResolver::Resolve(ElementDocument* document)
{
    const std::vector<StyleRule>& all = document->GetStyleSheet().GetRules();
    // Pointers are sorted in place of the rules, so the sheet keeps its own order; its rule vector
    // must not change during the walk.
    std::vector<const StyleRule*> rules;
    rules.reserve(all.size());
    for (const StyleRule& rule : all) {
        rules.push_back(&rule);
    }
    std::stable_sort(rules.begin(), rules.end(), [](const StyleRule* a, const StyleRule* b) {
        // Ascending order, since the last write wins: a rule of specificity 100 is applied after
        // one of 1, and equal ones go by their place in the sheet.
        if (a->selector.specificity != b->selector.specificity) {
            return a->selector.specificity < b->selector.specificity;
        }
        return a->order < b->order;
    });
    // Preorder with the parent's style at hand; parents are always resolved first.
    std::vector<Element*> pending{document};
    while (!pending.empty()) {
        Element* element = pending.back();
        pending.pop_back();
        Element* parent = element == document ? nullptr : StateOf(element).parent;
        ResolveElement(element, parent != nullptr ? &StateOf(parent).style : nullptr, rules);
        // The stack hands back the last one pushed, so pushing the children in reverse visits them
        // in document order.
        for (auto it = StateOf(element).children.rbegin(); it != StateOf(element).children.rend(); ++it) {
            pending.push_back(it->Get());
        }
    }
    DocumentStateOf(document).styleDirty = false;
    ++DocumentStateOf(document).layoutVersion;
}

}
