// The sink announces itself to the fixed viewer port 8000, so these tests run one at a time
// (a CTest resource lock) and play the viewer on that port themselves.
#include "network/UDPLogSink.h"

#include "network/Socket.h"

#include "core/tests/LogCapture.h"
#include "system/Log.h"
#include "system/OSLayer.h"
#include "system/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Network;
using KIV::Core::String;

namespace
{

// A local viewer: a UDP socket on 127.0.0.1, at the viewer port unless told otherwise.
struct Viewer
{
    // Port 0 lets the system choose, for viewers that have to exist beside the one on the fixed
    // port. Tests on the fixed port check bound first, as binding fails while another socket holds
    // it.
    explicit Viewer(int port = UDPLogSink::VIEWER_PORT)
    {
        socket.Open();
        bound = socket.Bind(Address("127.0.0.1", port));
    }
    ~Viewer() { socket.Close(); }

    // The next datagram, or "" when none comes within a few seconds.
    std::string Receive(Address* from = nullptr)
    {
        // The caller's address is left untouched on this path.
        if (!socket.IsReadReady(5000)) {
            return "";
        }
        // Larger than the longest datagram expected here, 2016 bytes, so a cut seen by a test is
        // the sink's own.
        char buffer[4096];
        Address sender;
        int count = socket.ReadFrom(buffer, sizeof(buffer), sender);
        if (from != nullptr) {
            *from = sender;
        }
        // An empty datagram and a failed read also give "", so a test can expect text but cannot
        // tell these apart.
        return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : "";
    }

    // Waits just 50 milliseconds, so call it after the sink has done the work that might have sent
    // something.
    bool Quiet() { return !socket.IsReadReady(50); }

    void Send(const Address& to, const std::string& text) { socket.WriteTo(to, text.data(), static_cast<int>(text.size())); }

    SocketUDP socket;
    bool bound = false;
};

// The second field of each line the sink sends.
std::string Pid()
{
    return std::to_string(KIV::System::OSLayer::GetProcessId());
}

// Where to send requests when the test has not kept the sender of the announcement.
Address SinkAddress(const UDPLogSink& sink)
{
    Address address;
    sink.GetLocalAddress(address);
    return address;
}

}

// The full exchange: the sink announces itself, a viewer answers "attach", the sink confirms and
// from then on forwards log lines. The viewer has to be bound before the sink is created, because
// the announcement goes out without the task being run.
TEST(UDPLogSink, UsageExample)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.bound) << "the viewer port 8000 is taken on this machine";
    UDPLogSink* sink = new UDPLogSink("viewer");

    Address sinkAddress;
    EXPECT_EQ(viewer.Receive(&sinkAddress), "init," + Pid() + ",viewer");
    EXPECT_TRUE(sinkAddress.IsLoopback());
    EXPECT_EQ(sinkAddress.GetPort(), SinkAddress(*sink).GetPort());

    viewer.Send(sinkAddress, "attach");
    // Requests are picked up by the sink's task; running it by hand spares the test the scheduler
    // and its clock.
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    EXPECT_EQ(viewer.Receive(), "attached," + Pid() + ",viewer");

    sink->HandleMessage("game.cows", KIV::Core::Log::Warning, "-*-", "12:00:00.00", "a cow is hungry\n");
    // After the process id come the sequence number, channel, level (Warning is 3), mark, time and
    // text. The text's own newline ends the datagram.
    EXPECT_EQ(viewer.Receive(), "log," + Pid() + ",0,game.cows,3,-*-,12:00:00.00,a cow is hungry\n");
    sink->Release();
}

// Only the exact bytes "attach" count: case, a trailing space or a longer word all make the sink
// stay silent.
TEST(UDPLogSink, AttachRequests)
{
    struct Case
    {
        const char* request;
        bool attaches;
    };
    const Case cases[] = {{"attach", true}, {"attach ", false}, {"ATTACH", false}, {"attachment", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Made anew for each case and closed at its end, which frees the fixed port for the next
        // one.
        Viewer announcements;
        ASSERT_TRUE(announcements.bound);
        UDPLogSink* sink = new UDPLogSink("s");
        announcements.Receive();
        // A second viewer on a port of its own shows that the answer goes to whoever asked and not
        // to the fixed port.
        Viewer viewer(0);
        viewer.Send(SinkAddress(*sink), c.request);
        sink->ExecuteTask(sink->GetTaskId(), 1.0f);
        if (c.attaches) {
            EXPECT_EQ(viewer.Receive(), "attached," + Pid() + ",s");
        } else {
            EXPECT_TRUE(viewer.Quiet());
        }
        sink->Release();
    }
}

// A repeated request from the same address neither gets a second confirmation nor adds a second
// target.
TEST(UDPLogSink, AttachingTwiceAnswersOnce)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.bound);
    UDPLogSink* sink = new UDPLogSink("twice");
    Address sinkAddress;
    viewer.Receive(&sinkAddress);
    for (int i = 0; i < 2; ++i) {
        viewer.Send(sinkAddress, "attach");
        sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    }
    EXPECT_EQ(viewer.Receive(), "attached," + Pid() + ",twice");
    EXPECT_TRUE(viewer.Quiet());
    sink->HandleMessage("c", KIV::Core::Log::Info, "---", "s", "one line\n");
    EXPECT_EQ(viewer.Receive(), "log," + Pid() + ",0,c,4,---,s,one line\n");
    EXPECT_TRUE(viewer.Quiet());  // one target, one datagram
    sink->Release();
}

// Both requests are waiting before the first run, and each run takes one, in order of arrival. The
// second viewer is attached only by the second run.
TEST(UDPLogSink, OneRequestPerRun)
{
    Viewer announcements;
    ASSERT_TRUE(announcements.bound);
    UDPLogSink* sink = new UDPLogSink("n");
    announcements.Receive();
    Viewer first(0);
    Viewer second(0);
    first.Send(SinkAddress(*sink), "attach");
    second.Send(SinkAddress(*sink), "attach");
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    EXPECT_FALSE(first.Receive().empty());
    EXPECT_TRUE(second.Quiet());
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    EXPECT_FALSE(second.Receive().empty());
    sink->Release();
}

// Numbers are used up even while nobody is attached, so a viewer that comes late can tell how many
// lines it missed.
TEST(UDPLogSink, SequenceCountsEveryMessage)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.bound);
    UDPLogSink* sink = new UDPLogSink("seq");
    Address sinkAddress;
    viewer.Receive(&sinkAddress);

    // Added to the log, the sink gets the banner as its first three lines.
    KIV::System::Log::AddLogSink(sink);
    // The banner took 0 to 2, so this line is number 3 and the one sent after attaching is number
    // 4.
    sink->HandleMessage("c", KIV::Core::Log::Info, "---", "s", "before anyone listened\n");
    viewer.Send(sinkAddress, "attach");
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    viewer.Receive();
    KIV::Core::Log::Message("kiv.network.test", KIV::Core::Log::Error, "after %d", 4);
    std::string line = viewer.Receive();
    // Checks the line up to its time field, which varies; the next check covers the 9 characters
    // after it, including the newline added on the way.
    EXPECT_EQ(line.rfind("log," + Pid() + ",4,kiv.network.test,1,-!-,", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 9), ",after 4\n");
    // Taken out of the global log so that messages from later tests do not reach this sink.
    EXPECT_TRUE(KIV::System::Log::RemoveLogSink(sink));
    sink->Release();
}

// Announcement and confirmation are cut at 128 bytes and log lines at 2016, the fields before the
// text included. A name of 300 characters and a text of 3000 exceed these limits.
TEST(UDPLogSink, LongLinesAreCut)
{
    Viewer viewer;
    ASSERT_TRUE(viewer.bound);
    UDPLogSink* sink = new UDPLogSink(String(std::string(300, 'n').c_str()));
    Address sinkAddress;
    std::string init = viewer.Receive(&sinkAddress);
    EXPECT_EQ(init.size(), 128u);
    viewer.Send(sinkAddress, "attach");
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    EXPECT_EQ(viewer.Receive().size(), 128u);
    std::string text(3000, 't');
    sink->HandleMessage("c", KIV::Core::Log::Info, "---", "s", text.c_str());
    EXPECT_EQ(viewer.Receive().size(), 2016u);
    sink->Release();
}

// The loop brings one viewer more than MAX_TARGETS. The earlier ones stay attached, while the last
// gets no answer and leaves a line in the log.
TEST(UDPLogSink, ViewersAreBounded)
{
    Viewer announcements;
    ASSERT_TRUE(announcements.bound);
    KIV::Core::Testing::LogCapture capture;
    UDPLogSink* sink = new UDPLogSink("many");
    announcements.Receive();
    // Held by pointer, so that a growing vector moves the pointers and leaves each viewer's open
    // socket alone.
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (size_t i = 0; i <= UDPLogSink::MAX_TARGETS; ++i) {
        viewers.push_back(std::make_unique<Viewer>(0));
        viewers.back()->Send(SinkAddress(*sink), "attach");
        // One run per viewer, since a run handles a single request.
        sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    }
    for (size_t i = 0; i < UDPLogSink::MAX_TARGETS; ++i) {
        EXPECT_FALSE(viewers[i]->Receive().empty());
    }
    EXPECT_TRUE(viewers.back()->Quiet());
    EXPECT_TRUE(capture.Contains("UDP log sink 'many': 16 viewers attached already;"));
    sink->Release();
}

TEST(UDPLogSink, OnlyLocalViewersAreAnswered)
{
    // The sink listens on 127.0.0.1 only; a sender from another address of this machine is
    // not taken even when its datagram arrives.
    std::vector<String> local;
    std::string other;
    if (GetLocalIPAddresses(local)) {
        for (const String& address : local) {
            // Keeps an address that does not start with "127."; with several, the last one found
            // is used.
            if (std::string(address.CString()).rfind("127.", 0) != 0) {
                other = address.CString();
            }
        }
    }
    if (other.empty()) {
        GTEST_SKIP() << "this machine has no address besides loopback";
    }
    Viewer announcements;
    ASSERT_TRUE(announcements.bound);
    UDPLogSink* sink = new UDPLogSink("local");
    announcements.Receive();
    SocketUDP outsider;
    outsider.Open();
    ASSERT_TRUE(outsider.Bind(Address(other.c_str(), 0)));
    outsider.WriteTo(SinkAddress(*sink), "attach", 6);
    sink->ExecuteTask(sink->GetTaskId(), 1.0f);
    // Silence is the expected result whether the system drops the datagram on the way or the sink
    // turns it away.
    EXPECT_FALSE(outsider.IsReadReady(100));
    outsider.Close();
    sink->Release();
}

// Here the scheduler runs the task, driven by a clock the test moves by hand, so no real second
// has to pass.
TEST(UDPLogSink, ScheduledOncePerSecondAndCancelledWhenReleased)
{
    double now = 1000.0;
    // A lambda without captures can reach a static, which a plain local would not allow. It is
    // assigned separately because a static's initialiser runs only once, while each run of the
    // test has a new now.
    static double* clock = nullptr;
    clock = &now;
    KIV::System::OSLayer::SetTimeSource([] { return *clock; });

    Viewer viewer;
    ASSERT_TRUE(viewer.bound);
    UDPLogSink* sink = new UDPLogSink("task");
    Address sinkAddress;
    viewer.Receive(&sinkAddress);
    viewer.Send(sinkAddress, "attach");
    // Moves past the one-second period, so the next frame finds the task due and the waiting
    // request gets read.
    now += 1.5;
    KIV::System::Scheduler::ExecuteFrame();
    EXPECT_EQ(viewer.Receive(), "attached," + Pid() + ",task");

    // Read before the release, as the sink must not be touched afterwards.
    unsigned id = sink->GetTaskId();
    sink->Release();
    KIV::Core::Testing::LogCapture capture;
    EXPECT_FALSE(KIV::System::Scheduler::CancelTask(id));  // already gone
    now += 5.0;
    KIV::System::Scheduler::ExecuteFrame();  // would run the freed sink if it were still queued
    // The time source reads a local of this test, so it has to be reset before the test returns.
    KIV::System::OSLayer::SetTimeSource(nullptr);
}
