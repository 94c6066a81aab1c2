// A string-keyed hash table of variants with open addressing. A new dictionary lives in an
// inline table of 8 slots, so the small dictionaries of element attributes and event
// parameters (up to five entries) never touch the heap; it moves to heap tables as it grows
// and back to the inline table on Clear. Used by one thread at a time.
//
//     Dictionary parameters;
//     Variant code;
//     code.Set(93);
//     parameters.Set("key_identifier", code);
//     if (Variant* value = parameters.Get("key_identifier")) { ... }
#pragma once

#include "core/Export.h"
#include "core/String.h"
#include "core/StringUtilities.h"
#include "core/Variant.h"

#include <cstring>

namespace KIV::Core
{

struct KIV_CORE_API DictionaryEntry
{
    unsigned hash = 0;  // StringUtilities::FNVHash of the key
    StringBase<char> key;
    Variant value;
};

class KIV_CORE_API Dictionary
{
public:
    Dictionary();
    Dictionary(const Dictionary& other);  // the same table size and slot order
    Dictionary& operator=(const Dictionary& other);
    ~Dictionary();

    // Entries. Setting an empty variant removes the key: a slot never holds a key without
    // a value.
    void Set(const StringBase<char>& key, const Variant& value);  // an empty key is refused
    bool Remove(const StringBase<char>& key);                     // false when absent

    // The stored value or null; the pointer stays valid until the dictionary changes.
    Variant* Get(const StringBase<char>& key) const;
    // The same for a text, looked up by its characters without a string made for it; the
    // hash of a literal is worked out while compiling.
    Variant* Get(const char* key) const;
    Variant* operator[](const StringBase<char>& key) const;

    // Walks the live entries in slot order; position starts at 0. False when none is left.
    bool Iterate(int& position, StringBase<char>& key, Variant*& value) const;

    // Table
    bool Reserve(int size);  // room for size entries; false when the table cannot be made
    void Clear();            // every entry released, back to the inline table
    void Merge(const Dictionary& other);  // Set of every entry of other, in its slot order
    bool IsEmpty() const;
    int Size() const;

private:
    friend struct DictionaryTestAccess;  // the tests look at the table's fill and size

    static const int DICTIONARY_MINSIZE = 8;

    // The marker written into the key of a removed entry's slot. Built once while the core
    // loads, from its own address, so it differs from run to run and matches no real key.
    static StringBase<char> dummyKey;

    DictionaryEntry* Retrieve(const char* key, unsigned length, unsigned hash) const;
    Variant* Find(const char* key, unsigned length, unsigned hash) const;  // key of length > 0
    void InsertClean(DictionaryEntry&& entry);  // into a table without deleted slots
    bool IsLive(const DictionaryEntry& entry) const;
    bool IsDeleted(const DictionaryEntry& entry) const;

    int fill = 0;  // slots holding a key, live or deleted
    int used = 0;  // live entries
    int mask = DICTIONARY_MINSIZE - 1;
    DictionaryEntry smallTable[DICTIONARY_MINSIZE];
    DictionaryEntry* table = smallTable;
};

inline Variant* Dictionary::operator[](const StringBase<char>& key) const
{
    return Get(key);
}

inline Variant* Dictionary::Get(const char* key) const
{
    if (!key || !*key) {
        return nullptr;
    }
    const unsigned length = unsigned(std::strlen(key));
    unsigned hash = 0;
    if (__builtin_constant_p(length) && length <= 64) {
        // A literal: the compiler folds the whole FNV-1 hash (StringUtilities::FNVHash).
#pragma GCC unroll 64
        for (unsigned i = 0; i < length; ++i) {
            hash = (hash * 16777619u) ^ static_cast<unsigned char>(key[i]);
        }
    } else {
        hash = StringUtilities::FNVHash(key, int(length));
    }
    return Find(key, length, hash);
}

inline bool Dictionary::IsEmpty() const
{
    return used == 0;
}

inline int Dictionary::Size() const
{
    return used;
}

}
