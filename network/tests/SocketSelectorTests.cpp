/*
 * Checks which events SocketSelector reports for real UDP sockets on loopback. Each test registers
 * sockets, polls, and compares the return value and the event vector with what the sockets' state
 * calls for. Readiness is settled before the selector is polled, so most polls use a timeout of 0
 * and still give a fixed result.
 */
#include "network/SocketSelector.h"

#include "network/Socket.h"
#include "network/tests/TestPeers.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

using namespace KIV::Network;
using namespace KIV::Network::Testing;

namespace
{

// A UDP socket bound on 127.0.0.1 with one datagram waiting, or none.
struct Datagrams
{
    explicit Datagrams(bool waiting)
    {
        socket.Open();
        socket.Bind(Address("127.0.0.1", 0));
        // Port 0 lets the kernel pick a free port, so the sender must ask for the bound address.
        // The wait at the end returns once the datagram is queued; without it, a poll with timeout
        // 0 could run too early. Nothing reads the datagram, so the socket stays readable.
        if (waiting) {
            Address local;
            socket.GetLocalAddress(local);
            SocketUDP sender;
            sender.Open();
            sender.WriteTo(local, "x", 1);
            sender.Close();
            socket.IsReadReady(5000);
        }
    }
    ~Datagrams() { socket.Close(); }
    SocketUDP socket;
};

}

TEST(SocketSelector, UsageExample)
{
    Datagrams quiet(false);
    Datagrams busy(true);
    int quietTag = 1;
    int busyTag = 2;
    SocketSelector selector;
    selector.AddSocket(&quiet.socket, &quietTag, SocketSelector::Readable);
    selector.AddSocket(&busy.socket, &busyTag, SocketSelector::Readable);

    std::vector<SocketSelector::SocketEvent> events;
    ASSERT_TRUE(selector.Poll(events, 1000));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].socket, &busy.socket);
    EXPECT_EQ(events[0].user, &busyTag);
}

TEST(SocketSelector, NoSocketsNoPoll)
{
    SocketSelector selector;
    // The one element already there shows that a failed Poll leaves the caller's vector as it was.
    std::vector<SocketSelector::SocketEvent> events(1);
    EXPECT_FALSE(selector.Poll(events, 1000));
    EXPECT_EQ(events.size(), 1u);
}

TEST(SocketSelector, Events)
{
    struct Case
    {
        const char* name;
        bool waiting;
        int flags;
        std::vector<int> types;
    };
    // Readable takes precedence: a socket that is both readable and writable yields a single 1,
    // not 1 and 4. With flags 0 even a waiting datagram goes unreported.
    const Case cases[] = {
        {"readable and writable gives one event of type 1", true, SocketSelector::Readable | SocketSelector::Writable, {1}},
        {"writable only", false, SocketSelector::Readable | SocketSelector::Writable, {4}},
        {"nothing asked for", true, 0, {}},
        {"quiet reader", false, SocketSelector::Readable, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Datagrams datagrams(c.waiting);
        SocketSelector selector;
        selector.AddSocket(&datagrams.socket, nullptr, c.flags);
        std::vector<SocketSelector::SocketEvent> events;
        // Poll returns true exactly when the case expects an event.
        EXPECT_EQ(selector.Poll(events, 0), !c.types.empty());
        std::vector<int> types;
        for (const auto& event : events) {
            types.push_back(event.type);
        }
        EXPECT_EQ(types, c.types);
    }
}

TEST(SocketSelector, EventsAreAppended)
{
    Datagrams busy(true);
    SocketSelector selector;
    selector.AddSocket(&busy.socket, nullptr, SocketSelector::Readable);
    // Two elements beforehand plus one event make 3; a Poll that cleared the vector first would
    // leave 1.
    std::vector<SocketSelector::SocketEvent> events(2);
    EXPECT_TRUE(selector.Poll(events, 0));
    EXPECT_EQ(events.size(), 3u);
}

TEST(SocketSelector, Removing)
{
    Datagrams first(true);
    Datagrams second(true);
    SocketSelector selector;
    selector.AddSocket(&first.socket, nullptr, SocketSelector::Readable);
    selector.AddSocket(&second.socket, nullptr, SocketSelector::Readable);
    // The second socket has a datagram waiting too, so only its removal can keep it out of the
    // events.
    selector.RemoveSocket(&second.socket);
    std::vector<SocketSelector::SocketEvent> events;
    EXPECT_TRUE(selector.Poll(events, 0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].socket, &first.socket);

    selector.RemoveSocket(&first.socket);
    events.clear();
    EXPECT_FALSE(selector.Poll(events, 0));  // nothing registered any more
}

TEST(SocketSelector, ReadSetHoldsAtMost1024)
{
    // 1,025 sockets need more descriptors than the usual soft limit of 1,024.
    rlimit limit = {};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1100) {
        // A hard limit of 1,050 gives 1,050, and the test is skipped; one of 500,000 gives 4,096,
        // and it runs.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 1100) {
        GTEST_SKIP() << "the descriptor limit of this process is below 1,100";
    }
    // Opened before the others, so it is its late registration, not a high descriptor number, that
    // leaves it out.
    Datagrams busy(true);
    SocketSelector selector;
    std::vector<SocketUDP> others(SocketSelector::MAX_DESCRIPTORS);
    for (SocketUDP& other : others) {
        ASSERT_TRUE(other.Open());
        selector.AddSocket(&other, nullptr, SocketSelector::Readable);
    }
    selector.AddSocket(&busy.socket, nullptr, SocketSelector::Readable);  // beyond the set's room
    std::vector<SocketSelector::SocketEvent> events;
    // The registered others are quiet and the busy socket would be readable, so false means that
    // it was not watched.
    EXPECT_FALSE(selector.Poll(events, 0));
    for (SocketUDP& other : others) {
        other.Close();
    }
}
