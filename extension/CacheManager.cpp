/*
 * Keeps downloaded files in one folder and a table naming them, held in memory and saved whole
 * after each change. The static calls take one lock and work on the single instance, which Startup
 * fills from the saved table or, failing that, with an empty one. Cache hands out a file the table
 * does not know yet; as that file closes, WriteComplete enters it, saves the table and deletes the
 * copy it replaces. Fetch and VerifyCacheEntry go the other way, from key to entry to open file.
 * Streams are returned holding a reference that the caller must release.
 */
#include "extension/CacheManager.h"

#include "extension/CacheTOC.h"
#include "extension/StreamCachedFile.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "serial/SerialiserXML.h"
#include "system/StreamFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace KIV::Extension
{

using KIV::Core::AdoptReference;
using KIV::Core::Log;
using KIV::Core::Reference;
using KIV::Core::Stream;
using KIV::Core::String;
using KIV::Core::URL;

namespace
{

// Neither name starts with a digit, so IsCacheFileName refuses both and no entry can name the
// table itself.
const char* const TOC_NAME = "cache.xml";
const char* const TOC_TEMPORARY_NAME = "cache.xml.tmp";

unsigned int CalendarSeconds()
{
    return static_cast<unsigned int>(static_cast<unsigned long long>(std::time(nullptr)) & 0xFFFFFFFFull);
}

// Only names of the form the cache makes ("%u.%u"): a table edited by hand or by another
// program must not point the cache at files outside its folder to open, overwrite or delete.
bool IsCacheFileName(const String& name)
{
    const char* text = name.CString();
    int digitsBefore = 0;
    while (*text >= '0' && *text <= '9') {
        ++text;
        ++digitsBefore;
    }
    if (digitsBefore == 0 || *text != '.') {
        return false;
    }
    ++text;
    int digitsAfter = 0;
    while (*text >= '0' && *text <= '9') {
        ++text;
        ++digitsAfter;
    }
    // "1700.12" passes, while "1700.", ".12", "1.2.3" and "../1.2" fail.
    return digitsAfter > 0 && *text == '\0';
}

}

// Entries read from the file are checked before they are used: a name the cache did not
// make, an entry without a key, or a second entry for a key is dropped with a warning.
void CacheManager::DropUnsafeEntries(CacheTOC* table)
{
    std::vector<Reference<CacheTOCEntry>>& entries = table->entries;
    std::vector<Reference<CacheTOCEntry>> kept;
    for (Reference<CacheTOCEntry>& entry : entries) {
        if (!entry) {
            continue;
        }
        bool duplicate = false;
        // Only kept entries count: if the first entry for a key is dropped for its file name, a
        // later good one still gets in. Of two good ones the first wins.
        for (const Reference<CacheTOCEntry>& earlier : kept) {
            duplicate = duplicate || earlier->key == entry->key.CString();
        }
        if (entry->key.Empty() || duplicate || !IsCacheFileName(entry->file_name)) {
            Log::Message("kiv.extension", Log::Warning,
                         "Dropping the cache entry for '%s' (file '%s'): it is no entry this cache makes.",
                         entry->key.CString(), entry->file_name.CString());
            entry.Reset();
            continue;
        }
        kept.push_back(std::move(entry));
    }
    entries.swap(kept);
}

CacheManager* CacheManager::instance = nullptr;
// Recursive, so a thread already inside one operation can enter another, such as WriteComplete,
// without blocking itself.
std::recursive_mutex CacheManager::lock;
CacheManager::TimeSource CacheManager::timeSource = nullptr;

CacheManager::CacheManager(const URL& directory, bool force_refresh) : force_refresh(force_refresh), directory(directory)
{
}

CacheManager::~CacheManager()
{
    delete toc;
}

bool CacheManager::Startup(const URL& directory, bool force_refresh)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance != nullptr) {
        Log::Message("kiv.extension", Log::Error, "The cache manager is already started: Shutdown must come first.");
        return false;
    }
    instance = new CacheManager(directory, force_refresh);
    // An unreadable table is treated like a missing one: CreateCache starts an empty table, and
    // files already in the folder stay there without entries.
    if (!instance->ReadTOC() && !instance->CreateCache()) {
        // Without a table every later operation would have nothing to work on.
        delete instance;
        instance = nullptr;
        return false;
    }
    return true;
}

void CacheManager::Shutdown()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    delete instance;
    instance = nullptr;
}

bool CacheManager::IsStarted()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return instance != nullptr;
}

void CacheManager::SetTimeSource(TimeSource source)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    timeSource = source;
}

URL CacheManager::GenerateCacheURL(const String& name) const
{
    URL url(directory);
    url.SetFileName(name);
    return url;
}

Stream* CacheManager::OpenCacheFile(const String& name) const
{
    Reference<KIV::System::StreamFile> file = AdoptReference(new KIV::System::StreamFile());
    if (!file->Open(GenerateCacheURL(name), Stream::StreamMode::Read)) {
        return nullptr;
    }
    return file.Release();
}

Stream* CacheManager::Fetch(const String& key, const String& hash, int revision)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        return nullptr;
    }
    Reference<CacheTOCEntry> entry = AdoptReference(instance->toc->FindEntry(key));
    if (!entry) {
        return nullptr;
    }
    Stream* result = nullptr;
    // With hash "aa" and revision 3 stored, an empty hash and revision 3 opens the file, revision
    // 4 gives null, and hash "bb" gives null even with revision -1. Under force_refresh only an
    // empty hash with -1 succeeds. The recorded size is not checked here.
    const bool hashRefused = !hash.Empty() && (hash != entry->hash || instance->force_refresh);
    if (!hashRefused) {
        if ((entry->revision >= revision && !instance->force_refresh) || revision == -1) {
            result = instance->OpenCacheFile(entry->file_name);
        }
    }
    return result;
}

StreamCachedFile* CacheManager::Cache(const String& key, const String& hash, int revision)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        return nullptr;
    }
    // The name is picked and its file opened under one hold of the lock, so no other thread can be
    // given the same name in between.
    const String name = instance->GenerateCacheFileName();
    Reference<StreamCachedFile> file = AdoptReference(new StreamCachedFile(key, hash, revision, name));
    if (!file->Open(instance->GenerateCacheURL(name), Stream::StreamMode::Write)) {
        return nullptr;
    }
    return file.Release();
}

bool CacheManager::VerifyCacheEntry(const String& key, String* hash, int* revision)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr || instance->force_refresh) {
        return false;
    }
    Reference<CacheTOCEntry> entry = AdoptReference(instance->toc->FindEntry(key));
    if (!entry) {
        return false;
    }
    bool valid = false;
    if (Reference<Stream> file = AdoptReference(instance->OpenCacheFile(entry->file_name))) {
        // A file recorded at 5000 bytes but cut to 4096 fails. The sign test matters because the
        // cast turns -1 into 4294967295. Contents are not compared with the hash.
        valid = file->Length() == static_cast<unsigned>(entry->size) && entry->size >= 0;
    }
    // The outputs are written only on success, so after false they still hold the caller's values.
    if (valid) {
        if (hash != nullptr) {
            *hash = entry->hash;
        }
        if (revision != nullptr) {
            *revision = entry->revision;
        }
    }
    return valid;
}

bool CacheManager::InvalidateCacheEntry(const String& key)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        return false;
    }
    Reference<CacheTOCEntry> entry = AdoptReference(instance->toc->FindEntry(key));
    if (!entry) {
        return false;
    }
    // The file name comes from the entry, so the file goes first. The entry is dropped even if the
    // file could not be deleted.
    std::remove(instance->GenerateCacheURL(entry->file_name).GetPathedFileName().CString());
    entry.Reset();
    instance->toc->RemoveEntry(key);
    instance->WriteTOC();
    return true;
}

bool CacheManager::UpdateCacheEntryRevision(const String& key, int revision)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        return false;
    }
    Reference<CacheTOCEntry> entry = AdoptReference(instance->toc->FindEntry(key));
    if (!entry) {
        return false;
    }
    // Relies on FindEntry handing out the table's own entry, not a copy; the file, hash and size
    // stay as they were.
    entry->revision = revision;
    entry.Reset();
    instance->WriteTOC();
    return true;
}

void CacheManager::FlushCache()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        return;
    }
    delete instance->toc;
    instance->toc = new CacheTOC();
    instance->toc->RebuildIndex();
    instance->WriteTOC();
}

String CacheManager::GenerateCacheFileName()
{
    const unsigned int seconds = timeSource != nullptr ? timeSource() : CalendarSeconds();
    // With seconds 1700 and counter 0, an existing "1700.0" leads to "1700.1". The counter
    // restarts at 0 with each manager, so a quick restart can meet its own earlier names; the test
    // on disk catches that.
    for (;;) {
        // Two 10-digit numbers, the dot and the terminator need 22 characters.
        char text[32];
        std::snprintf(text, sizeof(text), "%u.%u", seconds, counter++);
        const String name(text);
        if (!AdoptReference(OpenCacheFile(name))) {
            return name;
        }
    }
}

void CacheManager::WriteComplete(StreamCachedFile* file, unsigned int length)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (instance == nullptr) {
        // The cache stopped while the file was written: nobody will ever name the file.
        std::remove(file->GetSourceURL().GetPathedFileName().CString());
        return;
    }
    // Looked up before AddEntry and held, so the old file name can still be read once the new
    // entry is in.
    Reference<CacheTOCEntry> previous = AdoptReference(instance->toc->FindEntry(file->GetKey()));
    Reference<CacheTOCEntry> entry = AdoptReference(new CacheTOCEntry());
    entry->key = file->GetKey();
    entry->hash = file->GetHash();
    entry->revision = file->GetRevision();
    entry->file_name = file->GetFileName();
    entry->size = static_cast<int>(length);
    instance->toc->AddEntry(entry.Get());  // the table takes its own reference
    entry.Reset();
    instance->WriteTOC();
    // Deleted only after the table is written: a crash in between leaves a stray file, not an
    // entry whose file is gone. Equal names are skipped, since that would delete the new file.
    if (previous && previous->file_name != file->GetFileName().CString()) {
        std::remove(instance->GenerateCacheURL(previous->file_name).GetPathedFileName().CString());
    }
}

bool CacheManager::ReadTOC()
{
    Reference<Stream> file = AdoptReference(OpenCacheFile(String(TOC_NAME)));
    if (!file) {
        return false;
    }
    CacheTOC* table = new CacheTOC();
    const bool read = KIV::Serial::SerialiserXML::Read(file.Get(), *table);
    file.Reset();
    if (!read) {
        delete table;
        return false;
    }
    // Must precede RebuildIndex, so that the index covers just the entries that remain.
    DropUnsafeEntries(table);
    delete toc;
    toc = table;
    toc->RebuildIndex();
    return true;
}

bool CacheManager::WriteTOC()
{
    // Written aside and renamed over the table, so a crash mid-write leaves the old table
    // whole instead of a truncated one that resets the cache at the next start.
    const String temporary = GenerateCacheURL(String(TOC_TEMPORARY_NAME)).GetPathedFileName();
    const String final = GenerateCacheURL(String(TOC_NAME)).GetPathedFileName();
    Reference<KIV::System::StreamFile> file = AdoptReference(new KIV::System::StreamFile());
    if (!file->Open(GenerateCacheURL(String(TOC_TEMPORARY_NAME)), Stream::StreamMode::Write)) {
        return false;
    }
    bool written = false;
    {
        // Held while the serialiser walks the entries and let go at the end of this block, before
        // the rename.
        CacheTOC::Entries::ReadGuard reading(toc->entries);
        written = KIV::Serial::SerialiserXML::Write(file.Get(), *toc);
    }
    file.Reset();  // closed before the rename
    if (!written || std::rename(temporary.CString(), final.CString()) != 0) {
        std::remove(temporary.CString());
        return false;
    }
    return true;
}

bool CacheManager::CreateCache()
{
    const String& path = directory.GetURL();
    // Makes one level only, so the parent must exist. A folder already there is accepted.
    if (mkdir(path.CString(), 0777) != 0 && errno != EEXIST) {
        // Copied at once because later calls may change errno.
        const int error = errno;
        Log::Message("kiv.extension", Log::Error, "Unable to create or find the cache directory %s, errno: %d\n",
                     path.CString(), error);
        return false;
    }
    delete toc;
    toc = new CacheTOC();
    toc->RebuildIndex();
    // A folder that cannot be written to fails here, which makes Startup fail.
    return WriteTOC();
}

}
