// Style-sheet parsing: comments, rules, selectors and the values of the known properties.
#include "pelvar/core/StyleSheet.h"

#include "pelvar/core/TextUtilities.h"

#include "core/CLocale.h"
#include "core/Math.h"

#include <cstdlib>
#include <cstring>

namespace Pelvar::Core
{

namespace
{

// Reads style-sheet text into rules that the cascade can sort and match. Parse cuts the text into
// selector lists and blocks with SheetReader; ParseDeclarations splits a block and sends each
// entry through ParseProperty to ParseValue, while ParseSelector turns each selector into parts,
// combinators and a specificity. Broken structure, such as an unclosed block, fails the whole
// call, but an unknown property or a bad selector only adds a warning. New rules are collected
// apart and join the sheet at the end, so a failed Parse leaves the rules and the order counter as
// they were.
struct PropertyInfo
{
    const char* name;
    PropertyId id;
    bool inherited;
};

// Names are in lower case because FindProperty compares exactly and ParseProperty lowers the name
// first. The margin and padding shorthands are absent, as ParseProperty expands them into their
// four sides. A new property also needs a case in ParseValue and in StyleResolver::Apply, and one
// marked inherited has to be copied in ResolveElement.
const PropertyInfo propertyTable[] = {
    {"display", PropertyId::Display, false},
    {"position", PropertyId::Position, false},
    {"left", PropertyId::Left, false},
    {"top", PropertyId::Top, false},
    {"right", PropertyId::Right, false},
    {"bottom", PropertyId::Bottom, false},
    {"width", PropertyId::Width, false},
    {"height", PropertyId::Height, false},
    {"margin-top", PropertyId::MarginTop, false},
    {"margin-right", PropertyId::MarginRight, false},
    {"margin-bottom", PropertyId::MarginBottom, false},
    {"margin-left", PropertyId::MarginLeft, false},
    {"padding-top", PropertyId::PaddingTop, false},
    {"padding-right", PropertyId::PaddingRight, false},
    {"padding-bottom", PropertyId::PaddingBottom, false},
    {"padding-left", PropertyId::PaddingLeft, false},
    {"background-color", PropertyId::BackgroundColour, false},
    {"color", PropertyId::Colour, true},
    {"font-family", PropertyId::FontFamily, true},
    {"font-size", PropertyId::FontSize, true},
    {"font-weight", PropertyId::FontWeight, true},
    {"text-align", PropertyId::TextAlign, true},
    {"visibility", PropertyId::Visibility, true},
    {"z-index", PropertyId::ZIndex, false},
    {"overflow", PropertyId::Overflow, false},
    {"decorator", PropertyId::Decorator, false},
    {"line-height", PropertyId::LineHeight, true},
};

// A linear search over a static table; the returned pointer stays valid for the whole run, and an
// unknown name gives null.
const PropertyInfo* FindProperty(const std::string& name)
{
    for (const PropertyInfo& info : propertyTable) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Plain ASCII only, so a selector name ends at any other character.
bool IsIdentChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A number with an optional unit: "12", "-3.5px", "50%", "1.2em".
bool ParseNumber(const std::string& text, StyleValue& out)
{
    // The limit of 32 characters covers the number and its unit together.
    if (text.empty() || text.size() > 32) {
        return false;
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    // Leaves end at the first character that is not part of the number. For "1.2em" that is the
    // "e", since an exponent needs digits after it, and "em" remains as the unit.
    double number = KIV::Core::CLocale::ToDouble(begin, &end);
    // In turn: nothing was read, the value is NaN (the only value unequal to itself), or it lies
    // beyond ten million either way. That bound also keeps later conversions to int in range.
    if (end == begin || number != number || number > 1e7 || number < -1e7) {
        return false;
    }
    // strtod accepts "inf", hex and exponents; a style number is digits, a sign and a point.
    for (const char* c = begin; c < end; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '+')) {
            return false;
        }
    }
    // The rest has to be exactly a unit, so "12 px" fails on its inner blank. From here on out may
    // be changed even though the result is false.
    std::string unit = ToLowerASCII(std::string(end));
    out.number = static_cast<float>(number);
    if (unit.empty()) {
        out.unit = StyleValue::NUMBER;
    } else if (unit == "px") {
        out.unit = StyleValue::PX;
    } else if (unit == "%") {
        out.unit = StyleValue::PERCENT;
    } else if (unit == "em") {
        out.unit = StyleValue::EM;
    } else {
        return false;
    }
    return true;
}

bool ParseKeyword(const std::string& text, std::initializer_list<const char*> allowed, StyleValue& out)
{
    // The lowered text is what gets stored, which lets Apply compare it exactly whatever case the
    // sheet used.
    std::string lower = ToLowerASCII(text);
    for (const char* keyword : allowed) {
        if (lower == keyword) {
            out.unit = StyleValue::KEYWORD;
            out.text = lower;
            return true;
        }
    }
    return false;
}

// A length: a number with a unit; a plain number means pixels; or one of the keywords.
bool ParseLength(const std::string& text, std::initializer_list<const char*> keywords, bool negativeAllowed,
                 StyleValue& out)
{
    if (ParseKeyword(text, keywords, out)) {
        return true;
    }
    if (!ParseNumber(text, out)) {
        return false;
    }
    // "12" and "12px" end up the same, so code reading a length never sees a bare NUMBER from
    // here.
    if (out.unit == StyleValue::NUMBER) {
        out.unit = StyleValue::PX;
    }
    return negativeAllowed || out.number >= 0.0f;
}

// Checks one value against what its property accepts and stores it in the form Apply expects. When
// the result is false, out may hold a partial value and must not be used.
bool ParseValue(PropertyId id, const std::string& raw, StyleValue& out)
{
    std::string text = TrimSpace(raw);
    if (text.empty()) {
        return false;
    }
    switch (id) {
    case PropertyId::Display:
        return ParseKeyword(text, {"block", "inline", "inline-block", "none", "table", "table-row-group", "table-row",
                                    "table-cell"}, out);
    case PropertyId::Position:
        return ParseKeyword(text, {"static", "relative", "absolute"}, out);
    case PropertyId::Left:
    case PropertyId::Top:
    case PropertyId::Right:
    case PropertyId::Bottom:
    case PropertyId::MarginTop:
    case PropertyId::MarginRight:
    case PropertyId::MarginBottom:
    case PropertyId::MarginLeft:
        return ParseLength(text, {"auto"}, true, out);
    case PropertyId::Width:
    case PropertyId::Height:
        return ParseLength(text, {"auto"}, false, out);
    case PropertyId::PaddingTop:
    case PropertyId::PaddingRight:
    case PropertyId::PaddingBottom:
    case PropertyId::PaddingLeft:
        return ParseLength(text, {}, false, out);
    case PropertyId::FontSize:
        return ParseLength(text, {}, false, out) && out.unit != StyleValue::KEYWORD;
    case PropertyId::LineHeight:
        if (ParseKeyword(text, {"normal"}, out)) {
            return true;
        }
        // Calls ParseNumber and not ParseLength, so a plain 1.5 stays a NUMBER and can be told
        // apart from 1.5px.
        return ParseNumber(text, out) && out.number >= 0.0f;
    case PropertyId::BackgroundColour:
    case PropertyId::Colour:
        out.unit = StyleValue::COLOUR;
        return StyleSheet::ParseColour(text, out.colour);
    case PropertyId::FontFamily: {
        // The first family of a list; quotes are optional.
        std::string family = TrimSpace(text.substr(0, text.find(',')));
        // The size test stops a lone quote mark from counting as both the opening and the closing
        // one. The family keeps its letter case: "'My Font', serif" gives My Font.
        if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front()) {
            family = family.substr(1, family.size() - 2);
        }
        if (family.empty() || family.size() > 128) {
            return false;
        }
        out.unit = StyleValue::STRING;
        out.text = family;
        return true;
    }
    case PropertyId::FontWeight:
        if (ParseKeyword(text, {"normal", "bold"}, out)) {
            return true;
        }
        // Numeric weights are reduced to the two keywords that Apply knows: 500 becomes "normal"
        // and 600 or 700 becomes "bold". A weight with a unit, or one outside 100 to 900, is
        // refused.
        if (ParseNumber(text, out) && out.unit == StyleValue::NUMBER && out.number >= 100 && out.number <= 900) {
            out.unit = StyleValue::KEYWORD;
            out.text = out.number >= 600 ? "bold" : "normal";
            out.number = 0.0f;
            return true;
        }
        return false;
    case PropertyId::TextAlign:
        return ParseKeyword(text, {"left", "center", "right"}, out);
    case PropertyId::Visibility:
        return ParseKeyword(text, {"visible", "hidden"}, out);
    case PropertyId::ZIndex:
        if (ParseKeyword(text, {"auto"}, out)) {
            return true;
        }
        // Only whole numbers pass: 2 survives the trip through int unchanged, while 2.5 comes back
        // as 2 and is refused.
        return ParseNumber(text, out) && out.unit == StyleValue::NUMBER && out.number == float(int(out.number));
    case PropertyId::Overflow:
        return ParseKeyword(text, {"visible", "hidden", "clip", "scroll", "auto"}, out);
    case PropertyId::Decorator: {
        // "none", or a decorator name with optional arguments in parentheses: galaxy(fast).
        if (ParseKeyword(text, {"none"}, out)) {
            return true;
        }
        std::size_t name = 0;
        while (name < text.size() && IsIdentChar(text[name])) {
            ++name;
        }
        if (name == 0 || name > 64) {
            return false;
        }
        // Whatever follows the name must be one parenthesised group or nothing. Since the first
        // and last characters differ, the group is at least two long and the substr below cannot
        // underflow.
        std::string rest = TrimSpace(text.substr(name));
        if (!rest.empty() && (rest.front() != '(' || rest.back() != ')')) {
            return false;
        }
        out.unit = StyleValue::STRING;
        // Spelling is evened out because ResolveElement compares and looks up decorators by this
        // text: "Galaxy ( fast )" becomes "galaxy(fast)". The arguments keep their letter case.
        out.text = ToLowerASCII(text.substr(0, name));
        if (!rest.empty()) {
            out.text += '(';
            out.text += TrimSpace(rest.substr(1, rest.size() - 2));
            out.text += ')';
        }
        return true;
    }
    case PropertyId::Count:
        break;
    }
    return false;
}

// Runs of blanks count as one separator, so the result holds no empty strings.
std::vector<std::string> SplitBlanks(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (IsSpace(c)) {
            if (!current.empty()) {
                parts.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        parts.push_back(current);
    }
    return parts;
}

// A cursor over text it does not own, so the bytes must outlive it. Lines are counted from 1 at
// the start of the given text, which for a rule's body means from its opening brace. After a
// method returns false, error holds the cause.
class SheetReader
{
public:
    SheetReader(const char* data, std::size_t size) : data(data), size(size) {}

    // Always returns false, so a caller can report and leave in one statement.
    bool Fail(const std::string& cause)
    {
        error = "line " + std::to_string(line) + ": " + cause;
        return false;
    }

    bool AtEnd() const { return position >= size; }
    char Peek() const { return position < size ? data[position] : '\0'; }
    // Needs a character to be left, as it reads the current one without a check; callers test
    // AtEnd first. Every move goes through here, which keeps the line count right.
    void Advance()
    {
        if (data[position] == '\n') {
            ++line;
        }
        ++position;
    }

    // Skips blanks and comments; false on an unterminated comment.
    bool SkipSpace()
    {
        while (!AtEnd()) {
            if (IsSpace(Peek())) {
                Advance();
            } else if (Peek() == '/' && position + 1 < size && data[position + 1] == '*') {
                Advance();
                Advance();
                while (!AtEnd() && !(Peek() == '*' && position + 1 < size && data[position + 1] == '/')) {
                    Advance();
                }
                if (AtEnd()) {
                    return Fail("unterminated comment");
                }
                Advance();
                Advance();
            } else {
                return true;
            }
        }
        return true;
    }

    // Text up to one of the stop characters (not consumed), comments removed, quotes kept.
    bool ReadUntil(const char* stops, std::string& out)
    {
        // Reaching the end of the text also counts as success, so a caller that needs the stop
        // character has to check AtEnd afterwards.
        out.clear();
        char quote = 0;
        while (!AtEnd()) {
            char c = Peek();
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '\n') {
                    return Fail("unterminated string");
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (std::strchr(stops, c)) {
                return true;
            } else if (c == '/' && position + 1 < size && data[position + 1] == '*') {
                if (!SkipSpace()) {
                    return false;
                }
                // A blank takes the comment's place, so the words on either side do not run
                // together. The continue is needed because the position has moved on and c is no
                // longer the current character.
                out += ' ';
                continue;
            }
            out += c;
            Advance();
        }
        return quote == 0 || Fail("unterminated string");
    }

    const char* data;
    std::size_t size;
    std::size_t position = 0;
    int line = 1;
    std::string error;
};

}

const char* StyleSheet::GetPropertyName(PropertyId id)
{
    for (const PropertyInfo& info : propertyTable) {
        if (info.id == id) {
            return info.name;
        }
    }
    return "";
}

bool StyleSheet::IsInherited(PropertyId id)
{
    for (const PropertyInfo& info : propertyTable) {
        if (info.id == id) {
            return info.inherited;
        }
    }
    return false;
}

// Accepts a colour name, "#" with 3, 4, 6 or 8 hex digits, or rgb() and rgba(). On failure rgba
// may already be partly written, so use it only when the result is true.
bool StyleSheet::ParseColour(const std::string& raw, unsigned char rgba[4])
{
    std::string text = ToLowerASCII(TrimSpace(raw));
    static const struct
    {
        const char* name;
        unsigned char rgba[4];
    } named[] = {
        {"transparent", {0, 0, 0, 0}},     {"black", {0, 0, 0, 255}},       {"white", {255, 255, 255, 255}},
        {"red", {255, 0, 0, 255}},         {"green", {0, 128, 0, 255}},     {"blue", {0, 0, 255, 255}},
        {"yellow", {255, 255, 0, 255}},    {"gray", {128, 128, 128, 255}},  {"grey", {128, 128, 128, 255}},
        {"silver", {192, 192, 192, 255}},  {"orange", {255, 165, 0, 255}},  {"wheat", {245, 222, 179, 255}},
        {"brown", {165, 42, 42, 255}},     {"navy", {0, 0, 128, 255}},      {"maroon", {128, 0, 0, 255}},
    };
    for (const auto& colour : named) {
        if (text == colour.name) {
            std::memcpy(rgba, colour.rgba, 4);
            return true;
        }
    }
    if (!text.empty() && text[0] == '#') {
        std::size_t digits = text.size() - 1;
        if (digits != 3 && digits != 4 && digits != 6 && digits != 8) {
            return false;
        }
        int values[8];
        for (std::size_t i = 0; i < digits; ++i) {
            values[i] = KIV::Core::Math::HexToDecimal(text[i + 1]);
            if (values[i] < 0) {
                return false;
            }
        }
        // Opaque unless the text has its own alpha; with 4 or 8 digits the loops below overwrite
        // this.
        rgba[3] = 255;
        if (digits <= 4) {
            for (std::size_t i = 0; i < digits; ++i) {
                // Times 17 doubles the digit: "f" is 15 and gives 255, "8" gives 136, the same as
                // "88".
                rgba[i] = static_cast<unsigned char>(values[i] * 17);
            }
        } else {
            for (std::size_t i = 0; i < digits / 2; ++i) {
                rgba[i] = static_cast<unsigned char>(values[2 * i] * 16 + values[2 * i + 1]);
            }
        }
        return true;
    }
    bool alpha = text.rfind("rgba(", 0) == 0;
    if ((alpha || text.rfind("rgb(", 0) == 0) && text.back() == ')') {
        // Cuts off the prefix and the closing parenthesis: "rgb(1,2,3)" has 10 characters, so 5
        // are taken from position 4, which is "1,2,3".
        std::string inner = text.substr(alpha ? 5 : 4, text.size() - (alpha ? 6 : 5));
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (true) {
            std::size_t comma = inner.find(',', start);
            // At the last part comma is npos, and the huge length that results is cut by substr to
            // the rest of the string.
            parts.push_back(TrimSpace(inner.substr(start, comma - start)));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        if (parts.size() != (alpha ? 4u : 3u)) {
            return false;
        }
        rgba[3] = 255;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            StyleValue number;
            if (!ParseNumber(parts[i], number) || (number.unit != StyleValue::NUMBER && number.unit != StyleValue::PERCENT)) {
                return false;
            }
            float value = number.number;
            // A percentage is taken of 255, so 20% gives 51. Alpha is read as a fraction only if
            // it is at most 1 and written with a point, so 0.5 gives 127.5, rounded to 128 below.
            if (number.unit == StyleValue::PERCENT) {
                value = value * 2.55f;
            } else if (i == 3 && value <= 1.0f && parts[i].find('.') != std::string::npos) {
                value = value * 255.0f;  // rgba(0, 0, 0, 0.5): alpha as a fraction
            }
            // Clamped before the cast, because converting an out-of-range float to unsigned char
            // is undefined. Adding 0.5 rounds to the nearest whole number.
            value = value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value);
            rgba[i] = static_cast<unsigned char>(value + 0.5f);
        }
        return true;
    }
    return false;
}

bool StyleSheet::ParseProperty(const std::string& rawName, const std::string& value,
                               std::vector<StyleDeclaration>& out)
{
    std::string name = ToLowerASCII(TrimSpace(rawName));
    if (name == "margin" || name == "padding") {
        // One to four lengths: all; vertical horizontal; top horizontal bottom; top right bottom left.
        std::vector<std::string> parts = SplitBlanks(value);
        if (parts.empty() || parts.size() > 4) {
            return false;
        }
        // The row is the number of lengths less one, and the column is the side in the order top,
        // right, bottom, left. "4px 8px" uses the second row: top 4, right 8, bottom 4, left 8.
        static const int pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        PropertyId first = name == "margin" ? PropertyId::MarginTop : PropertyId::PaddingTop;
        // The sides are gathered here and added only once all four are valid, so "4px red" changes
        // nothing.
        StyleDeclaration sides[4];
        for (int side = 0; side < 4; ++side) {
            sides[side].id = static_cast<PropertyId>(static_cast<int>(first) + side);
            if (!ParseValue(sides[side].id, parts[pick[parts.size() - 1][side]], sides[side].value)) {
                return false;
            }
        }
        out.insert(out.end(), sides, sides + 4);
        return true;
    }
    const PropertyInfo* info = FindProperty(name);
    if (info == nullptr) {
        return false;
    }
    StyleDeclaration declaration;
    declaration.id = info->id;
    if (!ParseValue(info->id, value, declaration.value)) {
        return false;
    }
    out.push_back(std::move(declaration));
    return true;
}

// Also works on its own for text without braces. An entry that cannot be used is skipped with a
// warning; only an unterminated comment or string ends the reading with false, and the
// declarations found before it stay in out.
bool StyleSheet::ParseDeclarations(const std::string& text, std::vector<StyleDeclaration>& out,
                                   std::vector<std::string>& warnings)
{
    SheetReader reader(text.data(), text.size());
    while (true) {
        if (!reader.SkipSpace()) {
            warnings.push_back(reader.error);
            return false;
        }
        if (reader.AtEnd()) {
            return true;
        }
        std::string declaration;
        if (!reader.ReadUntil(";", declaration)) {
            warnings.push_back(reader.error);
            return false;
        }
        // ReadUntil leaves the semicolon unread. The last declaration may lack one, and then there
        // is nothing to step over.
        if (!reader.AtEnd()) {
            reader.Advance();
        }
        declaration = TrimSpace(declaration);
        if (declaration.empty()) {
            continue;
        }
        // Splits at the first colon, so any later ones belong to the value.
        std::size_t colon = declaration.find(':');
        if (colon == std::string::npos) {
            warnings.push_back("line " + std::to_string(reader.line) + ": declaration without a value: '" +
                               declaration.substr(0, 64) + "'");
            continue;
        }
        std::string name = TrimSpace(declaration.substr(0, colon));
        std::string value = TrimSpace(declaration.substr(colon + 1));
        if (!ParseProperty(name, value, out)) {
            warnings.push_back("line " + std::to_string(reader.line) + ": ignored '" + name.substr(0, 64) + ": " +
                               value.substr(0, 64) + "'");
        }
    }
}

// Builds the parts from left to right with one combinator between neighbours. On false, out may
// hold the parts read so far.
bool StyleSheet::ParseSelector(const std::string& raw, Selector& out)
{
    out = Selector();
    std::string text = TrimSpace(raw);
    std::size_t i = 0;
    char pendingCombinator = 0;
    int ids = 0;
    int classes = 0;
    int tags = 0;
    while (i < text.size()) {
        if (IsSpace(text[i]) || text[i] == '>') {
            // Takes in the whole gap between two parts. In "a > b" the first blank sets a
            // descendant link, ">" replaces it and the second blank leaves it alone; two ">" in
            // one gap are refused.
            while (i < text.size() && (IsSpace(text[i]) || text[i] == '>')) {
                if (text[i] == '>') {
                    if (pendingCombinator == '>') {
                        return false;
                    }
                    pendingCombinator = '>';
                } else if (pendingCombinator == 0) {
                    pendingCombinator = ' ';
                }
                ++i;
            }
            continue;
        }
        // A selector cannot begin with ">", as there is no part on its left to link to.
        if (out.parts.empty() && pendingCombinator == '>') {
            return false;
        }
        if (!out.parts.empty()) {
            if (pendingCombinator == 0) {
                return false;
            }
            out.combinators.push_back(pendingCombinator);
        }
        pendingCombinator = 0;
        SimpleSelector part;
        bool any = false;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') {
            char kind = text[i];
            // "*" may only open a part. It sets no condition and adds nothing to the specificity.
            if (kind == '*' && !any) {
                ++i;
                any = true;
                continue;
            }
            std::size_t start = (kind == '#' || kind == '.' || kind == ':') ? i + 1 : i;
            std::size_t end = start;
            while (end < text.size() && IsIdentChar(text[end])) {
                ++end;
            }
            // No name follows here: either the prefix stands alone, or the character is one this
            // parser does not know, such as "[" or "+".
            if (end == start) {
                return false;
            }
            std::string name = text.substr(start, end - start);
            if (kind == '#') {
                if (!part.id.empty()) {
                    return false;
                }
                part.id = name;
                ++ids;
            } else if (kind == '.') {
                part.classes.push_back(name);
                ++classes;
            } else if (kind == ':') {
                std::string state = ToLowerASCII(name);
                if (state == "hover") {
                    part.hover = true;
                } else if (state == "focus") {
                    part.focus = true;
                } else {
                    return false;
                }
                // A pseudo-class weighs as much as a class.
                ++classes;
            } else {
                // A tag name can only come first in its part, so "*div" is refused.
                if (any || !part.tag.empty() || !part.id.empty() || !part.classes.empty()) {
                    return false;
                }
                part.tag = ToLowerASCII(name);
                ++tags;
            }
            any = true;
            i = end;
        }
        out.parts.push_back(std::move(part));
    }
    // Refuses empty text, as left by a doubled comma in a list, and a ">" with nothing after it.
    if (out.parts.empty() || pendingCombinator == '>') {
        return false;
    }
    // Each count gets two decimal digits, and the cap of 99 keeps it from spilling into the next:
    // a hundred classes still weigh less than one id. "#menu li.item:hover" has one id, two
    // classes and one tag, giving 10201.
    out.specificity = (ids > 99 ? 99 : ids) * 10000 + (classes > 99 ? 99 : classes) * 100 + (tags > 99 ? 99 : tags);
    return true;
}

// Adds the rules of one text after those already in the sheet. On false, error is set and no rule
// is added, though warnings may have been appended by then.
bool StyleSheet::Parse(const char* data, std::size_t size, std::string& error, std::vector<std::string>& warnings,
                       const StyleLimits& limits)
{
    if (size > limits.maxSize) {
        error = "style sheet of " + std::to_string(size) + " bytes is larger than the limit of " +
                std::to_string(limits.maxSize);
        return false;
    }
    SheetReader reader(data, size);
    std::vector<StyleRule> parsed;
    // Counted in a local copy, so a failure further down leaves nextOrder untouched.
    int order = nextOrder;
    while (true) {
        if (!reader.SkipSpace()) {
            error = reader.error;
            return false;
        }
        if (reader.AtEnd()) {
            break;
        }
        // Taken after the blanks and comments are skipped, so messages point to where the selector
        // starts.
        int ruleLine = reader.line;
        std::string selectors;
        // Stopping at either brace is what lets a stray "}" be noticed; the same is done for the
        // body to catch a nested "{".
        if (!reader.ReadUntil("{}", selectors)) {
            error = reader.error;
            return false;
        }
        if (reader.AtEnd() || reader.Peek() == '}') {
            reader.Fail(reader.AtEnd() ? "rule without a block" : "unexpected '}'");
            error = reader.error;
            return false;
        }
        reader.Advance();  // '{'
        std::string body;
        if (!reader.ReadUntil("{}", body)) {
            error = reader.error;
            return false;
        }
        if (reader.AtEnd() || reader.Peek() == '{') {
            reader.Fail(reader.AtEnd() ? "unclosed block" : "nested block");
            error = reader.error;
            return false;
        }
        reader.Advance();  // '}'
        std::vector<StyleDeclaration> declarations;
        std::vector<std::string> bodyWarnings;
        // The result can be ignored: the cause is already among the warnings, and the declarations
        // read before it are kept.
        ParseDeclarations(body, declarations, bodyWarnings);
        for (const std::string& warning : bodyWarnings) {
            warnings.push_back("rule at line " + std::to_string(ruleLine) + ", " + warning);
        }
        std::size_t start = 0;
        // Each selector of a list becomes a rule with its own specificity, order and copy of the
        // declarations, so "h1, h2" adds two. A bad one is dropped with a warning and the others
        // stay. The comparison includes the size so that a trailing comma still yields its empty
        // last selector.
        while (start <= selectors.size()) {
            std::size_t comma = selectors.find(',', start);
            std::string one = selectors.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            StyleRule rule;
            if (!ParseSelector(one, rule.selector) || rule.selector.parts.size() > limits.maxSelectorParts) {
                warnings.push_back("line " + std::to_string(ruleLine) + ": ignored selector '" +
                                   TrimSpace(one).substr(0, 64) + "'");
            } else {
                // Counts the rules from this call only, not those already in the sheet.
                if (parsed.size() >= limits.maxRules) {
                    reader.Fail("more than " + std::to_string(limits.maxRules) + " rules");
                    error = reader.error;
                    return false;
                }
                rule.declarations = declarations;
                rule.order = order++;
                parsed.push_back(std::move(rule));
            }
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    // Nothing can be refused past this point, so the counter and the rules are updated together.
    nextOrder = order;
    for (StyleRule& rule : parsed) {
        rules.push_back(std::move(rule));
    }
    return true;
}

// Copies get fresh order numbers, so at equal specificity they win over the rules already here.
// The other sheet must not be this one, since push_back may move the vector being walked.
void StyleSheet::Append(const StyleSheet& other)
{
    for (const StyleRule& rule : other.rules) {
        rules.push_back(rule);
        rules.back().order = nextOrder++;
    }
}

}
