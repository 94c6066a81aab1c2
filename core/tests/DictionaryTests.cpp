#include "core/Dictionary.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>

// The dictionary asks for its heap tables with the non-throwing array new. This replacement,
// which serves the whole test program, can be told to fail so that the paths taken without
// memory can be reached.
namespace
{

bool failTableAllocations = false;

}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (failTableAllocations) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

using KIV::Core::Testing::LogCapture;

namespace KIV::Core
{

struct DictionaryTestAccess
{
    static int Slots(const Dictionary& d) { return d.mask + 1; }
    static int Fill(const Dictionary& d) { return d.fill; }
    static bool IsInline(const Dictionary& d) { return d.table == d.smallTable; }
    static const StringBase<char>& DummyKey() { return Dictionary::dummyKey; }
    static StringBase<char> SlotKey(const Dictionary& d, int slot) { return d.table[slot].key; }
};

}

using namespace KIV::Core;

namespace
{

using Access = DictionaryTestAccess;
using Text = StringBase<char>;

Variant IntValue(int value)
{
    Variant v;
    v.Set(value);
    return v;
}

int IntOf(const Dictionary& d, const char* key)
{
    Variant* v = d.Get(key);
    int out = INT_MIN;
    if (v) {
        v->Get(out);
    }
    return out;
}

Text KeyName(int i)
{
    return Text(32, "key%d", i);
}

}

TEST(Dictionary, UsageExample)
{
    Dictionary parameters;
    EXPECT_TRUE(parameters.IsEmpty());
    parameters.Set("key_identifier", IntValue(93));
    Variant name;
    name.Set("keydown");
    parameters.Set("type", name);
    EXPECT_EQ(parameters.Size(), 2);

    int key = 0;
    ASSERT_NE(parameters.Get("key_identifier"), nullptr);
    EXPECT_TRUE(parameters.Get("key_identifier")->Get(key));
    EXPECT_EQ(key, 93);
    EXPECT_EQ(parameters["missing"], nullptr);

    parameters.Set("key_identifier", IntValue(91));
    EXPECT_EQ(IntOf(parameters, "key_identifier"), 91);
    EXPECT_EQ(parameters.Size(), 2);

    int position = 0;
    Text k;
    Variant* v = nullptr;
    int seen = 0;
    while (parameters.Iterate(position, k, v)) {
        ++seen;
    }
    EXPECT_EQ(seen, 2);

    EXPECT_TRUE(parameters.Remove("type"));
    EXPECT_FALSE(parameters.Remove("type"));
    EXPECT_EQ(parameters.Get("type"), nullptr);
    EXPECT_EQ(parameters.Size(), 1);
}

TEST(Dictionary, GrowsAtTwoThirdsFill)
{
    struct Case
    {
        int keys;
        int slots;
    };
    // Growing asks for room for twice the entries: 6 keys (fill 6, 18 >= 16) give 16 slots.
    const Case cases[] = {{0, 8}, {5, 8}, {6, 16}, {10, 16}, {11, 32}, {100, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Dictionary d;
        for (int i = 0; i < c.keys; ++i) {
            d.Set(KeyName(i), IntValue(i));
        }
        EXPECT_EQ(Access::Slots(d), c.slots);
        EXPECT_EQ(Access::IsInline(d), c.slots == 8);
        EXPECT_EQ(d.Size(), c.keys);
        for (int i = 0; i < c.keys; ++i) {
            EXPECT_EQ(IntOf(d, KeyName(i).CString()), i);
        }
    }
}

TEST(Dictionary, RemoveThenSet)
{
    Dictionary d;
    for (int i = 0; i < 5; ++i) {
        d.Set(KeyName(i), IntValue(i));
    }
    EXPECT_TRUE(d.Remove(KeyName(0)));
    EXPECT_TRUE(d.Remove(KeyName(2)));
    EXPECT_TRUE(d.Remove(KeyName(4)));
    d.Set("new", IntValue(50));
    EXPECT_EQ(d.Size(), 3);

    int retrievable = 0;
    for (int i = 0; i < 5; ++i) {
        retrievable += d.Get(KeyName(i)) != nullptr;
    }
    retrievable += d.Get("new") != nullptr;
    EXPECT_EQ(retrievable, 3);
    EXPECT_EQ(d.Get(KeyName(2)), nullptr);

    int position = 0;
    Text key;
    Variant* value = nullptr;
    std::map<std::string, int> seen;
    while (d.Iterate(position, key, value)) {
        ++seen[key.CString()];
    }
    EXPECT_EQ(seen, (std::map<std::string, int>{{"key1", 1}, {"key3", 1}, {"new", 1}}));
}

// A removed key leaves a deleted slot behind, which the fill still counts. Before the table
// was rebuilt at an unchanged size, eight rounds of "set a new key, remove it" used up every
// free slot of the inline table and the next search for an absent key never ended.
TEST(Dictionary, SetRemoveCyclesKeepAFreeSlot)
{
    Dictionary d;
    d.Set("kept", IntValue(1));
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        d.Set(KeyName(round), IntValue(round));
        ASSERT_TRUE(d.Remove(KeyName(round)));
        ASSERT_LT(Access::Fill(d), Access::Slots(d));
        EXPECT_EQ(d.Get("absent"), nullptr);
    }
    EXPECT_EQ(Access::Slots(d), 8);
    EXPECT_EQ(d.Size(), 1);
    EXPECT_EQ(IntOf(d, "kept"), 1);
}

TEST(Dictionary, RandomisedAgainstMap)
{
    // Keys are drawn from a window that drifts, so new keys keep arriving while old ones are
    // removed: the pattern that fills a table with deleted slots. A small window keeps the
    // inline table busy; a larger one runs through heap tables.
    const int keySpaces[] = {6, 12, 300};
    for (int keySpace : keySpaces) {
        SCOPED_TRACE(keySpace);
        std::mt19937 generator(20261215);
        std::uniform_int_distribution<int> keyOf(0, keySpace - 1);
        std::uniform_int_distribution<int> action(0, 999);
        Dictionary d;
        std::map<std::string, int> oracle;

        for (int step = 0; step < 30000; ++step) {
            int base = step / 8;
            Text key = KeyName(base + keyOf(generator));
            int a = action(generator);
            if (a < 500) {
                d.Set(key, IntValue(step));
                oracle[key.CString()] = step;
            } else if (a < 999) {
                if (a < 750 && !oracle.empty()) {
                    auto victim = oracle.begin();
                    std::advance(victim, std::uniform_int_distribution<int>(0, oracle.size() - 1)(generator));
                    key = Text(victim->first.c_str());
                }
                ASSERT_EQ(d.Remove(key), oracle.erase(key.CString()) == 1) << "step " << step;
            } else {
                d.Clear();
                oracle.clear();
            }
            ASSERT_EQ(d.Size(), static_cast<int>(oracle.size())) << "step " << step;
            // A search ends only at a free slot: one must always be left.
            ASSERT_LT(Access::Fill(d), Access::Slots(d)) << "step " << step;
            if (step % 97 != 0) {
                continue;
            }
            for (int i = base - 20; i < base + keySpace + 5; ++i) {
                Text probe = KeyName(i);
                auto found = oracle.find(probe.CString());
                if (found == oracle.end()) {
                    ASSERT_EQ(d.Get(probe), nullptr) << "step " << step << " key " << i;
                    ASSERT_EQ(d.Get(probe.CString()), nullptr) << "step " << step << " key " << i;
                } else {
                    ASSERT_EQ(d.Get(probe), d.Get(probe.CString())) << "step " << step << " key " << i;
                    ASSERT_EQ(IntOf(d, probe.CString()), found->second) << "step " << step << " key " << i;
                }
            }
            std::map<std::string, int> iterated;
            int position = 0;
            Text itKey;
            Variant* itValue = nullptr;
            while (d.Iterate(position, itKey, itValue)) {
                int value = 0;
                ASSERT_TRUE(itValue->Get(value));
                ASSERT_TRUE(iterated.emplace(itKey.CString(), value).second) << "entry returned twice";
            }
            ASSERT_EQ(iterated, oracle) << "step " << step;
        }
    }
}

TEST(Dictionary, CopyKeepsSlotOrderAndShares)
{
    Dictionary d;
    for (int i = 0; i < 12; ++i) {
        d.Set(KeyName(i), IntValue(i));
    }
    d.Remove(KeyName(3));

    Dictionary copy(d);
    EXPECT_EQ(copy.Size(), 11);
    EXPECT_EQ(Access::Slots(copy), Access::Slots(d));
    EXPECT_EQ(Access::Fill(copy), Access::Fill(d));
    for (int slot = 0; slot < Access::Slots(d); ++slot) {
        EXPECT_TRUE(Access::SlotKey(copy, slot) == Access::SlotKey(d, slot)) << slot;
    }

    // Writing through the copy's value leaves the original alone.
    copy.Get(KeyName(5))->Set(500);
    EXPECT_EQ(IntOf(d, "key5"), 5);
    EXPECT_EQ(IntOf(copy, "key5"), 500);

    Dictionary small;
    small.Set("one", IntValue(1));
    small = d;
    EXPECT_EQ(small.Size(), 11);
    EXPECT_EQ(small.Get("one"), nullptr);
    small = Dictionary();
    EXPECT_TRUE(Access::IsInline(small));
    EXPECT_TRUE(small.IsEmpty());
}

// Assigning a dictionary to itself used to clear it before copying from itself.
TEST(Dictionary, SelfAssignmentKeepsEntries)
{
    Dictionary d;
    for (int i = 0; i < 7; ++i) {
        d.Set(KeyName(i), IntValue(i));
    }
    Dictionary& alias = d;
    d = alias;
    EXPECT_EQ(d.Size(), 7);
    EXPECT_EQ(IntOf(d, "key6"), 6);
}

TEST(Dictionary, Reserve)
{
    struct Case
    {
        int size;
        int slots;
    };
    const Case cases[] = {{-1, 8}, {0, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 32}, {100, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Dictionary d;
        d.Set("a", IntValue(1));
        EXPECT_TRUE(d.Reserve(c.size));
        EXPECT_EQ(Access::Slots(d), c.slots);
        EXPECT_EQ(IntOf(d, "a"), 1);
    }

    LogCapture capture;
    Dictionary d;
    EXPECT_FALSE(d.Reserve(INT_MAX));
    EXPECT_FALSE(d.Reserve(0x40000000));
    EXPECT_EQ(Access::Slots(d), 8);
    EXPECT_TRUE(capture.lines.empty());
}

// Asking for fewer slots than there are entries used to build a table too small for them.
TEST(Dictionary, ReserveNeverDropsEntries)
{
    Dictionary d;
    for (int i = 0; i < 40; ++i) {
        d.Set(KeyName(i), IntValue(i));
    }
    EXPECT_TRUE(d.Reserve(0));
    EXPECT_GT(Access::Slots(d), 40);
    EXPECT_LT(Access::Fill(d), Access::Slots(d));
    EXPECT_EQ(d.Size(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(IntOf(d, KeyName(i).CString()), i);
    }

    // Back to the inline table when the entries fit.
    for (int i = 3; i < 40; ++i) {
        d.Remove(KeyName(i));
    }
    EXPECT_TRUE(d.Reserve(0));
    EXPECT_TRUE(Access::IsInline(d));
    EXPECT_EQ(d.Size(), 3);
    EXPECT_EQ(Access::Fill(d), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(IntOf(d, KeyName(i).CString()), i);
    }

    // Rebuilding the inline table in place keeps its entries.
    d.Remove(KeyName(1));
    EXPECT_TRUE(d.Reserve(0));
    EXPECT_EQ(Access::Fill(d), 2);
    EXPECT_EQ(IntOf(d, "key0"), 0);
    EXPECT_EQ(IntOf(d, "key2"), 2);
}

TEST(Dictionary, ClearReturnsToTheInlineTable)
{
    Dictionary d;
    for (int i = 0; i < 30; ++i) {
        d.Set(KeyName(i), IntValue(i));
    }
    EXPECT_FALSE(Access::IsInline(d));
    d.Clear();
    EXPECT_TRUE(Access::IsInline(d));
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(Access::Fill(d), 0);
    EXPECT_EQ(d.Get("key1"), nullptr);
    d.Set("again", IntValue(2));
    EXPECT_EQ(IntOf(d, "again"), 2);
}

TEST(Dictionary, Merge)
{
    Dictionary a;
    a.Set("x", IntValue(1));
    a.Set("y", IntValue(2));
    Dictionary b;
    b.Set("y", IntValue(20));
    b.Set("z", IntValue(30));
    b.Remove("z");
    b.Set("w", IntValue(40));
    a.Merge(b);
    EXPECT_EQ(a.Size(), 3);
    EXPECT_EQ(IntOf(a, "x"), 1);
    EXPECT_EQ(IntOf(a, "y"), 20);
    EXPECT_EQ(IntOf(a, "w"), 40);
    EXPECT_EQ(a.Get("z"), nullptr);
    a.Merge(a);
    EXPECT_EQ(a.Size(), 3);
}

TEST(Dictionary, EmptyVariantRemovesTheKey)
{
    Dictionary d;
    d.Set("a", IntValue(1));
    d.Set("a", Variant());
    EXPECT_EQ(d.Get("a"), nullptr);
    EXPECT_TRUE(d.IsEmpty());
    d.Set("b", Variant());
    EXPECT_TRUE(d.IsEmpty());
}

TEST(Dictionary, IterateFromAnyPosition)
{
    Dictionary d;
    d.Set("a", IntValue(1));
    Text key;
    Variant* value = nullptr;
    const int positions[] = {-5, 0};
    for (int start : positions) {
        SCOPED_TRACE(start);
        int position = start;
        EXPECT_TRUE(d.Iterate(position, key, value));
        EXPECT_EQ(key, Text("a"));
        EXPECT_GT(position, 0);
        EXPECT_FALSE(d.Iterate(position, key, value));
    }
    int beyond = 1000;
    EXPECT_FALSE(d.Iterate(beyond, key, value));
}

TEST(Dictionary, DummyKeyIsNoOrdinaryKey)
{
    std::string dummy = Access::DummyKey().CString();
    EXPECT_EQ(dummy.rfind("###DUMMYKIVDICTKEY", 0), 0u);
    EXPECT_EQ(dummy.substr(dummy.size() - 3), "###");
    EXPECT_LE(dummy.size(), 128u);

    Dictionary d;
    d.Set("###DUMMYKIVDICTKEY0###", IntValue(1));
    d.Set("a", IntValue(2));
    d.Remove("a");
    EXPECT_EQ(IntOf(d, "###DUMMYKIVDICTKEY0###"), 1);
    EXPECT_EQ(d.Size(), 1);
}

TEST(Dictionary, EmptyKeyIsRefused)
{
    LogCapture capture;
    Dictionary d;
    d.Set("a", IntValue(1));
    d.Set("", IntValue(2));
    EXPECT_EQ(d.Size(), 1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.core");
    EXPECT_EQ(capture.lines[0].type, Log::Warning);
    EXPECT_EQ(capture.lines[0].text, "Unable to set value on dictionary, empty key specified.\n");
    EXPECT_EQ(d.Get(""), nullptr);
    EXPECT_FALSE(d.Remove(""));
}

// Without memory to grow, inserting used to fill the last free slot, after which a search for
// an absent key never ended. Now the table keeps one free slot and refuses the insert.
TEST(Dictionary, GrowingWithoutMemory)
{
    LogCapture capture;
    Dictionary d;
    failTableAllocations = true;
    for (int i = 0; i < 10; ++i) {
        d.Set(KeyName(i), IntValue(i));
        EXPECT_LT(Access::Fill(d), Access::Slots(d));
    }
    failTableAllocations = false;

    EXPECT_EQ(Access::Slots(d), 8);
    EXPECT_EQ(d.Size(), 7);
    EXPECT_EQ(d.Get("absent"), nullptr);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(IntOf(d, KeyName(i).CString()), i);
    }
    EXPECT_EQ(d.Get(KeyName(7)), nullptr);

    // Growing after the 6th and 7th key failed; the 8th to 10th were refused.
    ASSERT_EQ(capture.lines.size(), 5u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.core");
    EXPECT_EQ(capture.lines[0].type, Log::Always);
    EXPECT_EQ(capture.lines[0].text, "Dictionary::Error resizing dictionary after insert\n");
    EXPECT_EQ(capture.lines[1].text, "Dictionary::Error resizing dictionary after insert\n");
    EXPECT_EQ(capture.lines[2].text, "Dictionary::Error resizing dictionary, value for key7 not set\n");
    EXPECT_EQ(capture.lines[4].text, "Dictionary::Error resizing dictionary, value for key9 not set\n");

    // Once memory is back the next insert grows the table, with a value taken from it.
    d.Set(KeyName(7), *d.Get(KeyName(6)));
    EXPECT_GT(Access::Slots(d), 8);
    EXPECT_EQ(IntOf(d, "key7"), 6);
    EXPECT_EQ(d.Size(), 8);

    // A failed Reserve keeps the old table.
    failTableAllocations = true;
    EXPECT_FALSE(d.Reserve(1000));
    failTableAllocations = false;
    EXPECT_EQ(Access::Slots(d), 16);
    EXPECT_EQ(d.Size(), 8);
}

// The inline table rebuilds itself without memory, so deleted slots never pile up there.
TEST(Dictionary, InlineRebuildNeedsNoMemory)
{
    Dictionary d;
    failTableAllocations = true;
    for (int round = 0; round < 50; ++round) {
        d.Set(KeyName(round), IntValue(round));
        d.Remove(KeyName(round));
    }
    failTableAllocations = false;
    EXPECT_EQ(Access::Slots(d), 8);
    EXPECT_LT(Access::Fill(d), 8);
    EXPECT_TRUE(d.IsEmpty());
}
