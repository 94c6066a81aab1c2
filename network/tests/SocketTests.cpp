#include "network/Socket.h"

#include "network/tests/TestPeers.h"

#include "core/StreamMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <pthread.h>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::StreamMemory;

namespace
{

// A connected pair on 127.0.0.1: our socket, and the test peer's raw descriptor.
struct Pair
{
    Pair()
    {
        int port = 0;
        listener = ListenLoopback(1, port);
        EXPECT_TRUE(ours.Connect(Address("127.0.0.1", port)));
        peer = accept(listener, nullptr, nullptr);
    }
    ~Pair()
    {
        if (peer >= 0) {
            close(peer);
        }
        close(listener);
    }
    SocketTCP ours;
    int listener = -1;
    int peer = -1;
};

// Waits (a few seconds at most) until the bytes are queued on the handle.
void WaitUntilPending(int handle, size_t bytes)
{
    if (bytes == 0) {
        return;
    }
    std::vector<char> probe(bytes + 1);
    for (int i = 0; i < 500; ++i) {
        if (recv(handle, probe.data(), probe.size(), MSG_PEEK | MSG_DONTWAIT) >= static_cast<ssize_t>(bytes)) {
            return;
        }
        pollfd entry = {handle, POLLIN, 0};
        poll(&entry, 1, 10);
    }
}

// Waits (a few seconds at most) until the test holds: for kernel state that no descriptor
// signals, such as a connect's progress or a listener's queue length.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        poll(nullptr, 0, 10);
    }
    return condition();
}

tcp_info QueryTCPInfo(int handle)
{
    tcp_info info = {};
    socklen_t size = sizeof(info);
    getsockopt(handle, IPPROTO_TCP, TCP_INFO, &info, &size);
    return info;
}

// A listener on 127.0.0.1 whose accept queue is full. Linux drops a SYN that finds the queue
// full, so a blocking connect to it waits, in the kernel, for its own retransmission (one
// second on, then two, four...). Drain empties the queue; the next SYN is then answered and
// the connect completes by itself. A listener with room answers at once on loopback, so a
// dropped SYN is the one way to hold a connect in its wait for as long as the test needs.
class FullListener
{
public:
    FullListener()
    {
        listener = ListenLoopback(BACKLOG, port);
        fcntl(listener, F_SETFL, fcntl(listener, F_GETFL, 0) | O_NONBLOCK);
        // Linux queues one connection more than the backlog. Each filler's handshake ends
        // before the next starts, so that no filler is left retransmitting a dropped SYN.
        for (int i = 0; i <= BACKLOG; ++i) {
            const int filler = StartLoopbackConnect(port);
            fillers.push_back(filler);
            pollfd entry = {filler, POLLOUT, 0};
            poll(&entry, 1, 5000);
        }
    }
    ~FullListener()
    {
        for (int handle : fillers) {
            close(handle);
        }
        Close();
    }

    int GetPort() const { return port; }

    // Full once the listener itself counts every filler as queued: the client side of a
    // handshake can finish before the listener has taken the last ACK.
    bool WaitUntilFull() const
    {
        return WaitUntil([this] { return QueryTCPInfo(listener).tcpi_unacked == BACKLOG + 1; });
    }

    // Accepts and drops the fillers' connections; false when they were not all there.
    bool Drain()
    {
        for (int i = 0; i <= BACKLOG; ++i) {
            int accepted = Accept(5000);
            if (accepted < 0) {
                return false;
            }
            close(accepted);
        }
        return true;
    }

    // The next queued connection, waited for at most milliseconds; -1 when none came.
    int Accept(int milliseconds)
    {
        pollfd entry = {listener, POLLIN, 0};
        if (listener < 0 || poll(&entry, 1, milliseconds) <= 0) {
            return -1;
        }
        return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

    // Without a listener the next SYN is answered by a reset, which ends any connect to it.
    void Close()
    {
        if (listener >= 0) {
            close(listener);
        }
        listener = -1;
    }

private:
    static constexpr int BACKLOG = 1;
    int listener = -1;
    int port = 0;
    std::vector<int> fillers;
};

// A handler installed without SA_RESTART, as a program's timers or profiler may have, so a
// blocking call the signal lands in returns EINTR. Each delivery writes a byte to a pipe that
// the test can wait on.
class InterruptingSignal
{
public:
    static constexpr int NUMBER = SIGUSR2;

    InterruptingSignal()
    {
        pipe2(deliveries, O_CLOEXEC | O_NONBLOCK);
        struct sigaction action = {};
        action.sa_handler = [](int) {
            int saved = errno;
            char byte = 0;
            ssize_t ignored = write(deliveries[1], &byte, 1);
            (void)ignored;
            errno = saved;
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(NUMBER, &action, &previous);
    }
    ~InterruptingSignal()
    {
        sigaction(NUMBER, &previous, nullptr);
        close(deliveries[0]);
        close(deliveries[1]);
    }

    bool WaitForDelivery(int milliseconds)
    {
        pollfd entry = {deliveries[0], POLLIN, 0};
        char byte;
        return poll(&entry, 1, milliseconds) == 1 && read(deliveries[0], &byte, 1) == 1;
    }

private:
    static inline int deliveries[2] = {-1, -1};
    struct sigaction previous = {};
};

}

TEST(SocketTCP, UsageExample)
{
    SocketTCP server;
    ASSERT_TRUE(server.Listen(0));
    Address local;
    ASSERT_TRUE(server.GetLocalAddress(local));

    SocketTCP client;
    ASSERT_TRUE(client.Connect(Address("127.0.0.1", local.GetPort())));
    ASSERT_TRUE(server.IsReadReady(5000));  // a connection is waiting
    SocketTCP* accepted = server.Accept();
    ASSERT_TRUE(accepted->IsOpen());

    EXPECT_EQ(client.Write("ping", 4), 4);
    ASSERT_TRUE(accepted->IsReadReady(5000));
    char text[5] = {};
    EXPECT_EQ(accepted->Read(text, 4), 4);
    EXPECT_STREQ(text, "ping");

    Address peer;
    EXPECT_TRUE(accepted->GetPeerAddress(peer));
    EXPECT_EQ(std::string(peer.GetHost().CString()), "127.0.0.1");
    delete accepted;
}

TEST(SocketTCP, ConnectRefusesAnUnresolvedAddress)
{
    SocketTCP socket;
    Address zero;  // a failed lookup leaves this
    zero.SetPort(80);
    EXPECT_FALSE(socket.Connect(zero));
    EXPECT_FALSE(socket.IsOpen());
}

TEST(SocketTCP, ConnectFailureClosesTheSocket)
{
    int port = 0;
    int listener = ListenLoopback(1, port);
    close(listener);  // nobody listens there now
    SocketTCP socket;
    EXPECT_FALSE(socket.Connect(Address("127.0.0.1", port)));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.GetHandle(), -1);
}

TEST(SocketTCP, NonBlockingConnectIsInProgress)
{
    BlackHoledListener hole;
    SocketTCP socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.SetBlocking(false));
    EXPECT_TRUE(socket.Connect(Address("127.0.0.1", hole.GetPort())));
    EXPECT_TRUE(socket.IsOpen());
}

TEST(SocketTCP, ConnectTimeOut)
{
    BlackHoledListener hole;
    SocketTCP socket;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket.Connect(Address("127.0.0.1", hole.GetPort()), 100));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(socket.IsOpen());
}

// A signal that lands in a blocking connect ends the wait but not the connect: the kernel
// goes on with the handshake, and the connect must still succeed once it completes. (Linux
// also resumes the wait when connect is called again; what fails here is a connect, or a
// wait for it, that gives up on EINTR.)
TEST(SocketTCP, BlockingConnectOutlastsSignals)
{
    FullListener full;
    ASSERT_TRUE(full.WaitUntilFull());
    InterruptingSignal signal;
    SocketTCP socket;
    ASSERT_TRUE(socket.Open());
    const int handle = socket.GetHandle();
    const pthread_t connecting = pthread_self();
    int returned[2];
    ASSERT_EQ(pipe2(returned, O_CLOEXEC), 0);

    bool sentInConnect = false;
    bool delivered = false;
    bool drained = false;
    std::thread helper([&] {
        // SYN_SENT is set inside connect, which cannot return while the queue stays full:
        // the signal finds the thread waiting in it.
        sentInConnect = WaitUntil([&] { return QueryTCPInfo(handle).tcpi_state == TCP_SYN_SENT; });
        if (sentInConnect) {
            pthread_kill(connecting, InterruptingSignal::NUMBER);
            delivered = signal.WaitForDelivery(5000);
        }
        drained = delivered && full.Drain();
        if (!drained) {
            full.Close();  // whatever went wrong, the connect must end
        }
        // Until the retransmitted SYN is answered, more signals land in the wait that
        // follows; each must be taken up again, not end the connect.
        pollfd done = {returned[0], POLLIN, 0};
        for (int i = 0; i < 1000 && poll(&done, 1, 10) == 0; ++i) {
            pthread_kill(connecting, InterruptingSignal::NUMBER);
        }
    });
    const bool connected = socket.Connect(Address("127.0.0.1", full.GetPort()));
    const int error = errno;
    char byte = 0;
    EXPECT_EQ(write(returned[1], &byte, 1), 1);
    helper.join();
    close(returned[0]);
    close(returned[1]);

    ASSERT_TRUE(sentInConnect && delivered && drained)
        << "SYN sent " << sentInConnect << ", signal delivered " << delivered << ", queue drained " << drained;
    EXPECT_TRUE(connected) << std::strerror(error);
    ASSERT_TRUE(socket.IsOpen());
    // The very connection the kernel went on with: the listener hands it out and bytes cross.
    int peer = full.Accept(5000);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(socket.Write("x", 1), 1);
    pollfd entry = {peer, POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 5000), 1);
    EXPECT_EQ(recv(peer, &byte, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(byte, 'x');
    close(peer);
}

TEST(SocketTCP, ReadIntoStream)
{
    struct Case
    {
        size_t sent;
        int max;
        bool peerCloses;
        int expected;
    };
    const Case cases[] = {
        {100, 4096, false, 100},
        {3000, 1500, false, 2048},  // whole 1,024-byte steps: can pass max by less than 1,024
        {100, 4096, true, -1},      // the peer closed: -1 even though bytes were taken
        {0, 4096, false, 0},        // nothing pending: returns at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " sent, max " << c.max);
        Pair pair;
        ASSERT_TRUE(SendAll(pair.peer, std::string(c.sent, 'b')));
        if (c.peerCloses) {
            close(pair.peer);
            pair.peer = -1;
        }
        if (c.sent > 0) {
            ASSERT_TRUE(pair.ours.IsReadReady(5000));
        }
        // Every byte must have arrived before the read, which never waits.
        WaitUntilPending(pair.ours.GetHandle(), c.sent);
        StreamMemory* target = new StreamMemory();
        EXPECT_EQ(pair.ours.Read(target, c.max), c.expected);
        target->RemoveReference();
    }
}

TEST(SocketTCP, SendToAGonePeerDoesNotRaiseSignal)
{
    Pair pair;
    close(pair.peer);
    pair.peer = -1;
    // The first send may still be taken; later ones fail with EPIPE instead of SIGPIPE.
    std::string block(65536, 'x');
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = pair.ours.Write(block.data(), static_cast<int>(block.size()));
    }
    EXPECT_LT(result, 0);
}

TEST(SocketTCP, ClosedSocketIsNeverReady)
{
    SocketTCP socket;
    EXPECT_FALSE(socket.IsReadReady(0));
    EXPECT_FALSE(socket.IsWriteReady(0));
    char byte;
    EXPECT_LT(socket.Read(&byte, 1), 0);
    EXPECT_LT(socket.Write("x", 1), 0);
    Address address;
    EXPECT_FALSE(socket.GetPeerAddress(address));
    EXPECT_FALSE(socket.GetLocalAddress(address));
    SocketTCP* accepted = socket.Accept();
    EXPECT_EQ(accepted->GetHandle(), -1);
    delete accepted;
}

TEST(SocketTCP, ListenOnAPortInUseFails)
{
    SocketTCP first;
    ASSERT_TRUE(first.Listen(0));
    Address local;
    first.GetLocalAddress(local);
    SocketTCP second;
    EXPECT_FALSE(second.Listen(local.GetPort()));
    EXPECT_EQ(second.GetHandle(), -1);
}

TEST(SocketUDP, UsageExample)
{
    SocketUDP receiver;
    ASSERT_TRUE(receiver.Open());
    ASSERT_TRUE(receiver.Bind(Address("127.0.0.1", 0)));
    Address local;
    ASSERT_TRUE(receiver.GetLocalAddress(local));

    SocketUDP sender;
    ASSERT_TRUE(sender.Open());
    EXPECT_EQ(sender.WriteTo(local, "hello", 5), 5);
    ASSERT_TRUE(receiver.IsReadReady(5000));
    char text[16] = {};
    Address from;
    EXPECT_EQ(receiver.ReadFrom(text, sizeof(text), from), 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(std::string(from.GetHost().CString()), "127.0.0.1");

    sender.Close();
    receiver.Close();
}

TEST(SocketUDP, CloseForgetsTheHandle)
{
    SocketUDP socket;
    ASSERT_TRUE(socket.Open());
    EXPECT_TRUE(socket.Close());
    EXPECT_EQ(socket.GetHandle(), -1);

    // A descriptor reused since must survive a second Close.
    int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_TRUE(socket.Close());
    EXPECT_NE(fcntl(other, F_GETFD), -1);
    EXPECT_EQ(::close(other), 0);
}

TEST(SocketUDP, BindFailureCloses)
{
    SocketUDP first;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.Bind(Address("127.0.0.1", 0)));
    Address local;
    first.GetLocalAddress(local);
    SocketUDP second;
    ASSERT_TRUE(second.Open());
    EXPECT_FALSE(second.Bind(local));
    EXPECT_EQ(second.GetHandle(), -1);
    first.Close();
}

TEST(SocketTCP, ReadNoWait)
{
    Pair pair;
    char buffer[8];
    EXPECT_LT(pair.ours.ReadNoWait(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(Socket::GetLastError(), Socket::ERROR_WOULD_BLOCK);
    ASSERT_TRUE(SendAll(pair.peer, "abc"));
    WaitUntilPending(pair.ours.GetHandle(), 3);
    EXPECT_EQ(pair.ours.ReadNoWait(buffer, sizeof(buffer)), 3);
    close(pair.peer);
    pair.peer = -1;
    ASSERT_TRUE(pair.ours.IsReadReady(5000));
    EXPECT_EQ(pair.ours.ReadNoWait(buffer, sizeof(buffer)), 0);  // the peer's close
}
