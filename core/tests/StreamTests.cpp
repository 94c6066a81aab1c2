/*
 * Tests what the stream base class adds on top of a concrete stream: copying between streams in
 * chunks, reading into a string, notifying listeners, and closing on the last release. A memory
 * stream subclass logs the size of every write and can refuse bytes beyond a limit, which makes
 * the chunking and short writes visible. It also opens up the protected notifications, so that
 * tests can trigger them directly. Listeners write into one shared log, whose order shows who was
 * called and when.
 */
#include "core/Stream.h"

#include "core/StreamListener.h"
#include "core/StreamMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Core;

namespace
{

// A memory stream that records every write it is given and takes at most `limit` bytes in
// total, and that reports its own deletion.
class RecordingStream : public StreamMemory
{
public:
    using StreamMemory::Write;

    // The default limit is the largest 32-bit value, which amounts to no limit in these tests.
    explicit RecordingStream(bool* deleted = nullptr, unsigned limit = 0xFFFFFFFFu) : deleted(deleted), limit(limit) {}
    ~RecordingStream() override
    {
        if (deleted != nullptr) {
            *deleted = true;
        }
    }

    // Overriding this one overload would hide the others of the base class, hence the
    // using-declaration above.
    unsigned Write(const void* data, unsigned n) override
    {
        // Logs the size offered, not the size accepted, so that the chunks appear as the copy loop
        // sent them.
        writes.push_back(n);
        // With a limit of 1500, the first chunk of 1024 leaves room for 476, and the second is cut
        // to that. The length stays within the limit as long as the data comes in through here, so
        // the subtraction does not wrap.
        unsigned room = limit - Length();
        return StreamMemory::Write(data, n < room ? n : room);
    }

    void Close() override
    {
        ++closes;
        StreamMemory::Close();
    }

    // Exposes the protected notification to the tests.
    void Open(const URL& url)
    {
        // The details are set before the notification, so listeners already see the URL and the
        // mode when they are called. The 4 is the read flag.
        SetStreamDetails(url, 4);
        NotifyOpen();
    }
    void Fail() { NotifyError(StreamError::OpenFailed); }

    std::vector<unsigned> writes;
    int closes = 0;

private:
    bool* deleted = nullptr;
    unsigned limit = 0;
};

class RecordingListener : public StreamListener
{
public:
    // The log is held by reference and can be shared by several listeners; it has to outlive them.
    RecordingListener(std::vector<std::string>& log, const char* name) : log(log), name(name) {}

    void OnStreamOpen(Stream* stream) override
    {
        log.push_back(std::string(name) + " open");
        // Changes the listener list from inside the callback, while the stream is still walking
        // through it.
        if (detachOnOpen != nullptr) {
            stream->DetachListener(detachOnOpen);
        }
    }
    void OnStreamError(Stream*, Stream::StreamError error) override
    {
        log.push_back(std::string(name) + " error " + std::to_string(static_cast<int>(error)));
    }

    StreamListener* detachOnOpen = nullptr;

private:
    std::vector<std::string>& log;
    const char* name;
};

}

TEST(Stream, UsageExample)
{
    bool deleted = false;
    RecordingStream* stream = new RecordingStream(&deleted);
    std::vector<std::string> events;
    // Attached by plain pointer and not owned by the stream, so it has to live for as long as the
    // stream may notify it.
    RecordingListener listener(events, "loader");
    stream->AttachListener(&listener);
    stream->Open(URL("mem://cache/a.bin"));
    EXPECT_EQ(events, std::vector<std::string>{"loader open"});
    EXPECT_EQ(stream->GetStreamMode(), 4);

    stream->Write("payload");
    stream->AddReference();  // a second owner
    stream->RemoveReference();
    EXPECT_FALSE(deleted);
    stream->RemoveReference();  // the last release closes and deletes the stream
    EXPECT_TRUE(deleted);
}

TEST(Stream, LastReleaseClosesOnce)
{
    bool deleted = false;
    RecordingStream* stream = new RecordingStream(&deleted);
    stream->RemoveReference();
    EXPECT_TRUE(deleted);
}

TEST(Stream, StreamToStreamCopies)
{
    struct Case
    {
        unsigned size;
        unsigned requested;
        std::vector<unsigned> chunks;
    };
    // Copies run in chunks of at most 1024 bytes: 3000 gives 1024 + 1024 + 952, and 1500 gives
    // 1024 + 476. An exact multiple adds no empty write at the end, and an empty source causes no
    // write at all.
    const Case cases[] = {
        {3000, 3000, {1024, 1024, 952}},
        {3000, 5000, {1024, 1024, 952}},
        {3000, 1500, {1024, 476}},
        {1024, 1024, {1024}},
        {0, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " of " << c.requested);
        std::vector<unsigned char> bytes(c.size);
        for (unsigned i = 0; i < c.size; ++i) {
            bytes[i] = static_cast<unsigned char>(i * 7);
        }
        // The source wraps the vector without copying it, so the vector has to stay unchanged and
        // alive until the source is released.
        StreamMemory* source = new StreamMemory(bytes.data(), c.size);
        RecordingStream* destination = new RecordingStream();
        unsigned expected = c.size < c.requested ? c.size : c.requested;
        EXPECT_EQ(source->Read(destination, c.requested), expected);
        EXPECT_EQ(destination->writes, c.chunks);
        ASSERT_EQ(destination->Length(), expected);
        EXPECT_EQ(std::vector<unsigned char>(destination->RawStream(), destination->RawStream() + expected),
                  std::vector<unsigned char>(bytes.begin(), bytes.begin() + expected));

        // Write(source, n) is the same copy seen from the destination.
        source->Seek(0, 0);
        RecordingStream* other = new RecordingStream();
        EXPECT_EQ(other->Write(source, c.requested), expected);
        EXPECT_EQ(other->writes, c.chunks);
        other->RemoveReference();
        destination->RemoveReference();
        source->RemoveReference();
    }
}

TEST(Stream, CopyCountsOnlyAcceptedBytes)
{
    std::vector<unsigned char> bytes(3000, 1);
    StreamMemory* source = new StreamMemory(bytes.data(), 3000);
    RecordingStream* destination = new RecordingStream(nullptr, 1500);
    // The destination takes 1024 bytes and then 476. A short write ends the copy, and the return
    // value counts what was accepted, not what was read.
    EXPECT_EQ(source->Read(destination, 3000), 1500u);
    EXPECT_EQ(destination->Length(), 1500u);
    // The bytes the destination refused are still there to be read.
    EXPECT_EQ(source->Tell(), 1500u);

    const unsigned char wrapped[1] = {0};
    StreamMemory* readOnly = new StreamMemory(wrapped, 1);
    source->Seek(0, 0);
    // A wrapper refuses every write, so nothing is copied and the source does not advance.
    EXPECT_EQ(source->Read(readOnly, 100), 0u);
    EXPECT_EQ(source->Tell(), 0u);

    readOnly->RemoveReference();
    destination->RemoveReference();
    source->RemoveReference();
}

TEST(Stream, ReadIntoString)
{
    std::vector<unsigned char> bytes(2500, 'q');
    StreamMemory* source = new StreamMemory(bytes.data(), 2500);
    String out("head:");
    EXPECT_EQ(source->Read(out, 2000), 2000u);
    // Reading into a string appends: 5 characters were there and 2000 were added. The second read
    // finds only 500 left.
    EXPECT_EQ(out.Length(), 2005u);
    EXPECT_EQ(std::string(out.CString()), "head:" + std::string(2000, 'q'));
    EXPECT_EQ(source->Read(out, 2000), 500u);
    EXPECT_EQ(out.Length(), 2505u);
    String empty;
    EXPECT_EQ(source->Read(empty, 10), 0u);
    EXPECT_TRUE(empty.Empty());
    source->RemoveReference();
}

TEST(Stream, ListenerMayDetachWhileCalled)
{
    RecordingStream* stream = new RecordingStream();
    std::vector<std::string> events;
    RecordingListener first(events, "first");
    RecordingListener second(events, "second");
    RecordingListener third(events, "third");
    // The first listener removes itself and the second removes one that has not been called yet.
    first.detachOnOpen = &first;
    second.detachOnOpen = &third;  // detaching another one also leaves this walk alone
    stream->AttachListener(&first);
    stream->AttachListener(&second);
    stream->AttachListener(&third);

    stream->Open(URL("mem://x"));
    // The third is still called although it was detached before its turn, so a listener has to
    // stay alive until the current notification is over. The detaching takes effect from the next
    // one on, where only the second is left.
    EXPECT_EQ(events, (std::vector<std::string>{"first open", "second open", "third open"}));

    events.clear();
    stream->Fail();
    EXPECT_EQ(events, (std::vector<std::string>{"second error 1"}));

    stream->DetachListener(&second);
    stream->DetachListener(&second);  // absent: nothing happens
    events.clear();
    stream->Fail();
    EXPECT_TRUE(events.empty());
    stream->RemoveReference();
}

TEST(Stream, DuplicateListenersAreCalledTwice)
{
    RecordingStream* stream = new RecordingStream();
    std::vector<std::string> events;
    RecordingListener listener(events, "l");
    stream->AttachListener(&listener);
    stream->AttachListener(&listener);
    stream->Fail();
    // The list does not filter duplicates: each attachment brings one call and needs its own
    // detachment.
    EXPECT_EQ(events.size(), 2u);
    stream->DetachListener(&listener);  // removes one entry
    events.clear();
    stream->Fail();
    EXPECT_EQ(events.size(), 1u);
    stream->RemoveReference();
}

TEST(Stream, ModeBits)
{
    // The flags combine to plain integers: Read is 4 and Remote is 8, while Write and Append share
    // the two lowest bits. The last check masks such an integer with a flag, as code testing a
    // stored mode would.
    EXPECT_EQ(Stream::StreamMode::Read | Stream::StreamMode::Remote, 12);
    EXPECT_EQ(Stream::StreamMode::Write | Stream::StreamMode::Append, 3);
    EXPECT_EQ(12 & Stream::StreamMode::Remote, 8);
}
