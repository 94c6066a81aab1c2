// The dictionary's table: the perturbed probe, insertion with growth, and the rebuilds.
//
// A removed entry leaves the dummy key in its slot so that probe chains running through it
// stay intact. Those slots count towards the fill, and the table is rebuilt whenever the fill
// reaches two thirds of the slots, even when the size stays the same: a table whose slots
// were all used once would otherwise have no free slot left to end a search for an absent key.
#include "core/Dictionary.h"

#include "core/Log.h"
#include "core/StringUtilities.h"

#include <new>      // Required for: std::nothrow
#include <utility>  // Required for: std::move

namespace KIV::Core
{

// The dummy key is built with the core's other globals, in order, in CoreLibrary.cpp.

Dictionary::Dictionary() = default;

Dictionary::Dictionary(const Dictionary& other)
{
    *this = other;
}

Dictionary& Dictionary::operator=(const Dictionary& other)
{
    if (this == &other) {
        return *this;
    }
    Clear();
    if (!Reserve(other.mask)) {
        Log::Message("kiv.core", Log::Always, "Dictionary::Error resizing dictionary for a copy");
        return *this;
    }
    for (int i = 0; i <= other.mask; ++i) {
        table[i] = other.table[i];
    }
    fill = other.fill;
    used = other.used;
    mask = other.mask;
    return *this;
}

Dictionary::~Dictionary()
{
    Clear();
}

// Inline within this file: the library hides inline members, so calls to them stay direct.
inline bool Dictionary::IsLive(const DictionaryEntry& entry) const
{
    // A removed entry's value is cleared with its key, so a value is enough to tell.
    return !entry.key.Empty() && entry.value.GetType() != Variant::Type::None;
}

namespace
{

// Equality of texts, as string equality gives it, without interning the caller's key: a key
// made for one look-up (a literal) would otherwise enter the intern table only to leave it.
// Equal keys have equal hashes, so the hash is compared first. Keys are short: a plain loop
// beats a call to memcmp.
inline bool SameKey(const DictionaryEntry& entry, const char* text, unsigned length, unsigned hash)
{
    if (entry.hash != hash || entry.key.Length() != length) {
        return false;
    }
    const char* a = entry.key.CString();
    const char* b = text;
    if (a == b) {
        return true;
    }
    for (unsigned i = 0; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}

inline bool Dictionary::IsDeleted(const DictionaryEntry& entry) const
{
    // A deleted slot shares the dummy key's interned text, so its characters are the same
    // buffer; no other key can point at it.
    return entry.key.CString() == dummyKey.CString();
}

inline DictionaryEntry* Dictionary::Retrieve(const char* key, unsigned length, unsigned hash) const
{
    unsigned i = hash & static_cast<unsigned>(mask);
    DictionaryEntry* entry = &table[i];
    if (entry->key.Empty() || SameKey(*entry, key, length, hash)) {
        return entry;
    }
    DictionaryEntry* firstDeleted = IsDeleted(*entry) ? entry : nullptr;
    for (unsigned perturb = hash;; perturb >>= 5) {
        i = 5 * i + perturb + 1;
        entry = &table[i & static_cast<unsigned>(mask)];
        if (entry->key.Empty()) {
            return firstDeleted ? firstDeleted : entry;
        }
        if (SameKey(*entry, key, length, hash)) {
            return entry;
        }
        if (!firstDeleted && IsDeleted(*entry)) {
            firstDeleted = entry;
        }
    }
}

inline void Dictionary::InsertClean(DictionaryEntry&& source)
{
    unsigned i = source.hash & static_cast<unsigned>(mask);
    DictionaryEntry* entry = &table[i];
    for (unsigned perturb = source.hash; !entry->key.Empty(); perturb >>= 5) {
        i = 5 * i + perturb + 1;
        entry = &table[i & static_cast<unsigned>(mask)];
    }
    *entry = std::move(source);
    ++fill;
    ++used;
}

void Dictionary::Set(const StringBase<char>& key, const Variant& value)
{
    if (key.Empty()) {
        Log::Message("kiv.core", Log::Warning, "Unable to set value on dictionary, empty key specified.");
        return;
    }
    if (value.GetType() == Variant::Type::None) {
        Remove(key);
        return;
    }

    unsigned hash = StringUtilities::FNVHash(key.CString(), static_cast<int>(key.Length()));
    DictionaryEntry* entry = Retrieve(key.CString(), key.Length(), hash);
    bool isFree = entry->key.Empty();
    if (!isFree && !IsDeleted(*entry)) {
        entry->value = value;
        return;
    }
    if (isFree && fill + 1 > mask) {
        // The last free slot is what ends every search, so it is never filled. Only reachable
        // after growing failed for lack of memory: growing is tried once more first. The value
        // is held meanwhile, since it may live in the table that is about to move.
        Variant held(value);
        if (!Reserve(used * 2)) {
            Log::Message("kiv.core", Log::Always, "Dictionary::Error resizing dictionary, value for %s not set",
                         key.CString());
            return;
        }
        entry = Retrieve(key.CString(), key.Length(), hash);
        entry->hash = hash;
        entry->key = key;
        entry->value = held;
        ++fill;
        ++used;
        return;
    }
    if (isFree) {
        ++fill;
    }
    entry->hash = hash;
    entry->key = key;
    entry->value = value;
    ++used;

    if (static_cast<long long>(fill) * 3 >= (static_cast<long long>(mask) + 1) * 2) {
        if (!Reserve(used * 2)) {
            Log::Message("kiv.core", Log::Always, "Dictionary::Error resizing dictionary after insert");
        }
    }
}

bool Dictionary::Remove(const StringBase<char>& key)
{
    if (key.Empty()) {
        return false;
    }
    unsigned hash = StringUtilities::FNVHash(key.CString(), static_cast<int>(key.Length()));
    DictionaryEntry* entry = Retrieve(key.CString(), key.Length(), hash);
    if (entry->key.Empty() || IsDeleted(*entry)) {
        return false;
    }
    entry->key = dummyKey;
    entry->value.Clear();
    --used;
    return true;
}

Variant* Dictionary::Get(const StringBase<char>& key) const
{
    if (key.Empty()) {
        return nullptr;
    }
    unsigned hash = StringUtilities::FNVHash(key.CString(), static_cast<int>(key.Length()));
    return Find(key.CString(), key.Length(), hash);
}

Variant* Dictionary::Find(const char* key, unsigned length, unsigned hash) const
{
    DictionaryEntry* entry = Retrieve(key, length, hash);
    return IsLive(*entry) ? &entry->value : nullptr;
}

bool Dictionary::Iterate(int& position, StringBase<char>& key, Variant*& value) const
{
    for (int i = position < 0 ? 0 : position; i <= mask; ++i) {
        if (IsLive(table[i])) {
            key = table[i].key;
            value = &table[i].value;
            position = i + 1;
            return true;
        }
    }
    return false;
}

bool Dictionary::Reserve(int size)
{
    // Never fewer slots than live entries plus a free one, whatever the caller asks for.
    int wanted = size > used ? size : used;
    int count = DICTIONARY_MINSIZE;
    while (count <= wanted) {
        if (count > INT32_MAX / 2) {
            return false;
        }
        count *= 2;
    }
    if (count == mask + 1 && fill == used) {
        return true;
    }

    DictionaryEntry* newTable = smallTable;
    if (count > DICTIONARY_MINSIZE) {
        newTable = new (std::nothrow) DictionaryEntry[count];
        if (!newTable) {
            return false;
        }
    }

    // The inline table may be both the old and the new table: its live entries are kept
    // aside, in their slot order, before it is emptied.
    DictionaryEntry kept[DICTIONARY_MINSIZE];
    DictionaryEntry* oldTable = table;
    DictionaryEntry* source = oldTable;
    int oldCount = mask + 1;
    if (oldTable == smallTable) {
        for (int i = 0; i < DICTIONARY_MINSIZE; ++i) {
            if (IsLive(smallTable[i])) {
                kept[i] = std::move(smallTable[i]);
            }
            smallTable[i] = DictionaryEntry();
        }
        source = kept;
    }

    table = newTable;
    mask = count - 1;
    fill = 0;
    used = 0;
    for (int i = 0; i < oldCount; ++i) {
        if (IsLive(source[i])) {
            InsertClean(std::move(source[i]));
        }
    }
    if (oldTable != smallTable) {
        delete[] oldTable;
    }
    return true;
}

void Dictionary::Clear()
{
    if (table != smallTable) {
        delete[] table;
        table = smallTable;
    } else {
        for (DictionaryEntry& entry : smallTable) {
            entry = DictionaryEntry();
        }
    }
    mask = DICTIONARY_MINSIZE - 1;
    fill = 0;
    used = 0;
}

void Dictionary::Merge(const Dictionary& other)
{
    if (this == &other) {
        return;
    }
    for (int i = 0; i <= other.mask; ++i) {
        if (IsLive(other.table[i])) {
            Set(other.table[i].key, other.table[i].value);
        }
    }
}

}
