// The HTTP client against real servers answering through CGI, where the script gives no
// length: lighttpd then sends the body chunked, and Python's http.server sends it as it comes
// and ends it by closing the connection. Both servers are started by the tests on ports of
// 127.0.0.1 of their own, and run the same script.
//
// lighttpd frames by what it holds when it starts its reply: a script that has finished by
// then gets a Content-Length, which a loaded machine makes happen at random. So against
// lighttpd the script holds back the second half of its answer until the server has read the
// first and the test has received the reply's header; then the test releases it.
#include "network/StreamHTTP.h"

#include "network/tests/PythonPeer.h"
#include "network/tests/StreamHTTPPump.h"
#include "network/tests/TestPeers.h"

#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::Stream;
using KIV::Core::URL;

namespace
{

const char* const LIGHTTPD = "/usr/sbin/lighttpd";

// GET /cgi-bin/answer.cgi?n=<n> answers n bytes of a repeating pattern, written in pieces with
// a flush after each; a POST answers the form it was sent. Neither says how long its answer
// is. With hold=1 in the query, the script writes the first half and waits until the server
// has read all of it from the pipe, so has begun its reply; then it waits until something
// opens the FIFO cgi-bin/release for writing and closes it again, before writing the rest.
const char* const CGI_SCRIPT = R"PY(#!/usr/bin/python3
import fcntl, os, struct, sys, termios, time
out = sys.stdout.buffer
out.write(b"Content-Type: application/octet-stream\r\n\r\n")
out.flush()
query = dict(p.split("=", 1) for p in os.environ.get("QUERY_STRING", "").split("&") if "=" in p)
if os.environ.get("REQUEST_METHOD") == "POST":
    data = sys.stdin.buffer.read(int(os.environ.get("CONTENT_LENGTH", "0")))
else:
    n = int(query.get("n", "0"))
    data = bytes((i * 7 + 3) % 256 for i in range(n))
def send(part):
    for start in range(0, len(part), 4000):
        out.write(part[start:start + 4000])
        out.flush()
hold = query.get("hold") == "1"
half = (len(data) + 1) // 2 if hold else len(data)
send(data[:half])
if hold:
    while struct.unpack("i", fcntl.ioctl(1, termios.FIONREAD, b"\0\0\0\0"))[0]:
        time.sleep(0.001)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "release"), "rb") as release:
        release.read()
send(data[half:])
)PY";

std::string Pattern(unsigned n)
{
    std::string bytes(n, '\0');
    for (unsigned i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    }
    return bytes;
}

// A folder holding cgi-bin/answer.cgi and its FIFO, open to every user: Python's server runs
// its scripts as "nobody" when it can.
class ScriptFolder
{
public:
    ScriptFolder()
    {
        namespace fs = std::filesystem;
        std::filesystem::create_directories(folder.Path("cgi-bin"));
        std::ofstream(folder.Path("cgi-bin/answer.cgi")) << CGI_SCRIPT;
        mkfifo(folder.Path("cgi-bin/release").c_str(), 0600);
        const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(folder.Path(), open);
        fs::permissions(folder.Path("cgi-bin"), open);
        fs::permissions(folder.Path("cgi-bin/answer.cgi"), open);
    }
    std::string Path(const std::string& name = "") const { return (name.empty() ? folder.Path() : folder.Path(name)).string(); }

    // Lets the script held for the stream's request write the rest, pumping the stream
    // meanwhile (which sends its request when nothing was sent). False when no script was
    // waiting within the deadline.
    bool Release(StreamHTTP* stream, std::chrono::seconds deadline = std::chrono::seconds(10)) const
    {
        const std::string fifo = Path("cgi-bin/release");
        const auto end = std::chrono::steady_clock::now() + deadline;
        do {
            // Opening without blocking succeeds only once the script is reading.
            const int handle = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) {
                close(handle);
                return true;
            }
            stream->IsReadReady();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

private:
    KIV::Core::Testing::TemporaryFolder folder{"kiv-cgi"};
};

// lighttpd with mod_cgi, handed a socket that already listens (systemd's socket activation),
// so the port is known before it starts and connects made early simply wait for it. The
// request's head ends its lines with a bare LF, which lighttpd takes once told to.
class LighttpdPeer
{
public:
    explicit LighttpdPeer(const ScriptFolder& scripts)
    {
        // The listening socket's address is named as the server's own, so lighttpd takes
        // the socket it is handed instead of binding one more.
        const int listener = ListenLoopback(16, port);
        const std::string config = scripts.Path("lighttpd.conf");
        std::ofstream(config) << "server.document-root = \"" << scripts.Path() << "\"\n"
                              << "server.bind = \"127.0.0.1\"\n"
                              << "server.port = " << port << "\n"
                              << "server.systemd-socket-activation = \"enable\"\n"
                              << "server.modules = (\"mod_cgi\")\n"
                              << "cgi.assign = (\".cgi\" => \"\")\n"
                              << "server.stream-response-body = 2\n"
                              << "server.http-parseopts = (\"header-strict\" => \"disable\")\n"
                              << "server.errorlog = \"" << scripts.Path("error.log") << "\"\n";
        pid = fork();
        if (pid == 0) {
            if (listener == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(listener, 3);
            }
            setenv("LISTEN_FDS", "1", 1);
            setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
            execl(LIGHTTPD, "lighttpd", "-D", "-f", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(listener);
        if (pid < 0) {
            port = 0;
        }
    }
    ~LighttpdPeer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    LighttpdPeer(const LighttpdPeer&) = delete;
    LighttpdPeer& operator=(const LighttpdPeer&) = delete;

    std::string Url(const std::string& rest) const { return "http://127.0.0.1:" + std::to_string(port) + rest; }

    int port = 0;

private:
    pid_t pid = -1;
};

std::string PythonCGIScript(const ScriptFolder& scripts)
{
    return "import http.server, os\n"
           "os.chdir(" + std::string("'") + scripts.Path() + "')\n"
           "class Handler(http.server.CGIHTTPRequestHandler):\n"
           "    cgi_directories = ['/cgi-bin']\n"
           "    def log_message(self, *args):\n"
           "        pass\n"
           "server = http.server.HTTPServer(('127.0.0.1', 0), Handler)\n"
           "print(server.server_address[1], flush=True)\n"
           "server.serve_forever()\n";
}

// Pumps until the reply's header is complete; false when the stream ended or the deadline
// passed first.
bool PumpToHeader(StreamHTTP* stream, std::chrono::seconds deadline = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (stream->GetResponseCode() < 0 && stream->GetState() < StreamHTTP::HTTP_STATE_COMPLETE &&
           std::chrono::steady_clock::now() < end) {
        stream->IsReadReady();
        std::this_thread::yield();
    }
    return stream->GetResponseCode() >= 0 && stream->GetState() < StreamHTTP::HTTP_STATE_COMPLETE;
}

const unsigned SIZES[] = {0u, 1u, 1023u, 5000u, 70000u};

}

TEST(StreamHTTPCGI, LighttpdSendsAnAnswerWithoutLengthChunked)
{
    ASSERT_EQ(access(LIGHTTPD, X_OK), 0) << "lighttpd is needed (scripts/install-deps installs it)";
    ScriptFolder scripts;
    LighttpdPeer server(scripts);
    ASSERT_NE(server.port, 0);
    for (unsigned size : SIZES) {
        SCOPED_TRACE(size);
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(server.Url("/cgi-bin/answer.cgi?hold=1&n=" + std::to_string(size)).c_str()), Stream::StreamMode::Read));
        // lighttpd sends its header with the first bytes of the body.
        if (size > 0) {
            EXPECT_TRUE(PumpToHeader(stream));
        }
        EXPECT_TRUE(scripts.Release(stream));
        EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
        EXPECT_EQ(stream->GetResponseCode(), 200);
        EXPECT_EQ(std::string(stream->GetHeader("Transfer-Encoding").CString()), "chunked");
        EXPECT_TRUE(stream->GetHeader("Content-Length").Empty());
        EXPECT_TRUE(stream->IsBodyDelimited());
        EXPECT_EQ(ReadAll(stream), Pattern(size));
        stream->RemoveReference();
    }
}

// The score client's kind of request: a form POSTed, its answer chunked.
TEST(StreamHTTPCGI, LighttpdAnswersAPostChunked)
{
    ASSERT_EQ(access(LIGHTTPD, X_OK), 0) << "lighttpd is needed (scripts/install-deps installs it)";
    ScriptFolder scripts;
    LighttpdPeer server(scripts);
    ASSERT_NE(server.port, 0);
    const std::string form = "uid=0123456789abcdef0123456789abcdef&name=Ann+Lee" + std::string(9000, 'x');
    StreamHTTP* stream = new StreamHTTP();
    stream->SetContentType("application/x-www-form-urlencoded");
    ASSERT_TRUE(stream->Open(URL(server.Url("/cgi-bin/answer.cgi?hold=1").c_str()), Stream::StreamMode::Write));
    EXPECT_EQ(stream->Write(form.data(), static_cast<unsigned>(form.size())), form.size());
    EXPECT_TRUE(PumpToHeader(stream));
    EXPECT_TRUE(scripts.Release(stream));
    EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
    EXPECT_EQ(stream->GetResponseCode(), 200);
    EXPECT_EQ(std::string(stream->GetHeader("Transfer-Encoding").CString()), "chunked");
    EXPECT_TRUE(stream->IsBodyDelimited());
    EXPECT_EQ(ReadAll(stream), form);
    stream->RemoveReference();
}

TEST(StreamHTTPCGI, PythonEndsAnAnswerWithoutLengthByClosing)
{
    ScriptFolder scripts;
    PythonPeer server(PythonCGIScript(scripts).c_str());
    ASSERT_NE(server.port, 0) << "/usr/bin/python3 http.server did not start";
    for (unsigned size : SIZES) {
        SCOPED_TRACE(size);
        StreamHTTP* stream = new StreamHTTP();
        ASSERT_TRUE(stream->Open(URL(server.Url("/cgi-bin/answer.cgi?n=" + std::to_string(size)).c_str()), Stream::StreamMode::Read));
        EXPECT_EQ(Pump(stream, std::chrono::seconds(10)), StreamHTTP::HTTP_STATE_COMPLETE);
        EXPECT_EQ(stream->GetResponseCode(), 200);
        EXPECT_TRUE(stream->GetHeader("Content-Length").Empty());
        EXPECT_TRUE(stream->GetHeader("Transfer-Encoding").Empty());
        EXPECT_EQ(ReadAll(stream), Pattern(size));
        stream->RemoveReference();
    }
}
