// TCP and UDP sockets over BSD sockets. Sends pass MSG_NOSIGNAL, so a peer that has gone
// gives a failed send rather than SIGPIPE; descriptors are close-on-exec.
#include "network/Socket.h"

#include "core/Stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace KIV::Network
{

namespace
{

// Waits for the events on one handle; a closed handle is never ready.
short WaitFor(int handle, short events, int milliseconds)
{
    // poll ignores a negative descriptor and would sit out the whole time, for ever with a
    // negative one, so a closed handle returns at once.
    if (handle < 0) {
        return 0;
    }
    pollfd entry = {handle, events, 0};
    int result;
    // A signal restarts the wait with the full time, so the limit holds for each try and not for
    // their sum.
    do {
        result = poll(&entry, 1, milliseconds < 0 ? -1 : milliseconds);
    } while (result < 0 && errno == EINTR);
    // poll may add POLLHUP, POLLERR or POLLNVAL unasked, so callers mask the result with the
    // events they accept.
    return result > 0 ? entry.revents : 0;
}

// Hang-ups and errors count as ready to read, so that the caller goes on to read and learns of the
// end or the error instead of waiting for data that will not come.
const short READ_OR_ERROR = POLLIN | POLLHUP | POLLERR | POLLNVAL;

// Waits for a connect under way to end and gives the socket's own verdict: 0 when
// connected, else the error it ended with (ETIMEDOUT when the time ran out first).
int AwaitConnect(int handle, int milliseconds)
{
    if (WaitFor(handle, POLLOUT, milliseconds) == 0) {
        return ETIMEDOUT;
    }
    int error = 0;
    socklen_t size = sizeof(error);
    // Reading SO_ERROR also clears it, so the value has to be kept from this one call.
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

bool SetBlockingMode(int handle, bool blocking)
{
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    // The other status flags are read first and written back unchanged.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0;
}

// Binds to all local interfaces. Port 0 lets the system pick a free one, which GetLocalAddress
// then reports.
bool BindAny(int handle, int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

bool QueryAddress(int handle, Address& address, bool peer)
{
    if (handle < 0) {
        return false;
    }
    // Filled in locally first, so the caller's address is unchanged when the query fails.
    sockaddr_in found = {};
    socklen_t size = sizeof(found);
    int result = peer ? getpeername(handle, reinterpret_cast<sockaddr*>(&found), &size)
                      : getsockname(handle, reinterpret_cast<sockaddr*>(&found), &size);
    if (result != 0) {
        return false;
    }
    address = found;
    return true;
}

}

bool Socket::SetBlocking(bool blocking)
{
    return handle >= 0 && SetBlockingMode(handle, blocking);
}

// Reads errno, so it has to be called straight after the failed call, before anything else can
// overwrite it. A connect still under way is reported like a read or write that would block.
int Socket::GetLastError()
{
    int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS) {
        return ERROR_WOULD_BLOCK;
    }
    return error;
}

int Socket::GetHandle() const
{
    return handle;
}

bool Socket::IsOpen() const
{
    return handle >= 0;
}

SocketTCP::SocketTCP()
{
    handle = -1;
}

// Takes over the descriptor, which the destructor closes. Accept passes -1 when it got no
// connection, and the socket is then simply not open.
SocketTCP::SocketTCP(int acceptedHandle)
{
    handle = acceptedHandle;
}

SocketTCP::~SocketTCP()
{
    if (handle >= 0) {
        close(handle);
    }
}

bool SocketTCP::Open()
{
    if (handle >= 0) {
        close(handle);
    }
    handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return handle >= 0;
}

bool SocketTCP::Close()
{
    if (handle >= 0) {
        close(handle);
    }
    handle = -1;
    return true;
}

bool SocketTCP::Connect(const Address& address, int timeoutMilliseconds)
{
    // A failed lookup leaves family 0, which Linux would "connect" to without complaint.
    if (!address.IsIPv4()) {
        errno = EAFNOSUPPORT;
        Close();
        return false;
    }
    if (handle < 0 && !Open()) {
        return false;
    }
    const sockaddr* target = reinterpret_cast<const sockaddr*>(address.GetSocketAddress());

    int flags = fcntl(handle, F_GETFL, 0);
    bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    // For a non-blocking socket the time-out is not used, and true can mean that the connect has
    // just begun: PollConnect tells how it ends. A failed fcntl is handled as non-blocking too.
    if (!blocking || timeoutMilliseconds < 0) {
        int result = connect(handle, target, sizeof(sockaddr_in));
        if (result == 0 || GetLastError() == ERROR_WOULD_BLOCK) {
            return true;
        }
        // Saved because Close may change errno, and put back afterwards so that GetLastError gives
        // the reason for the failed connect.
        int error = errno;
        // A signal ends the wait, not the connect: the handshake goes on in the kernel. POSIX
        // lets a second connect fail with EALREADY, so wait for the socket instead, as below.
        if (error == EINTR && blocking) {
            error = AwaitConnect(handle, -1);
            if (error == 0) {
                return true;
            }
        }
        Close();
        errno = error;
        return false;
    }

    // A blocking connect with a time-out: connect without blocking, wait, then take the
    // socket's own verdict and make it blocking again.
    SetBlockingMode(handle, false);
    int result = connect(handle, target, sizeof(sockaddr_in));
    int error = result == 0 ? 0 : errno;
    // After EINPROGRESS or EINTR the handshake goes on in the kernel, so both wait for its end.
    // With a time-out of 0 this is a single look, and a connect not finished by then fails with
    // ETIMEDOUT.
    if (result != 0 && (error == EINPROGRESS || error == EINTR)) {
        error = AwaitConnect(handle, timeoutMilliseconds);
    }
    if (error != 0) {
        // Closing gives up a handshake still under way. The handle becomes -1, so the next Connect
        // opens a fresh socket.
        Close();
        errno = error;
        return false;
    }
    SetBlockingMode(handle, true);
    return true;
}

// Follows up a Connect on a non-blocking socket without waiting itself. CONNECT_FAILED closes the
// socket and leaves the reason in errno; CONNECT_PENDING means ask again later.
SocketTCP::ConnectProgress SocketTCP::PollConnect()
{
    if (handle < 0) {
        errno = ENOTCONN;
        return CONNECT_FAILED;
    }
    const short events = WaitFor(handle, POLLOUT, 0);
    if (events == 0) {
        return CONNECT_PENDING;
    }
    // Writable or in error: the connect has ended, and the socket's own error says how.
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
    } else if (error == 0 && (events & POLLOUT) == 0) {
        // A hang-up without POLLOUT and without a stored error is still no connection, so it gets
        // an error of its own.
        error = ENOTCONN;
    }
    if (error != 0) {
        Close();
        errno = error;
        return CONNECT_FAILED;
    }
    return CONNECT_DONE;
}

bool SocketTCP::Listen(int port)
{
    // A socket opened earlier is kept, along with the options set on it.
    if (handle < 0 && !Open()) {
        return false;
    }
    if (!BindAny(handle, port)) {
        int error = errno;
        Close();
        errno = error;
        return false;
    }
    listen(handle, 5);
    return true;
}

// Needs an open socket and takes effect at bind, so the order is Open, SetReuseAddress, Listen.
bool SocketTCP::SetReuseAddress(bool reuse)
{
    int value = reuse ? 1 : 0;
    return handle >= 0 && setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0;
}

// Gives a new object that the caller owns, even when nothing was accepted; IsOpen tells the two
// apart. A blocking listener waits here, which IsReadReady beforehand avoids.
SocketTCP* SocketTCP::Accept()
{
    int accepted = handle >= 0 ? accept4(handle, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    return new SocketTCP(accepted);
}

bool SocketTCP::IsReadReady(int milliseconds)
{
    return (WaitFor(handle, POLLIN, milliseconds) & READ_OR_ERROR) != 0;
}

bool SocketTCP::IsWriteReady(int milliseconds)
{
    // Unlike the read check, this asks for POLLOUT itself: an error or hang-up alone does not
    // count as ready to write.
    return (WaitFor(handle, POLLOUT, milliseconds) & POLLOUT) != 0;
}

// Returns 0 when the peer has closed its side and -1 on an error. A negative n is taken as 0,
// since the cast to size_t would make it huge.
int SocketTCP::Read(void* buffer, int n)
{
    if (handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    return static_cast<int>(recv(handle, buffer, n < 0 ? 0 : static_cast<size_t>(n), 0));
}

int SocketTCP::ReadNoWait(void* buffer, int n)
{
    if (handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    // MSG_DONTWAIT holds for this one call, whatever mode the socket is in. With no data waiting
    // the result is -1 and GetLastError gives ERROR_WOULD_BLOCK.
    return static_cast<int>(recv(handle, buffer, n < 0 ? 0 : static_cast<size_t>(n), MSG_DONTWAIT));
}

int SocketTCP::Read(Core::Stream* target, int max)
{
    unsigned char chunk[1024];
    int taken = 0;
    // The look before each chunk keeps a blocking socket from stalling once the waiting data is
    // used up. With nothing waiting the result is 0.
    while (taken < max && IsReadReady(0)) {
        int count = Read(chunk, sizeof(chunk));
        // A closed peer counts as ready and then reads 0 bytes, so it ends here with -1, even if
        // earlier chunks have already reached the target. A null target discards the data.
        if (count <= 0) {
            return -1;
        }
        if (target != nullptr) {
            target->Write(chunk, static_cast<unsigned>(count));
        }
        taken += count;
    }
    return taken;
}

// The kernel may take fewer than n bytes, above all on a non-blocking socket, so the caller has to
// send the rest after the returned count.
int SocketTCP::Write(const void* data, int n)
{
    if (handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    return static_cast<int>(send(handle, data, n < 0 ? 0 : static_cast<size_t>(n), MSG_NOSIGNAL));
}

bool SocketTCP::GetPeerAddress(Address& address) const
{
    return QueryAddress(handle, address, true);
}

bool SocketTCP::GetLocalAddress(Address& address) const
{
    return QueryAddress(handle, address, false);
}

SocketUDP::SocketUDP()
{
    handle = -1;
}

SocketUDP::~SocketUDP() = default;

bool SocketUDP::Open()
{
    if (handle >= 0) {
        close(handle);
    }
    handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return handle >= 0;
}

bool SocketUDP::Close()
{
    // Forgetting the handle keeps a second Close from closing a descriptor reused since.
    if (handle >= 0) {
        close(handle);
    }
    handle = -1;
    return true;
}

bool SocketUDP::Bind(int port)
{
    if (handle < 0 || !BindAny(handle, port)) {
        // A failed bind closes the socket, so later reads and writes return -1 and IsReadReady is
        // false.
        Close();
        return false;
    }
    return true;
}

bool SocketUDP::Bind(const Address& address)
{
    // An address whose host lookup failed or whose port was refused has family 0 and is turned
    // down before bind sees it.
    if (handle < 0 || !address.IsIPv4() ||
        bind(handle, reinterpret_cast<const sockaddr*>(address.GetSocketAddress()), sizeof(sockaddr_in)) != 0) {
        Close();
        return false;
    }
    return true;
}

bool SocketUDP::IsReadReady(int milliseconds)
{
    return (WaitFor(handle, POLLIN, milliseconds) & READ_OR_ERROR) != 0;
}

bool SocketUDP::IsWriteReady(int milliseconds)
{
    return (WaitFor(handle, POLLOUT, milliseconds) & POLLOUT) != 0;
}

// Takes one datagram per call. What does not fit into n bytes is lost, and a result of 0 is an
// empty datagram, not an end of the connection. The sender is written on success alone.
int SocketUDP::ReadFrom(void* buffer, int n, Address& sender, int flags)
{
    if (handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    sockaddr_in from = {};
    socklen_t size = sizeof(from);
    int result = static_cast<int>(recvfrom(handle, buffer, n < 0 ? 0 : static_cast<size_t>(n), flags,
                                           reinterpret_cast<sockaddr*>(&from), &size));
    if (result >= 0) {
        sender = from;
    }
    return result;
}

// The n bytes go out as one datagram or not at all, so there is no remainder to send as with TCP.
int SocketUDP::WriteTo(const Address& target, const void* data, int n, int flags)
{
    if (handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    return static_cast<int>(sendto(handle, data, n < 0 ? 0 : static_cast<size_t>(n), flags | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(target.GetSocketAddress()), sizeof(sockaddr_in)));
}

bool SocketUDP::GetLocalAddress(Address& address) const
{
    return QueryAddress(handle, address, false);
}

}
