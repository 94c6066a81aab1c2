// Style-sheet parsing: rules, selectors with their specificity, and property values.
#include "pelvar/core/StyleSheet.h"

#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Pelvar::Core;

namespace
{

// Exercises the style-sheet parser at two levels: whole sheets through this helper, and single
// selectors, properties and colours through the static ParseSelector, ParseProperty and
// ParseColour. Parse reports in two ways: a false return with an error for broken structure, and a
// true return with warnings for pieces it had to drop. Each parse gets a fresh sheet, error and
// warning list, so no case sees what another left behind. The table-driven tests tag their rows
// with SCOPED_TRACE, so a failure names the input that caused it.
bool Parse(StyleSheet& sheet, const std::string& text, std::string& error, std::vector<std::string>& warnings)
{
    return sheet.Parse(text.data(), text.size(), error, warnings);
}

}

TEST(StyleSheet, UsageExample)
{
    const std::string text =
        "/* the menu */\n"
        "body { font-family: \"Greyscale Basic\"; font-size: 20px; color: #fff; }\n"
        "button:hover, button:focus { background-color: rgba(64, 64, 128, 0.5); }\n"
        "#score_table .row { margin: 2px 4px; }\n";
    StyleSheet sheet;
    std::string error;
    std::vector<std::string> warnings;
    // Must be an ASSERT: after a failed parse the rule indexing below would read past the end of
    // an empty list.
    ASSERT_TRUE(Parse(sheet, text, error, warnings)) << error;
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(sheet.GetRuleCount(), 4u);  // the selector list makes two rules
    // Rules keep source order, with the selector list split in place: 0 is body, 1 button:hover, 2
    // button:focus and 3 the .row rule.
    const StyleRule& body = sheet.GetRules()[0];
    ASSERT_EQ(body.declarations.size(), 3u);
    EXPECT_EQ(body.declarations[0].id, PropertyId::FontFamily);
    EXPECT_EQ(body.declarations[0].value.text, "Greyscale Basic");
    EXPECT_EQ(body.declarations[1].value.number, 20.0f);
    EXPECT_EQ(body.declarations[1].value.unit, StyleValue::PX);
    const StyleRule& focus = sheet.GetRules()[2];
    EXPECT_TRUE(focus.selector.parts[0].focus);
    // A fractional alpha is scaled to a byte and rounded: 0.5 * 255 = 127.5, which gives 128.
    EXPECT_EQ(focus.declarations[0].value.colour[3], 128);
    const StyleRule& margins = sheet.GetRules()[3];
    ASSERT_EQ(margins.declarations.size(), 4u);  // margin expands to its four sides
    // With two values the first is for top and bottom and the second for right and left, so the
    // right side gets 4 and not 2.
    EXPECT_EQ(margins.declarations[1].id, PropertyId::MarginRight);
    EXPECT_EQ(margins.declarations[1].value.number, 4.0f);
    // The order grows with the position in the sheet. In CSS the later of two rules with equal
    // specificity wins, so this number has to follow the source.
    EXPECT_LT(sheet.GetRules()[0].order, sheet.GetRules()[3].order);
}

TEST(StyleSheet, Selectors)
{
    struct Case
    {
        const char* selector;
        bool valid;
        // An element name counts 1, a class or pseudo-class 100, an id 10000 and * nothing. So
        // div.menu.main:focus is 1 + 100 + 100 + 100 = 301, and an id outweighs dozens of classes.
        int specificity;
        // Counts the compound selectors joined by a blank or '>': "body > div  p" has 3, and its
        // doubled blank adds none.
        int parts;
    };
    // The refused rows cover an unknown pseudo-class, a '>' that lacks a selector on one side or
    // is doubled, two ids in one part, a dot without a name, and empty text.
    const Case cases[] = {
        {"p", true, 1, 1},
        {"*", true, 0, 1},
        {".wheat", true, 100, 1},
        {"#game", true, 10000, 1},
        {"button:hover", true, 101, 1},
        {"div.menu.main:focus", true, 301, 1},
        {"#score_table td", true, 10001, 2},
        {"body > div  p", true, 3, 3},
        {"a>b", true, 2, 2},
        {"p:visited", false, 0, 0},
        {"> p", false, 0, 0},
        {"p >", false, 0, 0},
        {"p > > q", false, 0, 0},
        {"#a#b", false, 0, 0},
        {".", false, 0, 0},
        {"", false, 0, 0},
        {"p.x div", true, 102, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        Selector selector;
        EXPECT_EQ(StyleSheet::ParseSelector(c.selector, selector), c.valid);
        // What a refused selector leaves in the output is not checked, so the zeros in those rows
        // are only fillers.
        if (c.valid) {
            EXPECT_EQ(selector.specificity, c.specificity);
            EXPECT_EQ(static_cast<int>(selector.parts.size()), c.parts);
        }
    }
}

TEST(StyleSheet, Values)
{
    struct Case
    {
        const char* name;
        const char* value;
        bool valid;
        int unit;
        float number;
        const char* text;
    };
    // The rows pin down rules per property: width refuses a negative length but left takes one,
    // z-index must be whole, and font weights 700 and 400 become the keywords bold and normal.
    // Keywords come out in lower case, a font list keeps its first family without quotes, and a
    // decorator loses the blanks inside its brackets. 1e9px, inf and 0x10 are refused although
    // strtod would read a number from each.
    const Case cases[] = {
        {"width", "120px", true, StyleValue::PX, 120.0f, ""},
        {"width", "50%", true, StyleValue::PERCENT, 50.0f, ""},
        {"width", "2em", true, StyleValue::EM, 2.0f, ""},
        {"width", "30", true, StyleValue::PX, 30.0f, ""},  // a plain number is pixels
        {"width", "auto", true, StyleValue::KEYWORD, 0.0f, "auto"},
        {"width", "-5px", false, 0, 0.0f, ""},
        {"left", "-5px", true, StyleValue::PX, -5.0f, ""},
        {"top", "12.5px", true, StyleValue::PX, 12.5f, ""},
        {"width", "1e9px", false, 0, 0.0f, ""},
        {"width", "inf", false, 0, 0.0f, ""},
        {"width", "0x10", false, 0, 0.0f, ""},
        {"width", "12pt", false, 0, 0.0f, ""},
        {"display", "None", true, StyleValue::KEYWORD, 0.0f, "none"},
        {"display", "flex", false, 0, 0.0f, ""},
        {"position", "absolute", true, StyleValue::KEYWORD, 0.0f, "absolute"},
        {"visibility", "hidden", true, StyleValue::KEYWORD, 0.0f, "hidden"},
        {"z-index", "-2", true, StyleValue::NUMBER, -2.0f, ""},
        {"z-index", "1.5", false, 0, 0.0f, ""},
        {"overflow", "clip", true, StyleValue::KEYWORD, 0.0f, "clip"},
        {"font-weight", "bold", true, StyleValue::KEYWORD, 0.0f, "bold"},
        {"font-weight", "700", true, StyleValue::KEYWORD, 0.0f, "bold"},
        {"font-weight", "400", true, StyleValue::KEYWORD, 0.0f, "normal"},
        {"font-family", "'DejaVu Sans', sans", true, StyleValue::STRING, 0.0f, "DejaVu Sans"},
        {"text-align", "center", true, StyleValue::KEYWORD, 0.0f, "center"},
        {"decorator", "galaxy", true, StyleValue::STRING, 0.0f, "galaxy"},
        {"decorator", "Galaxy( fast )", true, StyleValue::STRING, 0.0f, "galaxy(fast)"},
        {"decorator", "galaxy fast", false, 0, 0.0f, ""},
        {"line-height", "1.5", true, StyleValue::NUMBER, 1.5f, ""},
        {"colour", "red", false, 0, 0.0f, ""},  // the property is spelt "color"
        {"padding", "-1px", false, 0, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        std::vector<StyleDeclaration> out;
        // A mismatch here leaves the whole test, not just this row, so later rows are not run. It
        // also keeps out[0] from being read after an unexpected refusal.
        ASSERT_EQ(StyleSheet::ParseProperty(c.name, c.value, out), c.valid);
        if (c.valid) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out[0].value.unit, c.unit);
            // Exact comparison works because the expected numbers, such as 12.5 and 1.5, have
            // exact binary forms. Keyword and string rows also check that the number stays 0.
            EXPECT_EQ(out[0].value.number, c.number);
            EXPECT_EQ(out[0].value.text, c.text);
        }
    }
}

// A host program under a comma-decimal locale reads the same sheet as any other.
TEST(StyleSheet, NumbersIgnoreTheProcessLocale)
{
    // Must be alive while Parse runs. Under a comma-decimal locale strtod stops at the point, so
    // 1.5em would be read as 1 with ".5em" left over.
    KIV::Core::Testing::CommaLocale comma;
    // A machine without such a locale fails here; going on would pass the test without having
    // tried anything.
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    const std::string text = "div { width: 1.5em; line-height: 1.25; top: -2.5px; color: rgba(64, 64, 128, 0.5); }";
    StyleSheet sheet;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Parse(sheet, text, error, warnings)) << error;
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(sheet.GetRuleCount(), 1u);
    const std::vector<StyleDeclaration>& declarations = sheet.GetRules()[0].declarations;
    ASSERT_EQ(declarations.size(), 4u);
    EXPECT_EQ(declarations[0].value.number, 1.5f);
    EXPECT_EQ(declarations[0].value.unit, StyleValue::EM);
    EXPECT_EQ(declarations[1].value.number, 1.25f);
    EXPECT_EQ(declarations[2].value.number, -2.5f);
    EXPECT_EQ(declarations[3].value.colour[3], 128);
}

TEST(StyleSheet, Colours)
{
    struct Case
    {
        const char* text;
        bool valid;
        unsigned char rgba[4];
    };
    // Short hex forms double each digit, so #1234 is 11 22 33 44, and a colour without alpha gets
    // 255. Channels are clamped to a byte and percentages are shares of 255: rgb(300, -4, 50%)
    // gives 255, 0 and 127.5 rounded to 128. An alpha of 0.5 is a fraction, while 64 is taken as
    // the byte itself.
    const Case cases[] = {
        {"#fff", true, {255, 255, 255, 255}},
        {"#1234", true, {0x11, 0x22, 0x33, 0x44}},
        {"#a0b0c0", true, {0xA0, 0xB0, 0xC0, 255}},
        {"#a0b0c080", true, {0xA0, 0xB0, 0xC0, 0x80}},
        {"rgb(1, 2, 3)", true, {1, 2, 3, 255}},
        {"rgba(10, 20, 30, 0.5)", true, {10, 20, 30, 128}},
        {"rgba(10, 20, 30, 64)", true, {10, 20, 30, 64}},
        {"rgb(300, -4, 50%)", true, {255, 0, 128, 255}},
        {"Transparent", true, {0, 0, 0, 0}},
        {"wheat", true, {245, 222, 179, 255}},
        {"#ggg", false, {0, 0, 0, 0}},
        {"#12345", false, {0, 0, 0, 0}},
        {"rgb(1, 2)", false, {0, 0, 0, 0}},
        {"rgb(a, b, c)", false, {0, 0, 0, 0}},
        {"chartreuse", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char rgba[4] = {0, 0, 0, 0};
        ASSERT_EQ(StyleSheet::ParseColour(c.text, rgba), c.valid);
        if (c.valid) {
            // The casts make a failure print numbers; an unsigned char would be streamed as a
            // character.
            EXPECT_EQ(std::memcmp(rgba, c.rgba, 4), 0)
                << int(rgba[0]) << "," << int(rgba[1]) << "," << int(rgba[2]) << "," << int(rgba[3]);
        }
    }
}

TEST(StyleSheet, BadDeclarationsAreDroppedWithAWarning)
{
    StyleSheet sheet;
    std::string error;
    std::vector<std::string> warnings;
    // Four pieces are at fault: an unknown property, a negative height, a declaration without a
    // colon, and a selector that cannot be parsed, which takes its whole rule with it. The parse
    // still succeeds, and the warnings come in source order.
    ASSERT_TRUE(Parse(sheet, "p { width: 10px; colour: red; height: -3px; top 4px; }\nq:visited { color: red }", error,
                      warnings));
    ASSERT_EQ(sheet.GetRuleCount(), 1u);
    EXPECT_EQ(sheet.GetRules()[0].declarations.size(), 1u);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_NE(warnings[0].find("ignored 'colour: red'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("ignored 'height: -3px'"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("declaration without a value"), std::string::npos) << warnings[2];
    EXPECT_NE(warnings[3].find("ignored selector 'q:visited'"), std::string::npos) << warnings[3];
}

TEST(StyleSheet, BrokenStructureFailsTheWholeSheet)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"p { color: red;", "unclosed block"},
        {"p { color: red; } q", "rule without a block"},
        {"p { a { } }", "nested block"},
        {"}", "unexpected '}'"},
        {"p { color: red } /* open", "unterminated comment"},
        {"p { font-family: \"open\n }", "unterminated string"},
        {"\n\np {", "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StyleSheet sheet;
        std::string error;
        std::vector<std::string> warnings;
        EXPECT_FALSE(Parse(sheet, c.text, error, warnings));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A failure keeps nothing, not even rules that were complete before it: "p { color: red; }
        // q" leaves 0 rules, not 1.
        EXPECT_EQ(sheet.GetRuleCount(), 0u);
    }
    StyleSheet sheet;
    std::string error;
    std::vector<std::string> warnings;
    // One byte over 1 MiB and all blanks, so nothing about the text but its length can be the
    // reason for the refusal.
    std::string big(1024 * 1024 + 1, ' ');
    EXPECT_FALSE(Parse(sheet, big, error, warnings));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos);
}
