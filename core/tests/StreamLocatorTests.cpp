/*
 * Checks how the stream locator picks a protocol for a URL: those whose id matches are asked from
 * the highest priority down, the newest first among equals, until one returns a stream. Fake
 * protocols log each request and write their own name into the stream they open, so a test can see
 * both who was asked and who answered. The registry is shared by the whole process, so the fixture
 * empties the log before each test and removes its two keys afterwards.
 */
#include "core/StreamLocator.h"

#include "core/StreamMemory.h"
#include "core/StreamProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Core;

namespace
{

// Holds the names in the order of asking, including protocols that then declined.
std::vector<std::string> asked;
int deletedProtocols = 0;

// Serves one protocol id; opens a memory stream unless told to fail.
class TestProtocol : public StreamProtocol
{
public:
    // The name is kept as a bare pointer, so it has to outlive the protocol; the tests pass string
    // literals.
    TestProtocol(const char* id, int priority, const char* name, bool opens)
        : StreamProtocol(String(id), priority), name(name), opens(opens)
    {
    }
    ~TestProtocol() override { ++deletedProtocols; }

    Stream* OpenStream(const URL& url, Stream::StreamMode, StreamListener*) override
    {
        // Logged before the decision, so that a refusal leaves a trace too.
        asked.push_back(name);
        if (!opens) {
            // Null tells the locator to go on to the next matching protocol.
            return nullptr;
        }
        StreamMemory* stream = new StreamMemory();
        stream->Write(name);
        stream->SetSourceURL(url);
        return stream;
    }

private:
    const char* name;
    bool opens;
};

// Returns the name of the protocol that opened the URL, read back from the contents of the stream,
// or an empty string when none did.
std::string OpenedBy(const char* url)
{
    Stream* stream = StreamLocator::OpenStream(URL(url), Stream::StreamMode::Read, nullptr);
    if (stream == nullptr) {
        return "";
    }
    String text;
    // The protocol left the cursor behind the name it wrote, so reading without this would yield
    // nothing.
    stream->Seek(0, 0);
    stream->Read(text, 100);
    // The opened stream comes with one reference, which belongs to the caller.
    stream->RemoveReference();
    return text.CString();
}

class StreamLocatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        asked.clear();
        deletedProtocols = 0;
    }
    void TearDown() override
    {
        // Also runs for tests that never used one of the keys; removing an absent key does
        // nothing.
        StreamLocator::RemoveProtocol("test");
        StreamLocator::RemoveProtocol("other");
    }
};

}

TEST_F(StreamLocatorTest, UsageExample)
{
    // "test" is the key for removing the protocol later, while "mem" is the id matched against the
    // URL. The locator takes over the new object and deletes it on removal.
    StreamLocator::AddProtocol("test", new TestProtocol("mem", 0, "memory", true));
    Stream* stream = StreamLocator::OpenStream(URL("mem://anything/x.bin"), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetReferenceCount(), 1);
    // The file name comes without its extension: x.bin gives x.
    EXPECT_EQ(std::string(stream->GetSourceURL().GetFileName().CString()), "x");
    stream->RemoveReference();
}

TEST_F(StreamLocatorTest, UnknownProtocolAsksNobody)
{
    StreamLocator::AddProtocol("test", new TestProtocol("mem", 0, "memory", true));
    EXPECT_EQ(OpenedBy("http://h/x"), "");
    EXPECT_EQ(OpenedBy("local/file.txt"), "");  // the protocol "file", which nobody serves here
    EXPECT_TRUE(asked.empty());
}

TEST_F(StreamLocatorTest, PriorityOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, bool>> protocols;  // priority, opens; added in this order
        std::string opener;
        std::vector<std::string> asked;
    };
    // In the fourth row all three have priority 7, so p2 is asked first as the newest, then p1;
    // both decline and p0 opens.
    const Case cases[] = {
        {"higher first", {{5, true}, {10, true}}, "p1", {"p1"}},
        {"falls through", {{5, true}, {10, false}}, "p0", {"p1", "p0"}},
        {"equal: newest first", {{7, true}, {7, true}}, "p1", {"p1"}},
        {"equal: newest before older", {{7, true}, {7, false}, {7, false}}, "p0", {"p2", "p1", "p0"}},
        {"none opens", {{1, false}, {2, false}}, "", {"p1", "p0"}},
    };
    static const char* const names[] = {"p0", "p1", "p2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        for (size_t i = 0; i < c.protocols.size(); ++i) {
            StreamLocator::AddProtocol("test", new TestProtocol("file", c.protocols[i].first, names[i], c.protocols[i].second));
        }
        EXPECT_EQ(OpenedBy("data/x.tga"), c.opener);
        EXPECT_EQ(asked, c.asked);
        // Clears the registry for the next row, whose protocols would otherwise compete with
        // these.
        StreamLocator::RemoveProtocol("test");
    }
}

TEST_F(StreamLocatorTest, OnlyMatchingProtocolsAreAsked)
{
    // The far higher priority does not help, because its id does not match the URL.
    StreamLocator::AddProtocol("other", new TestProtocol("http", 100, "web", true));
    StreamLocator::AddProtocol("test", new TestProtocol("file", 1, "disk", true));
    EXPECT_EQ(OpenedBy("dir/x.txt"), "disk");
    EXPECT_EQ(asked, std::vector<std::string>{"disk"});
}

TEST_F(StreamLocatorTest, RemoveDeletesEveryProtocolUnderTheKey)
{
    StreamLocator::AddProtocol("test", new TestProtocol("file", 1, "a", true));
    StreamLocator::AddProtocol("test", new TestProtocol("file", 2, "b", true));
    StreamLocator::AddProtocol("other", new TestProtocol("file", 0, "c", true));
    StreamLocator::RemoveProtocol("test");
    EXPECT_EQ(deletedProtocols, 2);
    // The protocol under the other key has the lowest priority, so it answers only because the two
    // above it are gone.
    EXPECT_EQ(OpenedBy("x"), "c");
    StreamLocator::RemoveProtocol("missing");
    EXPECT_EQ(deletedProtocols, 2);
}
