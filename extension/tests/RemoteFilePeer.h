// Test peers for the remote-file cache and streams: a cache folder in the temporary directory
// made fresh for each test, and Python's http.server started by the test on a port of its own
// choosing, serving a few files with the headers the cache reads, a 404, a reply cut short, a reply
// that hangs, and a count of the GET requests each path received.
#pragma once

#include "core/tests/TemporaryFolder.h"
#include "network/tests/PythonPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace KIV::Extension::Testing
{

// A fresh folder; the cache folder inside it is named by Directory() (with its "/").
class TemporaryFolder : private KIV::Core::Testing::TemporaryFolder
{
public:
    TemporaryFolder() : KIV::Core::Testing::TemporaryFolder("kiv-cache"), root(Core::Testing::TemporaryFolder::Path().string()) {}

    std::string Directory() const { return root + "/cache/"; }
    std::string Path(const std::string& name) const { return Directory() + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    const std::string root;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The body of /big.dat: 1.5 MiB, so a download takes more than one 1 MiB copy.
inline std::string BigBody()
{
    std::string bytes(3u << 19, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 13 + 5) % 251);
    }
    return bytes;
}

const char* const REMOTE_FILE_PEER = R"PY(
import http.server, socketserver, sys, threading, time
counts = {}
modes = {}
lock = threading.Lock()
big = (bytes((i * 13 + 5) % 251 for i in range(251)) * ((3 << 19) // 251 + 1))[:3 << 19]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/__count":
            with lock:
                self.reply(200, str(counts.get(self.path.split("?")[1], 0)).encode())
            return
        if path == "/__mode":
            name, mode = self.path.split("?")[1].split("=")
            with lock:
                modes[name] = mode
            self.reply(200, b"ok")
            return
        with lock:
            counts[path] = counts.get(path, 0) + 1
            mode = modes.get(path, "")
        if mode == "404" or path == "/missing.dat":
            self.reply(404, b"<html>not here</html>")
        elif mode == "cut" or path == "/cut.dat":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"only ten b")
            self.wfile.flush()
            self.connection.shutdown(2)
        elif path == "/hang.dat":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"12345")
            self.wfile.flush()
            time.sleep(3600)
        elif path == "/nocache.dat":
            self.reply(200, b"fresh every time", [("Cache-Control", "no-cache")])
        elif path == "/big.dat":
            self.reply(200, big)
        elif path == "/empty.dat":
            self.reply(200, b"")
        else:
            body = ("contents of " + path + " " + mode).encode()
            self.reply(200, body, [("X-KIVXHash", "h<&>\"" + path)])
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

class RemoteFilePeer : public KIV::Network::Testing::PythonPeer
{
public:
    RemoteFilePeer() : PythonPeer(REMOTE_FILE_PEER) {}

    std::string Base() const { return Url("/"); }

    // GET requests the path has received, asked over a plain socket of the test's own.
    int Count(const std::string& path) { return std::atoi(Ask("/__count?" + path).c_str()); }
    // "404" or "cut" makes the path fail from now on; "" restores it.
    void SetMode(const std::string& path, const std::string& mode) { Ask("/__mode?" + path + "=" + mode); }

private:
    std::string Ask(const std::string& target)
    {
        int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        std::string reply;
        if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
            send(handle, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[4096];
            ssize_t count = 0;
            while ((count = recv(handle, buffer, sizeof(buffer), 0)) > 0) {
                reply.append(buffer, static_cast<size_t>(count));
            }
        }
        close(handle);
        const size_t body = reply.find("\r\n\r\n");
        return body == std::string::npos ? std::string() : reply.substr(body + 4);
    }
};

}
