// The remote-file cache in a real folder under /tmp: the fetch rules, verification, caching,
// generated names, invalidation, flushing, the table of contents across restarts, and the
// cases where the cache must neither lose a good copy nor record a bad one.
#include "extension/CacheManager.h"

#include "extension/StreamCachedFile.h"
#include "extension/tests/RemoteFilePeer.h"

#include "core/Stream.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace KIV::Extension;
using KIV::Core::Log;
using KIV::Core::Stream;
using KIV::Core::String;
using KIV::Core::URL;
using KIV::Core::Testing::LogCapture;
using KIV::Extension::Testing::ReadFile;
using KIV::Extension::Testing::TemporaryFolder;
using KIV::Extension::Testing::WriteFile;

namespace
{

// The clock reading that FixedTime hands to the cache. Generated file names begin with it, which
// makes them predictable, for example "1234.0".
unsigned fixedSeconds = 1234;

unsigned FixedTime()
{
    return fixedSeconds;
}

// Starts the cache in a fresh folder and stops it at the end of the test.
struct CacheScope
{
    explicit CacheScope(bool force = false) { started = CacheManager::Startup(URL(folder.Directory().c_str()), force); }
    ~CacheScope()
    {
        // The time source is static state of the manager, so it is reset here; otherwise one
        // test's fixed clock would carry over into the next.
        CacheManager::Shutdown();
        CacheManager::SetTimeSource(nullptr);
    }
    // Keeps the folder, so the new run reads the table the previous one left. Tests use it to
    // check what reached the disk and to switch the force mode, which is set at Startup.
    bool Restart(bool force)
    {
        CacheManager::Shutdown();
        return CacheManager::Startup(URL(folder.Directory().c_str()), force);
    }

    // Members are destroyed after the destructor's body, so the folder still exists while Shutdown
    // runs.
    TemporaryFolder folder;
    bool started = false;
};

// Caches the bytes under the key and returns the generated file name.
std::string Store(const char* key, const char* hash, int revision, const std::string& bytes)
{
    StreamCachedFile* file = CacheManager::Cache(key, hash, revision);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return std::string();
    }
    const std::string name = file->GetFileName().CString();
    file->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file->RemoveReference();  // closing records it
    return name;
}

// The cached copy's bytes, or "<null>" when Fetch gives none.
std::string FetchText(const char* key, const char* hash, int revision)
{
    Stream* stream = CacheManager::Fetch(key, hash, revision);
    if (stream == nullptr) {
        // The marker tells a missing copy from an empty one, which would give an empty string.
        return "<null>";
    }
    String text;
    stream->Read(text, stream->Length());
    stream->RemoveReference();
    return text.CString();
}

}

TEST(CacheManager, UsageExample)
{
    CacheScope cache;
    ASSERT_TRUE(cache.started);
    EXPECT_TRUE(cache.folder.Exists("cache.xml"));  // an empty folder gets an empty table

    const std::string name = Store("d/f.dat", "abc", 3, "hello");
    EXPECT_TRUE(cache.folder.Exists(name));
    EXPECT_EQ(FetchText("d/f.dat", "", -1), "hello");

    String hash;
    int revision = 0;
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("d/f.dat", &hash, &revision));
    EXPECT_EQ(std::string(hash.CString()), "abc");
    EXPECT_EQ(revision, 3);
}

TEST(CacheManager, FetchRules)
{
    // Each row asks for the one copy stored below, hash "h" and revision 3. Without force a copy
    // serves when its revision is at least the one asked for and the hash agrees or is empty: 2
    // and 3 open it, 4 does not. With force only the empty hash together with -1 gets it.
    struct Case
    {
        const char* name;
        bool force;
        const char* hash;
        int revision;
        bool opens;
    };
    const Case cases[] = {
        {"an older revision is served", false, "h", 2, true},
        {"an empty hash matches any", false, "", 3, true},
        {"a newer revision is not", false, "h", 4, false},
        {"another hash is not, whatever the revision", false, "other", -1, false},
        {"an empty hash and -1 take any copy", false, "", -1, true},
        {"the unknown key", false, "", -1, false},
        {"force: a revision is never current", true, "", 3, false},
        {"force: a hash never matches", true, "h", -1, false},
        {"force: -1 still takes any copy", true, "", -1, true},
    };
    CacheScope cache;
    ASSERT_TRUE(cache.started);
    Store("k", "h", 3, "body");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The copy is stored once, before the loop, so each row also depends on its entry
        // surviving the restarts before it.
        ASSERT_TRUE(cache.Restart(test.force));
        // The row for the unknown key is picked out by its name, so renaming that row means
        // changing this comparison too. The std::string makes it compare text rather than
        // pointers.
        const char* key = std::string(test.name) == "the unknown key" ? "nothing" : "k";
        EXPECT_EQ(FetchText(key, test.hash, test.revision), test.opens ? "body" : "<null>");
    }
}

TEST(CacheManager, Verification)
{
    CacheScope cache;
    const std::string name = Store("k", "h", 1, "twelve bytes");
    const std::string other = Store("gone", "", 1, "x");
    // The file is removed behind the cache's back, so the entry remains in the table without its
    // file.
    std::filesystem::remove(cache.folder.Path(other));

    struct Case
    {
        const char* name;
        const char* key;
        bool valid;
    };
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("k", nullptr, nullptr));
    // The recorded size is 12 and the file now holds 11 bytes, so the lengths disagree.
    WriteFile(cache.folder.Path(name), "eleven byte");  // damaged on disk
    const Case cases[] = {
        {"a length that differs from the recorded size", "k", false},
        {"a missing file", "gone", false},
        {"an unknown key", "unknown", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // These marker values show that a failed verification leaves both outputs as they were.
        String hash("untouched");
        int revision = 77;
        EXPECT_EQ(CacheManager::VerifyCacheEntry(test.key, &hash, &revision), test.valid);
        EXPECT_EQ(std::string(hash.CString()), "untouched");
        EXPECT_EQ(revision, 77);
    }
    // With the 12 bytes back the entry is valid again, so the failed check did not remove it from
    // the table.
    WriteFile(cache.folder.Path(name), "twelve bytes");
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("k", nullptr, nullptr));
    ASSERT_TRUE(cache.Restart(true));
    EXPECT_FALSE(CacheManager::VerifyCacheEntry("k", nullptr, nullptr));  // force: never valid
}

TEST(CacheManager, CachingAKeyAgainReplacesItsCopy)
{
    CacheScope cache;
    const std::string first = Store("k", "h1", 1, "first");
    const std::string second = Store("k", "h2", 2, "second copy");
    EXPECT_NE(first, second);                    // written beside the good copy...
    EXPECT_FALSE(cache.folder.Exists(first));    // ...which goes once the new one is recorded
    EXPECT_EQ(FetchText("k", "h2", 2), "second copy");
    EXPECT_EQ(FetchText("k", "h1", -1), "<null>");

    // A download that is thrown away leaves the recorded copy as it was.
    StreamCachedFile* partial = CacheManager::Cache("k", "h3", 3);
    ASSERT_NE(partial, nullptr);
    const std::string partialName = partial->GetFileName().CString();
    partial->Write("trunc", 5);
    partial->Discard();
    // Releasing the stream closes it once more; after Discard this must not record the file, which
    // the fetch below confirms.
    partial->RemoveReference();
    EXPECT_FALSE(cache.folder.Exists(partialName));
    EXPECT_EQ(FetchText("k", "", -1), "second copy");
    String hash;
    int revision = 0;
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("k", &hash, &revision));
    // Still 2, the revision of the recorded copy, not the 3 of the discarded download.
    EXPECT_EQ(revision, 2);
}

TEST(CacheManager, GeneratedNames)
{
    CacheScope cache;
    CacheManager::SetTimeSource(&FixedTime);
    // A name is the clock's seconds, a dot and a counter. The clock stands still here, so only the
    // counter can keep the names apart.
    EXPECT_EQ(Store("a", "", 0, "a"), "1234.0");
    EXPECT_EQ(Store("b", "", 0, "b"), "1234.1");  // the same second: the counter differs
    // This file takes the name the counter would give next, so the cache has to move on from 2 to
    // 3 instead of overwriting it.
    WriteFile(cache.folder.Path("1234.2"), "someone else's");
    EXPECT_EQ(Store("c", "", 0, "c"), "1234.3");  // a name whose file exists is skipped
    EXPECT_EQ(ReadFile(cache.folder.Path("1234.2")), "someone else's");
}

TEST(CacheManager, ClosingTwiceRecordsOnce)
{
    CacheScope cache;
    StreamCachedFile* file = CacheManager::Cache("k", "", 1);
    ASSERT_NE(file, nullptr);
    file->Write("abc", 3);
    file->Close();
    file->Close();           // nothing left to record
    file->RemoveReference(); // closes once more on release
    EXPECT_EQ(FetchText("k", "", -1), "abc");
    EXPECT_TRUE(CacheManager::VerifyCacheEntry("k", nullptr, nullptr));
}

TEST(CacheManager, Invalidation)
{
    CacheScope cache;
    const std::string name = Store("k", "", 1, "abc");
    EXPECT_TRUE(CacheManager::InvalidateCacheEntry("k"));
    EXPECT_FALSE(cache.folder.Exists(name));
    // The first call removed both entry and file, so a second one finds nothing and says so.
    EXPECT_FALSE(CacheManager::InvalidateCacheEntry("k"));
    EXPECT_EQ(FetchText("k", "", -1), "<null>");  // the index of an emptied table finds nothing

    // The same key cached again after its last entry went.
    Store("k", "", 2, "again");
    EXPECT_EQ(FetchText("k", "", -1), "again");
    // Only the recorded revision changes, from 2 to 5, and the bytes stay. A fetch asking for 5
    // then succeeds, where a recorded 2 would have been too old.
    EXPECT_TRUE(CacheManager::UpdateCacheEntryRevision("k", 5));
    EXPECT_EQ(FetchText("k", "", 5), "again");
    EXPECT_FALSE(CacheManager::UpdateCacheEntryRevision("unknown", 5));
}

TEST(CacheManager, FlushForgetsEntriesButKeepsFiles)
{
    CacheScope cache;
    const std::string name = Store("k", "", 1, "abc");
    CacheManager::FlushCache();
    EXPECT_EQ(FetchText("k", "", -1), "<null>");
    EXPECT_TRUE(cache.folder.Exists(name));
    // The restart reads the table from disk, so an entry that was dropped only in memory would
    // come back here.
    ASSERT_TRUE(cache.Restart(false));
    EXPECT_EQ(FetchText("k", "", -1), "<null>");  // the emptied table was written
}

TEST(CacheManager, TheTableOutlivesARestart)
{
    CacheScope cache;
    // The hash holds the characters that have a meaning in XML. Written without escaping, they
    // would spoil the table, and the restart would not give this entry back.
    Store("d/f.dat", "h<&>\"'", 4, "kept");
    Store("other", "", 1, "second");
    ASSERT_TRUE(cache.Restart(false));
    EXPECT_EQ(FetchText("d/f.dat", "h<&>\"'", 4), "kept");
    EXPECT_EQ(FetchText("other", "", -1), "second");
    EXPECT_FALSE(cache.folder.Exists("cache.xml.tmp"));  // written aside, then renamed over
}

TEST(CacheManager, AnUnreadableTableGivesAFreshCache)
{
    CacheScope cache;
    Store("k", "", 1, "abc");
    // The cache is stopped before its table is overwritten, so the next Startup is the one that
    // meets the damaged text, whose elements are left unclosed.
    CacheManager::Shutdown();
    WriteFile(cache.folder.Path("cache.xml"), "<CacheTOC><entries>");
    ASSERT_TRUE(CacheManager::Startup(URL(cache.folder.Directory().c_str()), false));
    EXPECT_EQ(FetchText("k", "", -1), "<null>");
}

TEST(CacheManager, ADirectoryWithoutItsSlashNamesTheParentForTheFiles)
{
    TemporaryFolder folder;
    // The last part of the path is created as a folder, but the cache's files are placed by the
    // text up to the last slash: the table lands at root/cache.xml, beside the folder.
    const std::string directory = folder.root + "/cache";  // no trailing "/"
    ASSERT_TRUE(CacheManager::Startup(URL(directory.c_str()), false));
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_TRUE(std::filesystem::exists(folder.root + "/cache.xml"));
    EXPECT_FALSE(std::filesystem::exists(directory + "/cache.xml"));
    CacheManager::Shutdown();
}

TEST(CacheManager, AFolderThatCannotBeMadeStartsNothing)
{
    TemporaryFolder folder;
    // A plain file stands where a parent folder is needed, so creating the directory fails with
    // ENOTDIR, the errno 20 in the expected message.
    WriteFile(folder.root + "/file", "a file, not a folder");
    const std::string directory = folder.root + "/file/cache/";
    LogCapture log;
    EXPECT_FALSE(CacheManager::Startup(URL(directory.c_str()), false));
    EXPECT_FALSE(CacheManager::IsStarted());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "kiv.extension");
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_EQ(log.lines[0].text, "Unable to create or find the cache directory " + directory + ", errno: 20\n\n");
    // Every operation answers as for an unknown key.
    EXPECT_EQ(CacheManager::Fetch("k", "", -1), nullptr);
    EXPECT_EQ(CacheManager::Cache("k", "", 1), nullptr);
    EXPECT_FALSE(CacheManager::VerifyCacheEntry("k", nullptr, nullptr));
    EXPECT_FALSE(CacheManager::InvalidateCacheEntry("k"));
    // There is no result to check: the call only has to return when no cache is started.
    CacheManager::FlushCache();
}

TEST(CacheManager, StartedOnce)
{
    CacheScope cache;
    TemporaryFolder other;
    KIV::Core::Testing::LogCapture log;
    EXPECT_FALSE(CacheManager::Startup(URL(other.Directory().c_str()), false));
    // The refusal comes before the folder is made, so the second Startup leaves no trace on disk.
    EXPECT_FALSE(std::filesystem::exists(other.Directory()));
    EXPECT_TRUE(log.Contains("The cache manager is already started: Shutdown must come first."));
}

TEST(CacheManager, ThreadsShareTheCache)
{
    CacheScope cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                // Four threads walk over six keys from different starting points, so they meet on
                // the same key at different times: thread 0 uses k3 at i = 3, thread 3 at i = 0.
                const std::string key = "k" + std::to_string((t + i) % 6);
                const std::string body = key + " from " + std::to_string(t);
                Store(key.c_str(), "", i, body);
                // The result is ignored because another thread may have replaced or invalidated
                // the key since the Store above.
                FetchText(key.c_str(), "", -1);
                CacheManager::VerifyCacheEntry(key.c_str(), nullptr, nullptr);
                // True for i = 3, 10, 17 and 24, so each thread invalidates four times among its
                // 25 rounds.
                if (i % 7 == 3) {
                    CacheManager::InvalidateCacheEntry(key.c_str());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(cache.Restart(false));
    for (int k = 0; k < 6; ++k) {
        const std::string key = "k" + std::to_string(k);
        const std::string text = FetchText(key.c_str(), "", -1);
        // A key may be missing, since an invalidation can come last. A copy that is present must
        // start with its own key, which would fail if threads had mixed up their files or entries.
        if (text != "<null>") {
            EXPECT_EQ(text.rfind(key + " from ", 0), 0u) << text;
        }
    }
}

TEST(CacheManager, TheTableIsXMLThatOtherToolsRead)
{
    CacheScope cache;
    CacheManager::SetTimeSource(&FixedTime);
    // Key and hash both contain characters that need escaping, and the parser must return them
    // unchanged.
    Store("d/f.dat?a=1&b=<2>", "h<&>\"'", 4, "kept");
    // Python's own parser reads back what the cache wrote: root, member order and escaping.
    const std::string command = "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                                "e = r.find('entries')[0]; print(r.tag, e.tag, [c.tag for c in e], "
                                "[c.text for c in e])\" " + cache.folder.Path("cache.xml");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    // The pipe is closed before the assertion, so a failed read does not leave it open.
    pclose(pipe);
    ASSERT_TRUE(read);
    // Python prints the hash in single quotes and puts a backslash before its apostrophe, because
    // the text contains both kinds of quote. The last value, 4, is the length of "kept".
    EXPECT_EQ(std::string(line),
              "CacheTOC CacheTOCEntry ['key', 'hash', 'revision', 'file_name', 'size'] "
              "['d/f.dat?a=1&b=<2>', 'h<&>\"\\'', '4', '1234.0', '4']\n");
}

TEST(CacheManager, EntriesTheCacheDidNotMakeAreDropped)
{
    TemporaryFolder folder;
    std::filesystem::create_directories(folder.Directory());
    WriteFile(folder.Path("7.1"), "good");
    // The text is 15 bytes long, the size given in the two rows that point to it, so they cannot
    // be refused for a wrong length; only the file name speaks against them.
    WriteFile(folder.root + "/outside", "not the cache's");
    const char* entry = "    <CacheTOCEntry><key>%s</key><hash/><revision>1</revision><file_name>%s</file_name>"
                        "<size>%d</size></CacheTOCEntry>\n";
    std::string table = "<CacheTOC>\n  <entries>\n";
    struct Row
    {
        const char* key;
        const char* fileName;
        int size;
    };
    // Kept in a variable because the row stores only a pointer into its text.
    const std::string absolute = folder.root + "/outside";
    // Only the first row is acceptable. The others have a path leading out of the folder, an
    // absolute path, an empty key, a key already taken by the first row, and the name of the table
    // itself.
    const Row rows[] = {
        {"good", "7.1", 4},
        {"escape", "../outside", 15},
        {"absolute", absolute.c_str(), 15},
        {"", "7.2", 0},
        {"good", "7.3", 0},
        {"named", "cache.xml", 0},
    };
    for (const Row& row : rows) {
        char text[512];
        std::snprintf(text, sizeof(text), entry, row.key, row.fileName, row.size);
        table += text;
    }
    table += "  </entries>\n</CacheTOC>\n";
    WriteFile(folder.Path("cache.xml"), table);

    // The capture begins before Startup because the entries are checked, and the warnings logged,
    // while the table is read.
    LogCapture log;
    ASSERT_TRUE(CacheManager::Startup(URL(folder.Directory().c_str()), false));
    EXPECT_EQ(FetchText("good", "", -1), "good");
    EXPECT_EQ(FetchText("escape", "", -1), "<null>");
    EXPECT_EQ(FetchText("absolute", "", -1), "<null>");
    EXPECT_EQ(FetchText("named", "", -1), "<null>");
    // The dropped entry is unknown to the cache, so invalidating it deletes nothing and the file
    // outside the folder keeps its text.
    EXPECT_FALSE(CacheManager::InvalidateCacheEntry("escape"));
    EXPECT_EQ(ReadFile(folder.root + "/outside"), "not the cache's");
    int warnings = 0;
    for (const KIV::Core::Testing::LoggedLine& line : log.lines) {
        warnings += line.type == Log::Warning && line.channel == "kiv.extension" ? 1 : 0;
    }
    // One warning for each of the five dropped rows.
    EXPECT_EQ(warnings, 5);
    EXPECT_TRUE(log.Contains("Dropping the cache entry for 'escape' (file '../outside')"));
    CacheManager::Shutdown();
}
