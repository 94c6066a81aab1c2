// The remote-file cache's table of contents: one reference-counted entry per cached file
// (the key it was fetched under, the server's content hash, its revision, the name of the
// file in the cache folder and the size it was recorded with), in a reader/writer-locked
// vector with a hash index over the keys. Used by the CacheManager, which serialises every
// use of the table under its own lock; the table's lock keeps the vector whole for readers.
#pragma once

#include "extension/Export.h"

#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/String.h"
#include "system/HashIndex.h"
#include "system/Lock.h"

#include <vector>

namespace KIV::Extension
{

class KIV_EXTENSION_API CacheTOCEntry : public KIV::Core::ReferenceCountable
{
public:
    CacheTOCEntry() = default;  // one reference, held by whoever made it

    KIV::Core::String key;        // the remote pathed file name
    KIV::Core::String hash;       // the server's content hash; may be empty
    int revision = 0;
    KIV::Core::String file_name;  // the cached file's name in the cache folder
    int size = 0;                 // the file's length when it was recorded

protected:
    void OnReferenceDeactivate() override;  // deletes the entry
};

class KIV_EXTENSION_API CacheTOC
{
public:
    using Entries = KIV::System::Lock<std::vector<KIV::Core::Reference<CacheTOCEntry>>>;

    CacheTOC() = default;
    virtual ~CacheTOC();
    CacheTOC(const CacheTOC&) = delete;
    CacheTOC& operator=(const CacheTOC&) = delete;

    // The entry with one added reference for the caller to release, or null.
    CacheTOCEntry* FindEntry(const KIV::Core::String& key);
    // Takes a reference of its own on the entry; an entry with the same key is released and
    // replaced in place.
    void AddEntry(CacheTOCEntry* entry);
    // Releases and erases the entry; false when the key is absent.
    bool RemoveEntry(const KIV::Core::String& key);
    // After every change, the last removal included: a stale index would name a released entry.
    void RebuildIndex();

    int GetNumEntries();

    Entries entries;  // each holds one reference

private:
    struct EntryKey
    {
        const char* operator()(const KIV::Core::Reference<CacheTOCEntry>& entry) const
        {
            return entry->key.CString();
        }
    };

    int FindPosition(const KIV::Core::String& key) const;  // under either side of the lock

    KIV::System::HashIndex<KIV::Core::Reference<CacheTOCEntry>, EntryKey> index;
};

}
