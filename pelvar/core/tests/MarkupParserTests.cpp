// The PML reader: the tree it builds, and its refusal of malformed and hostile input.
#include "pelvar/core/MarkupParser.h"

#include <gtest/gtest.h>

#include <string>

using Pelvar::Core::MarkupLimits;
using Pelvar::Core::MarkupNode;
using Pelvar::Core::MarkupParser;

namespace
{

// Feeds strings to the parser and checks either the tree or the error message. Describe flattens a
// tree into one line, so that a table row can hold a whole expected result. The tests go from
// accepted input, through malformed input that must leave an empty tree, to input built to run
// into one limit at a time. The text goes in by pointer and length, so NUL bytes inside a string
// reach the parser.
bool Parse(const std::string& text, MarkupNode& root, std::string& error, const MarkupLimits& limits = MarkupLimits())
{
    return MarkupParser::Parse(text.data(), text.size(), root, error, limits);
}

// A compact picture of a tree: elements as tag[attr=value](children), text in quotes.
std::string Describe(const MarkupNode& node)
{
    std::string out;
    // Prints the children and not the node passed in, so the root, which just holds the top level,
    // does not appear in the result.
    for (const MarkupNode& child : node.children) {
        if (!out.empty()) {
            out += ",";
        }
        // A node without a tag is text. It is quoted as it stands, without escaping, so an
        // apostrophe in the text shows up bare.
        if (child.tag.empty()) {
            out += "'" + child.text + "'";
            continue;
        }
        out += child.tag;
        for (const auto& attribute : child.attributes) {
            out += "[" + attribute.first + "=" + attribute.second + "]";
        }
        if (!child.children.empty()) {
            out += '(';
            out += Describe(child);
            out += ')';
        }
    }
    return out;
}

}

TEST(MarkupParser, UsageExample)
{
    const std::string pml =
        "<pml>\n"
        "<head><title>Menu</title><link type=\"text/pss\" href=\"menu.pss\"/></head>\n"
        "<body id=\"main_menu\">\n"
        "  <button onclick=\"goto options\">Options</button>\n"
        "</body>\n"
        "</pml>\n";
    MarkupNode root;
    std::string error;
    ASSERT_TRUE(Parse(pml, root, error)) << error;
    const MarkupNode* document = root.FindChild("pml");
    ASSERT_NE(document, nullptr);
    const MarkupNode* body = document->FindChild("body");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->FindAttribute("id"), nullptr);
    EXPECT_EQ(*body->FindAttribute("id"), "main_menu");
    const MarkupNode* button = body->FindChild("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(*button->FindAttribute("onclick"), "goto options");
    EXPECT_EQ(Describe(*button), "'Options'");
}

TEST(MarkupParser, Trees)
{
    struct Case
    {
        const char* pml;
        const char* tree;
    };
    // A reference needs its semicolon, so &amp chips stays as written. &#x20AC; becomes the three
    // UTF-8 bytes E2 82 AC. Tag and attribute names come out in lower case, a repeated attribute
    // keeps its first value, and the content of style is not read as markup. A leading byte order
    // mark, the XML declaration and the DOCTYPE leave no node. Empty input succeeds with no
    // children.
    const Case cases[] = {
        // Both forms of the line break, and a void tag written without a slash.
        {"a<br />b<br/>c<br>d", "'a',br,'b',br,'c',br,'d'"},
        {"<strong>Up</strong> : walk", "strong('Up'),' : walk'"},
        // Apostrophes and double quotes in running text stay as they are.
        {"It's \"fine\"", "'It's \"fine\"'"},
        {"&lt;&gt;&amp;&quot;&apos;", "'<>&\"''"},
        {"&#65;&#x42;&#x20AC;", "'AB\xE2\x82\xAC'"},
        {"&#xD800;&#0;", "'\xEF\xBF\xBD\xEF\xBF\xBD'"},  // unshowable characters become U+FFFD
        {"Fish &amp chips & co", "'Fish &amp chips & co'"},
        {"1 < 2", "'1 < 2'"},
        {"a \n\t  b", "'a b'"},
        {"a<!-- <b>ignored</b> -->b", "'ab'"},
        {"<DIV ID=x>t</div>", "div[id=x]('t')"},
        {"<game demo autofocus/>", "game[demo=][autofocus=]"},
        {"<p a='1' b=\"2\" c=3>x</p>", "p[a=1][b=2][c=3]('x')"},
        {"<p a=\"x&amp;y\" a=\"second\"/>", "p[a=x&y]"},
        {"<style>p > q { color: red; }</style>", "style('p > q { color: red; }')"},
        {"\xEF\xBB\xBF<p/>", "p"},
        {"<?xml version=\"1.0\"?><!DOCTYPE pml><p/>", "p"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pml);
        MarkupNode root;
        std::string error;
        ASSERT_TRUE(Parse(c.pml, root, error)) << error;
        EXPECT_EQ(Describe(root), c.tree);
    }
}

TEST(MarkupParser, MalformedInputIsRefused)
{
    struct Case
    {
        std::string pml;
        const char* error;
    };
    const Case cases[] = {
        {"<p>unclosed", "element not closed: <p>"},
        {"<p>text</q>", "mismatched closing tag: </q> closes <p>"},
        {"</p>", "closing tag without an open element"},
        {"<p class=\"x", "unterminated attribute value"},
        {"<p class=x", "unterminated tag <p"},
        {"<p", "unterminated tag <p"},
        {"<!-- never ends", "unterminated comment"},
        {"<style>p {}", "element not closed: <style>"},
        {"<p a=>", "missing attribute value"},
        {"<p a=\"1\"b=\"2\">", "expected a blank"},
        {"<a>\n\n<b></a>", "line 3: mismatched closing tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pml);
        MarkupNode root;
        std::string error;
        EXPECT_FALSE(Parse(c.pml, root, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refusal hands back no half-built tree, although rows such as the second had already
        // opened an element.
        EXPECT_TRUE(root.children.empty());
    }
}

TEST(MarkupParser, HostileInputStaysWithinTheLimits)
{
    MarkupNode root;
    std::string error;

    std::string deep;
    // This makes 500,000 bytes, less than the size refused further down, so it is the depth that
    // stops the parser.
    for (int i = 0; i < 100000; ++i) {
        deep += "<div>";
    }
    EXPECT_FALSE(Parse(deep, root, error));
    EXPECT_NE(error.find("nested deeper than 64"), std::string::npos) << error;

    std::string nested;
    // Exactly 64 levels are still allowed.
    for (int i = 0; i < 64; ++i) {
        nested += "<div>";
    }
    for (int i = 0; i < 64; ++i) {
        nested += "</div>";
    }
    EXPECT_TRUE(Parse(nested, root, error)) << error;

    std::string huge = "<p title=\"" + std::string(70000, 'x') + "\"/>";
    EXPECT_FALSE(Parse(huge, root, error));
    EXPECT_NE(error.find("attribute value longer than"), std::string::npos) << error;

    // One byte past 1 MiB, as plain text without a tag, so that depth, names and attributes play
    // no part.
    std::string big(1024 * 1024 + 1, 'a');
    EXPECT_FALSE(Parse(big, root, error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;

    std::string many = "<p";
    // The names differ, a0 to a99, so they cannot be dropped as repeats of one attribute.
    for (int i = 0; i < 100; ++i) {
        many += " a" + std::to_string(i) + "=\"1\"";
    }
    many += "/>";
    EXPECT_FALSE(Parse(many, root, error));
    EXPECT_NE(error.find("attributes in <p>"), std::string::npos) << error;

    MarkupLimits small;
    // Shows that the limits passed in are the ones applied. The 20 elements are siblings, so depth
    // does not come into it.
    small.maxNodes = 10;
    std::string wide;
    for (int i = 0; i < 20; ++i) {
        wide += "<br/>";
    }
    EXPECT_FALSE(Parse(wide, root, error, small));
    EXPECT_NE(error.find("more than 10 nodes"), std::string::npos) << error;

    std::string longName = "<" + std::string(100, 'a') + "/>";
    EXPECT_FALSE(Parse(longName, root, error));
    EXPECT_NE(error.find("name longer than"), std::string::npos) << error;

    // Bytes that are not text at all still give a result, not a crash.
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so each 256 steps run through all 256 byte values, NUL included; 4096 bytes
        // make 16 rounds.
        binary += static_cast<char>((i * 131) & 0xFF);
    }
    // The result is left unchecked: success and refusal are both fine as long as the call returns.
    Parse(binary, root, error);
}
