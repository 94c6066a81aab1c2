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
#include "core/Variant.h"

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

    DictionaryEntry* Retrieve(const StringBase<char>& key, unsigned hash) const;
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

inline bool Dictionary::IsEmpty() const
{
    return used == 0;
}

inline int Dictionary::Size() const
{
    return used;
}

}
