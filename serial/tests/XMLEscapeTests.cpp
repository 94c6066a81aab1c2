/*
 * Pins down the text forms XMLEscape produces and accepts: escaped text and attribute values,
 * character and entity references, and element names that XML would not allow. Most checks are
 * tables of cases, and the tables for text and names run each case both ways, so a change to one
 * direction that the other does not follow shows up here. Unescape reports failure through its
 * result and describes it in the error string.
 */
#include "serial/XMLEscape.h"

#include <gtest/gtest.h>

#include <string>

using KIV::Serial::XMLEscape;

TEST(XMLEscape, UsageExample)
{
    const std::string escaped = XMLEscape::EscapeText("a < b & \"c\"");
    EXPECT_EQ(escaped, "a &lt; b &amp; &quot;c&quot;");

    std::string back;
    std::string error;
    ASSERT_TRUE(XMLEscape::Unescape(escaped, back, error));
    EXPECT_EQ(back, "a < b & \"c\"");

    EXPECT_EQ(XMLEscape::EncodeName("Vector3<float>"), "Vector3_x003C_float_x003E_");
    EXPECT_EQ(XMLEscape::DecodeName("Vector3_x003C_float_x003E_"), "Vector3<float>");
}

TEST(XMLEscape, TextAndAttributes)
{
    struct Case
    {
        const char* raw;
        const char* text;
        const char* attribute;
    };
    const Case cases[] = {
        {"", "", ""},
        {"plain words", "plain words", "plain words"},
        {"<a href='x'>&</a>", "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;", "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;"},
        // Readers fold line ends and, in attributes, all white space: what they would change
        // is written as a reference.
        {"line\r\nnext\ttab", "line&#13;\nnext\ttab", "line&#13;&#10;next&#9;tab"},
        {"\x01\x7f", "&#1;&#127;", "&#1;&#127;"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 passes unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(XMLEscape::EscapeText(c.raw), c.text);
        EXPECT_EQ(XMLEscape::EscapeAttribute(c.raw), c.attribute);
        std::string back;
        std::string error;
        // Both escaped forms must decode to the same raw string, although the attribute form holds
        // more references: a line feed stays as it is in text but becomes a reference in an
        // attribute.
        ASSERT_TRUE(XMLEscape::Unescape(c.text, back, error)) << error;
        EXPECT_EQ(back, c.raw);
        ASSERT_TRUE(XMLEscape::Unescape(c.attribute, back, error)) << error;
        EXPECT_EQ(back, c.raw);
    }
}

TEST(XMLEscape, References)
{
    struct Case
    {
        const char* text;
        // A std::string rather than a C string, because the case for character 0 expects one zero
        // byte, which a C string would lose as its end.
        std::string expected;
    };
    const Case cases[] = {
        {"&#65;&#x42;&#x63;", "ABc"},
        {"&#233;", "\xc3\xa9"},
        {"&#x20AC;", "\xe2\x82\xac"},
        {"&#x1F600;", "\xf0\x9f\x98\x80"},
        {"&#0;", std::string(1, '\0')},
        {"&amp;amp;", "&amp;"},  // decoded once only
        {"no references at all", "no references at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        std::string error;
        ASSERT_TRUE(XMLEscape::Unescape(c.text, out, error)) << error;
        EXPECT_EQ(out, c.expected);
    }
}

TEST(XMLEscape, BadReferencesFail)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // The last case does have a semicolon, yet it is reported as unterminated: the search for the
    // end of a reference gives up before it has passed a name of 21 characters.
    const Case cases[] = {
        {"a & b", "unterminated reference"},
        {"&amp", "unterminated reference"},
        {"&nbsp;", "unknown entity '&nbsp;'"},
        {"&;", "unknown entity"},
        {"&#;", "bad character reference"},
        {"&#x;", "bad character reference"},
        {"&#12a;", "bad character reference"},
        {"&#xD800;", "bad character reference"},   // a lone surrogate
        {"&#x110000;", "bad character reference"}, // beyond Unicode
        {"&averyveryverylongname;", "unterminated reference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        std::string error;
        EXPECT_FALSE(XMLEscape::Unescape(c.text, out, error));
        // Only a part of the message is compared, so a case may leave out the reference quoted in
        // it, as "unknown entity" does.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(XMLEscape, Names)
{
    struct Case
    {
        const char* name;
        const char* encoded;
    };
    // The escape is the character's code as four hexadecimal digits between "_x" and "_": a space
    // is 0x20 and gives "_x0020_". Digits and "-" are escaped only where they start the name, so
    // "a-b.c" passes unchanged while "-x" does not.
    const Case cases[] = {
        {"num_octaves", "num_octaves"},
        {"CacheTOCEntry", "CacheTOCEntry"},
        {"unsigned int", "unsigned_x0020_int"},
        {"Colour<float,1>", "Colour_x003C_float_x002C_1_x003E_"},
        {"2d", "_x0032_d"},  // a name may not start with a digit
        {"a-b.c", "a-b.c"},
        {"-x", "_x002D_x"},
        {"ns:tag", "ns_x003A_tag"},
        {"_x0041_", "_x005F_x0041_"},  // looks like an escape, so its "_" is escaped
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XMLEscape::EncodeName(c.name), c.encoded);
        EXPECT_EQ(XMLEscape::DecodeName(c.encoded), c.name);
    }
    // Another writer's escape of a character beyond ASCII.
    EXPECT_EQ(XMLEscape::DecodeName("caf_x00E9_"), "caf\xc3\xa9");
}
