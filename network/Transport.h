// A connection-oriented message transport: typed messages ("frames") to and from peers
// named by connection ids. TransportTCP is the one implementation.
#pragma once

#include "network/Export.h"

#include "network/Address.h"

namespace KIV::Core
{
class StreamMemory;
}

namespace KIV::Network
{

class TransportHandler;

class KIV_NETWORK_API Transport
{
public:
    virtual ~Transport();

    virtual void SetTransportHandler(TransportHandler* handler) = 0;  // not owned
    // Starts a connection; the id (from 1), or -1. The greeting (may be null) reaches the
    // accepting side's OnConnectRequest.
    virtual int Connect(const Address& address, Core::StreamMemory* greeting) = 0;
    virtual void Disconnect(int id) = 0;
    // Sends one message of the application type with the payload's bytes (null: none).
    virtual bool Send(int id, unsigned short type, unsigned short unused, Core::StreamMemory* payload) = 0;
    virtual Address GetPeerAddress(int id) = 0;
};

// The receiver of a transport's events, implemented by its owner. Callbacks run inside the
// transport's calls (PollInbound, Connect, Disconnect) and may call back into it.
class KIV_NETWORK_API TransportHandler
{
public:
    enum Status : int
    {
        CLOSED_BEFORE_GREETING = 2,
        ESTABLISHED = 3,
        CLOSED = 6,
    };

    virtual ~TransportHandler();

    virtual void OnReceive(Transport* transport, int id, int type, Core::StreamMemory* payload) = 0;
    // True admits the peer; its greeting follows its listening port in the greeting frame.
    virtual bool OnConnectRequest(Transport* transport, int id, const Address& peer, Core::StreamMemory* greeting) = 0;
    virtual void OnConnectionStatus(Transport* transport, int id, int status) = 0;
};

}
