#include "network/Socket.h"

#include "network/tests/TestPeers.h"

#include "core/StreamMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>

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
