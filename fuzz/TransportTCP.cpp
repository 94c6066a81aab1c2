// The framed TCP transport's reader, as a listening game meets a peer: a client on 127.0.0.1
// connects and sends the input in pieces (the first byte chooses them and whether the peer is
// admitted), then closes; the transport polls, greets, decodes and dispatches what came, and
// must notice the close. Closed connections are disconnected, as a game does once it has heard
// of the close, so that their slots are taken again by the next input's peer.
//
// The client ends with its FIN, then a reset: what it sent is already in the transport's
// receive queue on loopback, so the transport reads it all and then the orderly close, and
// the client's port is free at once. A plain close would leave it in TIME_WAIT, one for
// every input, and a long run would hold tens of thousands of them.
#include "fuzz/FuzzSupport.h"

#include "network/TransportTCP.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace
{

class Handler : public KIV::Network::TransportHandler
{
public:
    void OnReceive(KIV::Network::Transport*, int, int, KIV::Core::StreamMemory* payload) override
    {
        if (payload != nullptr) {
            received += payload->Length();
        }
    }
    bool OnConnectRequest(KIV::Network::Transport*, int, const KIV::Network::Address&, KIV::Core::StreamMemory*) override
    {
        ++requests;
        return admit;
    }
    void OnConnectionStatus(KIV::Network::Transport*, int id, int status) override
    {
        if (status == CLOSED || status == CLOSED_BEFORE_GREETING) {
            closed.push_back(id);
        }
    }

    bool admit = true;
    size_t received = 0;
    int requests = 0;
    std::vector<int> closed;
};

int Connect(int port)
{
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const linger reset = {1, 0};
    bool connected = handle >= 0 && setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)) == 0 &&
                     connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // libFuzzer's time-out alarm can interrupt the connect on a loaded machine; the connect
    // goes on regardless, and the socket says how it ended once it is writable.
    if (!connected && handle >= 0 && errno == EINTR) {
        pollfd ready = {handle, POLLOUT, 0};
        int count;
        do {
            count = poll(&ready, 1, -1);
        } while (count < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof(error);
        connected = count == 1 && getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        errno = error != 0 ? error : errno;
    }
    if (!connected) {
        std::fprintf(stderr, "The peer could not connect: %s\n", std::strerror(errno));
    }
    FUZZ_CHECK(connected);
    return handle;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    if (size == 0) {
        return 0;
    }
    const unsigned seed = data[0];
    ++data;
    --size;
    static Handler handler;
    static KIV::Network::TransportTCP* transport = nullptr;
    if (transport == nullptr) {
        transport = new KIV::Network::TransportTCP();
        transport->SetTransportHandler(&handler);
        FUZZ_CHECK(transport->StartListen(0));
    }
    handler.admit = (seed & 1) == 0;
    handler.closed.clear();

    const int client = Connect(transport->GetListenPort());
    size_t offset = 0;
    unsigned piece = seed;
    bool seen = false;
    while (offset < size) {
        piece = piece * 1103515245u + 12345u;
        size_t length = 1 + (piece >> 16) % (seed * 37 % 2048 + 1);
        length = length < size - offset ? length : size - offset;
        // The transport may have dropped the peer already, for a frame it refused.
        if (send(client, data + offset, length, MSG_NOSIGNAL) != ssize_t(length)) {
            break;
        }
        offset += length;
        transport->PollInbound(0);
        seen = seen || transport->GetNumConnections() > 0 || !handler.closed.empty();
    }
    // Each poll waits for the listener or the connection to be readable, which the peer's
    // connect and close both make it; a transport that misses the close runs into the
    // fuzzer's time-out. The peer is taken in before it goes, so that it leaves the accept
    // queue as a connection that closes rather than one that was never there.
    for (int round = 0; round < 100 && !seen; ++round) {
        transport->PollInbound(1000);
        seen = transport->GetNumConnections() > 0 || !handler.closed.empty();
    }
    shutdown(client, SHUT_WR);
    close(client);
    for (int round = 0; round < 100 && transport->GetNumConnections() > 0; ++round) {
        transport->PollInbound(1000);
    }
    FUZZ_CHECK(seen && transport->GetNumConnections() == 0);
    for (int id : handler.closed) {
        transport->Disconnect(id);
    }
    return 0;
}
