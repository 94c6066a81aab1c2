// Real peers on 127.0.0.1 for the network tests, written on plain BSD sockets so they share
// nothing with the code under test: a one-shot HTTP server that records the request bytes
// and answers with a canned reply, a black-holed listener that never completes a connect,
// and a blocking TCP client.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KIV::Network::Testing
{

// A TCP socket listening on 127.0.0.1 at a port the system picks.
inline int ListenLoopback(int backlog, int& port)
{
    int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(handle, backlog);
    socklen_t size = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return handle;
}

// A receive buffer size (0: the system's) set before connecting keeps the peer's window small.
inline int ConnectLoopback(int port, int receiveBuffer = 0)
{
    int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

inline bool SendAll(int handle, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t result = send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0) {
            return false;
        }
        sent += static_cast<size_t>(result);
    }
    return true;
}

// Receives until the peer closes or nothing comes for timeoutMilliseconds.
inline std::string ReceiveAll(int handle, int timeoutMilliseconds = 5000)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd entry = {handle, POLLIN, 0};
        if (poll(&entry, 1, timeoutMilliseconds) <= 0) {
            break;
        }
        ssize_t count = recv(handle, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

// The length of a complete request in bytes (head, and as much body as its
// "Content-length" announces), or 0 while it is incomplete.
inline size_t CompleteRequestLength(const std::string& bytes)
{
    size_t end = bytes.find("\n\n");
    size_t crlf = bytes.find("\r\n\r\n");
    size_t headEnd;
    if (end != std::string::npos && (crlf == std::string::npos || end < crlf)) {
        headEnd = end + 2;
    } else if (crlf != std::string::npos) {
        headEnd = crlf + 4;
    } else {
        return 0;
    }
    size_t body = 0;
    std::string head = bytes.substr(0, headEnd);
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    size_t field = head.find("content-length:");
    if (field != std::string::npos) {
        body = std::strtoul(head.c_str() + field + 15, nullptr, 10);
    }
    return bytes.size() >= headEnd + body ? headEnd + body : 0;
}

// Serves connections one after another on its own thread: reads each request whole, records
// it, then sends the reply in the pieces given (each piece one send) and closes, unless told
// to keep the connection open. With a pause, each piece goes out at once (no Nagle delay) and
// the next one that long after it, so that the client is likely to receive them apart.
class TestHTTPServer
{
public:
    explicit TestHTTPServer(std::vector<std::string> replyPieces, bool closeAfterReply = true,
                            std::chrono::microseconds pause = std::chrono::microseconds(0))
        : pieces(std::move(replyPieces)), closeAfterReply(closeAfterReply), pause(pause)
    {
        listener = ListenLoopback(8, port);
        worker = std::thread([this] { Serve(); });
    }

    ~TestHTTPServer()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
        for (int handle : kept) {
            close(handle);
        }
    }

    int GetPort() const { return port; }

    // The requests received so far, each as raw bytes.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    // Waits (at most a few seconds) for the nth request to have been served.
    bool WaitForRequests(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return servedChanged.wait_for(lock, std::chrono::seconds(5), [&] { return served >= count; });
    }

    std::function<std::vector<std::string>(const std::string& request)> answer;

private:
    void Serve()
    {
        while (!stopping) {
            pollfd entry = {listener, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) {
                continue;
            }
            int client = accept(listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            while (CompleteRequestLength(request) == 0) {
                pollfd in = {client, POLLIN, 0};
                if (poll(&in, 1, 5000) <= 0) {
                    break;
                }
                ssize_t count = recv(client, buffer, sizeof(buffer), 0);
                if (count <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(count));
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(request);
            }
            std::vector<std::string> reply = answer ? answer(request) : pieces;
            if (pause.count() > 0) {
                int noDelay = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
            }
            for (size_t i = 0; i < reply.size(); ++i) {
                if (i > 0 && pause.count() > 0) {
                    std::this_thread::sleep_for(pause);
                }
                SendAll(client, reply[i]);
            }
            if (closeAfterReply) {
                close(client);
            } else {
                kept.push_back(client);
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++served;
            }
            servedChanged.notify_all();
        }
    }

    std::vector<std::string> pieces;
    bool closeAfterReply = true;
    std::chrono::microseconds pause;
    int listener = -1;
    int port = 0;
    std::thread worker;
    std::atomic<bool> stopping{false};
    size_t served = 0;
    std::condition_variable servedChanged;
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<int> kept;
};

// A non-blocking socket whose connect to the loopback port is under way (or refused).
inline int StartLoopbackConnect(int port)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return client;
}

// A listener whose accept queue is full: further connects are never completed, as with a
// black-holed host. Backlog 0 leaves room for one queued connection, which the fillers take.
class BlackHoledListener
{
public:
    BlackHoledListener()
    {
        listener = ListenLoopback(0, port);
        for (int i = 0; i < 2; ++i) {
            fillers.push_back(StartLoopbackConnect(port));
        }
        // Let the fillers' handshakes finish before anyone else knocks.
        for (int filler : fillers) {
            pollfd entry = {filler, POLLOUT, 0};
            poll(&entry, 1, 200);
        }
    }
    ~BlackHoledListener()
    {
        for (int filler : fillers) {
            close(filler);
        }
        close(listener);
    }
    int GetPort() const { return port; }

private:
    int listener = -1;
    int port = 0;
    std::vector<int> fillers;
};

}
