/*
 * Tests the XML tree in both directions: documents parsed into nodes, and nodes written as text.
 * The helpers move strings through memory streams, so that most tests can compare whole documents
 * or trees. Two outside readers guard against a reader and writer that merely agree with each
 * other: expat builds a second tree of the same node class for comparison, and Python reads a file
 * written here and supplies one to read. Malformed, too deeply nested and unwritable input must be
 * refused with a logged message, which LogCapture makes visible to the tests.
 */
#include "serial/XMLNode.h"

#include "core/StreamMemory.h"
#include "core/String.h"

#include "core/tests/CommandOutput.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using KIV::Core::StreamMemory;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;
using KIV::Serial::XMLNode;

namespace
{

// Gives null when the document is refused. The stream is given the length, so a zero byte in the
// text does not cut the document short.
std::unique_ptr<XMLNode> ParseText(const std::string& text)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return XMLNode::Parse(&stream);
}

std::string WriteText(const XMLNode& node)
{
    StreamMemory stream;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. After a failed write the caller still gets whatever reached the stream.
    EXPECT_TRUE(node.Write(&stream));
    return std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
}

// Stands in a visible marker for a missing node, so a failed lookup shows as a text mismatch
// instead of a crash. The length is passed along to keep zero bytes in the text.
std::string Text(const XMLNode* node)
{
    return node != nullptr ? std::string(node->GetText().CString(), node->GetText().Length()) : "(no node)";
}

// A file that cannot be opened gives an empty string, so callers have to check for that
// themselves. Binary mode keeps line ends as they are on disk.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The tree expat reads from the document, built into the same class as ours: expat is the
// reference reader. Null when expat finds the document malformed.
std::unique_ptr<XMLNode> ParseWithExpat(const std::string& text)
{
    // The state the callbacks share. The root owns the whole tree; open holds borrowed pointers to
    // the elements started but not yet ended, innermost last.
    struct Builder
    {
        std::unique_ptr<XMLNode> root;
        std::vector<XMLNode*> open;
    } builder;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // The handlers are lambdas without captures, as expat takes plain function pointers, so the
    // builder reaches them through the user data pointer.
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            Builder& b = *static_cast<Builder*>(data);
            XMLNode* node = nullptr;
            // An empty stack means this is the document element, which becomes the root. Any other
            // element is added to the innermost open one, which then owns it.
            if (b.open.empty()) {
                b.root = std::make_unique<XMLNode>(String(name));
                node = b.root.get();
            } else {
                node = b.open.back()->AddChild(String(name));
            }
            // Expat passes names and values alternately in one array ended by a null pointer,
            // hence the step of 2.
            for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
                node->SetAttribute(String(a[0]), String(a[1]));
            }
            b.open.push_back(node);
        },
        [](void* data, const XML_Char*) { static_cast<Builder*>(data)->open.pop_back(); });
    // Expat may deliver one run of text in several calls, and the text has no terminating zero.
    // Each piece is therefore appended with its length; setting the text would keep just the last
    // piece.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<Builder*>(data)->open.back()->AppendText(text, static_cast<unsigned>(length));
    });
    // XML_TRUE marks this as the final piece, which makes expat report elements still open at the
    // end as an error.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // After an error the builder may hold part of a tree. It is dropped here, so that a malformed
    // document cannot pass for a shorter one.
    return ok ? std::move(builder.root) : nullptr;
}

// A tree on one line: name, attributes by name, [text], then each child in parentheses.
std::string Dump(const XMLNode& node)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (unsigned i = 0; i < node.GetNumAttributes(); ++i) {
        const auto& attribute = node.GetAttribute(i);
        attributes.emplace_back(std::string(attribute.first.CString(), attribute.first.Length()),
                                std::string(attribute.second.CString(), attribute.second.Length()));
    }
    // The order of attributes has no meaning in XML, so two trees that differ only in it must give
    // the same line.
    std::sort(attributes.begin(), attributes.end());
    std::string out(node.GetName().CString(), node.GetName().Length());
    for (const auto& attribute : attributes) {
        out += " " + attribute.first + "=\"" + attribute.second + "\"";
    }
    // A node has one text, in which the pieces around its children are joined. An element a
    // holding an empty b, "x", a c with "y & z", then "z" and an empty d gives: a [xz] (b []) (c
    // [y & z]) (d []).
    out += " [" + Text(&node) + "]";
    for (unsigned i = 0; i < node.GetNumChildren(); ++i) {
        out += " (" + Dump(*node.GetChild(i)) + ")";
    }
    return out;
}

}

TEST(XMLNode, UsageExample)
{
    const std::unique_ptr<XMLNode> root = ParseText(
        "<?xml version=\"1.0\"?>\n"
        "<ShaderList>\n"
        "  <shaders>\n"
        "    <Shader name=\"sky\"><layer>back &amp; front</layer></Shader>\n"
        "  </shaders>\n"
        "</ShaderList>\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "ShaderList");
    // The line ends and indentation around the shaders element do not count as children.
    ASSERT_EQ(root->GetNumChildren(), 1u);
    const XMLNode* shaders = root->FindChild("shaders");
    ASSERT_NE(shaders, nullptr);
    const XMLNode* shader = shaders->GetChild(0);
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->GetAttribute(String("name")), nullptr);
    EXPECT_EQ(*shader->GetAttribute(String("name")), "sky");
    EXPECT_EQ(Text(shader->FindChild("layer")), "back & front");
    EXPECT_EQ(shader->GetLine(), 4);

    // Built in code and written, it reads back the same.
    XMLNode built(String("ShaderList"));
    XMLNode* entry = built.AddChild(String("Shader"));
    entry->SetAttribute(String("name"), String("a \"b\""));
    entry->AddChild(String("layer"))->SetText(String("<top>"));
    EXPECT_EQ(WriteText(built),
              "<ShaderList>\n"
              "  <Shader name=\"a &quot;b&quot;\">\n"
              "    <layer>&lt;top&gt;</layer>\n"
              "  </Shader>\n"
              "</ShaderList>\n");
}

TEST(XMLNode, TextKeptAsWritten)
{
    struct Case
    {
        const char* label;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"blanks only", "   "},
        {"surrounding white space", "\n  two\tlines \n"},
        {"carriage return", "a\r\nb\r"},
        {"markup characters", "<b>&amp;</b> \"'"},
        {"control characters", std::string("\x01\x02\x1f", 3)},
        {"zero byte", std::string("a\0b", 3)},
        {"UTF-8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        XMLNode root(String("root"));
        // Text and attribute are both filled by pointer and length or by range, because the zero
        // byte case would be cut to "a" by a C string.
        root.AddChild(String("value"))->AppendText(c.text.data(), static_cast<unsigned>(c.text.size()));
        root.SetAttribute(String("copy"), String(c.text.data(), c.text.data() + c.text.size()));
        const std::unique_ptr<XMLNode> back = ParseText(WriteText(root));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Text(back->FindChild("value")), c.text);
        ASSERT_NE(back->GetAttribute(String("copy")), nullptr);
        const String& copy = *back->GetAttribute(String("copy"));
        EXPECT_EQ(std::string(copy.CString(), copy.Length()), c.text);
    }
}

TEST(XMLNode, NamesThatAreNotXMLNames)
{
    XMLNode root(String("Colour<float,1>"));
    root.AddChild(String("unsigned int"))->SetText(String("7"));
    const std::string written = WriteText(root);
    // The search starts at 1 to skip the root's own bracket at 0. The next bracket in the document
    // must then open the child under its escaped name.
    EXPECT_EQ(written.find('<', 1) , written.find("<unsigned_x0020_int>"));
    const std::unique_ptr<XMLNode> back = ParseText(written);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), "Colour<float,1>");
    EXPECT_EQ(Text(back->FindChild("unsigned int")), "7");
}

TEST(XMLNode, ReadsPythonsWriter)
{
    const std::string text = ReadFile(KIV_SERIAL_TEST_DATA "/python_written.xml");
    // Stops here when the data file is missing, as ReadFile reports that only by an empty string.
    ASSERT_FALSE(text.empty());
    const std::unique_ptr<XMLNode> root = ParseText(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "CacheTOC");
    ASSERT_NE(root->GetAttribute(String("note")), nullptr);
    EXPECT_EQ(*root->GetAttribute(String("note")), "say \"hi\" & <go>\nnow\tthen");
    const XMLNode* entries = root->FindChild("entries");
    ASSERT_NE(entries, nullptr);
    const XMLNode* entry = entries->FindChild("CacheTOCEntry");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry->FindChild("key")), "/scores/table?a=1&b=<2>");
    EXPECT_EQ(Text(entry->FindChild("hash")), "");
    EXPECT_EQ(Text(entry->FindChild("revision")), "3");
    EXPECT_EQ(Text(entry->FindChild("file_name")), "  spaced \xc3\xa9t\xc3\xa9 \xe2\x82\xac  ");
}

// Python's reader must see in our output exactly the text we wrote.
TEST(XMLNode, ReadByPython)
{
    XMLNode root(String("root"));
    // Holds what a reader could alter: blanks at both ends, markup characters, both kinds of
    // quote, a carriage return, a tab and a character beyond ASCII.
    const std::string awkward = "  <a> & \"b\" 'c'\r\n\ttab \xc3\xa9 ";
    root.AddChild(String("value"))->AppendText(awkward.data(), static_cast<unsigned>(awkward.size()));
    root.SetAttribute(String("attribute"), String(awkward.c_str()));
    root.AddChild(String("Vector3<float>"))->SetText(String("1, 2, 3"));

    const KIV::Core::Testing::TemporaryFolder folder("kiv-serial");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path("read_by_python.xml").string();
    {
        // The stream lives in a block of its own, so that the file is flushed and closed before
        // Python opens it.
        std::ofstream file(path, std::ios::binary);
        file << WriteText(root);
    }
    // Each text printed as JSON so that line ends and blanks are compared exactly.
    const std::string command =
        "python3 -c \"import sys, json, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); "
        "print(json.dumps(r[0].text)); print(json.dumps(r.get('attribute'))); print(r[1].tag)\" " + path;
    int status = -1;
    const std::string output = KIV::Core::Testing::RunCommand(command, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "\"  <a> & \\\"b\\\" 'c'\\r\\n\\ttab \\u00e9 \"\n"
              "\"  <a> & \\\"b\\\" 'c'\\r\\n\\ttab \\u00e9 \"\n"
              "Vector3_x003C_float_x003E_\n");
}

// Every document reads as the tree expat reads, or fails as it fails in expat. CDATA
// sections are the point: their content is text as it stands, while references around them
// are decoded, and the pieces join in document order.
TEST(XMLNode, ReadsDocumentsAsExpatDoes)
{
    struct Case
    {
        const char* document;
        bool wellFormed;  // what expat says, checked too, so that no case compares two failures by mistake
    };
    const Case cases[] = {
        {"<a><![CDATA[&lt;b&gt; &amp;amp;]]></a>", true},
        {"<a><![CDATA[fish & chips]]></a>", true},
        {"<a><![CDATA[x]]y]] ]]]></a>", true},
        {"<a><![CDATA[]]]]><![CDATA[>]]></a>", true},
        {"<a>one &amp; <![CDATA[two & <three>]]> four &lt;</a>", true},
        {"<a>&lt;<![CDATA[&lt;]]>&gt;&#65;<![CDATA[&#65;]]></a>", true},
        {"<a><![CDATA[<b>]]><b>&amp;<![CDATA[&]]></b>tail &amp; more</a>", true},
        {"<a>x<![CDATA[]]>y</a>", true},
        {"<a><![CDATA[]]></a>", true},
        {"<a><![CDATA[<!-- not a comment --> <?not a pi?>]]><!-- a comment -->after</a>", true},
        {"<?xml version=\"1.0\"?>\n<a>\n  <![CDATA[two\nlines]]>\n  <b k='&lt;&amp;&gt;'/>\n</a>\n", true},
        {"<a>\xc3\xa9<![CDATA[\xe2\x82\xac &]]>\xc3\xa9</a>", true},
        // What held before stays: references, attributes, comments inside text, mixed content.
        {"<a k=\"&lt;v&gt; &amp;&#x41;\" j='1'>&#65;&#x42;&quot;&apos; text<!-- c -->joined</a>", true},
        {"<a><b/>x<c>y &amp; z</c>z<d></d></a>", true},
        {"<a>fish & chips</a>", false},
        {"<a>&nbsp;</a>", false},
        {"<a><![CDATA[not ended</a>", false},
        {"<![CDATA[outside]]><a/>", false},
        {"<a><![CDATA[x]]>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const std::unique_ptr<XMLNode> expected = ParseWithExpat(c.document);
        // Checks the table against expat before our reader is tried; a case wrongly marked stops
        // the test at this point.
        ASSERT_EQ(expected != nullptr, c.wellFormed);
        // Created after expat has run and anew for each case, so the lines it holds come from our
        // parse of this document.
        LogCapture log;
        const std::unique_ptr<XMLNode> ours = ParseText(c.document);
        if (expected != nullptr) {
            EXPECT_NE(ours, nullptr) << (log.lines.empty() ? "(nothing logged)" : log.lines.back().text);
            // Still evaluated when our reader gave null, because the check before it is not fatal;
            // the marker keeps a null tree from being dereferenced.
            EXPECT_EQ(ours != nullptr ? Dump(*ours) : "(refused)", Dump(*expected));
        } else {
            EXPECT_EQ(ours, nullptr);
            EXPECT_FALSE(log.lines.empty());
        }
    }
}

TEST(XMLNode, MalformedDocumentsFail)
{
    struct Case
    {
        const char* label;
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"unclosed element", "<a><b>text</b>", "XML parse error on line 1 of"},
        {"unknown entity", "<a>\n<b>&nbsp;</b></a>", "XML: unknown entity '&nbsp;' in the text of 'b' on line 2 of (memory)."},
        {"bad attribute", "<a x=\"&#xZZ;\"/>", "bad character reference '&#xZZ;' in attribute 'x'"},
        {"empty document", "", "XML parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        EXPECT_EQ(ParseText(c.text), nullptr);
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? "(nothing logged)" : log.lines.back().text);
    }
}

TEST(XMLNode, DepthIsBounded)
{
    // Exactly MAX_DEPTH nested elements are still accepted, so the limit is inclusive.
    std::string deep;
    for (int i = 0; i < XMLNode::MAX_DEPTH; ++i) {
        deep += "<n>";
    }
    for (int i = 0; i < XMLNode::MAX_DEPTH; ++i) {
        deep += "</n>";
    }
    EXPECT_NE(ParseText(deep), nullptr);

    // Far deeper than the stack could take if the tree followed the file.
    std::string hostile;
    for (int i = 0; i < 100000; ++i) {
        hostile += "<n>";
    }
    for (int i = 0; i < 100000; ++i) {
        hostile += "</n>";
    }
    LogCapture log;
    // The parse must end with null and a logged reason. The number in the message is written out,
    // so changing MAX_DEPTH means changing the text expected below as well.
    EXPECT_EQ(ParseText(hostile), nullptr);
    EXPECT_TRUE(log.Contains("elements nested deeper than 256"));
}

TEST(XMLNode, WriteFailures)
{
    {
        LogCapture log;
        XMLNode root(String("root"));
        // The nameless element is a child, so the root by itself could be written.
        root.AddChild(String());
        StreamMemory stream;
        EXPECT_FALSE(root.Write(&stream));
        // Nothing of the root may have reached the stream either: the bad name has to be found
        // before the first byte goes out.
        EXPECT_EQ(stream.Length(), 0u);
        EXPECT_TRUE(log.Contains("an element without a name cannot be written"));
    }
    {
        // A wrapped memory stream takes no bytes.
        LogCapture log;
        XMLNode root(String("root"));
        const unsigned char bytes[4] = {};
        StreamMemory readOnly(bytes, sizeof(bytes));
        EXPECT_FALSE(root.Write(&readOnly));
        // The 14 bytes are the root's start tag with 6, its end tag with 7 and a line feed. The
        // message gives both counts, so a short write can be told from one that was refused
        // outright.
        EXPECT_TRUE(log.Contains("XML: wrote 0 of 14 bytes of 'root'"));
    }
}
