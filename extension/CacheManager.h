// A disk cache for downloaded files: one folder holding each file under a generated name
// ("%u.%u": seconds and a counter) and a table of contents, "cache.xml", recording each
// file's key (the remote path it was fetched under), the server's content hash, a revision
// and its size. The table on disk is rewritten after every change, through a temporary file
// renamed over the old one, so a crash never leaves it half written.
//
//     CacheManager::Startup(URL("/home/me/.cache/game/"), false);   // the folder ends in "/"
//     Reference<Stream> copy = AdoptReference(CacheManager::Fetch("d/f.dat", "", -1));  // any copy, or null
//     Reference<StreamCachedFile> file = AdoptReference(CacheManager::Cache("d/f.dat", hash, 3));
//     file->Write(data, n);
//     file.Reset();                                                  // recorded as it closes
//
// The directory's text names the folder and each file's URL is that URL with its file name
// replaced: a directory without the trailing "/" names its parent folder for the files.
// Every operation is safe from any thread (one lock serialises them), but Startup, Shutdown
// and FlushCache must not run while downloads are writing into the cache.
#pragma once

#include "extension/Export.h"

#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

#include <mutex>

namespace KIV::Extension
{

class CacheTOC;
class StreamCachedFile;

class KIV_EXTENSION_API CacheManager
{
public:
    // False (logged) when the manager already exists, or when neither the table of contents
    // can be read nor a new cache be made in the folder; the manager is then not started.
    // force_refresh: every verification fails and fetches ignore stored hashes and revisions.
    static bool Startup(const KIV::Core::URL& directory, bool force_refresh);
    static void Shutdown();  // the table is not written again
    static bool IsStarted();

    // The cached copy of the key opened for reading, or null. An empty hash matches any
    // stored hash; the stored revision must be at least the one asked for, and -1 accepts
    // any revision (even under force_refresh). The caller releases the stream.
    static KIV::Core::Stream* Fetch(const KIV::Core::String& key, const KIV::Core::String& hash, int revision);

    // A new cache file open for writing, always under a fresh name so the earlier copy of
    // the key stays good until the new one is recorded: releasing (closing) the stream
    // records it and removes the earlier copy's file; StreamCachedFile::Discard drops it.
    // Null when the file cannot be made. The caller releases the stream.
    static StreamCachedFile* Cache(const KIV::Core::String& key, const KIV::Core::String& hash, int revision);

    // True when the key's file is there with its recorded size; fills the outputs given.
    // Always false under force_refresh.
    static bool VerifyCacheEntry(const KIV::Core::String& key, KIV::Core::String* hash, int* revision);
    // Deletes the key's file and entry; false when the key has none.
    static bool InvalidateCacheEntry(const KIV::Core::String& key);
    static bool UpdateCacheEntryRevision(const KIV::Core::String& key, int revision);
    // Forgets every entry; the files stay in the folder.
    static void FlushCache();

    // Seconds for generated names; null restores the calendar clock. For tests.
    using TimeSource = unsigned int (*)();
    static void SetTimeSource(TimeSource source);

private:
    friend class StreamCachedFile;

    CacheManager(const KIV::Core::URL& directory, bool force_refresh);
    ~CacheManager();

    KIV::Core::URL GenerateCacheURL(const KIV::Core::String& name) const;
    KIV::Core::Stream* OpenCacheFile(const KIV::Core::String& name) const;
    bool ReadTOC();
    bool WriteTOC();
    KIV::Core::String GenerateCacheFileName();
    bool CreateCache();
    static void WriteComplete(StreamCachedFile* file, unsigned int length);
    static void DropUnsafeEntries(CacheTOC* table);

    static CacheManager* instance;
    static std::recursive_mutex lock;  // guards the instance and everything it holds
    static TimeSource timeSource;

    bool force_refresh = false;
    KIV::Core::URL directory;
    unsigned int counter = 0;
    CacheTOC* toc = nullptr;  // owned
};

}
