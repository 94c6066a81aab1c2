/*
 * Runs the HTTP client over loopback sockets against servers that record the request and play back
 * canned bytes, and compares requests, states, bodies and log lines with fixed expectations. A
 * stream is opened with Open, which returns once connected, or with BeginOpen, which may leave it
 * connecting; it is then written to for a POST or just polled for a GET, pumped to COMPLETE or
 * FAILED, read back and released. The clock source, the connect time-out and the user agent are
 * shared by all streams, so a test that changes one sets it back before the next test runs.
 * LogCapture objects are created ahead of the traffic whose lines they check.
 */
#include "network/StreamHTTP.h"

#include "network/tests/SilentResolver.h"
#include "network/tests/StreamHTTPPump.h"
#include "network/tests/TestPeers.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::Stream;
using KIV::Core::StreamMemory;
using KIV::Core::String;
using KIV::Core::URL;
using KIV::Core::Testing::LogCapture;

namespace
{

// The announced length of 5 matches "hello", so a stream given this reply completes on the length
// and does not depend on the connection closing.
const std::string OK_HELLO = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello";

// The part after the port, with its leading slash and any query, comes from the caller. The
// numeric address keeps name lookup out of these tests, and since the Host field goes out without
// the port, the expected request texts can be constants although the port is known only at run
// time.
std::string ServerURL(const TestHTTPServer& server, const char* rest)
{
    return "http://127.0.0.1:" + std::to_string(server.GetPort()) + rest;
}

// In seconds, while the connect time-out is set in milliseconds: 50.0 plus a time-out of 3000 is
// 53.0. A test assigns it before opening its stream, so that the time-out counts from a known
// moment.
double settableTime = 0.0;
// A free function, so that its address can be handed to OSLayer::SetTimeSource. While it is
// installed, time on the stream's clock moves only when a test assigns settableTime.
double SettableTime()
{
    return settableTime;
}

}

// The plain GET from start to end. Nothing is written to the stream, so the first poll inside Pump
// is what sends the request.
TEST(StreamHTTP, UsageExample)
{
    TestHTTPServer server({OK_HELLO});
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/scores/gdi.php?uid=7").c_str()), Stream::StreamMode::Read));
    // Open connects but sends nothing yet: whether the request is a GET or a POST is settled only
    // by the first poll or write.
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_CONNECTED);

    EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
    EXPECT_EQ(stream->GetResponseCode(), 200);
    EXPECT_EQ(std::string(stream->GetHeader("Content-Type").CString()), "text/html");
    EXPECT_EQ(ReadAll(stream), "hello");
    // The end is reported once the reply is complete and ReadAll has consumed all of it.
    EXPECT_TRUE(stream->IsEOS());
    stream->RemoveReference();
}

// Compares each request byte for byte, so the order of the fields, the bare line feeds and the
// question mark that stays even without parameters are all part of what is fixed here.
TEST(StreamHTTP, RequestTexts)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* body;  // null: a GET
        std::string expected;
    };
    // Parameters do not keep the order of the URL: "?uid=7&name=x" goes out as "?name=x&uid=7".
    // The loop sets a content type for every case, yet the GET texts hold no Content-Type, since
    // that field goes out only with a body.
    const Case cases[] = {
        {"GET without parameters", "/gdi.php", nullptr,
         "GET /gdi.php? HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n\n"},
        {"GET with parameters", "/a/b/gdi.php?uid=7&name=x", nullptr,
         "GET /a/b/gdi.php?name=x&uid=7 HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n\n"},
        {"POST", "/gsi.php", "uid=1",
         "POST /gsi.php? HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n"
         "Content-Type: application/x-www-form-urlencoded\nContent-length: 5\n\nuid=1"},
        {"POST with parameters", "/gsi.php?v=2", "abc",
         "POST /gsi.php?v=2 HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n"
         "Content-Type: application/x-www-form-urlencoded\nContent-length: 3\n\nabc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This reply has no Content-Length, so its empty body ends with the connection, and that
        // is what brings the stream to COMPLETE.
        TestHTTPServer server({"HTTP/1.1 200 OK\r\n\r\n"});
        StreamHTTP* stream = new StreamHTTP();
        stream->SetContentType("application/x-www-form-urlencoded");
        // Write mode serves the GET cases too: the method follows from whether a body is written,
        // not from the mode.
        ASSERT_TRUE(stream->Open(URL(ServerURL(server, c.path).c_str()), Stream::StreamMode::Write));
        if (c.body != nullptr) {
            EXPECT_TRUE(stream->IsWriteReady());
            unsigned length = static_cast<unsigned>(std::strlen(c.body));
            EXPECT_EQ(stream->Write(c.body, length), length);
            EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_REQUEST_SENT);
            // One write is the whole body, because its length has already gone out in the header.
            // The stream therefore takes no second write for this request.
            EXPECT_FALSE(stream->IsWriteReady());
        }
        EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
        // Indexing Requests() needs at least one recorded request, so a missing one has to end the
        // test here.
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_EQ(server.Requests()[0], c.expected);
        stream->RemoveReference();
    }
}

// A write with no source sends the request as a GET and returns 0, even though a length of 5 is
// passed; the 0 is thus no sign of failure, and the state shows that the request went out.
TEST(StreamHTTP, WriteWithoutBodySendsGet)
{
    TestHTTPServer server({OK_HELLO});
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/x.txt").c_str()), Stream::StreamMode::Read));
    // The cast picks the overload that takes a stream; a bare nullptr would fit the one that takes
    // a buffer as well.
    EXPECT_EQ(stream->Write(static_cast<Stream*>(nullptr), 5), 0u);
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_REQUEST_SENT);
    EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
    ASSERT_TRUE(server.WaitForRequests(1));
    // The 17 characters are exactly "GET /x.txt? HTTP/", enough to tell the method and the path
    // without repeating the whole request.
    EXPECT_EQ(server.Requests()[0].substr(0, 17), "GET /x.txt? HTTP/");
    stream->RemoveReference();
}

// Sends a body of 3000 bytes from a stream and uses the log to see how it was cut: 1024, 1024 and
// 952 bytes.
TEST(StreamHTTP, BodyGoesInPiecesOf1024)
{
    LogCapture capture;
    TestHTTPServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
    StreamHTTP* stream = new StreamHTTP();
    stream->SetContentType("application/octet-stream");
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/up").c_str()), Stream::StreamMode::Write));
    std::string body;
    // The alphabet repeats every 26 bytes and 1024 is no multiple of 26, so the pieces start with
    // different letters: 'a', then 'k' at 1024 and 'u' at 2048. Pieces swapped or sent twice would
    // show up in the comparison.
    for (int i = 0; i < 3000; ++i) {
        body += static_cast<char>('a' + i % 26);
    }
    StreamMemory* source = new StreamMemory(reinterpret_cast<const unsigned char*>(body.data()), 3000);
    EXPECT_EQ(stream->Write(source, 3000), 3000u);
    EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
    ASSERT_TRUE(server.WaitForRequests(1));
    std::string request = server.Requests()[0];
    // The header announces the whole body once, not each piece, and the second line feed is the
    // blank line that ends the header.
    EXPECT_NE(request.find("Content-length: 3000\n\n"), std::string::npos);
    EXPECT_EQ(request.substr(request.size() - 3000), body);

    // The head, then one line per piece, each exactly the piece's bytes.
    std::vector<std::string> posts;
    // Only lines with this prefix count, and the 11 characters cut off are the length of "HTTP
    // Post: ".
    for (const auto& line : capture.lines) {
        if (line.text.rfind("HTTP Post: ", 0) == 0) {
            posts.push_back(line.text.substr(11));
        }
    }
    // One line for the head and three for the body. The checks below index up to posts[3], so any
    // other count has to stop the test.
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].rfind("POST /up? HTTP/1.1\n", 0), 0u);
    // The line feed at the end is added by the log and is not part of what was sent, as the
    // comparison with the received body above shows.
    EXPECT_EQ(posts[1], body.substr(0, 1024) + "\n");
    EXPECT_EQ(posts[2], body.substr(1024, 1024) + "\n");
    EXPECT_EQ(posts[3], body.substr(2048, 952) + "\n");
    EXPECT_EQ(capture.lines[0].channel, "kiv.network");
    EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Info);
    // Write leaves the source with its caller, so the test gives up its own reference once the
    // request has been checked.
    source->RemoveReference();
    stream->RemoveReference();
}

// The announced length has to be the count that is really sent. With ten bytes in the source and
// the read position at 4, a write of 3 announces 3 and sends "456"; announcing 10 would leave a
// server waiting for seven bytes that never come.
TEST(StreamHTTP, ContentLengthIsTheBytesSent)
{
    TestHTTPServer server({"HTTP/1.1 200 OK\r\n\r\n"});
    StreamHTTP* stream = new StreamHTTP();
    stream->SetContentType("text/plain");
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/up").c_str()), Stream::StreamMode::Write));
    StreamMemory* source = new StreamMemory();
    source->Write("0123456789");
    source->Seek(4, 0);
    EXPECT_EQ(stream->Write(source, 3), 3u);  // three of the ten bytes, from the read position
    EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
    ASSERT_TRUE(server.WaitForRequests(1));
    std::string request = server.Requests()[0];
    // Length, blank line and body are searched for as one string, so this also proves that the
    // body follows the header directly and starts at the source's read position.
    EXPECT_NE(request.find("Content-length: 3\n\n456"), std::string::npos);
    source->RemoveReference();
    stream->RemoveReference();
}

// Replies from a raw server, each piece one send, the connection closed after the last.
TEST(StreamHTTP, Replies)
{
    // One reply and the outcome it must have. A null in logged means that the log is not checked
    // for that case.
    struct Case
    {
        const char* name;
        std::vector<std::string> pieces;
        StreamHTTP::HTTPState state;
        // It is -1 as long as no complete header with a valid status line has come: "HTTP/1.1 200
        // OK" followed by a close still gives -1, because the blank line is missing.
        int code;
        // What can be read afterwards, on failure too. A reply cut short keeps the bytes that
        // came, such as "abc" out of 10, while a header whose framing is refused yields no body at
        // all.
        std::string body;
        const char* logged;  // a fragment of the failure's log line
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: "1A" announces 26 bytes and "a" announces 10, of which only 5
    // arrive before the close. The text after the semicolon and the trailer behind the zero chunk
    // never reach the body. "split header" breaks once inside a field name and once inside the
    // closing blank line, so the parser has to carry its place over from one receive to the next.
    // 2147483648 is the first length too large for a signed 32-bit int.
    const Case cases[] = {
        {"LF-only header", {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"}, StreamHTTP::HTTP_STATE_COMPLETE, 200, "ok", nullptr},
        {"split header", {"HTTP/1.1 200 OK\r\nContent-Len", "gth: 4\r\n\r", "\nab", "cd"}, StreamHTTP::HTTP_STATE_COMPLETE, 200, "abcd", nullptr},
        {"body starting with a line feed", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n\nab"}, StreamHTTP::HTTP_STATE_COMPLETE, 200, "\nab", nullptr},
        {"no length: the body runs to the connection's end", {"HTTP/1.1 200 OK\r\n\r\nfirst", ", second", std::string(5000, 'x')},
         StreamHTTP::HTTP_STATE_COMPLETE, 200, "first, second" + std::string(5000, 'x'), nullptr},
        {"python's header names", {"HTTP/1.0 404 Not Found\r\nContent-type: text/html\r\ncontent-length: 3\r\n\r\nno!"}, StreamHTTP::HTTP_STATE_COMPLETE, 404, "no!", nullptr},
        {"closed before the body", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, StreamHTTP::HTTP_STATE_FAILED, 200, "abc",
         "failed: the connection ended before the reply was complete"},
        {"closed before the header", {"HTTP/1.1 200 OK\r\n"}, StreamHTTP::HTTP_STATE_FAILED, -1, "", "before the reply was complete"},
        {"more than announced", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabc"}, StreamHTTP::HTTP_STATE_COMPLETE, 200, "ab",
         "HTTP reply goes on past its end; the bytes after it are ignored"},
        {"100 Continue, then the answer", {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         StreamHTTP::HTTP_STATE_COMPLETE, 200, "ok", nullptr},
        {"a length above the largest int", {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc"}, StreamHTTP::HTTP_STATE_FAILED,
         200, "", "Content-Length \"2147483648\" is larger than 2147483647 bytes"},
        {"a negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc"}, StreamHTTP::HTTP_STATE_FAILED, 200, "",
         "Content-Length \"-5\" is invalid"},
        {"lengths that conflict", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde"},
         StreamHTTP::HTTP_STATE_FAILED, 200, "", "holds lengths that conflict"},
        {"chunked, with extensions and a trailer",
         {chunked + "4;note=first\r\nabcd\r\n", "1A\r\n" + std::string(26, 'z') + "\r\n", "0\r\nX-Checksum: 30\r\n\r\n"},
         StreamHTTP::HTTP_STATE_COMPLETE, 200, "abcd" + std::string(26, 'z'), nullptr},
        {"cut in the middle of a chunk", {chunked + "a\r\n01234"}, StreamHTTP::HTTP_STATE_FAILED, 200, "01234",
         "failed: the connection ended before the reply was complete"},
        {"no status line", {"hello\n\n"}, StreamHTTP::HTTP_STATE_FAILED, -1, "", "failed: the reply has no status line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        LogCapture capture;
        TestHTTPServer server(c.pieces);
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/r").c_str()), Stream::StreamMode::Read));
        // Pump stops on FAILED as well as on COMPLETE, so the failing cases end as soon as the
        // stream gives up and do not use up the deadline.
        EXPECT_EQ(Pump(stream), c.state);
        EXPECT_EQ(stream->GetResponseCode(), c.code);
        EXPECT_EQ(ReadAll(stream), c.body);
        if (c.logged != nullptr) {
            EXPECT_TRUE(capture.Contains(c.logged));
        }
        stream->RemoveReference();
    }
}

// Replies whose framing a lenient reading would take from the wrong bytes, from a server that
// sends each whole, a byte at a time, and in random pieces: the outcome is the same. Bytes
// behind a reply's end are ignored when they come with it and never read when they come later.
TEST(StreamHTTP, FramingDoesNotDependOnHowTheBytesArrive)
{
    // The reply is a single string here, because the loop below cuts it into pieces in three ways
    // and expects the same outcome from each.
    struct Case
    {
        const char* name;
        std::string reply;
        StreamHTTP::HTTPState state;
        int code;
        std::string body;
        const char* logged;  // a fragment of the failure's log line
    };
    // Since 131 is odd, any 256 bytes in a row hold every byte value once, line ends and zeros
    // included. The body's end can therefore be found only by counting, not by looking for a
    // pattern.
    std::string binary(1977, '\0');
    for (size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>(i * 131 + 17);
    }
    // A blank line ends the header whether it is LF or CR LF, so in the first case the later
    // "Content-Length: 5" is body text, and that body runs to the connection's end. A folded line
    // joins the value before it with one space: "5" and " 6" become "5 6", which is refused
    // instead of being read as 5 or 56. Likewise "2000" is refused, not cut to 200.
    const Case cases[] = {
        {"bare line feeds, then a CR LF blank line", "HTTP/1.1 200 OK\nContent-Type: text/plain\n\r\nContent-Length: 5\n\nhello",
         StreamHTTP::HTTP_STATE_COMPLETE, 200, "Content-Length: 5\n\nhello", nullptr},
        {"a CR LF blank line behind a bare line feed", "HTTP/1.1 200 OK\nContent-Length: 2\n\r\nab",
         StreamHTTP::HTTP_STATE_COMPLETE, 200, "ab", nullptr},
        {"a folded Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 6\r\n\r\nhello", StreamHTTP::HTTP_STATE_FAILED,
         200, "", "failed: reply Content-Length \"5 6\" is invalid"},
        {"a folded Transfer-Encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\tgzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         StreamHTTP::HTTP_STATE_FAILED, 200, "", "transfer coding \"chunked gzip\" is not one this client decodes"},
        {"a space before Content-Length's colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nab",
         StreamHTTP::HTTP_STATE_FAILED, 200, "", "field \"Content-Length \" has white space before its colon"},
        {"no status code", "HTTP/1.1 OK\r\n\r\nbody", StreamHTTP::HTTP_STATE_FAILED, -1, "",
         "failed: reply status line \"HTTP/1.1 OK\" has no three-digit status code"},
        {"four digits", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok", StreamHTTP::HTTP_STATE_FAILED, -1, "",
         "no three-digit status code"},
        {"bytes behind the length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabEXTRA", StreamHTTP::HTTP_STATE_COMPLETE, 200,
         "ab", nullptr},
        {"bytes behind a binary body", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1977\r\n\r\n" +
         binary + "trailing", StreamHTTP::HTTP_STATE_COMPLETE, 200, binary, nullptr},
    };
    for (const Case& c : cases) {
        // The fixed seed gives the same cuts on every run, so a failure in the random pieces can
        // be repeated.
        std::mt19937 random(11);
        // The order matters: the two loops below fill entries 1 and 2 by index.
        std::vector<std::pair<const char*, std::vector<std::string>>> feeds = {{"whole", {c.reply}}, {"a byte at a time", {}},
                                                                              {"in random pieces", {}}};
        for (size_t i = 0; i < c.reply.size(); ++i) {
            feeds[1].second.push_back(c.reply.substr(i, 1));
        }
        // Each piece has 1 to 40 bytes, and the step uses the size chosen in the body of the loop.
        // The last piece may be shorter, because substr stops at the end of the string.
        for (size_t i = 0, size = 0; i < c.reply.size(); i += size) {
            size = 1 + random() % 40;
            feeds[2].second.push_back(c.reply.substr(i, size));
        }
        for (const auto& feed : feeds) {
            SCOPED_TRACE(std::string(c.name) + ", " + feed.first);
            LogCapture capture;
            // The true makes the server close the connection after the last piece, which the first
            // case needs: its body has no length and ends only with the connection.
            TestHTTPServer server(feed.second, true, std::chrono::microseconds(200));
            StreamHTTP* stream = new StreamHTTP();
            ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/r").c_str()), Stream::StreamMode::Read));
            // Twice Pump's usual deadline, as the binary reply sent a byte at a time takes more
            // than 2000 sends.
            EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), c.state);
            EXPECT_EQ(stream->GetResponseCode(), c.code);
            EXPECT_EQ(ReadAll(stream), c.body);
            if (c.logged != nullptr) {
                EXPECT_TRUE(capture.Contains(c.logged));
            }
            // A reply that completes must log no error, whatever bytes or close come after its
            // end; lines of other types are allowed.
            for (const auto& line : capture.lines) {
                EXPECT_TRUE(c.state == StreamHTTP::HTTP_STATE_FAILED || line.type != KIV::Core::Log::Error) << line.text;
            }
            stream->RemoveReference();
        }
    }
}

// The content type decides whether a reply's text goes to the log. Comparing with the expected
// flag checks both sides: the html reply must be logged and the json one must not.
TEST(StreamHTTP, TextRepliesAreLogged)
{
    struct Case
    {
        const char* type;
        bool logged;
    };
    const Case cases[] = {{"text/html", true}, {"application/json", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LogCapture capture;
        TestHTTPServer server({std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.type + "\r\nContent-Length: 2\r\n\r\nhi"});
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/t").c_str()), Stream::StreamMode::Read));
        Pump(stream);
        EXPECT_EQ(capture.Contains("HTTP read: HTTP/1.1 200 OK"), c.logged);
        stream->RemoveReference();
    }
}

// A long reply arrives faster than it is polled: its bytes come whole, and a text reply is
// logged piece by piece, every piece at most 1023 bytes and together exactly the reply.
TEST(StreamHTTP, LongRepliesComeWholeAndTextIsLoggedInPiecesOf1023AtMost)
{
    struct Case
    {
        const char* type;
        unsigned bodySize;
        bool logged;
    };
    // 5000 bytes need at least five log pieces of 1023. 300000 bytes are more than the 256 KiB one
    // poll takes, so that body has to be put together from several polls.
    const Case cases[] = {{"text/plain", 5000, true}, {"application/octet-stream", 300000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string body(c.bodySize, ' ');
        for (unsigned i = 0; i < c.bodySize; ++i) {
            // The text body uses letters only, stepping by 7 through the alphabet (a, h, o, v, c),
            // while the other body runs through all byte values.
            body[i] = c.logged ? char('a' + i * 7 % 26) : char(i * 131 + 17);
        }
        const std::string reply = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.type +
                                  "\r\nContent-Length: " + std::to_string(c.bodySize) + "\r\n\r\n" + body;
        LogCapture capture;
        TestHTTPServer server({reply});
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/long").c_str()), Stream::StreamMode::Read));
        EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
        EXPECT_EQ(ReadAll(stream), body);

        // Collects the logged pieces in order, so that a lost, repeated or swapped piece makes the
        // sum differ from the reply.
        std::string logged;
        for (const auto& line : capture.lines) {
            const std::string prefix = "HTTP read: ";
            // The request's own "HTTP Post: " lines are captured too and are passed over here.
            if (line.text.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            // The format's line feed, then the one the log ends every line with.
            ASSERT_GE(line.text.size(), prefix.size() + 2);
            ASSERT_EQ(line.text.substr(line.text.size() - 2), "\n\n");
            // Takes off the prefix of 11 characters and the two line feeds: a line of 1036
            // characters holds a full piece of 1023.
            const std::string piece = line.text.substr(prefix.size(), line.text.size() - prefix.size() - 2);
            EXPECT_LE(piece.size(), 1023u);
            logged += piece;
        }
        // The header is logged along with the body, hence the comparison with the whole reply. For
        // the binary type not even the header may appear.
        EXPECT_EQ(logged, c.logged ? reply : "");
        stream->RemoveReference();
    }
}

// A reply that keeps coming faster than it is read: each poll returns after at most 256 KiB,
// so the caller can look at what came (and give up on a reply too large) between polls.
TEST(StreamHTTP, APollTakesAtMost256KiB)
{
    // 3 MiB is twelve times the 256 KiB limit, so the body takes at least twelve polls.
    const std::string body(3 << 20, 'b');
    TestHTTPServer server({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/big").c_str()), Stream::StreamMode::Read));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pump would hide the single polls, so the loop is written out to measure the growth around
    // each one.
    while (stream->GetState() < StreamHTTP::HTTP_STATE_COMPLETE && std::chrono::steady_clock::now() < end) {
        unsigned before = stream->Length();
        stream->IsReadReady();
        // The lengths are unsigned: if the stream ever shrank, the difference would wrap to a huge
        // number and fail this check as well.
        ASSERT_LE(stream->Length() - before, 262144u);
    }
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_COMPLETE);
    EXPECT_EQ(ReadAll(stream), body);
    stream->RemoveReference();
}

TEST(StreamHTTP, UserAgentCanBeChanged)
{
    TestHTTPServer server({OK_HELLO});
    StreamHTTP::SetUserAgent("RELPRST/1.0");
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/a").c_str()), Stream::StreamMode::Read));
    Pump(stream);
    // The request went out during Pump, so the usual agent can return now. It has to happen ahead
    // of the ASSERT below, which on failure leaves the function and would pass the changed agent
    // on to later tests.
    StreamHTTP::SetUserAgent("KIV/StreamHTTP 1.0");
    ASSERT_TRUE(server.WaitForRequests(1));
    // The line feeds on both sides make sure that the field is a line of its own with exactly this
    // value.
    EXPECT_NE(server.Requests()[0].find("\nUser-Agent: RELPRST/1.0\n"), std::string::npos);
    stream->RemoveReference();
}

// BeginOpen returns before the connect has finished: a host that never answers leaves the
// stream connecting, pump after pump, until the connect time-out on the stream's clock ends it.
TEST(StreamHTTP, BeginOpenNeverWaitsForTheConnect)
{
    BlackHoledListener hole;
    // The clock is swapped before BeginOpen, so that the connect's start is taken as 50.0 and the
    // time-out falls at 53.0.
    KIV::System::OSLayer::SetTimeSource(&SettableTime);
    settableTime = 50.0;
    StreamHTTP::SetConnectTimeout(3000);
    LogCapture capture;
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->BeginOpen(URL(("http://127.0.0.1:" + std::to_string(hole.GetPort()) + "/x").c_str()),
                                  Stream::StreamMode::Write));
    char buffer[16];
    // Each pump tries all three calls, as any of them could be the one that waits. The clock
    // advances by 0.1 a round, so the last round runs at about 51.9, still short of 53.0.
    for (int pump = 0; pump < 20; ++pump) {
        SCOPED_TRACE(pump);
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(stream->IsWriteReady());
        EXPECT_FALSE(stream->IsReadReady());
        EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 0u);
        EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_CONNECTING);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));  // a sanity bound only
        settableTime += 0.1;
    }
    // A connect still under way is no failure and logs nothing; the line comes only with the
    // time-out.
    EXPECT_TRUE(capture.lines.empty());
    settableTime = 53.5;
    // Time alone changes nothing until the stream is called: this call is the one that sees 53.5,
    // gives up and logs.
    EXPECT_FALSE(stream->IsWriteReady());
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_FAILED);
    EXPECT_TRUE(capture.Contains("HTTP request to 127.0.0.1 failed: no connection within 3000 ms"));
    // A failed stream counts as ended, so a caller that reads until the end does not loop forever.
    EXPECT_TRUE(stream->IsEOS());
    KIV::System::OSLayer::SetTimeSource(nullptr);
    StreamHTTP::SetConnectTimeout(10000);
    stream->RemoveReference();
}

// Once BeginOpen's connect is made, the stream sends the same bytes as after Open: the POST
// when written to once IsWriteReady is true, else the GET when read.
TEST(StreamHTTP, BeginOpenThenTheSameRequests)
{
    struct Case
    {
        const char* name;
        const char* body;  // null: read, which sends the GET
        std::string expected;
    };
    const Case cases[] = {
        {"POST", "uid=1",
         "POST /gsi.php? HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n"
         "Content-Type: application/x-www-form-urlencoded\nContent-length: 5\n\nuid=1"},
        {"GET", nullptr, "GET /gsi.php? HTTP/1.1\nUser-Agent: KIV/StreamHTTP 1.0\nHost: 127.0.0.1\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHTTPServer server({OK_HELLO});
        StreamHTTP* stream = new StreamHTTP();
        stream->SetContentType("application/x-www-form-urlencoded");
        ASSERT_TRUE(stream->BeginOpen(URL(ServerURL(server, "/gsi.php").c_str()), Stream::StreamMode::Write));
        if (c.body != nullptr) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Asking IsWriteReady is also what carries the connect on. The state check ends the
            // loop if the connect fails, and the deadline if it never finishes.
            while (!stream->IsWriteReady() && stream->GetState() < StreamHTTP::HTTP_STATE_COMPLETE &&
                   std::chrono::steady_clock::now() < end) {
                std::this_thread::yield();
            }
            // The loop can end in three ways, and only the connected one allows the write below.
            ASSERT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_CONNECTED);
            EXPECT_EQ(stream->Write(c.body, 5), 5u);
        }
        // In the GET case these polls do everything: they finish the connect, send the request and
        // receive the reply.
        EXPECT_EQ(Pump(stream), StreamHTTP::HTTP_STATE_COMPLETE);
        EXPECT_EQ(ReadAll(stream), "hello");
        ASSERT_TRUE(server.WaitForRequests(1));
        EXPECT_EQ(server.Requests()[0], c.expected);
        // Guards against a poll sending a GET on top of the POST.
        EXPECT_EQ(server.Requests().size(), 1u);
        stream->RemoveReference();
    }
}

// A failure known during the call makes BeginOpen return false, with the stream still idle and no
// line logged. Failures found later, while pumping, put the stream in the FAILED state and do log.
TEST(StreamHTTP, BeginOpenFailures)
{
    int closedPort = 0;
    // Opening a listener and closing it at once yields a port number on which nobody listens any
    // more.
    close(ListenLoopback(1, closedPort));
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(closedPort) + "/x",  // this machine refuses at once
        "http:///x",                                              // no host
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        LogCapture capture;
        StreamHTTP* stream = new StreamHTTP();
        EXPECT_FALSE(stream->BeginOpen(URL(c.c_str()), Stream::StreamMode::Read));
        EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_IDLE);
        EXPECT_TRUE(capture.lines.empty());
        stream->RemoveReference();
    }
}

// A host name is looked up off the call: BeginOpen returns with the stream connecting, and
// the pumps carry the lookup on to a connect, or to the stream's failure with its line.
TEST(StreamHTTP, BeginOpenLooksTheNameUpWhileThePumpsGoOn)
{
    TestHTTPServer server({OK_HELLO});
    struct Case
    {
        std::string url;
        StreamHTTP::HTTPState end;
        const char* logged;  // null: no failure line
    };
    // The "invalid" top-level domain is reserved and never resolves, so the second case does not
    // depend on anybody's name records. Only the first case reaches the server, which is why one
    // canned reply is enough.
    const Case cases[] = {
        {"http://localhost:" + std::to_string(server.GetPort()) + "/x", StreamHTTP::HTTP_STATE_COMPLETE, nullptr},
        {"http://no-such-host.invalid/x", StreamHTTP::HTTP_STATE_FAILED,
         "HTTP request to no-such-host.invalid failed: the name does not resolve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        LogCapture capture;
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->BeginOpen(URL(c.url.c_str()), Stream::StreamMode::Read));
        EXPECT_LE(stream->GetState(), StreamHTTP::HTTP_STATE_CONNECTED);  // connected when the answer came at once
        // Even for the name that cannot be resolved nothing is logged yet, because that failure is
        // reported by a later pump.
        EXPECT_TRUE(capture.lines.empty());
        EXPECT_EQ(Pump(stream), c.end);
        if (c.logged != nullptr) {
            EXPECT_TRUE(capture.Contains(c.logged));
        } else {
            EXPECT_EQ(ReadAll(stream), "hello");
        }
        stream->RemoveReference();
    }
}

// A name server that never answers: BeginOpen returns at once with the lookup under way, no
// pump waits for it, the connect time-out on the stream's clock ends it with its line, a
// stream destroyed while its lookup hangs goes at once, and Open gives up at the time-out.
TEST(StreamHTTP, ANameServerThatNeverAnswersHoldsNoCall)
{
    // The body is a lambda, so a failed ASSERT in it leaves the lambda and returns to
    // RunWithSilentResolver, not straight out of the test.
    RunWithSilentResolver([](SilentResolver& resolver) {
        const URL url((std::string("http://") + SILENT_NAME + ":8080/gdi.php").c_str());
        // Sanity bounds only, far under the 20 s this resolver holds a lookup: a pump, a call.
        const auto quick = std::chrono::milliseconds(100);
        const auto call = std::chrono::seconds(1);
        KIV::System::OSLayer::SetTimeSource(&SettableTime);
        settableTime = 50.0;
        StreamHTTP::SetConnectTimeout(3000);
        LogCapture capture;

        StreamHTTP* stream = new StreamHTTP();
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(stream->BeginOpen(url, Stream::StreamMode::Write));
        EXPECT_LT(std::chrono::steady_clock::now() - started, call);
        // Without this wait the pumps could run before the lookup has reached the name server, and
        // would prove nothing about one that hangs.
        ASSERT_TRUE(resolver.WaitForQuery()) << "the lookup never asked the name server";
        char buffer[16];
        for (int pump = 0; pump < 20; ++pump) {
            SCOPED_TRACE(pump);
            started = std::chrono::steady_clock::now();
            EXPECT_FALSE(stream->IsWriteReady());
            EXPECT_FALSE(stream->IsReadReady());
            EXPECT_EQ(stream->Read(buffer, sizeof(buffer)), 0u);
            EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_CONNECTING);
            EXPECT_LT(std::chrono::steady_clock::now() - started, quick);
            settableTime += 0.1;
        }
        EXPECT_TRUE(capture.lines.empty());
        settableTime = 53.5;
        EXPECT_FALSE(stream->IsWriteReady());
        EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_FAILED);
        // The text names the step that ran out of time: a lookup says that the name was not
        // resolved, while a connect that hangs says "no connection within 3000 ms".
        EXPECT_TRUE(capture.Contains("HTTP request to scores.relprst.test failed: the name was not resolved within 3000 ms"));
        EXPECT_TRUE(stream->IsEOS());
        stream->RemoveReference();

        StreamHTTP* abandoned = new StreamHTTP();
        ASSERT_TRUE(abandoned->BeginOpen(url, Stream::StreamMode::Read));
        started = std::chrono::steady_clock::now();
        // Released right after BeginOpen, while its lookup can get no answer. The release must not
        // wait for that lookup to end.
        abandoned->RemoveReference();
        EXPECT_LT(std::chrono::steady_clock::now() - started, call);

        // The real clock has to be back before Open, which waits inside the call: with
        // settableTime nobody could move the time on, and the time-out would never come.
        KIV::System::OSLayer::SetTimeSource(nullptr);
        StreamHTTP::SetConnectTimeout(300);
        StreamHTTP* waiting = new StreamHTTP();
        started = std::chrono::steady_clock::now();
        EXPECT_FALSE(waiting->Open(url, Stream::StreamMode::Read));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));  // the time-out, not the resolver's
        // Open reports the time-out through its return value and leaves the stream idle, unlike a
        // BeginOpen that times out later and ends as FAILED.
        EXPECT_EQ(waiting->GetState(), StreamHTTP::HTTP_STATE_IDLE);
        waiting->RemoveReference();
        StreamHTTP::SetConnectTimeout(10000);
    });
}

// A URL's port beyond 65535 is refused, not cut to 16 bits: the listener on P is never
// reached by P + 65536 or by P + 2^32, and 0 or a negative port is no port to connect to.
TEST(StreamHTTP, APortOutOfRangeNeverReachesAnotherPort)
{
    int port = 0;
    // The listener stays open throughout, so a port number cut to 16 bits would find someone to
    // connect to and the mistake would be seen.
    const int listener = ListenLoopback(8, port);
    // With P = 40000 the first case asks for 105536, whose low 16 bits are 40000 again. The second
    // adds 2^32, which also vanishes when the number is cut to 32 bits; the LL keeps the sum
    // itself in 64 bits.
    const std::string cases[] = {
        std::to_string(port + 65536),
        std::to_string(port + 4294967296LL),
        "0",
        "-" + std::to_string(port),
    };
    for (const std::string& c : cases) {
        for (bool waiting : {true, false}) {
            SCOPED_TRACE(c + (waiting ? " Open" : " BeginOpen"));
            LogCapture capture;
            StreamHTTP* stream = new StreamHTTP();
            const URL url(("http://127.0.0.1:" + c + "/x").c_str());
            EXPECT_FALSE(waiting ? stream->Open(url, Stream::StreamMode::Read) : stream->BeginOpen(url, Stream::StreamMode::Read));
            EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_IDLE);
            // A port out of range logs one line, whereas the failed opens in OpenFailures and
            // BeginOpenFailures log none. The check for an empty list keeps back() from being
            // called on it when the message is built.
            EXPECT_EQ(capture.lines.size(), 1u) << (capture.lines.empty() ? "" : capture.lines.back().text);
            stream->RemoveReference();
            // A connection that was made waits in the listener's queue and makes it readable, even
            // after the client has closed its end. The zero time-out only looks at the queue, and
            // a result of 0 means that nobody came.
            pollfd entry = {listener, POLLIN, 0};
            EXPECT_EQ(poll(&entry, 1, 0), 0) << "a connection reached port " << port;
        }
    }
    close(listener);
}

// Open has to return false for each way a connection can fail, leaving the stream idle and the log
// empty, so it is up to the caller to report the failure.
TEST(StreamHTTP, OpenFailures)
{
    BlackHoledListener hole;
    int closedPort = 0;
    close(ListenLoopback(1, closedPort));
    // Keeps the third case short, since the listener that never answers is given up only at the
    // time-out. The clock here is the real one.
    StreamHTTP::SetConnectTimeout(100);
    const std::string cases[] = {
        "http://no-such-host.invalid/x",                                 // the name does not resolve
        "http://127.0.0.1:" + std::to_string(closedPort) + "/x",         // nobody listens
        "http://127.0.0.1:" + std::to_string(hole.GetPort()) + "/x",     // nobody answers: the time-out
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        LogCapture capture;
        StreamHTTP* stream = new StreamHTTP();
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(stream->Open(URL(c.c_str()), Stream::StreamMode::Read));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_IDLE);
        EXPECT_TRUE(capture.lines.empty());
        stream->RemoveReference();
    }
    StreamHTTP::SetConnectTimeout(10000);
}

TEST(StreamHTTP, SilentServerTimesOut)
{
    TestHTTPServer server({}, false);  // reads the request, answers nothing, keeps the connection
    KIV::System::OSLayer::SetTimeSource(&SettableTime);
    settableTime = 100.0;
    LogCapture capture;
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(ServerURL(server, "/slow").c_str()), Stream::StreamMode::Read));
    // This poll sends the request at 100.0, and the wait for a reply counts from there.
    EXPECT_FALSE(stream->IsReadReady());
    ASSERT_TRUE(server.WaitForRequests(1));
    // After 29 seconds the stream must still be waiting and after 31 it must have failed, which
    // places the reply time-out between the two. It is separate from the connect time-out, which
    // this test leaves alone.
    settableTime = 129.0;
    stream->IsReadReady();
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_REQUEST_SENT);
    settableTime = 131.0;
    stream->IsReadReady();
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_FAILED);
    EXPECT_TRUE(capture.Contains("failed: no reply within the time-out"));
    KIV::System::OSLayer::SetTimeSource(nullptr);
    stream->RemoveReference();
}

// A line break inside a value would end its line early, and the rest would reach the server as a
// field or request of its own. The stream fails instead of sending such a request.
TEST(StreamHTTP, LineBreaksInFieldsAreRefused)
{
    struct Case
    {
        const char* name;
        const char* contentType;
        const char* url;  // appended to the server's address
        bool post;
    };
    // The second case has a bare line feed and no carriage return: the client ends its own lines
    // with a line feed alone, so that one character is enough to start a new line.
    const Case cases[] = {
        {"content type", "text/plain\r\nX-Injected: 1", "/a", true},
        {"query value", "text/plain", "/a?x=1\nGET /b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        TestHTTPServer server({OK_HELLO});
        StreamHTTP* stream = new StreamHTTP();
        stream->SetContentType(c.contentType);
        // Opening still succeeds, because the fields are checked only when the request is put
        // together, at the write or the first poll.
        ASSERT_TRUE(stream->Open(URL(ServerURL(server, c.url).c_str()), Stream::StreamMode::Write));
        if (c.post) {
            // The return value of 0 tells the caller that nothing of the body was taken.
            EXPECT_EQ(stream->Write("x", 1), 0u);
        } else {
            EXPECT_FALSE(stream->IsReadReady());
        }
        EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_FAILED);
        EXPECT_TRUE(capture.Contains("failed: a line break in a request field"));
        stream->RemoveReference();
    }
}

// Polling a stream that was never opened does not leave it idle but moves it to FAILED with a
// logged reason, so a loop that waits for an end state stops.
TEST(StreamHTTP, ReadingWithoutConnectionFails)
{
    LogCapture capture;
    StreamHTTP* stream = new StreamHTTP();
    EXPECT_FALSE(stream->IsReadReady());
    EXPECT_EQ(stream->GetState(), StreamHTTP::HTTP_STATE_FAILED);
    EXPECT_TRUE(capture.Contains("failed: not connected"));
    EXPECT_TRUE(stream->IsEOS());
    EXPECT_EQ(stream->Truncate(0), 0u);
    stream->RemoveReference();
}
