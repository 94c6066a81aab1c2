/*
 * Runs the XML serialiser against memory streams and checks both the exact text written and the
 * values read back. Small helpers wrap a string in a stream or return what was written, so many
 * cases are just a piece of XML and the result expected from it. Tests that depend on messages
 * hold a LogCapture while the call runs and look for part of a line. Except in the last test, a
 * Types object is made first and so outlives the objects declared after it. The failure tests also
 * pin down what is left behind: an unwritten stream, or a container with the elements made so far.
 */
#include "serial/SerialiserXML.h"

#include "core/StreamMemory.h"
#include "serial/XMLNode.h"

#include "core/tests/LogCapture.h"
#include "serial/tests/SerialiserXMLTypes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;
using KIV::Serial::SerialiserXML;
using namespace KIV::Serial::Testing;

namespace
{

// Takes the stream's whole length from its first byte, so the result does not depend on the read
// position.
std::string Written(const StreamMemory& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
}

// Reads into an object the caller has already set up, which lets a test see which members were
// left alone. The stream has no URL, which is why expected messages name "(memory)".
template <typename T>
bool ReadText(const std::string& text, T& object)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return SerialiserXML::Read(&stream, object);
}

// A failed write is recorded without stopping the test, and whatever the stream holds is still
// returned for the caller's comparison.
template <typename T>
std::string WriteText(const T& object)
{
    StreamMemory stream;
    EXPECT_TRUE(SerialiserXML::Write(&stream, object));
    return Written(stream);
}

// Goes by length, so the comparison covers all the bytes and not just those up to a terminator.
std::string S(const String& text)
{
    return std::string(text.CString(), text.Length());
}

}

TEST(SerialiserXML, UsageExample)
{
    // Declared ahead of the objects, so it is destroyed after them.
    Types types;
    Settler settler;
    settler.name = "Ada <the first>";
    settler.age = 31;
    settler.hunger = 0.25f;
    settler.position = Vector3<float>(1.0f, 2.5f, -3.0f);
    settler.home.SetURL(String("http://127.0.0.1:8080/gsi.php"));
    settler.tool.wear = 4;
    settler.tool.label = "axe";
    settler.pockets[1] = 7;

    StreamMemory stream;
    ASSERT_TRUE(SerialiserXML::Write(&stream, settler));
    // Members the test never set, such as alive and path, are written as well. Array elements are
    // named after their type, which is how "Vector3<float>" comes to need "_x003C_" and "_x003E_".
    EXPECT_EQ(Written(stream),
              "<Settler>\n"
              "  <name>Ada &lt;the first&gt;</name>\n"
              "  <age>31</age>\n"
              "  <hunger>0.250000</hunger>\n"
              "  <alive>1</alive>\n"
              "  <position>1.000000, 2.500000, -3.000000</position>\n"
              "  <home>http://127.0.0.1:8080/gsi.php</home>\n"
              "  <tool>\n"
              "    <wear>4</wear>\n"
              "    <label>axe</label>\n"
              "  </tool>\n"
              "  <pockets>\n"
              "    <int>0</int>\n"
              "    <int>7</int>\n"
              "    <int>0</int>\n"
              "  </pockets>\n"
              "  <path>\n"
              "    <Vector3_x003C_float_x003E_>0.000000, 0.000000, 0.000000</Vector3_x003C_float_x003E_>\n"
              "    <Vector3_x003C_float_x003E_>0.000000, 0.000000, 0.000000</Vector3_x003C_float_x003E_>\n"
              "  </path>\n"
              "</Settler>\n");

    // The write left the position behind the last byte; reading has to start from the root again.
    stream.Seek(0, 0);
    // This form of Read makes the object itself and hands it to the caller, who deletes it below.
    Settler* back = SerialiserXML::Read<Settler>(&stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "Ada <the first>");
    EXPECT_EQ(back->age, 31);
    // Exact comparison works because 0.25 has an exact binary form and "0.250000" loses none of
    // it.
    EXPECT_EQ(back->hunger, 0.25f);
    EXPECT_TRUE(back->alive);
    EXPECT_EQ(back->position.z, -3.0f);
    EXPECT_EQ(back->home.GetURL(), "http://127.0.0.1:8080/gsi.php");
    EXPECT_EQ(back->tool.wear, 4);
    EXPECT_EQ(back->tool.label, "axe");
    EXPECT_EQ(back->pockets[1], 7);
    delete back;
}

TEST(SerialiserXML, StringsRoundTripExactly)
{
    Types types;
    // Each text would change if a step were missed: blanks if values were trimmed, the "\r" if
    // line ends were folded, "&amp;" if it were decoded twice or not escaped. The control string
    // gives its length: two control bytes around the nine of " control " make 11.
    const std::string texts[] = {
        "",
        " ",
        "  leading and trailing  ",
        "two\nlines\r\nand a tab\t",
        "& < > \" ' &amp;",
        "</name><age>99</age>",
        std::string("\x01 control \x1f", 11),
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Settler settler;
        settler.name.Assign(text.data(), static_cast<unsigned>(text.size()));
        settler.tool.label = settler.name;
        Settler back;
        // Something must be there beforehand, or the empty text would pass even if reading never
        // assigned it.
        back.name = "something else";
        ASSERT_TRUE(ReadText(WriteText(settler), back));
        EXPECT_EQ(S(back.name), text);
        EXPECT_EQ(S(back.tool.label), text);
        // The text "</name><age>99</age>" would show up here as 99 if it were written without
        // escaping.
        EXPECT_EQ(back.age, 0);
    }
}

TEST(SerialiserXML, BasesAndContainers)
{
    Types types;
    Farmer farmer;
    farmer.fields = 12;
    farmer.age = 40;
    const std::string text = WriteText(farmer);
    // The class's own members come before those of its base: fields is Farmer's, name and age come
    // from Settler.
    EXPECT_NE(text.find("<Farmer>\n  <fields>12</fields>\n  <name></name>\n  <age>40</age>"), std::string::npos);
    Farmer back;
    ASSERT_TRUE(ReadText(text, back));
    EXPECT_EQ(back.fields, 12u);
    EXPECT_EQ(back.age, 40);

    // Each element of a pointer container is written under its dynamic type and made by
    // that name when read.
    Inventory inventory;
    inventory.items.push_back(new Seed);
    inventory.items.push_back(new Item);
    inventory.items[0]->count = 5;
    // The container holds base pointers, so the cast is needed to reach growth, which a plain Item
    // lacks.
    static_cast<Seed*>(inventory.items[0])->growth = 0.75f;
    inventory.items[1]->count = 2;
    const std::string written = WriteText(inventory);
    EXPECT_EQ(written,
              "<Inventory>\n"
              "  <items>\n"
              "    <Seed>\n"
              "      <growth>0.750000</growth>\n"
              "      <count>5</count>\n"
              "    </Seed>\n"
              "    <Item>\n"
              "      <count>2</count>\n"
              "    </Item>\n"
              "  </items>\n"
              "</Inventory>\n");
    Inventory read;
    ASSERT_TRUE(ReadText(written, read));
    ASSERT_EQ(read.items.size(), 2u);
    // Shows that the element was made as a Seed from its tag; one made as the container's static
    // type would fail the cast.
    ASSERT_NE(dynamic_cast<Seed*>(read.items[0]), nullptr);
    EXPECT_EQ(dynamic_cast<Seed*>(read.items[0])->growth, 0.75f);
    EXPECT_EQ(read.items[0]->count, 5);
    // The reverse check: the second element is a plain Item and not another Seed.
    EXPECT_EQ(dynamic_cast<Seed*>(read.items[1]), nullptr);
    EXPECT_EQ(read.items[1]->count, 2);

    // An empty container is an empty element, and reads back empty.
    Inventory empty;
    EXPECT_EQ(WriteText(empty), "<Inventory>\n  <items></items>\n</Inventory>\n");
    Inventory emptyBack;
    ASSERT_TRUE(ReadText(WriteText(empty), emptyBack));
    EXPECT_TRUE(emptyBack.items.empty());
}

// A table of contents as Python's writer puts it down: another writer's layout, a
// self-closing empty element, an attribute nobody reads.
TEST(SerialiserXML, ReadsAFileWrittenByPython)
{
    Types types;
    // Binary mode keeps the platform from translating line ends before the reader sees them. The
    // macro must expand to a string literal, as it is joined to the file name at compile time.
    std::ifstream file(KIV_SERIAL_TEST_DATA "/python_written.xml", std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    TOC toc;
    ASSERT_TRUE(ReadText(content.str(), toc));
    // Stops the test here if the count is wrong, before entries[0] is used.
    ASSERT_EQ(toc.entries.size(), 1u);
    EXPECT_EQ(toc.entries[0]->key, "/scores/table?a=1&b=<2>");
    EXPECT_EQ(toc.entries[0]->hash, "");
    EXPECT_EQ(toc.entries[0]->revision, 3);
    // The two blanks at each end and the multi-byte characters must survive unchanged.
    EXPECT_EQ(S(toc.entries[0]->fileName), "  spaced \xc3\xa9t\xc3\xa9 \xe2\x82\xac  ");
    EXPECT_EQ(toc.entries[0]->size, 1024);
}

TEST(SerialiserXML, ReadingIntoAnExistingObject)
{
    Types types;
    struct Case
    {
        const char* label;
        const char* text;
        int age;
        int wear;
        const char* warning;  // null: none
    };
    // Before each read, age is set to 5 and wear to 1, so those numbers in the expected columns
    // mean that the member was not touched. An unknown member still counts as success and costs
    // only a warning: "beard" is skipped while the age of 6 before it is kept.
    const Case cases[] = {
        {"members in any order", "<Settler><tool><wear>2</wear></tool><age>9</age></Settler>", 9, 2, nullptr},
        {"missing members keep their values", "<Settler></Settler>", 5, 1, nullptr},
        {"unknown member skipped",
         "<Settler>\n<age>6</age>\n<beard>long</beard>\n</Settler>", 6, 1,
         "SerialiserXML: 'Settler' has no member 'beard'; skipped it on line 3 of (memory)"},
        {"unknown nested member skipped", "<Settler><tool><edge><x/></edge></tool></Settler>", 5, 1,
         "'Tool' has no member 'edge'"},
        {"repeated member: the last wins", "<Settler><age>1</age><age>2</age></Settler>", 2, 1, nullptr},
        {"white space around values of numbers", "<Settler><age> 8</age></Settler>", 8, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so a warning from one case cannot satisfy or spoil the next.
        LogCapture log;
        Settler settler;
        settler.age = 5;
        settler.tool.wear = 1;
        EXPECT_TRUE(ReadText(c.text, settler));
        EXPECT_EQ(settler.age, c.age);
        EXPECT_EQ(settler.tool.wear, c.wear);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Contains(c.warning));
            // The warning must also be the last line logged, so no later message may follow it.
            EXPECT_EQ(log.lines.back().type, Log::Warning);
        } else {
            // The streamed part is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
        }
    }
}

TEST(SerialiserXML, ReadFailures)
{
    Types types;
    struct Case
    {
        const char* label;
        const char* text;
        const char* logged;
    };
    // Each case fails for a different reason, from the wrong root to text that is not XML at all.
    // Settler's pockets have three places, so the fourth int is the one refused. The messages are
    // partial where the rest of the line is not the point.
    const Case cases[] = {
        {"another root", "<Farmer><age>1</age></Farmer>", "SerialiserXML: (memory) holds 'Farmer', not 'Settler'"},
        {"a number that is not one", "<Settler>\n  <age>old</age>\n</Settler>",
         "SerialiserXML: unable to read 'age' (type 'int') from \"old\" on line 2 of (memory)"},
        {"a vector short of components", "<Settler><position>1, 2</position></Settler>",
         "unable to read 'position' (type 'Vector3<float>') from \"1, 2\""},
        {"a boolean word", "<Settler><alive>yes</alive></Settler>", "unable to read 'alive' (type 'bool')"},
        {"elements where a value belongs", "<Settler><age><years>3</years></age></Settler>",
         "'age' (type 'int') holds elements where a value belongs"},
        {"more elements than the array holds",
         "<Settler><pockets><int>1</int><int>2</int><int>3</int><int>4</int></pockets></Settler>",
         "'int' cannot take the element 'int'"},
        {"a bad entity", "<Settler><name>&bogus;</name></Settler>", "XML: unknown entity '&bogus;'"},
        {"not XML", "Settler", "XML parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        Settler settler;
        EXPECT_FALSE(ReadText(c.text, settler));
        // Shows the last logged line on failure, with a guard for the case where nothing was
        // logged.
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines.empty() ? "(nothing logged)" : log.lines.back().text);
    }

    // A new object that fails to read is not handed out.
    LogCapture log;
    // The root is a proper Settler and only the value of age is bad, so it is the member's failure
    // that has to turn the result into null.
    const std::string text = "<Settler><age>x</age></Settler>";
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    EXPECT_EQ(SerialiserXML::Read<Settler>(&stream), nullptr);
}

TEST(SerialiserXML, ContainerElementsThatCannotBeMade)
{
    Types types;
    LogCapture log;
    Inventory inventory;
    // Item comes first on purpose: it is made before Rock fails, which is what the size check at
    // the end depends on.
    EXPECT_FALSE(ReadText("<Inventory><items><Item/><Rock/></items></Inventory>", inventory));
    // Two layers report the same failure: reflection names the type it cannot make, and the
    // serialiser adds the container and the line.
    EXPECT_TRUE(log.Contains("Reflection: no instancer for Rock"));
    EXPECT_TRUE(log.Contains("SerialiserXML: 'Items' cannot take the element 'Rock' on line 1 of (memory)"));
    EXPECT_EQ(inventory.items.size(), 1u);  // what was made stays with the container
}

TEST(SerialiserXML, WriteFailures)
{
    Types types;
    {
        LogCapture log;
        Stamp stamp;
        StreamMemory stream;
        // Calls Write directly, because WriteText expects success.
        EXPECT_FALSE(SerialiserXML::Write(&stream, stamp));
        EXPECT_EQ(stream.Length(), 0u);  // nothing half written
        EXPECT_TRUE(log.Contains("SerialiserXML: unable to write 'mark' (type 'char') of 'Stamp'"));
    }
    {
        LogCapture log;
        // A type local to this block, which nothing has registered for reflection.
        struct Unknown
        {
            int x = 0;
        } unknown;
        StreamMemory stream;
        EXPECT_FALSE(SerialiserXML::Write(&stream, unknown));
        EXPECT_TRUE(log.Contains("is not registered"));
        // The stream is empty after the refused write, and reading the type back must give null
        // too.
        EXPECT_EQ(SerialiserXML::Read<Unknown>(&stream), nullptr);
    }
    {
        LogCapture log;
        Settler settler;
        const unsigned char bytes[1] = {};
        // A stream made over constant bytes takes no writes, which brings about the short write
        // that is tested here.
        StreamMemory readOnly(bytes, sizeof(bytes));
        EXPECT_FALSE(SerialiserXML::Write(&readOnly, settler));
        // Leaves out the total, so the check does not depend on how long the written Settler is.
        EXPECT_TRUE(log.Contains("SerialiserXML: wrote 0 of"));
    }
}

TEST(SerialiserXML, Values)
{
    // A type without members is written as the root's text.
    StreamMemory stream;
    const Vector3<int> value(1, -2, 3);
    ASSERT_TRUE(SerialiserXML::Write(&stream, value));
    // There are no member elements inside the root; the three components stand directly between
    // its tags.
    EXPECT_EQ(Written(stream), "<Vector3_x003C_int_x003E_>1, -2, 3</Vector3_x003C_int_x003E_>\n");
    stream.Seek(0, 0);
    Vector3<int> back;
    ASSERT_TRUE(SerialiserXML::Read(&stream, back));
    EXPECT_EQ(back.y, -2);

    // Made only now, so it covers just the failing read that follows.
    LogCapture log;
    int number = 0;
    // The root's name fits the type, so the read gets past that check and fails on the child
    // element, as a nested value does in ReadFailures.
    EXPECT_FALSE(ReadText("<int><x/></int>", number));
    EXPECT_TRUE(log.Contains("'int' holds elements where a value belongs"));
}
