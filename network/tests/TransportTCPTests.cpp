/*
 * Runs a framed TCP transport against a second transport or a raw loopback socket and checks what
 * both ends report and send. The greeting takes three steps: the accepting side sends frame type
 * 1, the connecting side answers with type 2 (its listen port, then greeting bytes), and the
 * accepting side admits with type 3 or closes. Application types travel shifted up by 4. Tests
 * drive both ends from one thread through PollUntil, then compare the strings the handlers
 * collected. The statuses seen here are 3 for admitted, 2 for refused or failed and 6 for ended.
 */
#include "network/TransportTCP.h"

#include "network/tests/TestPeers.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace KIV::Network;
using namespace KIV::Network::Testing;
using KIV::Core::StreamMemory;
using KIV::Core::Testing::LogCapture;

namespace
{

// Turns each callback into a colon-separated string, so that one vector comparison checks a whole
// history, order included. A message "cow" of type 7 on connection 1 becomes "1:7:cow".
class RecordingHandler : public TransportHandler
{
public:
    void OnReceive(Transport*, int id, int type, StreamMemory* payload) override
    {
        // The length is passed explicitly, so zero bytes in a payload are kept and an empty
        // payload leaves nothing after the last colon.
        received.push_back(std::to_string(id) + ":" + std::to_string(type) + ":" +
                           std::string(reinterpret_cast<const char*>(payload->RawStream()), payload->Length()));
    }
    bool OnConnectRequest(Transport*, int id, const Address& peer, StreamMemory* greeting) override
    {
        requests.push_back(std::to_string(id) + ":" + std::to_string(peer.GetPort()) + ":" +
                           std::string(reinterpret_cast<const char*>(greeting->RawStream()), greeting->Length()));
        // The request is recorded whether or not the peer is let in; false makes the transport
        // refuse it.
        return admit;
    }
    void OnConnectionStatus(Transport*, int id, int status) override
    {
        statuses.push_back(std::to_string(id) + ":" + std::to_string(status));
    }

    // To refuse peers, clear this before polling, since it is read when a peer's greeting reply is
    // handled.
    bool admit = true;
    std::vector<std::string> received;
    std::vector<std::string> requests;
    std::vector<std::string> statuses;
};

// What a recorded transport reports goes here; a base of its own so that it is made before the
// transport and outlives it (a transport may report while it closes).
struct RecordedEvents
{
    RecordingHandler events;
};

// A transport that records what it reports in `events`.
class RecordedTransport : public RecordedEvents, public TransportTCP
{
public:
    RecordedTransport() { SetTransportHandler(&events); }
};

// The caller owns the returned stream and drops it with RemoveReference once it has been handed to
// Send or Connect; one stream may be sent several times before that.
StreamMemory* Payload(const std::string& bytes)
{
    StreamMemory* stream = new StreamMemory();
    stream->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    return stream;
}

// Builds the wire form by hand: two bytes of type and two of payload length, low byte first, then
// the payload. Frame(5, "one") gives 05 00 03 00 and the three letters. It takes the type as it
// stands on the wire, so the shift by 4 is up to the caller, and the payload must not exceed 65535
// bytes.
std::string Frame(unsigned type, const std::string& payload)
{
    std::string frame;
    frame += static_cast<char>(type & 0xFF);
    frame += static_cast<char>(type >> 8);
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += static_cast<char>(payload.size() >> 8);
    return frame + payload;
}

// The port field that opens a type-2 payload: four bytes, low byte first. 4321 is 0x10E1 and gives
// E1 10 00 00. The cast to unsigned lets -1 come out as four FF bytes.
std::string PortBytes(int port)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<unsigned>(port) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Polls the transports until the condition holds (a few seconds at most).
bool PollUntil(const std::vector<TransportTCP*>& transports, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the first poll, so one that holds already costs no waiting,
    // and again after each full round over the transports.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Each transport gets a short turn, so that neither end holds up the other while they
        // exchange frames.
        for (TransportTCP* transport : transports) {
            transport->PollInbound(5);
        }
    }
    return true;
}

// A raw peer that connects to a listening transport and speaks frames by hand.
struct RawPeer
{
    explicit RawPeer(int port, int receiveBuffer = 0) : handle(ConnectLoopback(port, receiveBuffer)) {}
    ~RawPeer() { close(handle); }

    // Blocks until the system has taken the bytes, and the transport is not polled meanwhile, so a
    // test should send no more than the socket buffers can hold.
    void Send(const std::string& bytes) { SendAll(handle, bytes); }

    // Waits for exactly count bytes.
    std::string Receive(size_t count, TransportTCP& transport)
    {
        std::string bytes;
        std::vector<char> buffer(65536);
        // The read sits inside the polling condition and does not block: the bytes awaited may
        // still be queued in the transport, which needs polling to send them.
        PollUntil({&transport}, [&] {
            ssize_t got;
            // Capping the read at the bytes still missing leaves the following frame in the socket
            // for the next call.
            while (bytes.size() < count &&
                   (got = recv(handle, buffer.data(), std::min(buffer.size(), count - bytes.size()), MSG_DONTWAIT)) > 0) {
                bytes.append(buffer.data(), static_cast<size_t>(got));
            }
            return bytes.size() >= count;
        });
        // On a timeout this is shorter than count, and the caller's comparison then fails.
        return bytes;
    }

    // True once the transport has closed the connection, which recv reports as 0. Bytes still
    // unread are taken one per round and dropped, so call this only when nothing more is to be
    // read from the peer.
    bool Closed(TransportTCP& transport)
    {
        return PollUntil({&transport}, [&] {
            char byte;
            return recv(handle, &byte, 1, MSG_DONTWAIT) == 0;
        });
    }

    int handle = -1;
};

}

// The whole life of a connection between two transports: greeting, a message each way, then an end
// started by the client. Both call the connection 1, as each transport numbers its own.
TEST(TransportTCP, UsageExample)
{
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));

    RecordedTransport client;
    ASSERT_TRUE(client.StartListen(0));
    StreamMemory* hello = Payload("hello");
    int id = client.Connect(Address("127.0.0.1", server.GetListenPort()), hello);
    // Released before any polling, while the greeting text still has to reach the server.
    hello->RemoveReference();
    ASSERT_EQ(id, 1);

    // The client's status hangs on the server's admission frame, so once it is here the server's
    // request and status are recorded too.
    ASSERT_TRUE(PollUntil({&server, &client}, [&] { return !client.events.statuses.empty(); }));
    EXPECT_EQ(server.events.requests, std::vector<std::string>{"1:" + std::to_string(client.GetListenPort()) + ":hello"});
    EXPECT_EQ(server.events.statuses, std::vector<std::string>{"1:3"});
    EXPECT_EQ(client.events.statuses, std::vector<std::string>{"1:3"});
    // The client announced its listen port in the greeting, and that replaces the port its
    // outgoing socket happened to get.
    EXPECT_EQ(server.GetPeerAddress(1).GetPort(), client.GetListenPort());

    StreamMemory* message = Payload("cow at 3,4");
    EXPECT_TRUE(client.Send(id, 7, 0, message));
    // A null payload travels as a frame of length 0 and is received as an empty message.
    EXPECT_TRUE(server.Send(1, 0, 0, nullptr));
    message->RemoveReference();
    ASSERT_TRUE(PollUntil({&server, &client}, [&] { return !server.events.received.empty() && !client.events.received.empty(); }));
    EXPECT_EQ(server.events.received, std::vector<std::string>{"1:7:cow at 3,4"});
    EXPECT_EQ(client.events.received, std::vector<std::string>{"1:0:"});

    // The side that disconnects hears status 6 during the call itself; the other side learns of it
    // when next polled.
    client.Disconnect(id);
    EXPECT_EQ(client.events.statuses.back(), "1:6");
    ASSERT_TRUE(PollUntil({&server}, [&] { return server.events.statuses.size() == 2; }));
    EXPECT_EQ(server.events.statuses.back(), "1:6");
    EXPECT_EQ(client.GetNumConnections(), 0);
    EXPECT_EQ(server.GetNumConnections(), 0);
}

// Pins the exact bytes with a raw peer, because two transports with the same encoding mistake
// would still understand each other.
TEST(TransportTCP, WireFormat)
{
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));
    RawPeer peer(server.GetListenPort());

    EXPECT_EQ(peer.Receive(4, server), Frame(1, ""));
    peer.Send(Frame(2, PortBytes(4321) + "hi"));
    EXPECT_EQ(peer.Receive(4, server), Frame(3, ""));
    EXPECT_EQ(server.events.requests, std::vector<std::string>{"1:4321:hi"});

    StreamMemory* payload = Payload("abc");
    EXPECT_TRUE(server.Send(1, 0, 0, payload));
    EXPECT_TRUE(server.Send(1, 32763, 0, payload));
    payload->RemoveReference();
    // Two frames of 4 header bytes and 3 payload bytes make 14. Types 0 and 32763 appear on the
    // wire as 4 and 32767.
    EXPECT_EQ(peer.Receive(14, server), Frame(4, "abc") + Frame(32767, "abc"));
}

// Frames must be recognised however the byte stream is cut up on arrival. Each case passes the
// greeting first, then sends its pieces and compares the messages reported.
TEST(TransportTCP, Decoding)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> pieces;  // sent one after another after the greeting
        std::vector<std::string> received;
    };
    // The last type works out to 32767 on the wire, which the handler sees as 32763.
    std::string two = Frame(5, "one") + Frame(6, "") + Frame(4 + 32767 - 4, std::string(3, 'z'));
    const Case cases[] = {
        {"empty payload", {Frame(4, "")}, {"1:0:"}},
        {"several frames in one receive", {two}, {"1:1:one", "1:2:", "1:32763:zzz"}},
        {"split inside the header", {Frame(9, "xyz").substr(0, 1), Frame(9, "xyz").substr(1, 2), Frame(9, "xyz").substr(3)},
         {"1:5:xyz"}},
        {"split inside the payload", {Frame(4, "abcdef").substr(0, 6), Frame(4, "abcdef").substr(6)}, {"1:0:abcdef"}},
        {"length 32767", {Frame(4, std::string(32767, 'q'))}, {"1:0:" + std::string(32767, 'q')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedTransport server;
        ASSERT_TRUE(server.StartListen(0));
        RawPeer peer(server.GetListenPort());
        peer.Receive(4, server);
        peer.Send(Frame(2, PortBytes(0)));
        peer.Receive(4, server);
        for (const std::string& piece : c.pieces) {
            peer.Send(piece);
            // Polling between pieces lets the transport read one before the next is sent;
            // otherwise they could arrive together and the split would go untested.
            server.PollInbound(50);
        }
        ASSERT_TRUE(PollUntil({&server}, [&] { return server.events.received.size() >= c.received.size(); }));
        EXPECT_EQ(server.events.received, c.received);
    }
}

// A refusal by the server's handler ends the connection on both sides with status 2, and admission
// is never reported.
TEST(TransportTCP, RefusedPeer)
{
    RecordedTransport server;
    server.events.admit = false;
    ASSERT_TRUE(server.StartListen(0));
    RecordedTransport client;
    int id = client.Connect(Address("127.0.0.1", server.GetListenPort()), nullptr);
    ASSERT_EQ(id, 1);
    ASSERT_TRUE(PollUntil({&server, &client}, [&] { return !client.events.statuses.empty(); }));
    // The client does not listen: it sends the port -1, and the peer keeps its socket's port.
    ASSERT_EQ(server.events.requests.size(), 1u);
    EXPECT_EQ(server.events.requests[0].back(), ':');  // and no greeting
    EXPECT_EQ(server.events.statuses, std::vector<std::string>{"1:2"});
    EXPECT_EQ(client.events.statuses, std::vector<std::string>{"1:2"});
    EXPECT_EQ(server.GetNumConnections(), 0);
    client.Disconnect(id);
}

// A frame that overtakes the greeting reply is held back, then delivered ahead of later ones if
// the peer is admitted and dropped if it is refused. Wire types 5 and 6 are reported as 1 and 2.
TEST(TransportTCP, EarlyFramesWaitForAdmission)
{
    struct Case
    {
        bool admit;
        std::vector<std::string> received;
    };
    const Case cases[] = {{true, {"1:1:early", "1:2:late"}}, {false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.admit);
        RecordedTransport server;
        server.events.admit = c.admit;
        ASSERT_TRUE(server.StartListen(0));
        RawPeer peer(server.GetListenPort());
        peer.Receive(4, server);
        // An application frame before the greeting reply is not heard before the admission.
        peer.Send(Frame(5, "early"));
        server.PollInbound(200);
        EXPECT_TRUE(server.events.received.empty());
        // Reply and next frame go out in one send, so the admission is decided with more data
        // right behind it.
        peer.Send(Frame(2, PortBytes(0)) + Frame(6, "late"));
        ASSERT_TRUE(PollUntil({&server}, [&] { return !server.events.statuses.empty(); }));
        if (c.admit) {
            ASSERT_TRUE(PollUntil({&server}, [&] { return server.events.received.size() >= 2; }));
        } else {
            EXPECT_TRUE(peer.Closed(server));
        }
        EXPECT_EQ(server.events.received, c.received);
    }
}

// Greeting frames that break the protocol end the connection before the handler is asked: a type 3
// sent by the connecting side, and a type 2 with 2 bytes where the port needs 4.
TEST(TransportTCP, MisbehavingPeersAreClosed)
{
    struct Case
    {
        const char* name;
        std::string bytes;  // sent after the greeting request
    };
    const Case cases[] = {
        {"admits itself", Frame(3, "")},
        {"greeting reply too short for the port", Frame(2, "ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedTransport server;
        ASSERT_TRUE(server.StartListen(0));
        RawPeer peer(server.GetListenPort());
        peer.Receive(4, server);
        peer.Send(c.bytes);
        EXPECT_TRUE(peer.Closed(server));
        EXPECT_TRUE(server.events.requests.empty());
        EXPECT_EQ(server.events.statuses, std::vector<std::string>{"1:2"});
    }
}

TEST(TransportTCP, GreetingRequestOnTheAcceptingSideIsIgnored)
{
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));
    RawPeer peer(server.GetListenPort());
    peer.Receive(4, server);
    peer.Send(Frame(1, "") + Frame(2, PortBytes(0)));
    EXPECT_EQ(peer.Receive(4, server), Frame(3, ""));  // no type-2 answer came first
    EXPECT_EQ(server.events.statuses, std::vector<std::string>{"1:3"});
}

// A new connection takes the lowest free id, starting at 1: with 1 and 2 in use, freeing 1 makes
// the next connect 1 again. Nothing is polled here, so connections count before their greeting is
// done.
TEST(TransportTCP, IdsAreReused)
{
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));
    RecordedTransport client;
    Address address("127.0.0.1", server.GetListenPort());
    EXPECT_EQ(client.Connect(address, nullptr), 1);
    EXPECT_EQ(client.Connect(address, nullptr), 2);
    EXPECT_EQ(client.GetNumConnections(), 2);
    client.Disconnect(1);
    EXPECT_EQ(client.Connect(address, nullptr), 1);
    EXPECT_EQ(client.GetNumConnections(), 2);
}

// The failure is reported within Connect, without polling: it returns -1, yet the handler hears
// status 2 under id 1, which the attempt had been given.
TEST(TransportTCP, FailedConnect)
{
    LogCapture capture;
    RecordedTransport client;
    Address nowhere;  // a failed lookup
    nowhere.SetPort(9);
    EXPECT_EQ(client.Connect(nowhere, nullptr), -1);
    EXPECT_EQ(client.events.statuses, std::vector<std::string>{"1:2"});
    EXPECT_EQ(client.GetNumConnections(), 0);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.network");
    EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Error);
    // Only the start of the line is compared; what follows the dash is left open.
    EXPECT_EQ(capture.lines[0].text.rfind("Error connecting to remote host 0.0.0.0:9 - ", 0), 0u);
}

TEST(TransportTCP, SendRefusals)
{
    LogCapture capture;
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));
    RawPeer peer(server.GetListenPort());
    peer.Receive(4, server);

    // One byte more than the two length bytes can express.
    StreamMemory* big = Payload(std::string(65536, 'b'));
    EXPECT_FALSE(server.Send(1, 0, 0, big));
    big->RemoveReference();
    // 65532 + 4 is 65536, which would wrap to 0 in the two type bytes.
    EXPECT_FALSE(server.Send(1, 65532, 0, nullptr));  // would travel as a greeting frame
    EXPECT_TRUE(capture.Contains("Transport: cannot send a frame of type 65532"));
    EXPECT_FALSE(server.Send(7, 0, 0, nullptr));       // no such connection

    StreamMemory* largest = Payload(std::string(65535, 'l'));
    // The largest of both: 65531 + 4 and the length are each 65535, so all four header bytes are
    // FF. The peer has not answered the greeting, and the frame is sent all the same.
    EXPECT_TRUE(server.Send(1, 65531, 0, largest));
    largest->RemoveReference();
    EXPECT_EQ(peer.Receive(4, server), std::string("\xFF\xFF\xFF\xFF", 4));
}

TEST(TransportTCP, ShortSendsKeepTheFraming)
{
    RecordedTransport server;
    ASSERT_TRUE(server.StartListen(0));
    RawPeer peer(server.GetListenPort(), 4096);
    peer.Receive(4, server);
    peer.Send(Frame(2, PortBytes(0)));
    peer.Receive(4, server);

    // The peer reads nothing while frames are sent until the transport refuses more: the
    // socket's buffer fills, sends come up short, and the rest waits in the transport. Every
    // frame accepted must still arrive whole and in order.
    LogCapture capture;
    std::string expected;
    bool refused = false;
    // At most 400 frames of 60004 bytes, about 24 MB; the refusal has to come before that. The
    // letter changes from frame to frame, so swapped or mixed frames show up in the comparison.
    for (int i = 0; i < 400 && !refused; ++i) {
        std::string body(60000, static_cast<char>('a' + i % 26));
        StreamMemory* payload = Payload(body);
        if (server.Send(1, static_cast<unsigned short>(i), 0, payload)) {
            expected += Frame(4 + i, body);
        } else {
            // A refused frame is left out of the expected bytes: not even part of it may reach the
            // peer.
            refused = true;
        }
        payload->RemoveReference();
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(capture.Contains("Transport: connection 1 is not reading; frame not sent"));
    // Reading frees the window while Receive polls the server, which lets the waiting rest go out.
    std::string received = peer.Receive(expected.size(), server);
    EXPECT_EQ(received.size(), expected.size());
    // Compared as a bool, since EXPECT_EQ would print both strings, megabytes long, on a mismatch.
    EXPECT_TRUE(received == expected);
}

// With no socket at all PollInbound returns true at once, but with a quiet listener it returns
// false. Without a listener the port reads as -1, the value a client that does not listen
// announces.
TEST(TransportTCP, NothingToPoll)
{
    TransportTCP idle;
    EXPECT_TRUE(idle.PollInbound(0));
    RecordedTransport listening;
    ASSERT_TRUE(listening.StartListen(0));
    EXPECT_FALSE(listening.PollInbound(0));  // nothing ready
    listening.StopListen();
    EXPECT_EQ(listening.GetListenPort(), -1);
}
