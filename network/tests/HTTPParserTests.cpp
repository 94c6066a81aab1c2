/*
 * Checks how an HTTP parser frames messages: where the header ends, where the body ends, and what
 * is reported when the framing is refused. The Parse helper gives the parser a stream for the body
 * and then feeds it a message in pieces of chosen sizes, so the same bytes can arrive whole, split
 * or one at a time. Most tests walk a table of cases and compare the parser's flags, status code,
 * body bytes and captured log lines with the expected ones. The parse has to be begun before bytes
 * are fed, and the connection's end is signalled, where a case needs it, after the last byte.
 */
#include "network/HTTPParser.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace KIV::Network;
using KIV::Core::StreamMemory;

namespace
{

// Feeds the message to a parser in pieces of the given sizes (the last one takes the rest).
struct Parse
{
    // An empty list feeds the whole message as one piece, and a size of 1 for a four-byte message
    // feeds one byte and then three. An empty message feeds nothing, so the parser has then only
    // been begun.
    Parse(const std::string& message, std::vector<size_t> sizes = {})
    {
        // This comes before the first piece because it tells the parser which stream the body
        // bytes go into.
        parser.BeginParse(body);
        size_t offset = 0;
        for (size_t i = 0; offset < message.size(); ++i) {
            size_t size = i < sizes.size() ? sizes[i] : message.size() - offset;
            // A listed size may run past the end, as the random lists further down can: with 5
            // bytes left, a size of 12 becomes 5. The offset therefore lands exactly on the
            // message's size and the loop ends.
            size = std::min(size, message.size() - offset);
            Feed(message.substr(offset, size));
            offset += size;
        }
    }
    // Gives up the holder's own reference to the body. This runs before the parser member is
    // destroyed, since members go after the destructor's body.
    ~Parse() { body->RemoveReference(); }

    // Can also be called after construction to let more bytes arrive later in the same parse, as
    // ReaderKeepsItsPlace does.
    void Feed(const std::string& bytes)
    {
        // Each piece is a stream of its own, released as soon as it is parsed. State that spans
        // two pieces, such as half a line end, must therefore be held by the parser and not looked
        // up in the earlier piece.
        StreamMemory* piece = new StreamMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<unsigned>(bytes.size()));
        parser.ParseStream(piece);
        piece->RemoveReference();
    }

    // Reads the raw bytes from the start by length, so a body with line ends or zero bytes in it
    // is compared in full and the stream's reading position plays no part.
    std::string Body() const
    {
        return std::string(reinterpret_cast<const char*>(body->RawStream()), body->Length());
    }

    // Created with the holder, which owns one reference until its destructor. Tests may read it
    // directly while the parse is still going on.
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

// Cuts each reply in two at every inner position, then feeds it a byte at a time. Some cuts fall
// between a CR and its LF, inside a field name, or inside a chunk size, where a parser that looks
// at one piece alone would go wrong.
TEST(HTTPParser, SplitAtEveryByte)
{
    struct Case
    {
        std::string reply;
        std::string body;
    };
    // The bodies that begin with a line end show that only one blank line is taken off: "\r\nab"
    // is 4 bytes and all of them count towards the length. In the chunked reply the sizes 5, 1 and
    // A (10) add up to the 16 bytes of "hello 0123456789"; the quoted extension and the X-Sum
    // trailer field add nothing to the body.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world"},
        {"HTTP/1.0 404 Not Found\nContent-Length: 3\n\nno!", "no!"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\r\nab", "\r\nab"},  // a body that starts with CR LF
        {"HTTP/1.1 200 OK\nContent-Length: 3\n\n\nxy", "\nxy"},            // and one that starts with LF
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5;name=\"a b\"\r\nhello\r\n1\r\n \r\nA\r\n0123456789\r\n0\r\nX-Sum: 16\r\n\r\n",
         "hello 0123456789"},
    };
    for (const Case& c : cases) {
        // Runs from 1 to one less than the size, so both pieces hold at least one byte.
        for (size_t split = 1; split < c.reply.size(); ++split) {
            SCOPED_TRACE(testing::Message() << c.reply.substr(0, 24) << " split at " << split);
            Parse parse(c.reply, {split});
            EXPECT_TRUE(parse.parser.IsParseComplete());
            EXPECT_EQ(parse.Body(), c.body);
        }
        // Parentheses matter here: they make as many ones as the reply has bytes, while braces
        // would make a list of two sizes.
        std::vector<size_t> ones(c.reply.size(), 1);
        Parse bytewise(c.reply, ones);
        EXPECT_TRUE(bytewise.parser.IsParseComplete());
        // A search backwards from position 0 can match only at the start, so this is a prefix
        // test. The reply that opens with 100 Continue expects 200, because the code reported is
        // that of the final answer.
        EXPECT_EQ(bytewise.parser.GetResponseCode(), c.reply.rfind("HTTP/1.0 404", 0) == 0 ? 404 : 200);
        EXPECT_EQ(bytewise.Body(), c.body);
    }
}

// Where a reply's body ends, as HTTP/1.1 frames it: by its length, by its last chunk, or by
// the connection's end; a length or coding that cannot be trusted fails with a logged line.
TEST(HTTPParser, Framing)
{
    // The three outcomes map onto two flags: Complete sets only the first, Failed only the second,
    // and Incomplete neither. A body cut short by the connection's end counts as Incomplete and
    // not as Failed.
    enum Outcome
    {
        Complete,
        Incomplete,
        Failed,
    };
    struct Case
    {
        const char* name;
        std::string message;
        bool closed;         // the connection ends after the message
        Outcome outcome;
        // Checked for failures too: bytes delivered before the fault stay in the stream, as the
        // "ab" of the chunk that is longer than its size.
        const char* body;
        // Null demands that nothing at all is logged. A Complete case can name a line as well, for
        // bytes that follow the reply's end.
        const char* logged;  // a fragment of the failure's log line
        // Cases that leave it out expect 200, even when they fail, since the status line was read
        // before the framing was refused. It is -1 while no final status line has been read, and
        // for a request.
        int code = 200;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The numeric limits are tested at their edge: 2147483647 is accepted and waits for more
    // bytes, while 2147483648 is refused, and so is the chunk size 80000000, which is that same
    // number in hexadecimal. Chunk sizes "0000a" and "B" are 10 and 11 bytes, giving a body of 21.
    // Repeated Content-Length fields are judged as one list, so 3 and 4 on separate lines are
    // reported as "3, 4"; equal entries are accepted as one length.
    const Case cases[] = {
        // Content-Length.
        {"exact length", "HTTP/1.1 200 OK\nContent-Length: 2\n\nab", false, Complete, "ab", nullptr},
        {"name in another case", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\nab", false, Complete, "ab", nullptr},
        {"the earlier terminator ends the header", "HTTP/1.1 200 OK\nContent-Length: 6\n\nab\r\n\r\n", false, Complete,
         "ab\r\n\r\n", nullptr},
        {"zero length", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", false, Complete, "", nullptr},
        {"short body", "HTTP/1.1 200 OK\nContent-Length: 10\n\nabc", false, Incomplete, "abc", nullptr},
        {"short body, then the end", "HTTP/1.1 200 OK\nContent-Length: 10\n\nabc", true, Incomplete, "abc", nullptr},
        {"no blank line yet", "HTTP/1.1 200 OK\nContent-Length: 2\n", true, Incomplete, "", nullptr, -1},
        {"the largest length", "HTTP/1.1 200 OK\nContent-Length: 2147483647\n\nab", false, Incomplete, "ab", nullptr},
        {"a list of one length", "HTTP/1.1 200 OK\nContent-Length: 3, 3\n\nabc", false, Complete, "abc", nullptr},
        {"more than announced", "HTTP/1.1 200 OK\nContent-Length: 2\n\nabc", false, Complete, "ab",
         "goes on past its end; the bytes after it are ignored"},
        {"bytes behind a zero length", "HTTP/1.1 200 OK\nContent-Length: 0\n\nxy", false, Complete, "", "past its end"},
        {"not a number", "HTTP/1.1 200 OK\nContent-Length: many\n\nab", false, Failed, "", "Content-Length \"many\" is invalid"},
        {"negative", "HTTP/1.1 200 OK\nContent-Length: -5\n\nab", false, Failed, "", "Content-Length \"-5\" is invalid"},
        {"empty", "HTTP/1.1 200 OK\nContent-Length:\n\nab", false, Failed, "", "Content-Length \"\" is invalid"},
        {"above the largest int", "HTTP/1.1 200 OK\nContent-Length: 2147483648\n\nab", false, Failed, "",
         "Content-Length \"2147483648\" is larger than 2147483647 bytes"},
        {"too large to hold", "HTTP/1.1 200 OK\nContent-Length: 99999999999999999999\n\nab", false, Failed, "",
         "is larger than 2147483647 bytes"},
        {"two fields that conflict", "HTTP/1.1 200 OK\nContent-Length: 3\nContent-Length: 4\n\nabcd", false, Failed, "",
         "Content-Length \"3, 4\" holds lengths that conflict"},
        {"a list that conflicts", "HTTP/1.1 200 OK\nContent-Length: 3, 4\n\nabcd", false, Failed, "", "conflict"},
        // To the connection's end.
        {"no length: the body runs to the end", "HTTP/1.1 200 OK\n\nsome", true, Complete, "some", nullptr},
        {"no length, not ended yet", "HTTP/1.1 200 OK\n\nsome", false, Incomplete, "some", nullptr},
        {"an HTTP/1.0 reply without length", "HTTP/1.0 200 OK\r\nContent-Type: text/pml\r\n\r\n<p/>", true, Complete,
         "<p/>", nullptr},
        // Chunked.
        {"chunked", chunked + "3\r\nabc\r\n0\r\n\r\n", false, Complete, "abc", nullptr},
        {"chunk extensions and a trailer", chunked + "3;a=1;b=\"x;y\"\r\nabc\r\n1 ; ext\r\nd\r\n0;last\r\nX-One: 1\r\nX-Two: 2\r\n\r\n",
         false, Complete, "abcd", nullptr},
        {"sizes in either case with leading zeros", chunked + "0000a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n", false,
         Complete, "0123456789abcdefghijk", nullptr},
        {"bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nab\n0\n\n", false, Complete, "ab", nullptr},
        {"the coding's name in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
         false, Complete, "z", nullptr},
        {"cut in a chunk", chunked + "a\r\n01234", true, Incomplete, "01234", nullptr},
        {"cut before the last chunk", chunked + "3\r\nabc\r\n", true, Incomplete, "abc", nullptr},
        {"cut in the trailer", chunked + "3\r\nabc\r\n0\r\nX-One: 1\r\n", true, Incomplete, "abc", nullptr},
        {"a size that is no number", chunked + "zz\r\nabc\r\n0\r\n\r\n", false, Failed, "", "chunk size line \"zz\" is invalid"},
        {"a size behind white space", chunked + " 3\r\nabc\r\n0\r\n\r\n", false, Failed, "", "is invalid"},
        {"a chunk longer than its size", chunked + "2\r\nabc\r\n0\r\n\r\n", false, Failed, "ab", "longer than its size"},
        {"a chunk larger than a body may be", chunked + "80000000\r\nab", false, Failed, "", "body longer than 2147483647 bytes"},
        {"bytes behind the last chunk", chunked + "1\r\na\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", false, Complete, "a",
         "past its end"},
        {"chunked and a length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         false, Failed, "", "has both Transfer-Encoding and Content-Length"},
        {"a coding this client cannot undo", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", false,
         Failed, "", "transfer coding \"gzip, chunked\" is not one this client decodes"},
        // Interim answers, and replies that never have a body.
        {"100 Continue, then the answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, Complete, "ok", nullptr},
        {"two interim answers, one with fields",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.pss>\r\n\r\nHTTP/1.1 404 Not Found\r\n"
         "Content-Length: 2\r\n\r\nno",
         false, Complete, "no", nullptr, 404},
        {"only an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", true, Incomplete, "", nullptr, -1},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", false, Failed, "",
         "switches protocols", 101},
        {"204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, Complete, "", nullptr, 204},
        {"304 with chunked named", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", false, Complete, "",
         nullptr, 304},
        // A request without a length has no body.
        {"a request", "POST /gsi.php HTTP/1.1\nHost: h\n\n", false, Complete, "", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the parse, so it holds the lines logged while that
        // one message is fed and ended.
        KIV::Core::Testing::LogCapture capture;
        Parse parse(c.message);
        if (c.closed) {
            // The end of the connection completes a body that has neither length nor chunks. For a
            // body with a known end that has not been reached, it leaves the parse incomplete.
            parse.parser.EndParse();
        }
        EXPECT_EQ(parse.parser.IsParseComplete(), c.outcome == Complete);
        EXPECT_EQ(parse.parser.IsParseFailed(), c.outcome == Failed);
        EXPECT_EQ(parse.parser.GetResponseCode(), c.code);
        EXPECT_EQ(parse.Body(), c.body);
        if (c.logged != nullptr) {
            // An assertion and not an expectation, because the next line indexes the first entry.
            // When it does not hold, the whole test returns and the later cases do not run.
            ASSERT_EQ(capture.lines.size(), 1u);
            EXPECT_NE(capture.lines[0].text.find(c.logged), std::string::npos) << capture.lines[0].text;
            // The failure text is compared only for failed parses; a complete reply with surplus
            // bytes logs its line without being a failure.
            if (c.outcome == Failed) {
                EXPECT_NE(parse.parser.GetFailure().find(c.logged), std::string::npos) << parse.parser.GetFailure();
            }
        } else {
            EXPECT_TRUE(capture.lines.empty());
        }
    }
}

// Replies whose framing a lenient reading would take from the wrong bytes: the outcome is
// the same whether the reply comes whole, a byte at a time or in random pieces.
TEST(HTTPParser, FramingDoesNotDependOnThePieces)
{
    // There is no incomplete outcome here: each message either reaches its end, by itself or by
    // the connection closing, or is refused.
    enum Outcome
    {
        Complete,
        Failed,
    };
    struct Case
    {
        const char* name;
        std::string message;
        bool closed;  // the connection ends after the message
        Outcome outcome;
        // A refused status line leaves -1, while a refusal over a header field comes after the
        // code was read and keeps it at 200.
        int code;
        std::string body;
        const char* logged;  // a fragment of the one line logged, or null for none
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A folded line is joined to its field with one space, whatever white space began it: "5"
    // folded onto "6" is judged as "5 6", and "chunked" with a tab before "gzip" as "chunked
    // gzip". In the first case the header ends at the CR LF line after text/plain, so what looks
    // like a Content-Length field is body text, and without a length the body runs to the
    // connection's end.
    const Case cases[] = {
        // The first blank line ends the header, whichever line end it has.
        {"bare line feeds, then a CR LF blank line", "HTTP/1.1 200 OK\nContent-Type: text/plain\n\r\nContent-Length: 5\n\nhello",
         true, Complete, 200, "Content-Length: 5\n\nhello", nullptr},
        {"a CR LF blank line behind a bare line feed", "HTTP/1.1 200 OK\nContent-Length: 2\n\r\nab", false, Complete, 200, "ab",
         nullptr},
        {"a bare blank line behind CR LF", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\nab", false, Complete, 200, "ab", nullptr},
        // A folded line continues its field.
        {"a folded Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 6\r\n\r\nhello", false, Failed, 200, "",
         "Content-Length \"5 6\" is invalid"},
        {"a folded Transfer-Encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\tgzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         false, Failed, 200, "", "transfer coding \"chunked gzip\" is not one this client decodes"},
        {"a folded line of another field names no field", "HTTP/1.1 200 OK\r\nX-Note: one\r\n Content-Length: 9\r\n"
         "Content-Length: 2\r\n\r\nok", false, Complete, 200, "ok", nullptr},
        // White space between a framing field's name and its colon.
        {"a space before Content-Length's colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nab", true, Failed, 200, "",
         "field \"Content-Length \" has white space before its colon"},
        {"a tab before Transfer-Encoding's colon", "HTTP/1.1 200 OK\r\nTransfer-Encoding\t: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         true, Failed, 200, "", "white space before its colon"},
        {"a space before another field's colon", "HTTP/1.1 200 OK\r\nX-Note : a\r\nContent-Length: 2\r\n\r\nab", false, Complete,
         200, "ab", nullptr},
        // The status code is three digits.
        {"no status code", "HTTP/1.1 OK\r\n\r\nbody", true, Failed, -1, "",
         "status line \"HTTP/1.1 OK\" has no three-digit status code"},
        {"four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok", false, Failed, -1, "", "no three-digit status code"},
        {"two digits", "HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok", false, Failed, -1, "", "no three-digit status code"},
        {"a reason phrase against the code", "HTTP/1.1 200OK\r\nContent-Length: 2\r\n\r\nok", false, Failed, -1, "",
         "no three-digit status code"},
        {"a code beyond the classes", "HTTP/1.1 600 Odd\r\nContent-Length: 2\r\n\r\nok", false, Failed, -1, "",
         "no three-digit status code"},
        {"a final status line without a reason", "HTTP/1.1 204\r\n\r\n", false, Complete, 204, "", nullptr},
        // What follows a reply's end is not part of it, however it arrives.
        {"bytes behind the length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabEXTRA", false, Complete, 200, "ab",
         "goes on past its end; the bytes after it are ignored"},
        {"a reply behind the last chunk", chunked + "1\r\na\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", false, Complete, 200, "a",
         "past its end"},
    };
    for (const Case& c : cases) {
        // The seed is fixed and the standard defines this engine's sequence, so every run cuts a
        // case into the same pieces and a failure can be repeated.
        std::mt19937 random(7);
        // The empty list stands for the whole message in one piece. With the three random lists
        // added below, each case is parsed five times.
        std::vector<std::pair<const char*, std::vector<size_t>>> feeds = {
            {"whole", {}},
            {"a byte at a time", std::vector<size_t>(c.message.size(), 1)},
        };
        for (int round = 0; round < 3; ++round) {
            std::vector<size_t> sizes;
            // The sizes lie between 1 and 12, so the total always grows and the loop ends. The
            // last size may pass the message's end; the Parse helper trims it. The step reads the
            // last element only after the body has added one.
            for (size_t total = 0; total < c.message.size(); total += sizes.back()) {
                sizes.push_back(1 + random() % 12);
            }
            feeds.push_back({"in random pieces", sizes});
        }
        for (const auto& feed : feeds) {
            SCOPED_TRACE(std::string(c.name) + ", " + feed.first);
            KIV::Core::Testing::LogCapture capture;
            Parse parse(c.message, feed.second);
            if (c.closed) {
                parse.parser.EndParse();
            }
            EXPECT_EQ(parse.parser.IsParseComplete(), c.outcome == Complete);
            EXPECT_EQ(parse.parser.IsParseFailed(), c.outcome == Failed);
            EXPECT_EQ(parse.parser.GetResponseCode(), c.code);
            EXPECT_EQ(parse.Body(), c.body);
            if (c.logged != nullptr) {
                // One line is expected however the surplus arrives: the five bytes of "EXTRA" fed
                // singly must not log five times.
                EXPECT_EQ(capture.lines.size(), 1u);
                EXPECT_TRUE(capture.Contains(c.logged));
            } else {
                EXPECT_TRUE(capture.lines.empty());
            }
        }
    }
}

TEST(HTTPParser, AReplyToHeadHasNoBody)
{
    StreamMemory* body = new StreamMemory();
    HTTPParser parser;
    // The second argument tells the parser that the reply answers a HEAD request. Its
    // Content-Length of 5000 is then still readable as a field, but the parse is complete at the
    // blank line.
    parser.BeginParse(body, true);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
    parser.ParseBytes(reply.data(), static_cast<unsigned>(reply.size()));
    EXPECT_TRUE(parser.IsParseComplete());
    EXPECT_EQ(std::string(parser.GetHeader("Content-Length").CString()), "5000");
    EXPECT_EQ(body->Length(), 0u);

    // The next parse reads a body again.
    parser.BeginParse(body);
    // The same bytes are parsed again without the flag, which must not linger from the parse
    // before. Now the length counts, and all 5000 bytes are missing.
    parser.ParseBytes(reply.data(), static_cast<unsigned>(reply.size()));
    EXPECT_FALSE(parser.IsParseComplete());
    EXPECT_EQ(parser.GetBodyMissing(), 5000u);
    body->RemoveReference();
}

TEST(HTTPParser, StatusLine)
{
    struct Case
    {
        const char* message;
        int code;
        const char* requestFile;
    };
    // A message that is a request, or a reply whose status line stops after the version, gives -1.
    // The request's file name keeps its query string, and replies give an empty one.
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
        // Only the header is needed for these two values, so they are checked without ending the
        // connection; some of these replies have no length and would still be open.
        EXPECT_EQ(parse.parser.GetResponseCode(), c.code);
        EXPECT_EQ(std::string(parse.parser.GetRequestFilename().CString()), c.requestFile);
    }
}

TEST(HTTPParser, HeaderLookup)
{
    // X-Note comes first and has "Length" in its value, so a search for that text meets it before
    // the real field. Content-Type has extra white space on both sides of its value, which the
    // lookup must take off.
    Parse parse("HTTP/1.1 200 OK\r\nX-Note: Length is long\r\nContent-Type:  text/plain \r\n"
                "Content-Length: 0\r\nX-KIVXHash: abc123\r\nCache-Control: no-cache\r\n\r\n");
    struct Case
    {
        const char* name;
        const char* value;
    };
    // Names match in either case, and both a missing and an empty name give an empty value.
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

    // A parser that was never begun must answer these questions too, with an empty value and -1.
    HTTPParser fresh;
    EXPECT_TRUE(fresh.GetHeader("Content-Type").Empty());
    EXPECT_EQ(fresh.GetResponseCode(), -1);
}

TEST(HTTPParser, BeginParseStartsOver)
{
    Parse parse("HTTP/1.1 404 Not Found\nContent-Length: 1\n\nx");
    StreamMemory* second = new StreamMemory();
    // Moves the parser to another stream after a finished parse; the code, the completion flag and
    // the header of the first reply must all be gone. The holder still releases the first body, so
    // this test releases only the second.
    parse.parser.BeginParse(second);
    EXPECT_EQ(parse.parser.GetResponseCode(), -1);
    EXPECT_FALSE(parse.parser.IsParseComplete());
    EXPECT_TRUE(parse.parser.GetHeader("Content-Length").Empty());
    second->RemoveReference();
}

TEST(HTTPParser, ReaderKeepsItsPlace)
{
    // Feeds 3 of the 6 announced bytes, so the parse is still open when the reader starts.
    Parse parse("HTTP/1.1 200 OK\nContent-Length: 6\n\nabc", {});
    char text[3] = {};
    ASSERT_EQ(parse.body->Read(text, 2), 2u);
    parse.Feed("def");
    // The parser appends to the stream that is being read, and this must not move the reading
    // position: after 2 bytes were read and "def" was added, the position is still 2.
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
    // One line is 10 + 1000 + 2 = 1012 bytes, and no blank line ever follows. 64 lines make 64768
    // bytes, and the 65th brings the header to 65780, past the bound of 65536.
    std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
    // The limit of 80 lines, 80960 bytes in all, ends the loop even if the parser never fails, so
    // the expectations below report it instead of the test hanging.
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

// The bound is on the header's length, blank line counted, whether it comes whole or a byte
// at a time.
TEST(HTTPParser, HeaderBoundHoldsHoweverTheHeaderArrives)
{
    // Takes the bound itself, one byte more, and a length well past it, so that an error of one in
    // either direction shows.
    for (unsigned length : {HTTPParser::MAX_HEADER_SIZE, HTTPParser::MAX_HEADER_SIZE + 1, 66000u}) {
        // A zero Content-Length makes the reply complete at its blank line, so completion shows
        // that the header was accepted.
        const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Filler: ";
        // The start is 46 bytes and the 4 stand for the two closing line ends. For 66000 the
        // filler is 65950 bytes, and 46 + 65950 + 4 gives 66000 again.
        const std::string header = start + std::string(length - start.size() - 4, 'f') + "\r\n\r\n";
        ASSERT_EQ(header.size(), length);
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (bytewise ? " bytes, a byte at a time" : " bytes, whole"));
            KIV::Core::Testing::LogCapture capture;
            Parse parse(header, bytewise ? std::vector<size_t>(header.size(), 1) : std::vector<size_t>());
            // The two expectations are opposites: up to the bound the parse completes and the
            // message is absent, beyond it the message is logged and the parse does not complete.
            EXPECT_EQ(parse.parser.IsParseComplete(), length <= HTTPParser::MAX_HEADER_SIZE);
            EXPECT_EQ(capture.Contains("HTTP reply header longer than 65536 bytes"), length > HTTPParser::MAX_HEADER_SIZE);
        }
    }
}
