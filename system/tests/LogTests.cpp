// The log back end: stamps, channels, sinks and banners, driven through the core's front end
// with a fixed local time.
#include "system/Log.h"
#include "system/LogSinkDebugger.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

using KIV::Core::Log;
using KIV::System::LogChannel;
using KIV::System::LogSink;
using SystemLog = KIV::System::Log;

// Messages enter through the core's front end and come out in a RecordingSink, whose stored calls
// the tests compare with the expected channel, type, tag, stamp and text. The LogTest fixture
// feeds the log its time from testNow, so a test moves the clock with SetTime and knows the stamps
// in advance. Channels, their switches and the stamp counter outlive a single test, so the fixture
// restarts the count and tests use channel names of their own or put switches back. Attaching a
// sink writes a banner into it first, which Messages() skips. The last tests log from several
// threads at once and count what arrived.
std::tm testNow;

void TestTime(std::tm& now)
{
    now = testNow;
}

// Takes calendar values and converts them to what std::tm holds: months from 0 and years from
// 1900, so December 2026 is stored as 11 and 126.
void SetTime(int day, int month, int year, int hours, int minutes, int seconds)
{
    // Clears the fields not set below, such as the weekday and the daylight saving flag, so
    // nothing is left over from an earlier time.
    testNow = std::tm();
    testNow.tm_mday = day;
    testNow.tm_mon = month - 1;
    testNow.tm_year = year - 1900;
    testNow.tm_hour = hours;
    testNow.tm_min = minutes;
    testNow.tm_sec = seconds;
}

// Holds copies of the strings, so a record stays readable after the HandleMessage call that
// supplied the pointers has returned.
struct Call
{
    std::string channel;
    int type = 0;
    std::string tag;
    std::string stamp;
    std::string text;
};

class RecordingSink : public LogSink
{
public:
    // Takes no lock of its own and relies on the log calling sinks one at a time. The string
    // arguments must not be null, because std::string is built straight from them.
    void HandleMessage(const char* channel, Log::Type type, const char* tag, const char* stamp,
                       const char* text) override
    {
        calls.push_back({channel, int(type), tag, stamp, text});
    }
    // Only notes the call, since the sinks here are local variables and must not delete
    // themselves.
    void Release() override { released = true; }

    // The calls after the three banner lines.
    std::vector<Call> Messages() const
    {
        // The size check keeps begin() + 3 inside the vector. Skipping three is right only for a
        // sink attached once and not cleared since, so tests that clear or attach twice read calls
        // directly.
        return calls.size() > 3 ? std::vector<Call>(calls.begin() + 3, calls.end()) : std::vector<Call>();
    }

    std::vector<Call> calls;
    bool released = false;
};

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTime(15, 12, 2026, 10, 20, 30);
        SystemLog::SetLocalTimeSource(&TestTime);
        // A second that no earlier message used, so every test starts its count at 00.
        Log::Message("test.reset", Log::Debug, "reset");
        // The step from 30 to 31 changes the seconds field, which restarts the count even when the
        // previous test also ended at second 31.
        SetTime(15, 12, 2026, 10, 20, 31);
    }
    void TearDown() override
    {
        for (RecordingSink* sink : attached) {
            while (SystemLog::RemoveLogSink(sink)) {
            }
        }
        SystemLog::SetLocalTimeSource(nullptr);
    }
    // The banner is delivered before AddLogSink returns, so calls already holds three entries
    // afterwards. A test that calls AddLogSink itself has to remove the sink itself, because
    // TearDown knows only the sinks noted here.
    void Attach(RecordingSink& sink)
    {
        SystemLog::AddLogSink(&sink);
        attached.push_back(&sink);
    }

    std::vector<RecordingSink*> attached;
};

}

TEST_F(LogTest, UsageExample)
{
    RecordingSink sink;
    Attach(sink);

    Log::Message("game.audio", Log::Warning, "Sound %s not found", "moo.wav");
    Log::Message("game.audio", Log::Info, "Music started");

    std::vector<Call> messages = sink.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].channel, "game.audio");
    EXPECT_EQ(messages[0].type, Log::Warning);
    EXPECT_EQ(messages[0].tag, "-*-");
    EXPECT_EQ(messages[0].stamp, "10:20:31.00");
    // The format string has no line end; the text reaches the sink with one added.
    EXPECT_EQ(messages[0].text, "Sound moo.wav not found\n");
    EXPECT_EQ(messages[1].tag, "---");
    EXPECT_EQ(messages[1].stamp, "10:20:31.01");

    // Switching the channel off silences it in every sink; the sink is never released.
    SystemLog::SetChannelEnabled("game.audio", false);
    Log::Message("game.audio", Log::Error, "unheard");
    EXPECT_EQ(sink.Messages().size(), 2u);
    EXPECT_TRUE(SystemLog::RemoveLogSink(&sink));
    EXPECT_FALSE(sink.released);
    // The switch is kept with the channel and not just in the sink, so it would stay off after
    // this test.
    SystemLog::SetChannelEnabled("game.audio", true);
}

TEST_F(LogTest, TypeTags)
{
    RecordingSink sink;
    Attach(sink);
    struct Case
    {
        Log::Type type;
        const char* tag;
    };
    // Tags are all three characters wide. Always and Debug share the blank one, so the sink can
    // tell them apart only by the type, which is checked as well.
    const Case cases[] = {
        {Log::Always, "   "}, {Log::Error, "-!-"}, {Log::Warning, "-*-"}, {Log::Info, "---"}, {Log::Debug, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Drops the banner or the previous case's message, so that calls[0] is the message sent
        // next.
        sink.calls.clear();
        Log::Message("test.tags", c.type, "x");
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].tag, c.tag);
        EXPECT_EQ(sink.calls[0].type, c.type);
    }
}

TEST_F(LogTest, StampCounter)
{
    RecordingSink sink;
    Attach(sink);
    struct Case
    {
        const char* name;
        int minutes;
        int seconds;
        // Counts the fillers this case sends itself. The second case follows one message stamped
        // .00, its 9 fillers take .01 to .09, and the checked message gets .10.
        int messagesBefore;  // messages already sent at that time
        const char* stamp;   // of the next one
    };
    // Each case continues from the one before.
    const Case cases[] = {
        {"first in the second", 20, 31, 0, "10:20:31.00"},
        {"eleventh in the second", 20, 31, 9, "10:20:31.10"},
        {"a new second starts at 00", 20, 32, 0, "10:20:32.00"},
        {"past 99 the field grows", 20, 32, 99, "10:20:32.100"},
        // Only the seconds field is compared: a minute later with nothing between counts on.
        {"same seconds a minute later", 21, 32, 0, "10:21:32.101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTime(15, 12, 2026, 10, c.minutes, c.seconds);
        for (int i = 0; i < c.messagesBefore; ++i) {
            Log::Message("test.stamp", Log::Always, "filler");
        }
        sink.calls.clear();
        Log::Message("test.stamp", Log::Always, "counted");
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_EQ(sink.calls[0].stamp, c.stamp);
    }
}

TEST_F(LogTest, BannerOnEveryAttach)
{
    RecordingSink first;
    // Set before attaching, because the banner is sent during the attach with type Always.
    first.EnableType(Log::Always, false);   // the banner ignores the switches
    SetTime(5, 3, 2026, 7, 8, 9);
    Attach(first);
    RecordingSink second;
    // Three seconds later than the first attach, so the two banners differ and show that each
    // carries the time of its own attach.
    SetTime(5, 3, 2026, 7, 8, 12);
    Attach(second);

    const std::string rule = "+---------------------------------------------------------------------------+\n";
    ASSERT_EQ(rule.size(), 78u);
    for (RecordingSink* sink : {&first, &second}) {
        ASSERT_EQ(sink->calls.size(), 3u);
        for (const Call& call : sink->calls) {
            EXPECT_EQ(call.channel, "kiv.system");
            EXPECT_EQ(call.type, Log::Always);
            EXPECT_EQ(call.tag, "");
            EXPECT_EQ(call.stamp, "");
        }
        EXPECT_EQ(sink->calls[0].text, rule);
        // The extra line end leaves an empty line between the banner and the first message.
        EXPECT_EQ(sink->calls[2].text, rule + "\n");
        // The closing bar stands under the rule's last character.
        EXPECT_EQ(sink->calls[1].text.size(), rule.size());
    }
    // The day comes before the month: 5 March is written 05/03.
    EXPECT_EQ(first.calls[1].text,
              "| Application Log 05/03/2026 07:08:09                                       |\n");
    EXPECT_EQ(second.calls[1].text,
              "| Application Log 05/03/2026 07:08:12                                       |\n");

    // The switch still holds for messages.
    Log::Message("test.banner", Log::Always, "x");
    EXPECT_EQ(first.calls.size(), 3u);
    EXPECT_EQ(second.calls.size(), 4u);
}

TEST_F(LogTest, ChannelsAndTheirParents)
{
    RecordingSink sink;
    Attach(sink);
    LogChannel record;
    // The name must be new here, since the index checks below expect all three channels to be
    // created by the one message.
    ASSERT_FALSE(SystemLog::FindChannel("ta", record));

    Log::Message("ta.b.c", Log::Always, "x");

    LogChannel a, b, c;
    ASSERT_TRUE(SystemLog::FindChannel("ta", a));
    ASSERT_TRUE(SystemLog::FindChannel("ta.b", b));
    ASSERT_TRUE(SystemLog::FindChannel("ta.b.c", c));
    // One message creates the missing channels from the root down, so ta, ta.b and ta.b.c get
    // consecutive indices and a parent's index is known before its child needs it.
    EXPECT_EQ(b.index, a.index + 1);
    EXPECT_EQ(c.index, a.index + 2);
    EXPECT_EQ(a.parent, -1);
    EXPECT_EQ(b.parent, a.index);
    EXPECT_EQ(c.parent, b.index);
    EXPECT_TRUE(a.enabled && b.enabled && c.enabled);
    EXPECT_TRUE(sink.IsChannelEnabled(c.index));

    // Items are trimmed of white space when the name is split.
    Log::Message(" ta . d ", Log::Always, "x");
    EXPECT_TRUE(SystemLog::FindChannel("ta.d", record));
    // The trimmed first item matches the existing ta, so only ta.d is added and its parent is the
    // same record as before.
    EXPECT_EQ(record.parent, a.index);
}

TEST_F(LogTest, SetChannelEnabled)
{
    RecordingSink sink;
    Attach(sink);
    // The channels have to exist before they are switched, because switching an unknown name has
    // no effect.
    Log::Message("tc.b.c", Log::Always, "x");
    Log::Message("tcx", Log::Always, "x");   // a sibling whose name begins with "tc"
    LogChannel a, b, c, sibling;
    ASSERT_TRUE(SystemLog::FindChannel("tc", a));
    ASSERT_TRUE(SystemLog::FindChannel("tc.b", b));
    ASSERT_TRUE(SystemLog::FindChannel("tc.b.c", c));
    ASSERT_TRUE(SystemLog::FindChannel("tcx", sibling));

    // Both switches go off separately, so tc.b keeps its own off state when tc is turned on again.
    // tc.b.c is never switched itself and is silent only through its ancestors.
    SystemLog::SetChannelEnabled("tc.b", false);
    SystemLog::SetChannelEnabled("tc", false);
    EXPECT_FALSE(sink.IsChannelEnabled(a.index));
    EXPECT_FALSE(sink.IsChannelEnabled(b.index));
    EXPECT_FALSE(sink.IsChannelEnabled(c.index));
    EXPECT_TRUE(sink.IsChannelEnabled(sibling.index));

    // On again: only those whose own switches and ancestors' switches are on.
    SystemLog::SetChannelEnabled("tc", true);
    EXPECT_TRUE(sink.IsChannelEnabled(a.index));
    EXPECT_FALSE(sink.IsChannelEnabled(b.index));
    EXPECT_FALSE(sink.IsChannelEnabled(c.index));

    // A sink attached now takes the effective state of every channel.
    RecordingSink later;
    Attach(later);
    EXPECT_TRUE(later.IsChannelEnabled(a.index));
    EXPECT_FALSE(later.IsChannelEnabled(b.index));
    EXPECT_FALSE(later.IsChannelEnabled(c.index));

    // A channel made later starts on, whatever its parents.
    Log::Message("tc.b.new", Log::Always, "heard");
    LogChannel fresh;
    ASSERT_TRUE(SystemLog::FindChannel("tc.b.new", fresh));
    EXPECT_TRUE(sink.IsChannelEnabled(fresh.index));
    EXPECT_EQ(sink.Messages().back().text, "heard\n");

    // An unknown name changes nothing and creates nothing.
    SystemLog::SetChannelEnabled("td.unknown", false);
    EXPECT_FALSE(SystemLog::FindChannel("td.unknown", fresh));
    EXPECT_FALSE(SystemLog::FindChannel("td", fresh));
}

TEST_F(LogTest, TypeSwitches)
{
    RecordingSink now;
    Attach(now);
    // Reaches only the sinks attached at this moment. Unlike a channel's state, a type switch is
    // not handed to sinks attached later, so the second sink still hears Info.
    SystemLog::SetTypeEnabled(Log::Info, false);
    RecordingSink later;
    Attach(later);

    Log::Message("test.types", Log::Info, "info");
    EXPECT_TRUE(now.Messages().empty());
    ASSERT_EQ(later.Messages().size(), 1u);
    EXPECT_FALSE(now.IsTypeEnabled(Log::Info));
    EXPECT_TRUE(now.IsTypeEnabled(Log::Error));
    SystemLog::SetTypeEnabled(Log::Info, true);
}

TEST_F(LogTest, RemoveLogSink)
{
    RecordingSink sink;
    SystemLog::AddLogSink(&sink);
    SystemLog::AddLogSink(&sink);
    Log::Message("test.remove", Log::Always, "twice");
    // Two attachments give two banners of three lines, the second sent once and not to both
    // entries. The message then arrives once per attachment: 3 + 3 + 2 = 8.
    EXPECT_EQ(sink.calls.size(), 3u + 3u + 2u);

    // Each removal takes away one attachment, so the sink still hears messages once after this and
    // a third removal finds nothing.
    EXPECT_TRUE(SystemLog::RemoveLogSink(&sink));
    sink.calls.clear();
    Log::Message("test.remove", Log::Always, "once");
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_TRUE(SystemLog::RemoveLogSink(&sink));
    EXPECT_FALSE(SystemLog::RemoveLogSink(&sink));
    EXPECT_FALSE(sink.released);
}

TEST_F(LogTest, EmptyChannelName)
{
    RecordingSink sink;
    Attach(sink);
    Log::Message("", Log::Error, "no channel");
    Log::Message(nullptr, Log::Error, "null channel");
    ASSERT_EQ(sink.Messages().size(), 2u);
    EXPECT_EQ(sink.Messages()[0].channel, "");
    LogChannel record;
    // The empty name gets a record of its own without a parent, so it has an index that sinks can
    // switch like other channels.
    ASSERT_TRUE(SystemLog::FindChannel("", record));
    EXPECT_EQ(record.parent, -1);
    EXPECT_TRUE(sink.IsChannelEnabled(record.index));
}

TEST_F(LogTest, AssertionsBypassTheSinks)
{
    RecordingSink sink;
    Attach(sink);
    // With the box switched off the assertion answers "carry on", and no test ever waits on it.
    setenv("KIV_NO_MESSAGE_BOX", "1", 1);
    EXPECT_TRUE(Log::Message("kiv.assert", Log::Assert, "x > 0"));
    EXPECT_TRUE(sink.Messages().empty());
    LogChannel record;
    // An assertion is answered before the channel registry is touched, so its channel name leaves
    // no record.
    EXPECT_FALSE(SystemLog::FindChannel("kiv.assert", record));
}

TEST_F(LogTest, SinkCopiesSwitchesAndBits)
{
    RecordingSink sink;
    Attach(sink);
    Log::Message("te.copy", Log::Always, "x");
    LogChannel record;
    ASSERT_TRUE(SystemLog::FindChannel("te.copy", record));
    // Changes this sink's own bit and leaves the channel's record alone, so the copy below can
    // have got the state only from the sink.
    sink.EnableChannel(record.index, false);
    sink.EnableType(Log::Debug, false);

    RecordingSink copy(sink);
    EXPECT_FALSE(copy.IsChannelEnabled(record.index));
    EXPECT_FALSE(copy.IsTypeEnabled(Log::Debug));
    EXPECT_TRUE(copy.IsTypeEnabled(Log::Error));
    // The index just before te.copy belongs to its parent te, created by the same message and
    // still on, which shows that the copy carries single bits.
    EXPECT_TRUE(copy.IsChannelEnabled(record.index - 1));
}

namespace
{

std::string debuggerOutput;

void CaptureDebuggerOutput(const char* text)
{
    // Appends, so output written in several pieces is still compared as a whole; tests clear the
    // string between checks.
    debuggerOutput += text;
}

}

TEST_F(LogTest, DebuggerSinkCutsLongLines)
{
    KIV::System::LogSinkDebugger sink;
    KIV::Core::Log::SetDebuggerOutput(&CaptureDebuggerOutput);
    debuggerOutput.clear();
    sink.HandleMessage("test", Log::Error, "-!-", "10:20:31.00", "short\n");
    EXPECT_EQ(debuggerOutput, "-!- 10:20:31.00 short\n");

    // The longest text the front end passes (2,046 characters and the line end) with its tag
    // and stamp is more than the buffer: cut, and still ended by a line end.
    debuggerOutput.clear();
    // Tag, space, stamp and space make 3 + 1 + 11 + 1 = 16 characters, so with the 2,047 of the
    // text the whole line would be 2,063.
    const std::string text = std::string(2046, 'x') + "\n";
    sink.HandleMessage("test", Log::Error, "-!-", "10:20:31.00", text.c_str());
    // One place of the buffer goes to the terminating null, and the line end takes the last
    // character before it.
    ASSERT_EQ(debuggerOutput.size(), size_t(KIV::System::LogSinkDebugger::BUFFER_SIZE - 1));
    EXPECT_EQ(debuggerOutput.substr(0, 16), "-!- 10:20:31.00 ");
    EXPECT_EQ(debuggerOutput.back(), '\n');
    KIV::Core::Log::SetDebuggerOutput(nullptr);
}

TEST_F(LogTest, MessagesFromManyThreads)
{
    // The lock serialises the counter and the sinks: every message arrives once, each with a
    // stamp of its own.
    RecordingSink sink;
    Attach(sink);
    const int threadCount = 4;
    const int perThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t]() {
            for (int i = 0; i < perThread; ++i) {
                // Threads 0 and 2 share one channel and 1 and 3 the other, so threads also compete
                // to create the same channel.
                Log::Message(t % 2 ? "test.threads.odd" : "test.threads.even", Log::Always, "%d/%d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read only after the joins, because the sink's vector has no lock against a worker still
    // logging.
    const std::vector<Call> messages = sink.Messages();
    ASSERT_EQ(messages.size(), size_t(threadCount * perThread));
    std::set<std::string> stamps;
    for (const Call& call : messages) {
        stamps.insert(call.stamp);
    }
    // The clock stands still, so the counter alone tells the 2,000 stamps apart; a number given
    // out twice would make the set smaller.
    EXPECT_EQ(stamps.size(), messages.size());
}

TEST_F(LogTest, SinksAndSwitchesChangeWhileOthersLog)
{
    // The main thread attaches and removes a sink and switches channels while workers log:
    // the sink list and the channel registry change under no message.
    RecordingSink steady;
    Attach(steady);
    const int threadCount = 3;
    const int perThread = 300;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t]() {
            for (int i = 0; i < perThread; ++i) {
                Log::Message("test.busy", Log::Always, "%d/%d", t, i);
                // The number is unique across threads, 0 to 299, 300 to 599 and 600 to 899, so
                // each of these messages adds a channel while the others log.
                Log::Message(("test.busy.new" + std::to_string(t * perThread + i)).c_str(), Log::Always, "new");
            }
        });
    }
    std::thread changer([&done]() {
        while (!done) {
            RecordingSink passing;
            SystemLog::AddLogSink(&passing);
            // No worker logs to this name. Switching test.busy off here would cost the steady sink
            // messages and spoil the final count.
            SystemLog::SetChannelEnabled("test.other", false);
            SystemLog::SetChannelEnabled("test.other", true);
            SystemLog::SetTypeEnabled(Log::Always, true);
            LogChannel channel;
            SystemLog::FindChannel("test.busy", channel);
            // Must come before the end of the loop body, where the sink is destroyed.
            SystemLog::RemoveLogSink(&passing);
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Set after the workers have finished, so the changer keeps going for as long as they log.
    done = true;
    changer.join();
    // Each pass of a worker sends two messages: 3 * 300 * 2 = 1,800.
    EXPECT_EQ(steady.Messages().size(), size_t(threadCount * perThread * 2));
}
