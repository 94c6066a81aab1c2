// The HTTP client against an independent server: Python's http.server, started for each test
// on a port of its own choosing. Our own canned-reply server checks the bytes; this one checks
// that a real server understands what we send and that we understand what it answers.
#include "network/StreamHTTP.h"

#include "network/tests/PythonPeer.h"
#include "network/tests/StreamHTTPPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::Stream;
using KIV::Core::URL;

namespace
{

// GET /body/<n> answers n bytes of a repeating pattern; POST answers the form body it received
// with the request's content type; anything else is a 404.
const char* const PEER_SCRIPT = R"PY(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, code, body, kind="text/plain"):
        self.send_response(code)
        self.send_header("content-type", kind)
        self.send_header("CONTENT-LENGTH", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = self.path.split("?")[0]
        if path.startswith("/body/"):
            n = int(path[6:])
            self.answer(200, bytes((i * 7 + 3) % 256 for i in range(n)), "application/octet-stream")
        else:
            self.answer(404, b"not here")
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        self.answer(200, body, self.headers.get("Content-Type", ""))
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

std::string Pattern(unsigned n)
{
    std::string bytes(n, '\0');
    for (unsigned i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    }
    return bytes;
}

}

TEST(StreamHTTPPythonPeer, GetBodiesOfEverySize)
{
    PythonPeer peer(PEER_SCRIPT);
    ASSERT_NE(peer.port, 0) << "python3 http.server did not start";
    for (unsigned size : {0u, 1u, 1023u, 1024u, 1025u, 70000u}) {
        SCOPED_TRACE(size);
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(peer.Url("/body/" + std::to_string(size) + "?uid=7").c_str()), Stream::StreamMode::Read));
        EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
        EXPECT_EQ(stream->GetResponseCode(), 200);
        EXPECT_EQ(std::string(stream->GetHeader("Content-Type").CString()), "application/octet-stream");
        EXPECT_EQ(ReadAll(stream), Pattern(size));
        stream->RemoveReference();
    }
}

TEST(StreamHTTPPythonPeer, PostedFormComesBack)
{
    PythonPeer peer(PEER_SCRIPT);
    ASSERT_NE(peer.port, 0) << "python3 http.server did not start";
    std::string form = "uid=abc&name=Settler+One&time=12&explored=50";
    form += std::string(2500, 'x');  // more than two pieces of 1,024 bytes
    StreamHTTP* stream = new StreamHTTP();
    stream->SetContentType("application/x-www-form-urlencoded");
    ASSERT_TRUE(stream->Open(URL(peer.Url("/gsi.php").c_str()), Stream::StreamMode::Write));
    EXPECT_EQ(stream->Write(form.data(), static_cast<unsigned>(form.size())), form.size());
    EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
    EXPECT_EQ(stream->GetResponseCode(), 200);
    EXPECT_EQ(std::string(stream->GetHeader("Content-Type").CString()), "application/x-www-form-urlencoded");
    EXPECT_EQ(ReadAll(stream), form);
    stream->RemoveReference();
}

TEST(StreamHTTPPythonPeer, NotFoundIsCompleteWithItsCode)
{
    PythonPeer peer(PEER_SCRIPT);
    ASSERT_NE(peer.port, 0) << "python3 http.server did not start";
    StreamHTTP* stream = new StreamHTTP();
    ASSERT_TRUE(stream->Open(URL(peer.Url("/missing.php").c_str()), Stream::StreamMode::Read));
    EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
    EXPECT_EQ(stream->GetResponseCode(), 404);
    EXPECT_EQ(ReadAll(stream), "not here");
    stream->RemoveReference();
}
