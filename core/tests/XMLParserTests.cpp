#include "core/XMLParser.h"

#include "core/StreamMemory.h"
#include "core/URL.h"
#include "core/Variant.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes the events in the form of core/tests/data/xml/sax_trace.py, so traces made by
// Python's reader can be compared line by line.
class Tracer : public XMLParser
{
public:
    std::string trace;

protected:
    void HandleElementStart(const String& name, const Dictionary& attributes) override
    {
        trace += "start " + std::string(name.CString()) + "\n";
        std::vector<std::pair<std::string, std::string>> sorted;
        int position = 0;
        String key;
        Variant* value = nullptr;
        while (attributes.Iterate(position, key, value)) {
            String text;
            EXPECT_EQ(value->GetType(), Variant::Type::String);
            value->Get(text);
            sorted.emplace_back(key.CString(), text.CString());
        }
        std::sort(sorted.begin(), sorted.end());
        for (const auto& attribute : sorted) {
            trace += "attr " + attribute.first + "=" + Escape(attribute.second) + "\n";
        }
    }

    void HandleElementEnd(const String& name) override { trace += "end " + std::string(name.CString()) + "\n"; }

    void HandleData(const String& text) override
    {
        trace += "data " + Escape(std::string(text.CString(), text.Length())) + "\n";
    }

    void HandleCDATA(const String& text) override
    {
        trace += "cdata " + Escape(std::string(text.CString(), text.Length())) + "\n";
    }
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::filesystem::path DataFolder()
{
    return std::filesystem::path(__FILE__).parent_path() / "data" / "xml";
}

// A stream that hands out at most a few bytes per read, so every token of a document
// crosses a refill of the reader's buffer somewhere.
class TrickleStream : public StreamMemory
{
public:
    TrickleStream(const std::string& text, unsigned step)
        : StreamMemory(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size())),
          step(step)
    {
    }

    unsigned Read(void* buffer, unsigned n) override { return StreamMemory::Read(buffer, std::min(n, step)); }
    using StreamMemory::Read;

private:
    unsigned step;
};

struct Parsed
{
    bool ok = false;
    std::string trace;
};

Parsed ParseText(const std::string& text, XMLParser* parser = nullptr)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    Tracer tracer;
    Parsed parsed;
    parsed.ok = (parser != nullptr ? parser : &tracer)->Parse(&stream);
    parsed.trace = tracer.trace;
    return parsed;
}

}

TEST(XMLParser, UsageExample)
{
    class ShopList : public XMLParser
    {
    public:
        std::vector<std::string> items;
        std::string current;

    protected:
        void HandleElementStart(const String& name, const Dictionary& attributes) override
        {
            if (name == "item") {
                String count;
                attributes.Get("count")->Get(count);
                current = std::string(count.CString()) + " x ";
            }
        }
        void HandleData(const String& text) override { current += text.CString(); }
        void HandleElementEnd(const String& name) override
        {
            if (name == "item") {
                items.push_back(current);
            }
        }
    };

    const std::string text = "<?xml version=\"1.0\"?>\n<list><item count=\"2\">wheat</item><item count='5'>wood</item></list>";
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    ShopList list;
    ASSERT_TRUE(list.Parse(&stream));
    EXPECT_EQ(list.items, (std::vector<std::string>{"2 x wheat", "5 x wood"}));
}

TEST(XMLParser, MatchesPythonSaxTraces)
{
    for (const char* name : {"simple", "sections", "big"}) {
        SCOPED_TRACE(name);
        const std::string document = ReadFile(DataFolder() / (std::string(name) + ".xml"));
        const std::string expected = ReadFile(DataFolder() / (std::string(name) + ".sax"));
        ASSERT_FALSE(document.empty());
        ASSERT_FALSE(expected.empty());

        Parsed whole = ParseText(document);
        EXPECT_TRUE(whole.ok);
        EXPECT_EQ(whole.trace, expected);

        for (unsigned step : {1u, 3u, 7u}) {
            SCOPED_TRACE(step);
            TrickleStream stream(document, step);
            Tracer tracer;
            EXPECT_TRUE(tracer.Parse(&stream));
            EXPECT_EQ(tracer.trace, expected);
        }
    }
}

TEST(XMLParser, Events)
{
    struct Case
    {
        const char* document;
        const char* trace;
    };
    const Case cases[] = {
        // An empty root element written with a slash.
        {"<a/>", "start a\nend a\n"},
        {"<a />", "start a\nend a\n"},
        // Quoted, apostrophed, bare and valueless attributes all arrive as strings.
        {"<a x=1 y='two words' z/>", "start a\nattr x=1\nattr y=two words\nattr z=\nend a\n"},
        {"<a x=1>t</a>", "start a\nattr x=1\ndata t\nend a\n"},
        {"<a q='say \"hi\"' r=\"it's\"/>", "start a\nattr q=say \"hi\"\nattr r=it's\nend a\n"},
        // Text around a comment is one piece; text is not trimmed.
        {"<a> one <!-- skipped --> two </a>", "start a\ndata  one  two \nend a\n"},
        // Entities are the caller's to decode.
        {"<a t=\"&lt;\">fish &amp; chips &#65;</a>", "start a\nattr t=&lt;\ndata fish &amp; chips &#65;\nend a\n"},
        // End tags are reported as written, not matched against the open element.
        {"<a><b></c ></a>", "start a\nstart b\nend c\nend a\n"},
        // A terminator preceded by a partial copy of itself is still found.
        {"<a><![CDATA[x]]]></a>", "start a\ndata x]\nend a\n"},
        {"<a>x<!-- c --->y</a>", "start a\ndata xy\nend a\n"},
        // Names are kept as written.
        {"<Root><SUB/></Root>", "start Root\nstart SUB\nend SUB\nend Root\n"},
        // A byte-order mark and white space around the root are nobody's text.
        {"\xEF\xBB\xBF<?xml version='1.0'?>\n\n<a/>\n", "start a\nend a\n"},
        {"  <!-- c --> <a>t</a>", "start a\ndata t\nend a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Parsed parsed = ParseText(c.document);
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.trace, c.trace);
    }
}

TEST(XMLParser, ElementNameSurvivesNewAttributeNames)
{
    // The reader keeps one table of the names it has met; attributes that bring new names
    // make it grow while the element's own name is still to be reported. Counts on either
    // side of each growth, and past the point where the table stops taking names.
    for (int count : {31, 32, 33, 64, 65, 200, 5000}) {
        for (const char* close : {"/>", "></root>"}) {
            SCOPED_TRACE(testing::Message() << count << " attributes, closed by " << close);
            std::string document = "<root";
            for (int i = 0; i < count; ++i) {
                document += " a" + std::to_string(i);
            }
            document += close;
            Parsed parsed = ParseText(document);
            EXPECT_TRUE(parsed.ok);
            ASSERT_FALSE(parsed.trace.empty());
            EXPECT_EQ(parsed.trace.substr(0, parsed.trace.find('\n')), "start root");
            EXPECT_EQ(std::count(parsed.trace.begin(), parsed.trace.end(), '\n'), count + 2);
            const std::size_t last = parsed.trace.rfind('\n', parsed.trace.size() - 2);
            EXPECT_EQ(parsed.trace.substr(last + 1), "end root\n");
        }
    }
}

TEST(XMLParser, RepeatedTextsArriveIntact)
{
    // Texts that come again are handed out from the reader's own strings; texts met once,
    // texts sharing those strings' slots and texts too long to keep must all arrive as
    // written, and copies a handler keeps must outlive the parse.
    class Keeper : public XMLParser
    {
    public:
        std::vector<String> texts;

    protected:
        void HandleData(const String& text) override { texts.push_back(text); }
    };
    std::vector<std::string> expected;
    std::string document = "<r>";
    for (int i = 0; i < 6000; ++i) {
        std::string text;
        switch (i % 4) {
        case 0:
            text = "once " + std::to_string(i);
            break;
        case 1:
            text = "same";
            break;
        case 2:
            text = "cycle " + std::to_string(i % 1500);
            break;
        default:
            text = std::string(60 + i % 10, 'x');
            break;
        }
        document += "<e>" + text + "</e>";
        expected.push_back(text);
    }
    document += "</r>";

    Keeper keeper;
    StreamMemory stream(reinterpret_cast<const unsigned char*>(document.data()), static_cast<unsigned>(document.size()));
    ASSERT_TRUE(keeper.Parse(&stream));
    ASSERT_EQ(keeper.texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(keeper.texts[i].CString(), keeper.texts[i].Length()), expected[i]);
    }
}

TEST(XMLParser, CDATATagsKeepTheirContentRaw)
{
    struct Case
    {
        const char* document;
        const char* trace;
    };
    const Case cases[] = {
        {"<a><script>if (a <b> c) x();</script></a>", "start a\nstart script\ndata if (a <b> c) x();\nend script\nend a\n"},
        // The tag test ignores case and white space; names are still reported as written.
        {"<a><Script>x</b></ SCRIPT ></a>", "start a\nstart Script\ndata x</b>\nend Script\nend a\n"},
        {"<script>a < b</script>", "start script\ndata a < b\nend script\n"},
        // An end tag broken by another '<' is content, and the real end tag is still seen.
        {"<script>a </x <y </script>", "start script\ndata a </x <y \nend script\n"},
        {"<script/>", "start script\nend script\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Tracer tracer;
        tracer.RegisterCDATATag("SCRIPT");
        tracer.RegisterCDATATag("");
        const std::string text = c.document;
        StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        EXPECT_TRUE(tracer.Parse(&stream));
        EXPECT_EQ(tracer.trace, c.trace);
    }
}

TEST(XMLParser, CDATASectionsKeptSeparate)
{
    struct Case
    {
        const char* document;
        const char* trace;  // empty: the document fails
    };
    const Case cases[] = {
        {"<a>x &amp; <![CDATA[&amp; <b>]]> y</a>", "start a\ndata x &amp; \ncdata &amp; <b>\ndata  y\nend a\n"},
        // Text around a comment is still one piece; an empty section is no event.
        {"<a>x<!-- c -->y<![CDATA[]]>z</a>", "start a\ndata xy\ndata z\nend a\n"},
        {"<a><![CDATA[]]]]><![CDATA[>]]></a>", "start a\ncdata ]]\ncdata >\nend a\n"},
        {"<a><![CDATA[1\n2]]]><b/>3</a>", "start a\ncdata 1\\n2]\nstart b\nend b\ndata 3\nend a\n"},
        {"<![CDATA[x]]><a/>", ""},
        {"<a><![CDATA[x]]</a>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const std::string text = c.document;
        for (unsigned step : {1u, 3u, 7u, 4096u}) {
            SCOPED_TRACE(step);
            LogCapture capture;
            TrickleStream stream(text, step);
            Tracer tracer;
            tracer.SetCDATASectionsSeparate(true);
            const bool ok = tracer.Parse(&stream);
            EXPECT_EQ(ok, *c.trace != '\0');
            if (ok) {
                EXPECT_EQ(tracer.trace, c.trace);
                EXPECT_EQ(tracer.GetLineNumber(), 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')));
            } else {
                EXPECT_EQ(capture.lines.size(), 1u);
            }
        }
    }
}

TEST(XMLParser, StopsDirectlyBehindTheRoot)
{
    // Long enough that the reader has buffered well past the root's end.
    const std::string body(6000, 'x');
    for (const std::string& root : {"<a>" + body + "</a>", std::string("<a/>"), "<a>" + body + "</a   >"}) {
        SCOPED_TRACE(root.substr(0, 8));
        const std::string text = root + "<next>" + body;
        StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        Tracer tracer;
        ASSERT_TRUE(tracer.Parse(&stream));
        EXPECT_EQ(stream.Tell(), root.size());
        char next[6] = {};
        EXPECT_EQ(stream.Read(next, 6), 6u);
        EXPECT_EQ(std::string(next, 6), "<next>");
    }
}

// Line ends are counted wherever they stand (texts, tags, values, comments), the same when
// every token lies in the buffer at once and when each crosses a refill.
TEST(XMLParser, CountsLines)
{
    struct Case
    {
        const char* name;
        std::string document;
        bool ok;
        int line;  // reached at the end, or where the parse failed
    };
    const std::string longText = "one\ntwo\n\n\nthree and a longer line\n\n";
    const Case cases[] = {
        {"tags", "<a>\n<b\n x='1'\n/>\n\n<c/>\n</a>", true, 7},
        {"texts", "<a>" + longText + "<b/>" + longText + "<!-- a\ncomment -->" + longText + "</a>", true, 20},
        {"an end tag over lines", "<a>x<b/>\n</a\n\n>", true, 4},
        {"a value over lines", "<a x=\"1\n2\n3\"\n>\n</a>", true, 5},
        {"an unterminated value", "<a>\n" + longText + "<b x=\"1\n2></b></a>", false, 9},
        {"an element left open", "<a>\n" + longText + "<b>\n</b>\n", false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned step : {0u, 1u, 3u, 7u}) {
            SCOPED_TRACE(step);
            TrickleStream stream(c.document, step == 0 ? static_cast<unsigned>(c.document.size()) : step);
            LogCapture capture;
            Tracer tracer;
            EXPECT_EQ(tracer.Parse(&stream), c.ok);
            EXPECT_EQ(tracer.GetLineNumber(), c.line);
        }
    }
}

TEST(XMLParser, MalformedDocumentsFailWithALoggedLine)
{
    struct Case
    {
        const char* document;
        int line;
    };
    const Case cases[] = {
        {"", 1},
        {"   \n  ", 2},
        {"<a>", 1},                           // never closed
        {"<a>\n<b>\n</b>\n", 4},
        {"</a>", 1},                          // nothing open
        {"<a x=></a>", 1},                    // a value is missing
        {"<a x=\"1></a>", 1},                 // an unterminated value
        {"<a", 1},
        {"<>", 1},                            // no name
        {"<a></></a>", 1},
        {"junk<a/>", 1},                      // text outside the root
        {"<a><!-- never ends", 1},
        {"<a><![CDATA[ never ends", 1},
        {"<?xml version='1.0'", 1},
        {"<?xml?><?second?><a/>", 1},         // only the first declaration is skipped
        {"<a x='1' / >", 1},                  // a tag that ends with neither '>' nor "/>"
        {"<a/ >", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        LogCapture capture;
        const std::string text = c.document;
        StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        stream.SetSourceURL(URL("data/broken.xml"));
        Tracer tracer;
        EXPECT_FALSE(tracer.Parse(&stream));
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].channel, "kiv.core");
        EXPECT_EQ(capture.lines[0].type, Log::Warning);
        EXPECT_EQ(capture.lines[0].text,
                  "XML parse error on line " + std::to_string(c.line) + " of data/broken.xml.\n");
    }
}

TEST(XMLParser, UnterminatedCDATATagFails)
{
    LogCapture capture;
    const std::string text = "<script>x</scrip>";
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    Tracer tracer;
    tracer.RegisterCDATATag("script");
    EXPECT_FALSE(tracer.Parse(&stream));
    EXPECT_TRUE(capture.Contains("XML parse error on line 1"));
}

TEST(XMLParser, NullStreamFails)
{
    LogCapture capture;
    Tracer tracer;
    EXPECT_FALSE(tracer.Parse(nullptr));
    EXPECT_TRUE(capture.Contains("XML parse error"));
}

TEST(XMLParser, EveryTruncationFailsCleanly)
{
    // Each proper prefix of a document is malformed; none may crash, hang or pass.
    const std::string document = ReadFile(DataFolder() / "sections.xml");
    const std::size_t rootEnd = document.find("</doc>") + 6;
    for (std::size_t length = 0; length < rootEnd; ++length) {
        SCOPED_TRACE(length);
        LogCapture capture;
        Parsed parsed = ParseText(document.substr(0, length));
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(capture.lines.size(), 1u);
    }
}

TEST(XMLParser, ReusableAfterFailure)
{
    LogCapture capture;
    Tracer tracer;
    const std::string broken = "<a><b>";
    StreamMemory first(reinterpret_cast<const unsigned char*>(broken.data()), static_cast<unsigned>(broken.size()));
    EXPECT_FALSE(tracer.Parse(&first));
    tracer.trace.clear();
    const std::string good = "<c>t</c>";
    StreamMemory second(reinterpret_cast<const unsigned char*>(good.data()), static_cast<unsigned>(good.size()));
    EXPECT_TRUE(tracer.Parse(&second));
    EXPECT_EQ(tracer.trace, "start c\ndata t\nend c\n");
    EXPECT_EQ(tracer.GetLineNumber(), 1);
}
