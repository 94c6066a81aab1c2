/*
 * Tests String through its public interface: building, comparing, ordering, searching, editing,
 * formatting, hashing and use from several threads. Many tests look past the text at buffer
 * addresses, handles and reference counts, since sharing shows only there. A string built from
 * text starts without a handle, gains one when it is copied or compared, and gives up its share
 * when it is written to. The order of the checks therefore matters: a comparison changes the state
 * that the next line inspects.
 */
#include "core/String.h"

#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace KIV::Core;

namespace
{

// Gives 0 for a string without a handle, so fresh and empty strings can be counted without
// following a null pointer.
int ReferenceCount(const String& string)
{
    return string.GetHandle() ? string.GetHandle()->count.load() : 0;
}

}

TEST(String, UsageExample)
{
    String name("settler");
    String copy = name;  // shares one interned buffer
    EXPECT_EQ(copy.CString(), name.CString());
    copy.Append(" one", 4);  // the write detaches the copy
    EXPECT_STREQ(copy.CString(), "settler one");
    EXPECT_STREQ(name.CString(), "settler");

    // The leading 64 is the length limit for the formatted text, not one of its values; the result
    // here has 18 characters.
    String label(64, "%s has %d cows", name.CString(), 3);
    EXPECT_TRUE(label == "settler has 3 cows");
    // The 4 is the needle's length, not a start position; "settler has 3 " takes up the 14
    // characters before the match.
    EXPECT_EQ(label.Find("cows", 4), 14u);
    EXPECT_TRUE(label.Substring(0, 7) == name);
    EXPECT_TRUE(String("a") < String("b"));
    EXPECT_STREQ((name + "s").CString(), "settlers");
    EXPECT_STREQ(("the " + name).CString(), "the settler");
}

TEST(String, EmptyStringsUseTheSharedEmptyText)
{
    // One named pointer serves as both ends of the range below. Two separate "x" literals need not
    // have the same address, so they might not form an empty range.
    const char* const letter = "x";
    // Empty in five ways: no text, an empty literal, a null pointer, a substring starting at 5 in
    // a text of 3 characters, and a range whose two ends are equal.
    const String cases[] = {String(), String(""), String(static_cast<const char*>(nullptr)), String("abc").Substring(5),
                            String(letter, letter)};
    for (const String& s : cases) {
        SCOPED_TRACE(&s - cases);
        // This compares addresses, not characters: an empty string has to point at the shared
        // empty text itself.
        EXPECT_EQ(s.CString(), StringStorage::empty_string);
        EXPECT_EQ(s.Length(), 0u);
        EXPECT_TRUE(s.Empty());
        EXPECT_EQ(s.GetHandle(), nullptr);
    }
    EXPECT_TRUE(String() == String(""));

    String erased("cows");
    // Without a count the erase runs to the end. A string that becomes empty this way must return
    // to the shared text rather than keep a buffer holding just a terminator.
    erased.Erase(0);
    EXPECT_EQ(erased.CString(), StringStorage::empty_string);
    String assigned("cows");
    // With a count of 0 the "x" is not read, and the result is the same as for an erased string.
    assigned.Assign("x", 0);
    EXPECT_EQ(assigned.CString(), StringStorage::empty_string);
}

TEST(String, EqualTextsShareOneRecord)
{
    String a("independently built text");
    String b(std::string("independently built text").c_str());
    // This has to come before the comparison below, which interns both texts and leaves a and b on
    // one buffer.
    EXPECT_NE(a.CString(), b.CString());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.CString(), b.CString());
    EXPECT_EQ(a.GetHandle(), b.GetHandle());
    EXPECT_EQ(ReferenceCount(a), 2);

    String c = a;
    EXPECT_EQ(ReferenceCount(a), 3);
    // Going through a reference reaches the self-assignment without the compiler's warning about a
    // plain c = c. A reference dropped and not taken back would show as a count of 2.
    const String& same = c;
    c = same;  // self-assignment keeps its reference
    EXPECT_EQ(ReferenceCount(a), 3);
    EXPECT_STREQ(c.CString(), "independently built text");
    c.Clear();
    EXPECT_EQ(ReferenceCount(a), 2);

    // The two texts differ by the last letter alone, so a comparison that stopped at the shorter
    // length would wrongly call them equal.
    EXPECT_FALSE(a == String("independently built texts"));
    EXPECT_TRUE(a != String("other"));
    EXPECT_FALSE(a == String());
}

// A string just built and compared with one already interned, from either side: the same
// text shares that record, another text gets its own, even when it agrees in the first 32
// bytes and so lands in the same chain.
TEST(String, AFreshStringComparedWithAnInternedOne)
{
    const std::string prefix(32, 'p');
    const String kept("settler name");
    const String keptLong((prefix + "one").c_str());
    // The copies give kept and keptLong their records, each counted twice from here on. Without
    // them, the first comparison with either would meet two fresh strings.
    const String sharers[] = {kept, keptLong};  // intern both
    struct Case
    {
        std::string text;
        const String* other;
        bool equal;
    };
    // The rows differ from the kept text by one character more, by one less, or not until after
    // the 32 bytes that both long texts share.
    const Case cases[] = {
        {"settler name", &kept, true},      {"settler names", &kept, false}, {"settler nam", &kept, false},
        {prefix + "one", &keptLong, true}, {prefix + "two", &keptLong, false},
    };
    for (bool freshFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << (freshFirst ? " == kept" : ", kept =="));
            // Taken anew in each round, so that the checks below are relative to it and do not
            // depend on how many sharers exist.
            const int before = ReferenceCount(*c.other);
            {
                // Comparing gives the string a handle even though it is const, so each round needs
                // a new one. Its scope closes before the last count is checked, which shows that
                // the destructor returns the reference.
                const String fresh(c.text.c_str());
                ASSERT_EQ(fresh.GetHandle(), nullptr);
                EXPECT_EQ(freshFirst ? fresh == *c.other : *c.other == fresh, c.equal);
                ASSERT_NE(fresh.GetHandle(), nullptr);
                EXPECT_EQ(fresh.GetHandle() == c.other->GetHandle(), c.equal);
                EXPECT_EQ(fresh.CString() == c.other->CString(), c.equal);
                EXPECT_EQ(std::string(fresh.CString()), c.text);
                EXPECT_EQ(ReferenceCount(*c.other), before + (c.equal ? 1 : 0));
                // Starting from 2, an equal text brings the shared record to 3, seen alike through
                // both strings. An unequal text has a record of its own, counted once.
                EXPECT_EQ(ReferenceCount(fresh), c.equal ? before + 1 : 1);
            }
            EXPECT_EQ(ReferenceCount(*c.other), before);
        }
    }
}

TEST(String, WritingToASharerLeavesTheOtherAlone)
{
    String original("shared text");
    String sharer = original;
    sharer.Append('!');
    EXPECT_STREQ(original.CString(), "shared text");
    EXPECT_STREQ(sharer.CString(), "shared text!");

    String second = original;
    // Removes the six letters of "shared" and the space behind them; the remaining text must move
    // within a buffer of second's own.
    second.Erase(0, 7);
    EXPECT_STREQ(second.CString(), "text");
    EXPECT_STREQ(original.CString(), "shared text");

    String third = original;
    // Assign replaces the whole text, but must still leave the shared buffer alone and drop its
    // reference to it.
    third.Assign("new", 3);
    EXPECT_STREQ(original.CString(), "shared text");
    // All three sharers have detached by now. A reference that one of them failed to return would
    // leave the count above 1.
    EXPECT_EQ(ReferenceCount(original), 1);
}

TEST(String, CompareWithText)
{
    struct Case
    {
        const char* string;
        const char* text;
        bool equal;
    };
    // Prefixes are tried in both directions, so that the comparison must notice when either side
    // ends first.
    const Case cases[] = {{"abc", "abc", true}, {"abc", "ab", false}, {"ab", "abc", false}, {"", "", true}, {"", "a", false}, {"a", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.string << "\" vs \"" << c.text << '"');
        EXPECT_EQ(String(c.string) == c.text, c.equal);
        EXPECT_EQ(String(c.string) != c.text, !c.equal);
    }
    // A null pointer counts as empty text. The cast selects the comparison with a const char*.
    EXPECT_TRUE(String() == static_cast<const char*>(nullptr));
}

TEST(String, OrderingUsesSignedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // As a signed byte 0xE9 is -23 and sorts before "a", which is 97. For the same reason 0x7F,
    // which is 127, is not less than 0x80, which is -128. Equal texts must give false, as ordered
    // containers require.
    const Case cases[] = {
        {"abc", "abd", true},   {"abd", "abc", false}, {"ab", "abc", true},  {"abc", "ab", false},
        {"abc", "abc", false},  {"", "a", true},       {"a", "", false},     {"\xE9t\xE9", "a", true},
        {"a", "\xE9", false},   {"B", "a", true},      {"\x7F", "\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" < \"" << c.b << '"');
        EXPECT_EQ(String(c.a) < String(c.b), c.less);
        EXPECT_EQ(String(c.a) < c.b, c.less);
    }

    // The map orders its keys with operator<, so the key with the high byte comes first.
    std::map<String, int> keys{{"a", 1}, {"\xE9", 2}, {"ab", 3}};
    EXPECT_STREQ(keys.begin()->first.CString(), "\xE9");
}

TEST(String, FindAndRFind)
{
    struct Case
    {
        const char* text;
        const char* needle;
        // Searching forward, this is the first index at which a match may start. Searching
        // backward, it is the end that a match may not pass: in "a.b.c" the dot at 3 ends at 4, so
        // position 4 finds it while position 3 finds the dot at 1.
        unsigned position;
        unsigned found;
        bool backward;
    };
    const unsigned npos = String::npos;
    // The first row holds "ab" and "bc" apart, so a partial match must not count. Where the needle
    // is longer than the text, an unsigned subtraction of the two lengths would wrap round to a
    // huge range. A start beyond the end finds nothing.
    const Case cases[] = {
        {"abxxbc", "abc", 0, npos, false}, {"xxabc", "abc", 0, 2, false},   {"xxabcabc", "abc", 3, 5, false},
        {"abc", "abc", 1, npos, false},    {"ab", "abc", 0, npos, false},   {"abc", "c", 2, 2, false},
        {"abc", "c", 7, npos, false},      {"a.b.c", ".", npos, 3, true},   {"a.b.c", ".", 3, 1, true},
        {"a.b.c", ".", 4, 3, true},        {"a.b.c", "x", npos, npos, true}, {"ab", "abc", npos, npos, true},
        {"abcabc", "abc", 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.backward ? "RFind" : "Find") << " \"" << c.needle << "\" in \"" << c.text
                                        << "\" from " << c.position);
        const String text(c.text);
        const unsigned needleLength = unsigned(std::strlen(c.needle));
        if (c.backward) {
            EXPECT_EQ(text.RFind(c.needle, needleLength, c.position), c.found);
        } else {
            EXPECT_EQ(text.Find(c.needle, needleLength, c.position), c.found);
        }
    }
}

TEST(String, SubstringEraseAndReplace)
{
    const String text("planet earth");
    EXPECT_STREQ(text.Substring(7).CString(), "earth");
    EXPECT_STREQ(text.Substring(0, 6).CString(), "planet");
    EXPECT_STREQ(text.Substring(7, 100).CString(), "earth");
    // A start equal to the length is still valid and gives an empty string.
    EXPECT_STREQ(text.Substring(12).CString(), "");

    struct EraseCase
    {
        unsigned start;
        unsigned count;
        const char* result;
    };
    // The text has 12 characters. A start of 12 or 20 changes nothing, while a count reaching
    // beyond the end is cut to what is there.
    const EraseCase erases[] = {
        {0, String::npos, ""}, {6, String::npos, "planet"}, {0, 7, "earth"},  {6, 1, "planetearth"},
        {6, 100, "planet"},    {12, 1, "planet earth"},     {20, 1, "planet earth"}, {0, 12, ""},
    };
    for (const EraseCase& c : erases) {
        SCOPED_TRACE(testing::Message() << "Erase(" << c.start << ", " << c.count << ")");
        String shared = text;  // every erase starts from a shared string
        shared.Erase(c.start, c.count);
        EXPECT_STREQ(shared.CString(), c.result);
        EXPECT_EQ(shared.Length(), std::strlen(c.result));
        // An unshared string has no other owner to spare, so the same erase is checked on it too;
        // both must arrive at the same text.
        String owned("planet earth");
        owned.Erase(c.start, c.count);
        EXPECT_STREQ(owned.CString(), c.result);
    }
    EXPECT_STREQ(text.CString(), "planet earth");

    struct ReplaceCase
    {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // Matches are taken from left to right and do not overlap, so "aaa" gives "b" and a left-over
    // "a". Inserted text is not searched again, or replacing "/" with "//" would not end. An empty
    // search text matches nothing.
    const ReplaceCase replaces[] = {
        {"a-b-c", "-", "+", "a+b+c"},     {"aaaa", "aa", "b", "bb"},   {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},         {"abc", "abc", "", ""},      {"abc", "", "x", "abc"},
        {"path/to/x", "/", "//", "path//to//x"},
    };
    for (const ReplaceCase& c : replaces) {
        SCOPED_TRACE(testing::Message() << "Replace \"" << c.find << "\" in \"" << c.text << '"');
        EXPECT_STREQ(String(c.text).Replace(c.find, c.replacement).CString(), c.result);
    }
}

TEST(String, ToLowerChangesOnlyAsciiCapitals)
{
    // The byte 0xC9 is a capital letter in Latin-1, but it lies outside A to Z and stays as it is.
    EXPECT_STREQ(String("Prairie SETTLER \xC9!").ToLower().CString(), "prairie settler \xC9!");
    const String lower("already lower");
    const String copy = lower.ToLower();
    EXPECT_EQ(copy.GetHandle(), lower.GetHandle());  // a sharing copy
    // Rules out that the handles above were equal just because both were null.
    EXPECT_NE(copy.GetHandle(), nullptr);
}

TEST(String, AppendAndAssignFromTheirOwnCharacters)
{
    struct Case
    {
        std::string start;
        unsigned offset;
        unsigned count;
        bool append;
    };
    const std::string shortText = "0123456789";
    const std::string longText(300, 'q');
    // Ten characters sit in a 16-byte buffer. Appending all ten needs 21 bytes and moves the text;
    // appending three needs 14 and stays in place. Assigning characters 2 to 4 to the front
    // overlaps its own source, so the copy must cope with that.
    const Case cases[] = {
        {shortText, 0, 10, true},  {shortText, 2, 3, true},  {shortText, 2, 3, false}, {shortText, 0, 10, false},
        {longText, 0, 300, true},  {longText, 10, 100, true}, {longText, 10, 100, false}, {longText, 290, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.append ? "Append" : "Assign") << " [" << c.offset << ", +" << c.count
                                        << ") of a " << c.start.size() << "-character string");
        std::string expected = c.start;
        String s(c.start.c_str());
        if (c.append) {
            expected += c.start.substr(c.offset, c.count);
            // The source points into the buffer that the append may replace, so the characters
            // must be read before that buffer is given back.
            s.Append(s.CString() + c.offset, c.count);
        } else {
            expected = c.start.substr(c.offset, c.count);
            s.Assign(s.CString() + c.offset, c.count);
        }
        EXPECT_EQ(std::string(s.CString()), expected);
        EXPECT_EQ(s.Length(), expected.size());
    }

    String doubled("abc");
    // The argument's length changes along with the target, so it has to be read before the append
    // alters it.
    doubled.Append(doubled);
    EXPECT_STREQ(doubled.CString(), "abcabc");
    String shared("shared abc");
    String sharer = shared;
    // Here the source buffer is also held by sharer: shared must detach, yet still copy from the
    // old text.
    shared.Append(shared);
    EXPECT_STREQ(shared.CString(), "shared abcshared abc");
    EXPECT_STREQ(sharer.CString(), "shared abc");
}

TEST(String, ReserveKeepsTheLengthTruthful)
{
    String shared("twelve chars");
    String sharer = shared;
    shared.Reserve(3);  // cutting a shared text keeps its first characters
    EXPECT_EQ(shared.Length(), 3u);
    EXPECT_STREQ(shared.CString(), "twe");
    // Cutting counts as a write, so the string has left its record.
    EXPECT_EQ(shared.GetHandle(), nullptr);

    String owned("twelve chars");
    // The second argument permits shrinking an unshared string; without it the Reserve(2) below
    // leaves the text whole.
    owned.Reserve(4, true);
    EXPECT_EQ(owned.Length(), 4u);
    EXPECT_STREQ(owned.CString(), "twel");
    owned.Reserve(2);  // no shrink: nothing changes
    EXPECT_EQ(owned.Length(), 4u);
    owned.Reserve(100);
    EXPECT_STREQ(owned.CString(), "twel");
    // The new characters go at the current length of 4, not at the end of the reserved space.
    owned.Append("ve", 2);
    EXPECT_STREQ(owned.CString(), "twelve");
}

TEST(String, RepeatedAppendsGrowOncePerClass)
{
    String s;
    // Null matches no buffer, so the first append counts as a move. A fifteenth character would
    // cause a second one, since 16 bytes are no longer below the class size.
    const char* buffer = nullptr;
    int moves = 0;
    for (int i = 0; i < 14; ++i) {
        s.Append('x');
        if (s.CString() != buffer) {
            ++moves;
            buffer = s.CString();
        }
    }
    EXPECT_EQ(moves, 1);  // 14 characters and a terminator fit the first 16-byte buffer
    EXPECT_EQ(s.Length(), 14u);
}

TEST(String, FormattingKeepsAtMostTheLimit)
{
    struct Case
    {
        // Counted without the terminator, so a text of exactly this length still fits.
        unsigned maxLength;
        unsigned textLength;
        // The number of characters kept, or -1 when the text had to be cut.
        int result;
    };
    const Case cases[] = {
        {16, 10, 10},   {16, 16, 16},     {16, 17, -1},     {16, 100, -1},   {0, 0, 0},          {0, 5, -1},
        {1023, 1023, 1023}, {1023, 1024, -1}, {1024, 1024, 1024}, {1024, 1500, -1}, {2048, 1500, 1500}, {2048, 3000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textLength << " characters, limit " << c.maxLength);
        const std::string text(c.textLength, 'f');
        // The old content must go even when formatting reports -1: with limit 0 and five
        // characters the string ends up empty.
        String out("previous");
        EXPECT_EQ(out.FormatString(c.maxLength, "%s", text.c_str()), c.result);
        EXPECT_EQ(out.Length(), std::min(c.maxLength, c.textLength));
        EXPECT_EQ(std::string(out.CString()), text.substr(0, c.maxLength));
    }

    String own("self");
    // Both arguments point into the string being written, so its buffer may not be overwritten
    // before formatting has read them.
    own.FormatString(32, "%s-%s", own.CString(), own.CString());
    EXPECT_STREQ(own.CString(), "self-self");
    EXPECT_STREQ(String(128, "###DUMMY%d###", 42).CString(), "###DUMMY42###");
}

TEST(String, FormattingBuffersArePerThread)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized after, so the slots stay put. Each thread
    // writes just its own slot, and no lock is needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, because the loop variable moves on while the
        // thread runs.
        threads.emplace_back([t, &failures]() {
            for (int i = 0; i < 2000; ++i) {
                const String s(64, "thread %d line %d", t, i);
                const std::string expected = "thread " + std::to_string(t) + " line " + std::to_string(i);
                failures[t] += (expected != s.CString());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

TEST(String, StandardHashIsTheFNVHash)
{
    // With a start value of 0 the first multiplication gives 0, so the hash of one character is
    // that character.
    EXPECT_EQ(std::hash<String>()(String("a")), 0x61u);
    EXPECT_EQ(std::hash<String>()(String()), 0u);
    EXPECT_EQ(std::hash<String>()(String("settler")), StringUtilities::FNVHash("settler", -1));
    // The second "cow" must hash alike and compare equal to be dropped.
    std::unordered_set<String> set{"cow", "wheat", "cow"};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count("wheat"), 1u);
}

TEST(String, TwoThreadsCopyAndCompareSharedStrings)
{
    // Strings are created on the main thread and used on two others at once: copying and
    // comparing intern the shared sources concurrently, which the storage lock must serialise.
    std::vector<String> shared;
    for (int i = 0; i < 64; ++i) {
        shared.emplace_back(String(128, "shared text number %d with a tail long enough to pass 32 bytes", i % 48));
    }
    const std::vector<String>& sources = shared;

    auto work = [&sources](int seed, int* mismatches) {
        std::vector<String> copies;
        for (int round = 0; round < 300; ++round) {
            for (int i = 0; i < 64; ++i) {
                // 7 and 64 have no common factor, so one round visits each of the 64 sources once.
                // The two seeds keep the threads one source apart: in round 0 one starts 1, 8, 15
                // and the other 2, 9, 16.
                const String& source = sources[(i * 7 + seed + round) % 64];
                String copy = source;
                String fresh(128, "shared text number %d with a tail long enough to pass 32 bytes", ((i * 7 + seed + round) % 64) % 48);
                *mismatches += !(copy == source) + !(fresh == source) + (copy != fresh);
                // The write detaches the copy, so from here on it must differ from its source.
                copy.Append('!');
                *mismatches += (copy == source);
                copies.push_back(std::move(copy));
                // Dropping the 50 oldest copies releases records while the other thread is adding
                // and looking up its own.
                if (copies.size() > 100) {
                    copies.erase(copies.begin(), copies.begin() + 50);
                }
            }
        }
    };
    int mismatchesA = 0;
    int mismatchesB = 0;
    std::thread a(work, 1, &mismatchesA);
    std::thread b(work, 2, &mismatchesB);
    // Both threads must have ended before their counters and the shared strings are read.
    a.join();
    b.join();
    EXPECT_EQ(mismatchesA, 0);
    EXPECT_EQ(mismatchesB, 0);
    // Texts 0 to 15 appear twice among the sources and are shared by both entries.
    EXPECT_EQ(shared[3].GetHandle(), shared[51].GetHandle());
}
