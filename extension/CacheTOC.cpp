/*
 * Keeps cached-file entries in a locked vector and finds them by key through a hash index that
 * yields vector positions. A change to the vector and the rebuild of the index happen under one
 * write lock, so a reader never meets positions that no longer match.
 */
#include "extension/CacheTOC.h"

namespace KIV::Extension
{

void CacheTOCEntry::OnReferenceDeactivate()
{
    delete this;
}

CacheTOC::~CacheTOC() = default;

int CacheTOC::FindPosition(const KIV::Core::String& key) const
{
    return index.Find(key.CString());
}

CacheTOCEntry* CacheTOC::FindEntry(const KIV::Core::String& key)
{
    Entries::ReadGuard reading(entries);
    const int position = FindPosition(key);
    if (position < 0) {
        return nullptr;
    }
    CacheTOCEntry* entry = entries[static_cast<size_t>(position)].Get();
    // Taken while the read lock is held: once it is dropped, a writer may release the table's own
    // reference.
    entry->AddReference();
    return entry;
}

void CacheTOC::AddEntry(CacheTOCEntry* entry)
{
    {
        Entries::WriteGuard writing(entries);
        const int position = FindPosition(entry->key);
        if (position >= 0) {
            entries[static_cast<size_t>(position)].Reset(entry);
        } else {
            entries.emplace_back(entry);
        }
        index.Rebuild(entries.data(), static_cast<int>(entries.size()));
    }
}

bool CacheTOC::RemoveEntry(const KIV::Core::String& key)
{
    Entries::WriteGuard writing(entries);
    const int position = FindPosition(key);
    if (position < 0) {
        return false;
    }
    entries.erase(entries.begin() + position);
    // Erasing moves each later entry down one place, so positions after the gap would be off by
    // one without this.
    index.Rebuild(entries.data(), static_cast<int>(entries.size()));
    return true;
}

void CacheTOC::RebuildIndex()
{
    Entries::WriteGuard writing(entries);
    index.Rebuild(entries.data(), static_cast<int>(entries.size()));
}

int CacheTOC::GetNumEntries()
{
    Entries::ReadGuard reading(entries);
    return static_cast<int>(entries.size());
}

}
