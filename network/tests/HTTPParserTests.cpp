#include "network/HTTPParser.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Network;
using KIV::Core::StreamMemory;

namespace
{

// Feeds the message to a parser in pieces of the given sizes (the last one takes the rest).
struct Parse
{
    Parse(const std::string& message, std::vector<size_t> sizes = {})
    {
        parser.BeginParse(body);
        size_t offset = 0;
        for (size_t i = 0; offset < message.size(); ++i) {
            size_t size = i < sizes.size() ? sizes[i] : message.size() - offset;
            size = std::min(size, message.size() - offset);
            Feed(message.substr(offset, size));
            offset += size;
        }
    }
    ~Parse() { body->RemoveReference(); }

    void Feed(const std::string& bytes)
    {
        StreamMemory* piece = new StreamMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<unsigned>(bytes.size()));
        parser.ParseStream(piece);
        piece->RemoveReference();
    }

    std::string Body() const
    {
        return std::string(reinterpret_cast<const char*>(body->RawStream()), body->Length());
    }

    StreamMemory* body = new StreamMemory();
    HTTPParser parser;
};

}

TEST(HTTPParser, UsageExample)
{
    Parse parse("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(parse.parser.IsParseComplete());
    EXPECT_EQ(parse.parser.GetResponseCode(), 200);
    EXPECT_EQ(std::string(parse.parser.GetHeader("Content-Type").CString()), "text/html");
    EXPECT_EQ(parse.Body(), "hello");
}

TEST(HTTPParser, SplitAtEveryByte)
{
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world",
        "HTTP/1.0 404 Not Found\nContent-Length: 3\n\nno!",
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\r\nab",  // a body that starts with CR LF
        "HTTP/1.1 200 OK\nContent-Length: 3\n\n\nxy",          // and one that starts with LF
    };
    for (const std::string& reply : replies) {
        size_t headEnd = reply.find("\r\n\r\n") != std::string::npos ? reply.find("\r\n\r\n") + 4 : reply.find("\n\n") + 2;
        std::string body = reply.substr(headEnd);
        for (size_t split = 1; split < reply.size(); ++split) {
            SCOPED_TRACE(testing::Message() << reply.substr(0, 12) << " split at " << split);
            Parse parse(reply, {split});
            EXPECT_TRUE(parse.parser.IsParseComplete());
            EXPECT_EQ(parse.Body(), body);
        }
        std::vector<size_t> ones(reply.size(), 1);
        Parse bytewise(reply, ones);
        EXPECT_TRUE(bytewise.parser.IsParseComplete());
        EXPECT_EQ(bytewise.Body(), body);
    }
}

TEST(HTTPParser, Completion)
{
    struct Case
    {
        const char* name;
        std::string message;
        bool complete;
        const char* body;
    };
    const Case cases[] = {
        {"no Content-Length: complete at the header", "HTTP/1.1 200 OK\n\nsome", true, "some"},
        {"zero length", "HTTP/1.1 200 OK\nContent-Length: 0\n\nxy", true, "xy"},
        {"short body", "HTTP/1.1 200 OK\nContent-Length: 10\n\nabc", false, "abc"},
        {"more than announced is never complete", "HTTP/1.1 200 OK\nContent-Length: 2\n\nabc", false, "abc"},
        {"no blank line yet", "HTTP/1.1 200 OK\nContent-Length: 2\n", false, ""},
        {"not a number", "HTTP/1.1 200 OK\nContent-Length: many\n\nab", true, "ab"},
        {"negative", "HTTP/1.1 200 OK\nContent-Length: -5\n\nab", true, "ab"},
        {"too large to hold", "HTTP/1.1 200 OK\nContent-Length: 99999999999999999999\n\nab", true, "ab"},
        {"name in another case", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\nab", true, "ab"},
        {"the earlier terminator ends the header", "HTTP/1.1 200 OK\nContent-Length: 6\n\nab\r\n\r\n", true, "ab\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parse parse(c.message);
        EXPECT_EQ(parse.parser.IsParseComplete(), c.complete);
        EXPECT_EQ(parse.Body(), c.body);
    }
}

TEST(HTTPParser, StatusLine)
{
    struct Case
    {
        const char* message;
        int code;
        const char* requestFile;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\n\n", 200, ""},
        {"HTTP/1.1 200\n\n", 200, ""},
        {"HTTP/1.1 503 Service Unavailable\r\n\r\n", 503, ""},
        {"HTTP/1.1\n\n", -1, ""},
        {"GET /gdi.php?uid=1 HTTP/1.1\nHost: h\n\n", -1, "/gdi.php?uid=1"},
        {"POST /gsi.php HTTP/1.1\n\n", -1, "/gsi.php"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Parse parse(c.message);
        EXPECT_EQ(parse.parser.GetResponseCode(), c.code);
        EXPECT_EQ(std::string(parse.parser.GetRequestFilename().CString()), c.requestFile);
    }
}

TEST(HTTPParser, HeaderLookup)
{
    Parse parse("HTTP/1.1 200 OK\r\nX-Note: Length is long\r\nContent-Type:  text/plain \r\n"
                "Content-Length: 0\r\nX-KIVXHash: abc123\r\nCache-Control: no-cache\r\n\r\n");
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"Content-Type", "text/plain"},
        {"content-type", "text/plain"},
        {"Length", "0"},  // found inside a longer name; the one not followed by ":" is skipped
        {"X-KIVXHash", "abc123"},
        {"Cache-Control", "no-cache"},
        {"Missing", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(parse.parser.GetHeader(c.name).CString()), c.value);
    }

    HTTPParser fresh;
    EXPECT_TRUE(fresh.GetHeader("Content-Type").Empty());
    EXPECT_EQ(fresh.GetResponseCode(), -1);
}

TEST(HTTPParser, BeginParseStartsOver)
{
    Parse parse("HTTP/1.1 404 Not Found\nContent-Length: 1\n\nx");
    StreamMemory* second = new StreamMemory();
    parse.parser.BeginParse(second);
    EXPECT_EQ(parse.parser.GetResponseCode(), -1);
    EXPECT_FALSE(parse.parser.IsParseComplete());
    EXPECT_TRUE(parse.parser.GetHeader("Content-Length").Empty());
    second->RemoveReference();
}

TEST(HTTPParser, ReaderKeepsItsPlace)
{
    Parse parse("HTTP/1.1 200 OK\nContent-Length: 6\n\nabc", {});
    char text[3] = {};
    ASSERT_EQ(parse.body->Read(text, 2), 2u);
    parse.Feed("def");
    EXPECT_EQ(parse.body->Tell(), 2u);
    EXPECT_EQ(parse.Body(), "abcdef");
    EXPECT_TRUE(parse.parser.IsParseComplete());
}

TEST(HTTPParser, EndlessHeaderFails)
{
    KIV::Core::Testing::LogCapture capture;
    HTTPParser parser;
    StreamMemory* body = new StreamMemory();
    parser.BeginParse(body);
    std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    for (int i = 0; i < 80 && !parser.IsParseFailed(); ++i) {
        StreamMemory* piece = new StreamMemory(reinterpret_cast<const unsigned char*>(line.data()), line.size());
        parser.ParseStream(piece);
        piece->RemoveReference();
    }
    EXPECT_TRUE(parser.IsParseFailed());
    EXPECT_FALSE(parser.IsParseComplete());
    EXPECT_TRUE(capture.Contains("HTTP reply header longer than 65536 bytes"));
    body->RemoveReference();
}
