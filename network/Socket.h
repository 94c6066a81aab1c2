// Thin TCP and UDP sockets. Every call is direct and polled; only a blocking connect and
// the readiness waits with a time-out block. Sends never raise a signal when the peer has
// gone: they fail with a negative result. Each socket belongs to one thread at a time.
#pragma once

#include "network/Export.h"

#include "network/Address.h"

namespace KIV::Core
{
class Stream;
}

namespace KIV::Network
{

class KIV_NETWORK_API Socket
{
public:
    // GetLastError's code for "would block" and "in progress": a non-blocking call that has
    // not finished yet, not a failure.
    static constexpr int ERROR_WOULD_BLOCK = 10035;

    bool SetBlocking(bool blocking);  // false when the platform call fails
    static int GetLastError();        // the platform's code, with "would block" mapped as above

    int GetHandle() const;  // -1 when closed
    bool IsOpen() const;

protected:
    Socket() = default;
    ~Socket() = default;

    int handle = -1;
};

class KIV_NETWORK_API SocketTCP : public Socket
{
public:
    SocketTCP();
    explicit SocketTCP(int acceptedHandle);
    ~SocketTCP();  // closes an open handle
    SocketTCP(const SocketTCP&) = delete;
    SocketTCP& operator=(const SocketTCP&) = delete;

    bool Open();
    bool Close();

    // Creates the socket when needed and connects. True when connected, or, on a
    // non-blocking socket, when the connect is in progress; else the socket is closed.
    // With a time-out (milliseconds, >= 0) a blocking connect gives up after that long.
    // Addresses that are not IPv4 (a failed lookup) are refused.
    bool Connect(const Address& address, int timeoutMilliseconds = -1);
    // Where a connect under way on a non-blocking socket has got to, without waiting. When
    // it failed the socket is closed and GetLastError gives the cause.
    enum ConnectProgress
    {
        CONNECT_PENDING,
        CONNECT_DONE,
        CONNECT_FAILED,
    };
    ConnectProgress PollConnect();
    bool Listen(int port);      // every local address, backlog 5
    bool SetReuseAddress(bool reuse);  // lets a listener bind a port that old connections still hold
    SocketTCP* Accept();        // a new socket owned by the caller; its handle is -1 when none was waiting

    bool IsReadReady(int milliseconds);   // readable, or in error, within the time
    bool IsWriteReady(int milliseconds);

    int Read(void* buffer, int n);               // one receive: 0 when the peer closed, negative on error
    // One receive that does not wait: negative with GetLastError() == ERROR_WOULD_BLOCK when
    // nothing is pending, which saves a readiness poll per receive.
    int ReadNoWait(void* buffer, int n);
    int Read(Core::Stream* target, int max);     // -1 as soon as the peer closed, even when bytes were taken
    int Write(const void* data, int n);          // one send

    bool GetPeerAddress(Address& address) const;
    bool GetLocalAddress(Address& address) const;
};

class KIV_NETWORK_API SocketUDP : public Socket
{
public:
    SocketUDP();
    ~SocketUDP();  // does nothing: the owner closes the socket
    SocketUDP(const SocketUDP&) = delete;
    SocketUDP& operator=(const SocketUDP&) = delete;

    bool Open();
    bool Close();                        // the handle becomes -1
    bool Bind(int port);                 // every local address; on failure the socket is closed
    bool Bind(const Address& address);   // one local address; on failure the socket is closed

    bool IsReadReady(int milliseconds);
    bool IsWriteReady(int milliseconds);

    int ReadFrom(void* buffer, int n, Address& sender, int flags = 0);
    int WriteTo(const Address& target, const void* data, int n, int flags = 0);

    bool GetLocalAddress(Address& address) const;
};

}
