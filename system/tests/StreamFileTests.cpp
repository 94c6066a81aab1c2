// Local files through StreamFile and the "file" protocol, on real files in a fresh folder.
#include "system/StreamFile.h"
#include "system/FileUtilities.h"
#include "system/StreamProtocolFile.h"

#include "core/StreamListener.h"
#include "core/StreamLocator.h"
#include "core/URL.h"
#include "core/tests/LogCapture.h"
#include "core/tests/SyscallFault.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using KIV::Core::Stream;
using KIV::Core::StreamLocator;
using KIV::Core::URL;
using KIV::Core::Testing::FaultCall;
using KIV::System::StreamFile;

// The releases flag decides who owns the stream after a callback. When it is true, each callback
// drops the creator's reference, so the test must not touch the stream afterwards. When it is
// false, the test keeps that reference and has to release it itself. What a test wants to know is
// copied into the fields, which outlive the stream.
class RecordingListener : public KIV::Core::StreamListener
{
public:
    // Takes the stream's reference as its owner and releases it, as the resource manager does.
    void OnStreamOpen(Stream* stream) override
    {
        opened++;
        // The mode is a set of bits, so a stream opened with Read and Remote is read here too,
        // while one opened for writing or appending leaves firstBytes empty.
        if (stream->GetStreamMode() & Stream::StreamMode::Read) {
            char buffer[64] = {};
            // At most 63 bytes are taken, and assign gets the count, so a zero byte inside the
            // content would not cut the recorded string short.
            const unsigned count = stream->Read(buffer, sizeof(buffer) - 1);
            firstBytes.assign(buffer, count);
        }
        // Releasing comes last because it may delete the stream, and nothing after this line may
        // use the pointer.
        if (releases) {
            stream->RemoveReference();
        }
    }
    void OnStreamError(Stream* stream, Stream::StreamError error) override
    {
        errors.push_back(int(error));
        // A failed open also leaves a reference to drop; without this, a stream that reports an
        // error would leak when its creator hands ownership to the listener.
        if (releases) {
            stream->RemoveReference();
        }
    }

    bool releases = true;   // false: the test keeps the creator's reference
    int opened = 0;
    std::vector<int> errors;
    std::string firstBytes;
};

// Each test runs with a fresh folder as its working directory, so the short relative names in the
// tests and the files made by the helpers meet there.
class StreamFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        folder = temporary.Path().string();
        // The working directory belongs to the whole process, so the old one is kept here and put
        // back in TearDown for whatever runs next.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // This runs before the fixture's members are destroyed, so the process has left the folder
        // by the time the object holding it goes away.
        std::filesystem::current_path(previous);
    }
    // Replaces any earlier content. The stream closes when the function returns, so the bytes are
    // in the file before the code under test opens it.
    static void WriteFile(const std::string& name, const std::string& content)
    {
        std::ofstream out(name, std::ios::binary);
        out << content;
    }
    // A file that can't be opened gives an empty string, just like an empty file, so a test that
    // cares about the difference has to check for existence separately.
    static std::string ReadFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Goes through the locator, which picks the protocol, rather than making a StreamFile
    // directly. With a listener that releases, the returned pointer may already be dead and can
    // only be compared with null.
    static Stream* Open(const char* url, Stream::StreamMode mode, KIV::Core::StreamListener* listener = nullptr)
    {
        return StreamLocator::OpenStream(URL(url), mode, listener);
    }

    KIV::Core::Testing::TemporaryFolder temporary{"kiv-streamfile"};
    std::string folder;
    std::filesystem::path previous;
};

}

TEST_F(StreamFileTest, UsageExample)
{
    // A program writes its own new file with a StreamFile...
    auto* writer = new StreamFile();
    ASSERT_TRUE(writer->Open(URL("profile.txt"), Stream::StreamMode::Write));
    EXPECT_EQ(writer->Write("Settler", 7), 7u);
    writer->RemoveReference();   // closes and deletes
    EXPECT_EQ(ReadFile("profile.txt"), "Settler");

    // ...and reads it back through the "file" protocol, which a plain path selects.
    Stream* reader = Open("profile.txt", Stream::StreamMode::Read);
    ASSERT_NE(reader, nullptr);
    // The buffer is zeroed and larger than the content, so the bytes behind the seven that are
    // read end the string.
    char buffer[16] = {};
    // Asking for 16 bytes with only 7 there makes this read run into the end of the file, which is
    // why IsEOS is true right after it.
    EXPECT_EQ(reader->Read(buffer, sizeof(buffer)), 7u);
    EXPECT_EQ(std::string(buffer), "Settler");
    EXPECT_TRUE(reader->IsEOS());
    reader->RemoveReference();
}

TEST_F(StreamFileTest, FileNames)
{
    std::filesystem::create_directories("data/sprites");
    // On a POSIX file system a colon is an ordinary character, so this makes a folder literally
    // named "d:" that the "d|" case can find.
    std::filesystem::create_directories("d:/dir");
    WriteFile("data/sprites/tree.tga", "tree");
    WriteFile("noextension", "bare");
    WriteFile("archive.tar.gz", "archive");
    WriteFile("d:/dir/file.txt", "drive");
    WriteFile("Case.txt", "upper");
    WriteFile((folder + "/absolute.txt").c_str(), "absolute");

    struct Case
    {
        const char* name;
        std::string url;
        const char* content;   // null: must not open
    };
    const std::vector<Case> cases = {
        {"relative path", "data/sprites/tree.tga", "tree"},
        {"no extension opens the name without a dot", "noextension", "bare"},
        {"last dot splits the extension", "archive.tar.gz", "archive"},
        {"bar for a drive colon", "d|/dir/file.txt", "drive"},
        {"absolute path", folder + "/absolute.txt", "absolute"},
        {"names are case-sensitive", "case.txt", nullptr},
        {"missing file", "data/sprites/cow.tga", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream* stream = Open(c.url.c_str(), Stream::StreamMode::Read);
        // A null content marks a name that must fail. The loop moves on before the stream is used,
        // since there is none to read or release.
        if (!c.content) {
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        ASSERT_NE(stream, nullptr);
        char buffer[32] = {};
        stream->Read(buffer, sizeof(buffer) - 1);
        EXPECT_EQ(std::string(buffer), c.content);
        stream->RemoveReference();
    }
}

TEST_F(StreamFileTest, Modes)
{
    struct Case
    {
        const char* name;
        int mode;
        bool opens;
        const char* after;     // the file after writing "new" (a mode that opens)
    };
    // The table shows the rule: exactly one of Read, Write and Append must be set, and Remote
    // neither helps nor hurts. Read with Remote opens, Remote alone does not, and any two of the
    // three together are refused.
    const std::vector<Case> cases = {
        {"write truncates", int(Stream::StreamMode::Write), true, "new"},
        {"append appends", int(Stream::StreamMode::Append), true, "oldnew"},
        {"read", int(Stream::StreamMode::Read), true, "old"},
        {"remote bit is ignored", Stream::StreamMode::Read | Stream::StreamMode::Remote, true, "old"},
        {"no mode", 0, false, "old"},
        {"write and read", Stream::StreamMode::Write | Stream::StreamMode::Read, false, "old"},
        {"write and append", Stream::StreamMode::Write | Stream::StreamMode::Append, false, "old"},
        {"all three", 7, false, "old"},
        {"remote alone", int(Stream::StreamMode::Remote), false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is reset for each case, so a refused mode that truncated it anyway would show
        // up as something other than "old".
        WriteFile("f.dat", "old");
        RecordingListener listener;
        // The test goes on using the stream after Open, so the listener must not drop the only
        // reference.
        listener.releases = false;
        auto* stream = new StreamFile();
        stream->AttachListener(&listener);
        EXPECT_EQ(stream->Open(URL("f.dat"), Stream::StreamMode(c.mode)), c.opens);
        if (c.opens) {
            EXPECT_EQ(listener.opened, 1);   // the listener released its reference
            // This also runs for the read modes, where the expected content "old" shows that
            // writing to a stream opened for reading changes nothing.
            stream->Write("new", 3);
            // The stream is released before the file is read back below, so the comparison sees
            // the content after the close.
            stream->RemoveReference();
        } else {
            EXPECT_EQ(listener.opened, 0);
            // A bad mode is refused silently: Open returns false and the mode stays 0, but no
            // error callback follows. A file that fails to open does cause one.
            EXPECT_TRUE(listener.errors.empty());
            EXPECT_EQ(stream->GetStreamMode(), 0);
            stream->RemoveReference();
        }
        EXPECT_EQ(ReadFile("f.dat"), c.after);
    }
}

TEST_F(StreamFileTest, ProtocolOpensOnlyExistingFiles)
{
    // Writing through the protocol fails for a new file, so no file is made...
    RecordingListener listener;
    // The refusal comes as a null result alone. Neither callback is called, so a caller that
    // relies on its listener would hear nothing about a missing file.
    EXPECT_EQ(Open("new.txt", Stream::StreamMode::Write, &listener), nullptr);
    EXPECT_EQ(listener.opened, 0);
    EXPECT_TRUE(listener.errors.empty());
    EXPECT_FALSE(std::filesystem::exists("new.txt"));

    // ...and succeeds, truncating it, for one that exists.
    WriteFile("old.txt", "a longer old content");
    Stream* stream = Open("old.txt", Stream::StreamMode::Write);
    ASSERT_NE(stream, nullptr);
    // Five bytes over a file of twenty show the truncation: had the old content stayed, the result
    // would be "shortger old content".
    stream->Write("short", 5);
    stream->RemoveReference();
    EXPECT_EQ(ReadFile("old.txt"), "short");
}

TEST_F(StreamFileTest, ListenerOwnsTheStream)
{
    WriteFile("owned.txt", "RIFF....");
    RecordingListener listener;
    // The listener heard the open and released the stream already: the result only says yes.
    EXPECT_NE(Open("owned.txt", Stream::StreamMode::Read, &listener), nullptr);
    EXPECT_EQ(listener.opened, 1);
    // These bytes were read inside the callback, the last moment at which the stream was sure to
    // exist.
    EXPECT_EQ(listener.firstBytes, "RIFF....");
}

TEST_F(StreamFileTest, ExistingFileThatCannotOpen)
{
    // Root ignores permissions, so a directory stands for a file that exists but won't open.
    std::filesystem::create_directories("folder.dat");
    struct Case
    {
        const char* name;
        Stream::StreamMode mode;
    };
    const Case cases[] = {{"write", Stream::StreamMode::Write}, {"read", Stream::StreamMode::Read}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener listener;
        // The listener keeps its default of releasing, so the failed stream's reference is dropped
        // in OnStreamError. Unlike a missing file, one that exists but can't be opened is reported
        // there.
        EXPECT_EQ(Open("folder.dat", c.mode, &listener), nullptr);
        EXPECT_EQ(listener.opened, 0);
        ASSERT_EQ(listener.errors.size(), 1u);
        EXPECT_EQ(listener.errors[0], int(Stream::StreamError::OpenFailed));

        // Without a listener the failed stream is released inside.
        EXPECT_EQ(Open("folder.dat", c.mode), nullptr);
    }
}

TEST_F(StreamFileTest, PositionLengthAndEnd)
{
    WriteFile("ten.bin", "0123456789");
    Stream* stream = Open("ten.bin", Stream::StreamMode::Read);
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};

    EXPECT_EQ(stream->Read(buffer, 4), 4u);
    EXPECT_EQ(stream->Length(), 10u);
    EXPECT_EQ(stream->Tell(), 4u);   // Length keeps the position

    // The second argument picks the origin: 0 is the start, 1 the current position and 2 the end.
    // One back from the end of ten bytes is offset 9, the digit '9'.
    EXPECT_TRUE(stream->Seek(-1, 2));
    EXPECT_EQ(stream->Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '9');
    EXPECT_FALSE(stream->IsEOS());   // the last byte was read, but no read hit the end yet
    // Only a read that finds nothing left sets the end state, so a loop that tests IsEOS before
    // reading must expect one last read of 0 bytes.
    EXPECT_EQ(stream->Read(buffer, 1), 0u);
    EXPECT_TRUE(stream->IsEOS());
    EXPECT_EQ(stream->Length(), 10u);
    EXPECT_TRUE(stream->IsEOS());    // nor does asking the length forget it

    EXPECT_TRUE(stream->Seek(2, 0));
    // Seeking clears the end state, so the stream can be read again without reopening it.
    EXPECT_FALSE(stream->IsEOS());
    // Three on from offset 2 gives 5, which the next line checks.
    EXPECT_TRUE(stream->Seek(3, 1));
    EXPECT_EQ(stream->Tell(), 5u);
    // There is no origin 3. The call fails and leaves the position at 5, as the Peek and Tell
    // below confirm.
    EXPECT_FALSE(stream->Seek(0, 3));
    // Peek hands out bytes 5 and 6 and then puts the position back, so a following Read would
    // return the same "56".
    EXPECT_EQ(stream->Peek(buffer, 2), 2u);
    EXPECT_EQ(stream->Tell(), 5u);
    EXPECT_EQ(std::string(buffer, 2), "56");

    // Truncate returns 0 on this stream and the length stays 10, so callers can't use it to
    // shorten a file opened for reading.
    EXPECT_EQ(stream->Truncate(3), 0u);
    EXPECT_EQ(stream->Length(), 10u);
    EXPECT_TRUE(stream->IsReadReady());
    EXPECT_TRUE(stream->IsWriteReady());
    stream->RemoveReference();
}

TEST_F(StreamFileTest, LengthWhileWriting)
{
    auto* stream = new StreamFile();
    ASSERT_TRUE(stream->Open(URL("grow.bin"), Stream::StreamMode::Write));
    stream->Write("abcdef", 6);
    // The length counts bytes written through the still open stream, and asking for it leaves the
    // position at the end, where the next write belongs.
    EXPECT_EQ(stream->Length(), 6u);
    EXPECT_EQ(stream->Tell(), 6u);
    stream->RemoveReference();
}

TEST_F(StreamFileTest, CopiesShareTheFile)
{
    WriteFile("shared.txt", "abcdef");
    auto* first = new StreamFile();
    ASSERT_TRUE(first->Open(URL("shared.txt"), Stream::StreamMode::Read));
    // The copy shares the open file and its position: after the first stream reads "ab", the
    // second stands at 2 and reads "cd". It lives on the stack, so it is destroyed at the end of
    // the scope, after the first has been released, and is not released by reference.
    StreamFile second(*first);
    char buffer[4] = {};
    first->Read(buffer, 2);
    EXPECT_EQ(second.Tell(), 2u);
    EXPECT_EQ(second.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    EXPECT_EQ(second.GetSourceURL().GetFileName(), first->GetSourceURL().GetFileName());
    first->RemoveReference();   // only one of them closes the file
}

TEST_F(StreamFileTest, BasePath)
{
    std::filesystem::create_directories("base/x");
    WriteFile("base/x/y.txt", "based");
    // The protocol is built by hand with the base folder "base", so "x/y.txt" can only be found as
    // "base/x/y.txt"; no such path exists in the working directory itself.
    KIV::System::StreamProtocolFile protocol(KIV::Core::String("file"), KIV::Core::String("base"), 0);
    Stream* stream = protocol.OpenStream(URL("x/y.txt"), Stream::StreamMode::Read, nullptr);
    ASSERT_NE(stream, nullptr);
    char buffer[8] = {};
    stream->Read(buffer, 5);
    EXPECT_EQ(std::string(buffer), "based");
    stream->RemoveReference();
    EXPECT_EQ(protocol.OpenStream(URL("y.txt"), Stream::StreamMode::Read, nullptr), nullptr);
}

TEST_F(StreamFileTest, OverlongNameIsNotCut)
{
    // A name cut to fit would open -- and in write mode truncate -- another file.
    const std::string shortName(200, 'n');
    // This file's name equals the first 200 characters of the long path built below, so it is what
    // a name cut at the first slash would hit.
    WriteFile(shortName, "keep");
    std::string url = shortName;
    // Each part is 200 characters, short enough for a single name on common file systems, so it is
    // the total that breaks the limit. With a PATH_MAX of 4096 the loop stops at 200 + 20 * 201 =
    // 4220 characters.
    while (url.size() < PATH_MAX + 10) {
        url += "/" + std::string(200, 'n');
    }
    url += ".txt";

    KIV::Core::Testing::LogCapture capture;
    // This listener releases the stream on the error, so the test holds no reference after Open
    // and must not release it again.
    RecordingListener listener;
    auto* stream = new StreamFile();
    stream->AttachListener(&listener);
    EXPECT_FALSE(stream->Open(URL(url.c_str()), Stream::StreamMode::Write));
    ASSERT_EQ(listener.errors.size(), 1u);
    EXPECT_EQ(listener.errors[0], int(Stream::StreamError::OpenFailed));
    EXPECT_TRUE(capture.Contains("too long"));
    EXPECT_EQ(ReadFile(shortName), "keep");
}

TEST_F(StreamFileTest, FileAttributes)
{
    WriteFile("sized.bin", std::string(1234, 'z'));
    KIV::System::FileUtilities::FileAttributes attributes;
    ASSERT_TRUE(KIV::System::FileUtilities::GetFileAttributes(attributes, URL("sized.bin")));
    struct stat status;
    ASSERT_EQ(stat("sized.bin", &status), 0);
    EXPECT_EQ(attributes.size, 1234);
    EXPECT_EQ(attributes.modificationTime, int64_t(status.st_mtime));
    EXPECT_GT(attributes.creationTime, 0);
    // The creation time may lie up to one second after the modification time before this check
    // fails.
    EXPECT_LE(attributes.creationTime, attributes.modificationTime + 1);

    EXPECT_FALSE(KIV::System::FileUtilities::GetFileAttributes(attributes, URL("absent.bin")));
    EXPECT_FALSE(KIV::System::FileUtilities::GetFileAttributes(attributes, URL("")));
}

// A full disk must show where the bytes are handed over, not at a close nobody checks: the
// file system's ENOSPC comes from a seccomp filter in a child process, as a full disk gives it.
TEST_F(StreamFileTest, WritesReportWhatTheFileTook)
{
    // The lambda runs in a child process, where a failed expectation would not reach this test. It
    // therefore gathers what it saw into one string, sends that back through Report, and the
    // parent compares it.
    const auto outcome = KIV::Core::Testing::RunUnderFault({FaultCall::Write, ENOSPC}, [](int report) {
        auto* stream = new StreamFile();
        std::string seen = stream->Open(URL("full.txt"), Stream::StreamMode::Write) ? "opened" : "refused";
        seen += " " + std::to_string(stream->Write("Settler", 7));
        // The overload taking a String must report the same shortfall as the one taking a pointer
        // and a size.
        seen += " " + std::to_string(stream->Write(KIV::Core::String("again")));
        stream->RemoveReference();
        KIV::Core::Testing::Report(report, seen);
    });
    // Where the filter can't be installed the child's report means nothing, so the test is skipped
    // rather than failed.
    if (!outcome.ran) {
        GTEST_SKIP() << "no seccomp filter can be installed here";
    }
    // Only writing is made to fail, so the open still succeeds; each write then returns 0 bytes,
    // not the number it was asked for.
    EXPECT_EQ(outcome.report, "opened 0 0");
}

TEST_F(StreamFileTest, FailuresAreKeptForTheWriter)
{
    const auto outcome = KIV::Core::Testing::RunUnderFault({FaultCall::Write, ENOSPC}, [](int report) {
        auto* full = new StreamFile();
        std::string seen = full->OpenFile(KIV::Core::String("full.txt"), Stream::StreamMode::Write) ? "opened" : "refused";
        seen += " " + std::to_string(full->GetError());
        full->Write("a", 1);
        // The error is 0 after the open and holds the errno value once a write has failed, so a
        // writer can look it up later instead of checking errno at once.
        seen += " " + std::to_string(full->GetError());
        seen += full->Flush() ? " flushed" : " not flushed";
        full->RemoveReference();
        KIV::Core::Testing::Report(report, seen);
    });
    if (!outcome.ran) {
        GTEST_SKIP() << "no seccomp filter can be installed here";
    }
    // On Linux ENOSPC is 28, which makes the expected text "opened 0 28 not flushed".
    EXPECT_EQ(outcome.report, "opened 0 " + std::to_string(ENOSPC) + " not flushed");

    auto* fine = new StreamFile();
    ASSERT_TRUE(fine->OpenFile(KIV::Core::String("fine.txt"), Stream::StreamMode::Write));
    EXPECT_EQ(fine->Write("abc", 3), 3u);
    EXPECT_TRUE(fine->Flush());
    // Close ends the file but not the object, so GetError can still be asked whether anything
    // failed, the close included. The reference is dropped afterwards.
    fine->Close();
    EXPECT_EQ(fine->GetError(), 0);
    fine->RemoveReference();
    EXPECT_EQ(ReadFile("fine.txt"), "abc");

    auto* missing = new StreamFile();
    EXPECT_FALSE(missing->OpenFile(KIV::Core::String("no/such/folder.txt"), Stream::StreamMode::Write));
    // Write mode creates a missing file but not the folders above it, so the system's ENOENT comes
    // through.
    EXPECT_EQ(missing->GetError(), ENOENT);
    missing->RemoveReference();
}

// A FIFO with nothing at its other end would hold an open for ever, a device or a socket is
// no file to keep: each is refused at once with one line, and the game goes on as without
// the file. Should an open wait after all, the FIFO's other end is opened a few seconds
// later, so that the test fails instead of hanging.
TEST_F(StreamFileTest, OnlyRegularFilesOpen)
{
    ASSERT_EQ(mkfifo("fifo.txt", 0644), 0) << std::strerror(errno);
    std::filesystem::create_directories("folder.txt");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The short relative name matters because sun_path is a small fixed array, which the full path
    // of a temporary folder could overflow. The bind below creates the socket's entry in the
    // folder.
    std::strcpy(address.sun_path, "socket.txt");
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);

    struct Case
    {
        const char* name;
        const char* file;
        Stream::StreamMode mode;
        const char* kind;
        bool protocol;  // opened through the "file" protocol, as the resource manager reads data
    };
    const Case cases[] = {
        {"a FIFO without a writer, read", "fifo.txt", Stream::StreamMode::Read, "a FIFO", false},
        {"a FIFO without a reader, written", "fifo.txt", Stream::StreamMode::Write, "a FIFO", false},
        {"a FIFO without a reader, appended to", "fifo.txt", Stream::StreamMode::Append, "a FIFO", false},
        {"a FIFO through the protocol", "fifo.txt", Stream::StreamMode::Read, "a FIFO", true},
        {"a directory, read", "folder.txt", Stream::StreamMode::Read, "a directory", false},
        {"a character device, read", "/dev/zero", Stream::StreamMode::Read, "a character device", false},
        {"a character device, written", "/dev/null", Stream::StreamMode::Write, "a character device", false},
        {"a socket, read", "socket.txt", Stream::StreamMode::Read, "a socket", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::condition_variable changed;
        bool returned = false;
        std::thread rescue([&]() {
            // The predicate is checked under the lock, so a result that arrives before this thread
            // starts waiting is not missed. The wait gives false only when five seconds pass with
            // the open still blocked.
            std::unique_lock<std::mutex> hold(lock);
            // Opened and closed at once: a reader let through then reads the end of the file.
            if (!changed.wait_for(hold, std::chrono::seconds(5), [&]() { return returned; })) {
                // On Linux, opening a FIFO for both reading and writing does not wait for a peer,
                // and it supplies the reader or the writer that a stuck open is waiting for.
                const int other = open(c.file, O_RDWR | O_NONBLOCK);
                if (other >= 0) {
                    close(other);
                }
            }
        });
        KIV::Core::Testing::LogCapture capture;
        RecordingListener listener;
        // Through the protocol the test never owns the stream, so the listener has to release it.
        // When opened directly, the test keeps its reference in order to ask for GetError
        // afterwards.
        listener.releases = c.protocol;
        StreamFile* stream = c.protocol ? nullptr : new StreamFile();
        if (stream) {
            stream->AttachListener(&listener);
        }
        const bool opened =
            stream ? stream->OpenFile(KIV::Core::String(c.file), c.mode) : Open(c.file, c.mode, &listener) != nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Set under the same mutex the waiting thread uses, so the change can't slip in
            // between its check and its sleep.
            returned = true;
        }
        changed.notify_all();
        // The thread is joined before the checks, because an ASSERT that fails returns from the
        // test, and destroying a thread that is still joinable ends the program. The join also
        // keeps the captured local variables alive long enough.
        rescue.join();
        EXPECT_FALSE(opened);
        if (stream) {
            EXPECT_NE(stream->GetError(), 0);
            stream->RemoveReference();
        }
        EXPECT_EQ(listener.opened, 0);
        ASSERT_EQ(listener.errors.size(), 1u);
        EXPECT_EQ(listener.errors[0], int(Stream::StreamError::OpenFailed));
        // Exactly one line per refusal: none would hide the cause, and several would mean that
        // more than one layer reports the same failure.
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].text.find(c.file), std::string::npos) << capture.lines[0].text;
        EXPECT_NE(capture.lines[0].text.find(std::string(c.kind) + ", not a regular file"), std::string::npos)
            << capture.lines[0].text;
    }
    close(listening);
}

// OpenFile takes the name as it stands, where Open reads a URL and turns "|" into ":".
TEST_F(StreamFileTest, OpenFileTakesTheNameAsItStands)
{
    std::filesystem::create_directories("a|b");
    // Both folders exist with different content, so a name that was translated would still open
    // but return "colon" instead of "bar".
    std::filesystem::create_directories("a:b");
    WriteFile("a|b/x.txt", "bar");
    WriteFile("a:b/x.txt", "colon");
    WriteFile("q?1", "query");
    // In a URL a question mark starts the query, so "q?1" can be found only if the name is not
    // parsed as one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a|b/x.txt", "bar"}, {"q?1", "query"}, {folder + "/a|b/x.txt", "bar"}};
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        auto* stream = new StreamFile();
        ASSERT_TRUE(stream->OpenFile(KIV::Core::String(name.c_str()), Stream::StreamMode::Read));
        KIV::Core::String text;
        stream->Read(text, 64);
        // The text is built from pointer and length, so the comparison covers exactly the bytes
        // that were read, with 64 as the upper limit.
        EXPECT_EQ(std::string(text.CString(), text.Length()), content);
        stream->RemoveReference();
    }
}
