// Finds records of an array by a string key in constant expected time. The index owns
// neither the records nor their keys: it keeps the array's address and a table of slots
// {hash, position}, so it must be rebuilt whenever the array moves or its records are
// renumbered (growth, insertion, removal) -- including when the last record goes, or a
// stale slot would point past the emptied array.
//
//     struct ChannelName { const char* operator()(const Channel& c) const { return c.name.CString(); } };
//     HashIndex<Channel, ChannelName> index;
//     index.Rebuild(channels.data(), int(channels.size()));
//     int position = index.Find("kiv.system");   // -1 when absent
//
// KeyOf turns a record into its zero-terminated key; records may be values or pointers.
#pragma once

#include "core/StringUtilities.h"

#include <cstring>
#include <vector>

namespace KIV::System
{

template <typename Record, typename KeyOf>
class HashIndex
{
public:
    // Points the index at count records and enters them in order. The table gets size slots,
    // or twice the record count when size is 0.
    void Rebuild(const Record* records, int count, int size = 0);
    void Insert(int index);              // enters record index; dropped when the table is full
    int Find(const char* key) const;     // the record's position, or -1

private:
    struct Slot
    {
        unsigned hash = 0;
        int index = -1;                  // -1 marks an empty slot
    };

    static unsigned Hash(const char* key) { return KIV::Core::StringUtilities::FNVHash(key, -1); }

    const Record* records = nullptr;
    std::vector<Slot> slots;
    KeyOf keyOf;
};

template <typename Record, typename KeyOf>
void HashIndex<Record, KeyOf>::Rebuild(const Record* newRecords, int count, int size)
{
    records = newRecords;
    if (count < 0) {
        count = 0;
    }
    slots.assign(size > 0 ? size_t(size) : size_t(count) * 2, Slot());
    for (int i = 0; i < count; ++i) {
        Insert(i);
    }
}

template <typename Record, typename KeyOf>
void HashIndex<Record, KeyOf>::Insert(int index)
{
    if (slots.empty() || records == nullptr) {
        return;
    }
    const unsigned hash = Hash(keyOf(records[index]));
    const size_t first = hash % slots.size();
    size_t s = first;
    while (slots[s].index != -1) {
        s = (s + 1) % slots.size();
        if (s == first) {
            return;
        }
    }
    slots[s].hash = hash;
    slots[s].index = index;
}

template <typename Record, typename KeyOf>
int HashIndex<Record, KeyOf>::Find(const char* key) const
{
    if (slots.empty() || records == nullptr || key == nullptr) {
        return -1;
    }
    const unsigned hash = Hash(key);
    const size_t first = hash % slots.size();
    size_t s = first;
    do {
        const Slot& slot = slots[s];
        if (slot.index == -1) {
            return -1;
        }
        if (slot.hash == hash && std::strcmp(keyOf(records[slot.index]), key) == 0) {
            return slot.index;
        }
        s = (s + 1) % slots.size();
    } while (s != first);
    return -1;
}

}
