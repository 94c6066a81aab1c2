// Typed frames over non-blocking TCP: a 16-bit type and a 16-bit payload length, both
// little-endian, then the payload; application types travel as type + 4. Every connection
// starts with a greeting: the accepting side asks (type 1), the connecting side answers
// with its listening port and greeting (type 2), and once the handler admits it the
// accepting side confirms (type 3). Frames from a peer that has not been admitted are held
// back until it is, and dropped when it is refused. Everything happens inside PollInbound,
// Connect, Send and Disconnect, on the owner's thread.
#pragma once

#include "network/Export.h"

#include "network/Socket.h"
#include "network/Transport.h"

#include "core/Reference.h"

#include <memory>
#include <vector>

namespace KIV::Network
{

class KIV_NETWORK_API TransportTCP : public Transport
{
public:
    static constexpr int READ_BUFFER_SIZE = 10240;
    static constexpr unsigned MAX_PAYLOAD = 65535;
    static constexpr unsigned short MAX_TYPE = 65531;  // the largest type that still fits once 4 is added

    TransportTCP();
    ~TransportTCP() override;  // closes every open socket
    TransportTCP(const TransportTCP&) = delete;
    TransportTCP& operator=(const TransportTCP&) = delete;

    void SetTransportHandler(TransportHandler* handler) override;  // before StartListen and Connect

    bool StartListen(int port);  // every local address; port 0 lets the system pick one
    void StopListen();
    int GetListenPort() const;   // -1 when not listening

    int Connect(const Address& address, Core::StreamMemory* greeting) override;
    void Disconnect(int id) override;
    // True when the frame went to the socket whole or waits, whole, for the socket to take it.
    bool Send(int id, unsigned short type, unsigned short unused, Core::StreamMemory* payload) override;
    Address GetPeerAddress(int id) override;

    int GetNumConnections() const;

    // Sends what waits, receives once per readable connection, decodes and dispatches every
    // complete frame, and accepts one new connection. False when nothing was ready.
    bool PollInbound(int milliseconds);

private:
    struct HeldFrame
    {
        int type = 0;
        std::vector<unsigned char> payload;
    };

    struct TransportConnection
    {
        TransportConnection();
        ~TransportConnection();

        bool inUse = false;
        bool established = false;
        bool accepted = false;  // this side accepted it: the peer must be admitted
        std::unique_ptr<SocketTCP> socket;
        int pendingType = -1;    // -1: not read yet
        int pendingLength = -1;
        Core::Reference<Core::StreamMemory> inbox;
        std::vector<unsigned char> outbox;    // frame bytes the socket has not taken yet
        std::vector<HeldFrame> held;
        size_t heldBytes = 0;
        std::vector<unsigned char> greeting;
        Address peer;
    };

    int GetFreeConnection();
    bool SendSocket(int index, unsigned type, const unsigned char* payload, unsigned length);
    bool Flush(int index);
    void CloseConnection(int index);
    void FreeConnection(int index);
    bool IsValid(int id) const;
    // Decodes the slot's inbox; false when the slot was closed meanwhile.
    bool DecodeFrames(int index);
    bool Dispatch(int index, int type, Core::StreamMemory* payload);

    int listenPort = -1;
    std::unique_ptr<SocketTCP> listenSocket;
    std::vector<std::unique_ptr<TransportConnection>> connections;
    int connectionCount = 0;
    TransportHandler* handler = nullptr;
    unsigned char receiveBuffer[READ_BUFFER_SIZE] = {};
};

}
