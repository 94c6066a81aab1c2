// The HTTP client stream against libcurl's easy interface: GETs of a 1 KiB and a 1 MiB body
// from a server on 127.0.0.1, one request per connection, both clients on the same server.
// Beside them, the stream's cost per byte of a reply header that drips in a byte per poll,
// at three header sizes: a cost that grows with the header's size is a search repeated over
// the whole header after every piece.
#include "bench/InterleavedMain.h"
#include "network/StreamHTTP.h"

#include "core/Log.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

// Log lines of the client are not what is measured.
class SilentLog : public KIV::Core::LogInterface
{
public:
    bool Message(const char*, KIV::Core::Log::Type, const char*) override { return true; }
};

// Answers every connection with the same reply and closes it.
class BenchServer
{
public:
    explicit BenchServer(size_t bodySize)
    {
        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(bodySize) + "\r\n\r\n" + std::string(bodySize, 'k');
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int reuse = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener, 64);
        socklen_t size = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        worker = std::thread([this] { Serve(); });
    }

    ~BenchServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }

    std::string URL() const { return "http://127.0.0.1:" + std::to_string(port) + "/bench/body.bin"; }

private:
    void Serve()
    {
        char buffer[4096];
        while (!stopping) {
            int client = accept(listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::string request;
            while (request.find("\n\n") == std::string::npos && request.find("\r\n\r\n") == std::string::npos) {
                ssize_t count = recv(client, buffer, sizeof(buffer), 0);
                if (count <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(count));
            }
            size_t sent = 0;
            while (sent < reply.size()) {
                ssize_t count = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) {
                    break;
                }
                sent += static_cast<size_t>(count);
            }
            close(client);
        }
    }

    std::string reply;
    int listener = -1;
    int port = 0;
    std::thread worker;
    std::atomic<bool> stopping{false};
};

void StreamHTTPGet(benchmark::State& state)
{
    SilentLog silent;
    KIV::Core::Log::SetLogInterface(&silent);
    size_t size = static_cast<size_t>(state.range(0));
    BenchServer server(size);
    KIV::Core::URL url(server.URL().c_str());
    char buffer[16384];
    for (auto _ : state) {
        KIV::Network::StreamHTTP* stream = new KIV::Network::StreamHTTP();
        if (!stream->Open(url, KIV::Core::Stream::StreamMode::Read)) {
            state.SkipWithError("connect failed");
            stream->RemoveReference();
            break;
        }
        size_t received = 0;
        while (stream->GetState() < KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE || !stream->IsEOS()) {
            received += stream->Read(buffer, sizeof(buffer));
        }
        if (received != size || stream->GetState() != KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE) {
            state.SkipWithError("incomplete reply");
        }
        stream->RemoveReference();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    KIV::Core::Log::SetLogInterface(nullptr);
}

// The benchmark's own thread is the server: it sends one byte of the header, then polls the
// stream once, so that (on loopback) every poll receives about one byte.
void StreamHTTPDrippedHeader(benchmark::State& state)
{
    SilentLog silent;
    KIV::Core::Log::SetLogInterface(&silent);
    const size_t size = static_cast<size_t>(state.range(0));
    // The Content-Type comes last: a search for it from the header's start goes through all.
    std::string header = "HTTP/1.1 200 OK\r\n";
    while (header.size() + 100 < size) {
        header += "X-Filler: " + std::string(70, 'f') + "\r\n";
    }
    header += "Content-Type: application/octet-stream\r\nContent-Length: 0\r\n\r\n";

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 8);
    socklen_t addressSize = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &addressSize);
    KIV::Core::URL url(("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/drip").c_str());
    for (auto _ : state) {
        KIV::Network::StreamHTTP* stream = new KIV::Network::StreamHTTP();
        const int peer = stream->Open(url, KIV::Core::Stream::StreamMode::Read) ? accept(listener, nullptr, nullptr) : -1;
        if (peer < 0) {
            state.SkipWithError("connect failed");
            stream->RemoveReference();
            break;
        }
        int noDelay = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        stream->IsReadReady();  // sends the GET, which the peer leaves unread
        for (size_t i = 0; i < header.size() && stream->GetState() < KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE; ++i) {
            send(peer, header.data() + i, 1, MSG_NOSIGNAL);
            stream->IsReadReady();
        }
        for (int round = 0; round < 100000 && stream->GetState() < KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE; ++round) {
            stream->IsReadReady();
        }
        if (stream->GetState() != KIV::Network::StreamHTTP::HTTP_STATE_COMPLETE) {
            state.SkipWithError("incomplete reply");
        }
        stream->RemoveReference();
        close(peer);
    }
    close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(header.size()));
    KIV::Core::Log::SetLogInterface(nullptr);
}

size_t CountBytes(char*, size_t size, size_t count, void* total)
{
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

void CurlGet(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    BenchServer server(size);
    std::string url = server.URL();
    for (auto _ : state) {
        // A fresh handle per request: one request per connection, as the stream makes them.
        CURL* curl = curl_easy_init();
        size_t received = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        if (curl_easy_perform(curl) != CURLE_OK || received != size) {
            state.SkipWithError("curl request failed");
        }
        curl_easy_cleanup(curl);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

}

BENCHMARK(StreamHTTPGet)->Arg(1024)->Arg(1 << 20)->UseRealTime();
BENCHMARK(CurlGet)->Arg(1024)->Arg(1 << 20)->UseRealTime();
BENCHMARK(StreamHTTPDrippedHeader)->Arg(4096)->Arg(16384)->Arg(65000);

int main(int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int result = KIV::Bench::RunInterleaved(argc, argv);
    curl_global_cleanup();
    return result;
}
