// Style sheets ("PSS"): rules of selectors and property declarations, parsed from text.
// Selectors name a tag, an id, classes and the states :hover and :focus, joined by the
// descendant (blank) and child (">") combinators; the cascade orders matching rules by
// specificity and then by the order they were read. The format and its properties are
// listed in pelvar/README.md.
#pragma once

#include "pelvar/core/Export.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Pelvar::Core
{

enum class PropertyId : int
{
    Display, Position, Left, Top, Right, Bottom, Width, Height,
    MarginTop, MarginRight, MarginBottom, MarginLeft,
    PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    BackgroundColour, Colour, FontFamily, FontSize, FontWeight, TextAlign,
    Visibility, ZIndex, Overflow, Decorator, LineHeight,
    Count
};

// One parsed value. Lengths carry their unit; keywords and names are lower-cased text.
struct PELVAR_CORE_API StyleValue
{
    enum Unit : int
    {
        NONE = 0,
        NUMBER = 1,    // a plain number (z-index, a line-height factor)
        PERCENT = 2,
        EM = 4,        // multiples of the element's font size
        COLOUR = 8,
        PX = 16,       // pixels
        KEYWORD = 32,  // auto, none, bold, hidden...
        STRING = 64,   // a font family, a decorator with its arguments
    };

    Unit unit = NONE;
    float number = 0.0f;
    unsigned char colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::string text;

    bool IsKeyword(const char* keyword) const { return unit == KEYWORD && text == keyword; }
};

struct PELVAR_CORE_API StyleDeclaration
{
    PropertyId id = PropertyId::Display;
    StyleValue value;
};

// One compound selector: all of its parts must hold for one element.
struct PELVAR_CORE_API SimpleSelector
{
    std::string tag;  // empty: any tag
    std::string id;
    std::vector<std::string> classes;
    bool hover = false;
    bool focus = false;
};

struct PELVAR_CORE_API Selector
{
    std::vector<SimpleSelector> parts;  // left to right
    std::vector<char> combinators;      // between parts: ' ' descendant, '>' child
    int specificity = 0;                // ids 10000, classes and states 100, tags 1
};

struct PELVAR_CORE_API StyleRule
{
    Selector selector;
    std::vector<StyleDeclaration> declarations;
    int order = 0;  // position in the cascade: later rules win among equal specificity
};

struct PELVAR_CORE_API StyleLimits
{
    std::size_t maxSize = 1024 * 1024;
    std::size_t maxRules = 20000;
    std::size_t maxSelectorParts = 32;
};

class PELVAR_CORE_API StyleSheet
{
public:
    // Appends the rules of the text. Unknown properties and bad values are dropped with a
    // warning in warnings (one line each); broken structure (an unclosed block, a stray
    // brace) fails the whole sheet: false, error set, no rule added.
    bool Parse(const char* data, std::size_t size, std::string& error, std::vector<std::string>& warnings,
               const StyleLimits& limits = StyleLimits());

    void Append(const StyleSheet& other);  // other's rules after this sheet's, in order

    const std::vector<StyleRule>& GetRules() const { return rules; }
    std::size_t GetRuleCount() const { return rules.size(); }

    // Parses "name: value" pairs as in an element's style attribute (shorthands expanded).
    static bool ParseDeclarations(const std::string& text, std::vector<StyleDeclaration>& out,
                                  std::vector<std::string>& warnings);
    // One property from its name and text value; false for an unknown name or a bad value.
    static bool ParseProperty(const std::string& name, const std::string& value, std::vector<StyleDeclaration>& out);
    static bool ParseSelector(const std::string& text, Selector& out);
    static bool ParseColour(const std::string& text, unsigned char rgba[4]);
    static const char* GetPropertyName(PropertyId id);
    static bool IsInherited(PropertyId id);

private:
    std::vector<StyleRule> rules;
    int nextOrder = 0;
};

}
