// The hash index over string-keyed records: lookups, collisions, full tables, rebuilds.
#include "system/HashIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Entry
{
    std::string key;
    int value = 0;
};

struct EntryKey
{
    const char* operator()(const Entry& entry) const { return entry.key.c_str(); }
};

struct EntryPointerKey
{
    const char* operator()(const Entry* entry) const { return entry->key.c_str(); }
};

using EntryIndex = KIV::System::HashIndex<Entry, EntryKey>;

}

TEST(HashIndex, UsageExample)
{
    std::vector<Entry> entries = {{"kiv", 1}, {"kiv.system", 2}, {"kiv.core", 3}};
    EntryIndex index;
    index.Rebuild(entries.data(), int(entries.size()));

    EXPECT_EQ(index.Find("kiv.system"), 1);
    EXPECT_EQ(entries[index.Find("kiv.core")].value, 3);
    EXPECT_EQ(index.Find("kiv.render"), -1);

    // Growing the array moves it: the index is rebuilt over the new address.
    entries.push_back({"kiv.render", 4});
    index.Rebuild(entries.data(), int(entries.size()));
    EXPECT_EQ(index.Find("kiv.render"), 3);
    EXPECT_EQ(index.Find("kiv"), 0);
}

TEST(HashIndex, RecordsHeldByPointer)
{
    Entry first{"first", 1};
    Entry second{"second", 2};
    std::vector<Entry*> entries = {&first, &second};
    KIV::System::HashIndex<Entry*, EntryPointerKey> index;
    index.Rebuild(entries.data(), int(entries.size()));
    EXPECT_EQ(index.Find("second"), 1);
    EXPECT_EQ(index.Find("first"), 0);
    EXPECT_EQ(index.Find("third"), -1);
}

// The hash starts at 0, so a one-byte key hashes to its own byte value: "a" (97) and
// "e" (101) both land in slot 1 of four, "c" (99) and "g" (103) in the last slot.
TEST(HashIndex, Collisions)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        int size;
    };
    const std::vector<Case> cases = {
        {"neighbouring slots", {{"a", 0}, {"e", 0}}, 4},
        {"probe wraps to the first slot", {{"c", 0}, {"g", 0}}, 4},
        {"three keys in one slot", {{"a", 0}, {"e", 0}, {"i", 0}}, 4},
        {"default size, twice the count", {{"b", 0}, {"f", 0}, {"j", 0}, {"n", 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryIndex index;
        index.Rebuild(c.entries.data(), int(c.entries.size()), c.size);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(index.Find(c.entries[i].key.c_str()), int(i)) << c.entries[i].key;
        }
        // Same hash as "a" and "c" modulo four, but another key: compared byte for byte.
        EXPECT_EQ(index.Find("m"), -1);
        EXPECT_EQ(index.Find(""), -1);
    }
}

TEST(HashIndex, FullTable)
{
    // Two slots sized by hand for three records: the third cannot be entered and is not found;
    // a search for an absent key goes round the full table once and stops.
    std::vector<Entry> entries = {{"a", 0}, {"b", 0}, {"c", 0}};
    EntryIndex index;
    index.Rebuild(entries.data(), int(entries.size()), 2);
    EXPECT_EQ(index.Find("a"), 0);
    EXPECT_EQ(index.Find("b"), 1);
    EXPECT_EQ(index.Find("c"), -1);
    EXPECT_EQ(index.Find("zzz"), -1);
}

TEST(HashIndex, EmptyAndUnbuilt)
{
    EntryIndex unbuilt;
    EXPECT_EQ(unbuilt.Find("a"), -1);
    unbuilt.Insert(0);   // nothing to insert into: no effect, no crash
    EXPECT_EQ(unbuilt.Find("a"), -1);

    // Emptying the array must empty the index too; a stale slot would read the freed record.
    std::vector<Entry> entries = {{"a", 0}};
    EntryIndex index;
    index.Rebuild(entries.data(), 1);
    ASSERT_EQ(index.Find("a"), 0);
    entries.clear();
    entries.shrink_to_fit();
    index.Rebuild(entries.data(), 0);
    EXPECT_EQ(index.Find("a"), -1);
    EXPECT_EQ(index.Find(""), -1);
    EXPECT_EQ(index.Find(nullptr), -1);
}

TEST(HashIndex, InsertAfterAppend)
{
    // Appending within the reserved capacity keeps the array in place: entering only the new
    // record is enough.
    std::vector<Entry> entries;
    entries.reserve(8);
    entries.push_back({"one", 1});
    EntryIndex index;
    index.Rebuild(entries.data(), 1, 16);
    entries.push_back({"two", 2});
    index.Insert(1);
    EXPECT_EQ(index.Find("one"), 0);
    EXPECT_EQ(index.Find("two"), 1);
}
