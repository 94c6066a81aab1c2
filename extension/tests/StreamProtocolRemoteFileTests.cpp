// Remote files through the cache and directly, against Python's http.server: what is fetched
// and under which key, a second open served without a request, "no-cache" replies, error
// pages and replies cut short (never cached, an earlier copy served instead), refusals that
// return no stream, early releases, and the direct mode's outcomes.
#include "extension/StreamProtocolRemoteFile.h"

#include "extension/AsyncTaskFetchCachedRemoteFile.h"
#include "extension/AsyncTaskManager.h"
#include "extension/CacheManager.h"
#include "extension/StreamCachedRemoteFile.h"
#include "extension/tests/RemoteFilePeer.h"
#include "extension/tests/TaskTestHelpers.h"

#include "core/StreamListener.h"
#include "core/StreamLocator.h"
#include "core/tests/LogCapture.h"
#include "network/StreamHTTP.h"
#include "system/OSLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace KIV::Extension;
using KIV::Core::Log;
using KIV::Core::Stream;
using KIV::Core::StreamListener;
using KIV::Core::String;
using KIV::Core::URL;
using KIV::Core::Testing::LogCapture;
using KIV::Extension::Testing::BigBody;
using KIV::Extension::Testing::PumpUntil;
using KIV::Extension::Testing::RemoteFilePeer;
using KIV::Extension::Testing::TemporaryFolder;

namespace
{

// Takes the stream's reference when told, as a resource manager does, and keeps its bytes.
class Reader : public StreamListener
{
public:
    // Drains the stream in pieces of up to 64 KiB, each Read adding to the same text, then drops
    // the reference that OpenStream handed out. A test that wants to look at the stream afterwards
    // must hold a reference of its own.
    void OnStreamOpen(Stream* stream) override
    {
        ++opens;
        stream->DetachListener(this);
        String text;
        while (!stream->IsEOS()) {
            // A read that yields nothing ends the loop even if the stream never reports its end,
            // which would otherwise spin forever.
            if (stream->Read(text, 65536) == 0) {
                break;
            }
        }
        // The length is passed along because a body may contain zero bytes, as /big.dat does; the
        // C string alone would stop at the first.
        bytes = std::string(text.CString(), text.Length());
        stream->RemoveReference();
    }
    // The error path gives up the reference too, so whichever way the stream is told, the caller
    // has nothing left to release.
    void OnStreamError(Stream* stream, Stream::StreamError error) override
    {
        ++errors;
        lastError = static_cast<int>(error);
        stream->DetachListener(this);
        stream->RemoveReference();
    }
    // Stays true once either outcome has arrived, so a reader serves for one open only; a reused
    // one would end the next wait at once.
    bool Told() const { return opens + errors > 0; }

    int opens = 0;
    int errors = 0;
    int lastError = 0;
    std::string bytes;
};

// Task manager, cache and server for one test, with a protocol on the server's root.
struct RemoteScope
{
    // The folder and the server are members, so they exist before this body asks them for a path
    // and an address. The fourth protocol argument, false, selects the cached mode; the direct
    // tests pass true.
    explicit RemoteScope(int revision = 1)
    {
        AsyncTaskManager::Startup(1);
        CacheManager::Startup(URL(folder.Directory().c_str()), false);
        protocol = new StreamProtocolRemoteFile("remote", URL(peer.Base().c_str()), revision, false, 10);
    }
    ~RemoteScope()
    {
        // The protocol goes first, then the task manager, and the cache that fetched files go into
        // comes last. The server and the folder are destroyed after this body, so they outlast all
        // three.
        delete protocol;
        AsyncTaskManager::Shutdown();
        CacheManager::Shutdown();
    }
    // The revision is given at construction, so changing it takes a new protocol. The cache is
    // left alone and keeps its entries at their old revision, which is what the refetch tests
    // build on.
    void SetRevision(int revision)
    {
        delete protocol;
        protocol = new StreamProtocolRemoteFile("remote", URL(peer.Base().c_str()), revision, false, 10);
    }
    // Opens through the protocol and waits until the reader has been told.
    bool Fetch(const char* url, Reader& reader)
    {
        Stream* stream = protocol->OpenStream(URL(url), Stream::StreamMode::Read, &reader);
        // True means only that the reader was told, of success or of failure, so callers check
        // opens or errors themselves. The stream is not returned because the reader has already
        // released it.
        return stream != nullptr && PumpUntil([&] { return reader.Told(); });
    }

    TemporaryFolder folder;
    RemoteFilePeer peer;
    StreamProtocolRemoteFile* protocol = nullptr;
};

}

TEST(StreamProtocolRemoteFile, UsageExample)
{
    TemporaryFolder folder;
    RemoteFilePeer peer;
    ASSERT_NE(peer.port, 0) << "python3 http.server did not start";
    ASSERT_TRUE(AsyncTaskManager::Startup(1));
    ASSERT_TRUE(CacheManager::Startup(URL(folder.Directory().c_str()), false));
    KIV::Core::StreamLocator::AddProtocol("remote",
                                          new StreamProtocolRemoteFile("remote", URL(peer.Base().c_str()), 1, false, 10));

    Reader reader;
    Stream* stream = KIV::Core::StreamLocator::OpenStream(URL("remote:///d/f.dat"), Stream::StreamMode::Read, &reader);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetStreamMode(), 4 | 8);  // read, remote
    ASSERT_TRUE(PumpUntil([&] { return reader.Told(); }));
    EXPECT_EQ(reader.opens, 1);
    // The server writes the path, a space and the path's mode; with no mode set the body ends in
    // that space.
    EXPECT_EQ(reader.bytes, "contents of /d/f.dat ");

    // The protocol is taken out of the locator while the task manager and the cache are still
    // running.
    KIV::Core::StreamLocator::RemoveProtocol("remote");
    AsyncTaskManager::Shutdown();
    CacheManager::Shutdown();
}

TEST(StreamProtocolRemoteFile, FetchedUnderItsPathAndServedFromTheCacheAfterwards)
{
    RemoteScope remote;
    ASSERT_NE(remote.peer.port, 0);
    Reader first;
    ASSERT_TRUE(remote.Fetch("remote:///d/f.dat", first));
    EXPECT_EQ(first.bytes, "contents of /d/f.dat ");
    EXPECT_EQ(remote.peer.Count("/d/f.dat"), 1);

    // The key is the pathed file name and the server's hash is recorded with it.
    Stream* copy = CacheManager::Fetch("d/f.dat", "h<&>\"/d/f.dat", 1);
    ASSERT_NE(copy, nullptr);
    // Fetch returns the stream with a reference for the caller, which has to be released here.
    copy->RemoveReference();

    Reader second;
    ASSERT_TRUE(remote.Fetch("remote:///d/f.dat", second));
    EXPECT_EQ(second.bytes, "contents of /d/f.dat ");
    EXPECT_EQ(remote.peer.Count("/d/f.dat"), 1);  // no second request

    // A protocol of a newer revision fetches again.
    remote.SetRevision(2);
    // The entry is stored at revision 1 and the protocol now asks for 2, so the copy no longer
    // satisfies it and the request count goes from 1 to 2.
    Reader third;
    ASSERT_TRUE(remote.Fetch("remote:///d/f.dat", third));
    EXPECT_EQ(remote.peer.Count("/d/f.dat"), 2);
    int revision = 0;
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("d/f.dat", nullptr, &revision));
    // The refetched file replaced the entry under the same key and brought the newer revision with
    // it.
    EXPECT_EQ(revision, 2);
}

TEST(StreamProtocolRemoteFile, ReadyOnlyOnceTheFetchCompleted)
{
    struct Case
    {
        const char* url;
        bool opens;
    };
    const Case cases[] = {{"remote:///ready.dat", true}, {"remote:///missing.dat", false}};
    RemoteScope remote;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        Reader reader;
        Stream* stream = remote.protocol->OpenStream(URL(test.url), Stream::StreamMode::Read, &reader);
        ASSERT_NE(stream, nullptr);
        stream->AddReference();  // kept past the reader's release to look at it
        // No scheduler frame has run since the open, so this relies on the end of a fetch being
        // reported only from a frame, however quickly the download finished.
        EXPECT_FALSE(stream->IsReadReady());
        ASSERT_TRUE(PumpUntil([&] { return reader.Told(); }));
        EXPECT_TRUE(stream->IsReadReady());  // ready even when no copy could be opened
        EXPECT_EQ(reader.opens, test.opens ? 1 : 0);
        EXPECT_EQ(reader.errors, test.opens ? 0 : 1);
        // Pairs with the AddReference above; the reader has already dropped the reference that
        // came from OpenStream.
        stream->RemoveReference();
    }
}

TEST(StreamProtocolRemoteFile, FailedDownloadsAreNeverCached)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* mode;  // what the server does on the second request
    };
    const Case cases[] = {
        {"an error page", "/page404.dat", "404"},
        {"a reply cut short", "/pagecut.dat", "cut"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh server and cache for each case, so request counts start at 0 and no copy is left
        // from the case before.
        RemoteScope remote;
        const std::string url = std::string("remote://") + test.path;
        // The cache key is the path without its leading slash: "/page404.dat" is stored as
        // "page404.dat".
        const std::string key = std::string(test.path).substr(1);

        // Without an earlier copy the stream fails.
        remote.peer.SetMode(test.path, test.mode);
        {
            LogCapture log;
            Reader reader;
            ASSERT_TRUE(remote.Fetch(url.c_str(), reader));
            EXPECT_EQ(reader.errors, 1);
            EXPECT_EQ(reader.lastError, 1);
            EXPECT_FALSE(CacheManager::VerifyCacheEntry(key.c_str(), nullptr, nullptr));
            EXPECT_TRUE(log.Contains("nothing was cached"));
        }
        // Only the good reply's files stay in the folder.
        remote.peer.SetMode(test.path, "");
        Reader good;
        ASSERT_TRUE(remote.Fetch(url.c_str(), good));
        ASSERT_EQ(good.opens, 1);
        // Kept to tell the old copy from the failed reply, whose bytes would be the error page or
        // the ten bytes sent before the cut.
        const std::string goodBytes = good.bytes;

        // A failing refetch for a newer revision leaves the good copy, at its own revision.
        remote.peer.SetMode(test.path, test.mode);
        remote.SetRevision(2);
        Reader again;
        ASSERT_TRUE(remote.Fetch(url.c_str(), again));
        // The reader sees an ordinary open: when the refetch fails, a copy of an older revision is
        // preferred to an error.
        EXPECT_EQ(again.opens, 1);
        EXPECT_EQ(again.bytes, goodBytes);
        int revision = 0;
        EXPECT_TRUE(CacheManager::VerifyCacheEntry(key.c_str(), nullptr, &revision));
        EXPECT_EQ(revision, 1);
        // The failed first request, the good second and the failed refetch; setting a mode is a
        // request too, but the server does not count it.
        EXPECT_EQ(remote.peer.Count(test.path), 3);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(remote.folder.Directory())) {
            // Everything but the table of contents counts, so a partial download left in the
            // folder would raise the total above the one good copy.
            files += entry.path().filename() != "cache.xml" ? 1 : 0;
        }
        EXPECT_EQ(files, 1);
    }
}

TEST(StreamProtocolRemoteFile, NoCacheRepliesAreServedOnceThenRemoved)
{
    RemoteScope remote;
    Reader reader;
    // Without a listener nobody releases the stream, so the test holds the only reference it was
    // given and polls for readiness itself.
    Stream* stream = remote.protocol->OpenStream(URL("remote:///nocache.dat"), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return stream->IsReadReady(); }));
    // The downcast relies on the cached mode handing out StreamCachedRemoteFile objects; a direct
    // protocol must not be assumed to do so.
    StreamCachedRemoteFile* cached = static_cast<StreamCachedRemoteFile*>(stream);
    EXPECT_TRUE(cached->IsCachingBlocked());
    String text;
    stream->Read(text, stream->Length());
    EXPECT_EQ(std::string(text.CString()), "fresh every time");
    // The copy has to stay in the cache while the stream is open, because the stream reads from
    // it.
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("nocache.dat", nullptr, nullptr));
    stream->RemoveReference();  // closes: the copy goes
    EXPECT_FALSE(CacheManager::VerifyCacheEntry("nocache.dat", nullptr, nullptr));
    EXPECT_EQ(CacheManager::Fetch("nocache.dat", "", -1), nullptr);

    Reader second;
    ASSERT_TRUE(remote.Fetch("remote:///nocache.dat", second));
    EXPECT_EQ(second.bytes, "fresh every time");
    // With the first copy gone the second open had to ask the server again, so the count is 2.
    EXPECT_EQ(remote.peer.Count("/nocache.dat"), 2);
}

TEST(StreamProtocolRemoteFile, LargeFilesAndEmptyReplies)
{
    RemoteScope remote;
    Reader big;
    ASSERT_TRUE(remote.Fetch("remote:///big.dat", big));
    ASSERT_EQ(big.opens, 1);
    // Compared as a plain condition, so a mismatch does not print two bodies of 1.5 MiB.
    EXPECT_TRUE(big.bytes == BigBody());

    Reader empty;  // no body, so no file: nothing to open
    ASSERT_TRUE(remote.Fetch("remote:///empty.dat", empty));
    EXPECT_EQ(empty.errors, 1);
}

// A refused open is reported by the null return alone: the listener is not called, so a caller
// that waits for it would wait forever.
TEST(StreamProtocolRemoteFile, RefusedOpensReturnNoStream)
{
    RemoteScope remote;
    for (Stream::StreamMode mode : {Stream::StreamMode::Write, Stream::StreamMode::Append}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Reader reader;
        EXPECT_EQ(remote.protocol->OpenStream(URL("remote:///d/f.dat"), mode, &reader), nullptr);
        // A few frames give a late notification the chance to show up before the reader is
        // checked.
        for (int frame = 0; frame < 3; ++frame) {
            KIV::System::Scheduler::ExecuteFrame();
        }
        EXPECT_FALSE(reader.Told());
    }
    EXPECT_EQ(remote.peer.Count("/d/f.dat"), 0);

    // The scope's destructor calls Shutdown again, so this test also relies on a second call being
    // harmless.
    AsyncTaskManager::Shutdown();
    // Capturing starts after the shutdown, so the single line expected below can only come from
    // the refused open.
    LogCapture log;
    Reader reader;
    EXPECT_EQ(remote.protocol->OpenStream(URL("remote:///d/f.dat"), Stream::StreamMode::Read, &reader), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_TRUE(log.Contains("the task manager is not started"));
}

TEST(StreamProtocolRemoteFile, AStreamReleasedAtOnceOutlivesItsFetch)
{
    RemoteScope remote;
    Stream* stream = remote.protocol->OpenStream(URL("remote:///early.dat"), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->RemoveReference();  // the fetch still reports to it
    ASSERT_TRUE(PumpUntil([] { return CacheManager::VerifyCacheEntry("early.dat", nullptr, nullptr); }));
    // The completion is delivered and the stream goes with its last reference.
    Testing::GatedTask after(0, false);
    // The gate is opened before the task is queued, so its Run passes straight through and holds
    // up nothing.
    after.Open();
    ASSERT_TRUE(AsyncTaskManager::AddTask(&after));
    // The task was added after the fetch, so its completion stands as the sign that the fetch's
    // was delivered too. It lives on the stack and does not delete itself, so the test may not
    // return before it is done.
    ASSERT_TRUE(PumpUntil([&] { return after.completions == 1; }));
}

// Neither the task manager nor the cache is started here: the direct mode has to work without
// them, and the outcome is known by the time OpenStream returns.
TEST(StreamProtocolRemoteFile, Direct)
{
    RemoteFilePeer peer;
    ASSERT_NE(peer.port, 0);
    StreamProtocolRemoteFile direct("remote", URL(peer.Base().c_str()), 1, true, 10);

    Reader reader;
    Stream* stream = direct.OpenStream(URL("remote:///d/f.dat"), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    String text;
    stream->Read(text, 1000);
    EXPECT_EQ(std::string(text.CString()), "contents of /d/f.dat ");
    stream->RemoveReference();

    // The reader runs inside OpenStream and releases the stream there, so the returned pointer may
    // be compared with null but not used.
    EXPECT_NE(direct.OpenStream(URL("remote:///big.dat"), Stream::StreamMode::Read, &reader), nullptr);
    EXPECT_EQ(reader.opens, 1);  // told at once, and it took the stream
    EXPECT_TRUE(reader.bytes == BigBody());

    struct Case
    {
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {"an error page", "remote:///missing.dat"},
        {"a reply cut short", "remote:///cut.dat"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        Reader failing;
        // Unlike a refused open, a failed direct download both returns null and tells the
        // listener, once, before the call returns.
        EXPECT_EQ(direct.OpenStream(URL(test.url), Stream::StreamMode::Read, &failing), nullptr);
        EXPECT_EQ(failing.errors, 1);
        // The server's port differs from run to run, so the expected text stops just before it.
        EXPECT_TRUE(log.Contains("Remote stream http://127.0.0.1:"));
    }
}

TEST(StreamProtocolRemoteFile, DirectToAClosedPortFailsAtOnce)
{
    int port = 0;
    {
        RemoteFilePeer peer;  // a port that was just in use and is closed now
        port = peer.port;
    }
    // Port 0 would mean that the server never started, and then there would be no closed port to
    // test.
    ASSERT_NE(port, 0);
    StreamProtocolRemoteFile direct("remote", URL(("http://127.0.0.1:" + std::to_string(port) + "/").c_str()), 1, true, 10);
    LogCapture log;
    Reader reader;
    EXPECT_EQ(direct.OpenStream(URL("remote:///d/f.dat"), Stream::StreamMode::Read, &reader), nullptr);
    EXPECT_EQ(reader.errors, 1);
    EXPECT_TRUE(log.Contains("no connection"));
}

namespace
{

// Never reset, so the fake time only moves forward; atomic, so that looks from several threads
// would each get a step of their own.
std::atomic<double> fakeNow{0.0};

// Each look at the clock moves it a minute on: any deadline passes within a few polls.
double RacingClock()
{
    // Returns the time before the step: 0, then 60, then 120.
    return fakeNow.fetch_add(60.0);
}

}

// The server announces 100 bytes, sends 5 and then sleeps for an hour with the connection open, so
// only a deadline can end the download. The racing clock makes that deadline pass without a real
// wait.
TEST(StreamProtocolRemoteFile, DirectGivesUpOnAReplyThatNeverEnds)
{
    RemoteFilePeer peer;
    ASSERT_NE(peer.port, 0);
    StreamProtocolRemoteFile direct("remote", URL(peer.Base().c_str()), 1, true, 10);
    LogCapture log;
    KIV::System::OSLayer::SetTimeSource(&RacingClock);
    Stream* stream = direct.OpenStream(URL("remote:///hang.dat"), Stream::StreamMode::Read, nullptr);
    // The fake clock is taken out right after the open, ahead of the checks, so that no later test
    // runs on it.
    KIV::System::OSLayer::SetTimeSource(nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(log.Contains("Remote stream"));
}
