// Translation of bracketed segments through registered translators, and string tables read
// from real files.
#include "system/Locale.h"
#include "system/TranslatorStringTable.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

using KIV::Core::String;
using KIV::System::Locale;
using KIV::System::Translator;
using KIV::System::TranslatorStringTable;

// Gives back the text even when nothing was translated; the number of translated segments goes to
// count only if the caller asks for it.
std::string Translated(const char* in, int* count = nullptr)
{
    String out;
    const int n = Locale::Translate(out, String(in));
    if (count) {
        *count = n;
    }
    return out.CString();
}

// A table file for the test's lifetime.
struct TableFile
{
    // mkstemp creates the file and rewrites the X's in place, so the pattern has to be a writable
    // array and is copied to path only after the call. The descriptor is closed at once because
    // the contents are written through the path.
    explicit TableFile(const std::string& contents)
    {
        char pattern[] = "/tmp/kiv-table-XXXXXX";
        const int fd = mkstemp(pattern);
        path = pattern;
        if (fd >= 0) {
            close(fd);
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so a table can load the file straight away. Binary mode keeps "\r\n" as given.
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~TableFile() { std::remove(path.c_str()); }
    std::string path;
};

// Registers translators for one test and removes them afterwards.
struct Registered
{
    // Registering null under a name removes and deletes its translator. The registrations are
    // shared by the whole process, so one left behind would answer segments in later tests.
    ~Registered()
    {
        for (const std::string& name : names) {
            Locale::RegisterTranslator(name.c_str(), nullptr);
        }
    }
    // Locale owns the table from here on. The returned pointer is good until the name is
    // registered again or this object is destroyed.
    TranslatorStringTable* Add(const char* name)
    {
        TranslatorStringTable* table = new TranslatorStringTable();
        Locale::RegisterTranslator(name, table);
        names.push_back(name);
        return table;
    }
    std::vector<std::string> names;
};

}

TEST(Locale, UsageExample)
{
    int none = -1;
    EXPECT_EQ(Translated("[a,1] between [b] after", &none), "[a,1] between [b] after");   // no translator
    EXPECT_EQ(none, 0);

    Registered registered;
    // Only the first comma splits a line, so the value of "hello:1" keeps its own comma. The space
    // before that comma, the one after it and the "\r" are dropped, and the last line needs no
    // line end.
    TableFile file("# greetings\r\nhello, Hello #!\r\nhello:1 , Hello, first one!\r\nbye,Goodbye");
    TranslatorStringTable* table = registered.Add("ui");
    ASSERT_TRUE(table->LoadEntries(KIV::Core::URL(file.path.c_str())));

    int count = 0;
    EXPECT_EQ(Translated("[ui:hello,Ann] and [bye].", &count), "Hello Ann! and Goodbye.");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Translated("[hello,Ann]"), "Hello Ann!");          // no name: every translator is asked
    // An argument can be part of the key: "hello" with 1 matches the entry "hello:1". The plain
    // entry would have given "Hello 1!".
    EXPECT_EQ(Translated("[hello,1]"), "Hello, first one!");      // the more specific entry wins
}

TEST(Locale, Segments)
{
    Registered registered;
    TranslatorStringTable* table = registered.Add("t");
    // The entry itself holds \# once C++ has read the literal. The backslash goes from the result
    // even when there is no argument to place.
    table->SetEntry("hash", "a \\# b # c");
    table->SetEntry("two", "# and #");
    table->SetEntry("nested", "<[t:inner]>");
    table->SetEntry("inner", "in");
    struct Case
    {
        const char* in;
        const char* out;
        int count;
    };
    // The count covers the segments of the input only: "[t:nested]" yields "<[t:inner]>" and then
    // "<in>", yet counts as 1. A segment that no translator knows keeps its brackets and counts as
    // 0.
    const Case cases[] = {
        {"plain text", "plain text", 0},
        {"[t:hash,x]", "a # b x c", 1},               // the escaped mark takes no argument
        {"[t:hash]", "a # b # c", 1},
        {"[t:two,1]", "1 and #", 1},                  // surplus marks stay
        {"[t:two,1,2,3]", "1 and 2", 1},
        {"[t:nested]", "<in>", 1},                    // results are translated again
        {"x [unknown:hash] y", "x [unknown:hash] y", 0},
        {"x [missing] y", "x [missing] y", 0},
        {"a [t:hash", "a [t:hash", 0},                // no closing bracket
        {"[t:two,'p, q',r]", "p, q and r", 1},        // quoted arguments keep their commas
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        int count = -1;
        EXPECT_EQ(Translated(c.in, &count), c.out);
        EXPECT_EQ(count, c.count);
    }
}

TEST(Locale, EndlessTranslationIsCut)
{
    Registered registered;
    // The result contains the segment that produced it, so each level adds one "again " and only
    // the nesting limit ends it. The innermost segment is then left untranslated in the output.
    registered.Add("t")->SetEntry("loop", "again [t:loop]");
    KIV::Core::Testing::LogCapture log;
    const std::string out = Translated("[t:loop]");
    EXPECT_EQ(out.find("again again"), 0u);
    EXPECT_NE(out.find("[t:loop]"), std::string::npos);
    EXPECT_TRUE(log.Contains("Locale: translation nested deeper than 8 levels"));
}

TEST(Locale, WorkAndOutputOfOneTranslationAreBounded)
{
    // Each case's table is a data file's worth of entries whose translation would grow
    // without bound within the nesting limit: by the number of segments or by their size.
    const std::string piece(Locale::MAX_OUTPUT / 16, 'x');
    // 32 pieces of a sixteenth of MAX_OUTPUT come to about twice the limit, so this case overflows
    // by size at a shallow depth.
    std::string thirtyTwoPieces;
    for (int i = 0; i < 32; ++i) {
        thirtyTwoPieces += "[t:piece]";
    }
    struct Case
    {
        const char* name;
        std::string a;       // the entry "a"
        const char* in;
        std::string unit;    // what the output is made of after "before "
    };
    // Nesting alone does not bound the work: three segments a level make 3^8 = 6561 segments after
    // eight levels, and eight a level make 8^8, over 16 million.
    const Case cases[] = {
        {"three segments a level", "[t:a][t:a][t:a]", "before [t:a] after", "[t:a]"},
        {"big results", thirtyTwoPieces, "before [t:a] after", piece},
        {"eight segments a level", "[a][a][a][a][a][a][a][a]", "before [a] after", "[a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop so that each case starts with a fresh table and the previous one is
        // gone.
        Registered registered;
        TranslatorStringTable* table = registered.Add("t");
        table->SetEntry("a", c.a.c_str());
        table->SetEntry("piece", piece.c_str());
        KIV::Core::Testing::LogCapture log;
        int count = -1;
        const std::string out = Translated(c.in, &count);

        // The text as far as it got: what came before the cut, whole pieces of the rest.
        EXPECT_EQ(count, 1);
        // Has to stop the test on failure, since substr(7) throws on a shorter text.
        ASSERT_EQ(out.compare(0, 7, "before "), 0);
        const std::string rest = out.substr(7);
        EXPECT_LE(rest.size(), Locale::MAX_OUTPUT);
        EXPECT_GT(rest.size(), 0u);
        // A cut falls between units, never inside a segment or a piece. The loop below also shows
        // that " after" is dropped, because it matches no unit.
        EXPECT_EQ(rest.size() % c.unit.size(), 0u);
        for (std::size_t at = 0; at + c.unit.size() <= rest.size(); at += c.unit.size()) {
            if (rest.compare(at, c.unit.size(), c.unit) != 0) {
                ADD_FAILURE() << "unexpected text at " << at;
                break;
            }
        }
        int cuts = 0;
        int nestings = 0;
        for (const KIV::Core::Testing::LoggedLine& line : log.lines) {
            // Each comparison adds 0 or 1. The size limit is reported once however many segments
            // it drops, while the nesting limit may not be reached at all.
            cuts += line.text.find("Locale: translation larger than") != std::string::npos;
            nestings += line.text.find("Locale: translation nested deeper") != std::string::npos;
        }
        EXPECT_EQ(cuts, 1);
        EXPECT_LE(nestings, 1);
    }
}

TEST(Locale, ReplacingATranslatorDeletesTheOldOne)
{
    // Counts its destructions in a variable of the test, because the object itself is gone by the
    // time the number is read.
    struct Counted : Translator
    {
        explicit Counted(int* deaths) : deaths(deaths) {}
        ~Counted() override { ++*deaths; }
        bool Translate(String& out, const String&, const std::vector<String>&) override
        {
            out.Append("counted", 7);
            return true;
        }
        int* deaths;
    };
    int deaths = 0;
    Counted* first = new Counted(&deaths);
    Locale::RegisterTranslator("counted", first);
    // Deleting the old translator without comparing the pointers would leave a dead object
    // registered here.
    Locale::RegisterTranslator("counted", first);   // the same object again: kept, not deleted
    EXPECT_EQ(deaths, 0);
    Locale::RegisterTranslator("counted", new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(Translated("[counted:x]"), "counted");
    // Removal deletes the second object too, and has to come before deaths goes out of scope.
    Locale::RegisterTranslator("counted", nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(Translated("[counted:x]"), "[counted:x]");
}

TEST(TranslatorStringTable, FileLines)
{
    // Blank lines, lines starting with # and lines without a comma make no entry. "key" appears
    // twice, and the later line wins.
    TableFile file("\n   \n#skipped,comment\nno comma here\n  key  ,  value one  \nkey,value two\nlast,final");
    TranslatorStringTable table;
    ASSERT_TRUE(table.LoadEntries(KIV::Core::URL(file.path.c_str())));
    const std::pair<const char*, const char*> cases[] = {
        {"key", "value two"}, {"last", "final"}, {"#skipped", nullptr}, {"no comma here", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        String out;
        EXPECT_EQ(table.Translate(out, String(c.first), {}), c.second != nullptr);
        // A failed lookup must leave out empty as well as return false.
        EXPECT_EQ(std::string(out.CString()), c.second ? c.second : "");
    }
}

TEST(TranslatorStringTable, FailuresLogAndKeepTheEntries)
{
    TranslatorStringTable table;
    table.SetEntry("kept", "yes");
    {
        // Each failure has its own capture, so a message from the first cannot satisfy the check
        // on the second.
        KIV::Core::Testing::LogCapture log;
        EXPECT_FALSE(table.LoadEntries(KIV::Core::URL("/tmp/kiv-no-such-table.txt")));
        EXPECT_TRUE(log.Contains("String table: cannot open")) << (log.lines.empty() ? "" : log.lines[0].text);
    }
    {
        // The first line is valid and would change "kept", but the 70000 characters after it
        // exceed the limit of 65536. The whole load is refused, so the entry still reads "yes"
        // below.
        TableFile file("kept,no\n" + std::string(70000, 'x') + "\n");
        KIV::Core::Testing::LogCapture log;
        EXPECT_FALSE(table.LoadEntries(KIV::Core::URL(file.path.c_str())));
        EXPECT_TRUE(log.Contains("has a line longer than 65536 characters"));
    }
    String out;
    EXPECT_TRUE(table.Translate(out, "kept", {}));
    EXPECT_EQ(std::string(out.CString()), "yes");
}
