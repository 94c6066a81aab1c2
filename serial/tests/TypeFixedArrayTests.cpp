/*
 * Checks that a fixed-size int array is written as one URL-encoded value and is read back only
 * from exactly its own number of bytes. Encode and Decode give the array type its text form, Types
 * attaches that type to a member of Program, and the tests pass a Program through SerialiserXML
 * over a memory stream. A Types object has to live through each write and read, because the
 * serialiser is handed just the Program and not its description.
 */
#include "serial/TypeFixedArray.h"

#include "core/StreamMemory.h"
#include "core/StringUtilities.h"
#include "core/TypeClass.h"
#include "serial/SerialiserXML.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;
using KIV::Serial::SerialiserXML;
using KIV::Serial::TypeFixedArray;

namespace
{

struct Program
{
    int operations[4] = {};
    int count = 0;
};

bool Encode(const unsigned char* bytes, unsigned size, String& text)
{
    return StringUtilities::URLEncode(reinterpret_cast<const char*>(bytes), size, text);
}

bool Decode(const String& text, unsigned char* bytes, unsigned size, unsigned& written)
{
    return StringUtilities::URLDecode(text, reinterpret_cast<char*>(bytes), size, &written);
}

class Types
{
public:
    // The array member is added by offset together with the address of its own type object, so
    // that object must outlive the class description: operations is declared before program, hence
    // built first and destroyed last.
    Types()
    {
        program.AddMember("operations", offsetof(Program, operations), &operations);
        program.AddMember("count", &Program::count);
    }

    TypeFixedArray<int, 4> operations{String("ProgramOperations"), Encode, Decode};
    TypeClass<Program> program;
};

// Encodes the array straight from memory, so the expected text follows the byte order of the
// machine running the test.
std::string Expected(const Program& program)
{
    String text;
    StringUtilities::URLEncode(reinterpret_cast<const char*>(program.operations), sizeof(program.operations), text);
    return std::string(text.CString(), text.Length());
}

}

TEST(TypeFixedArray, UsageExample)
{
    Types types;
    Program program;
    program.operations[0] = 0x01020304;
    program.operations[3] = -1;
    program.count = 2;

    StreamMemory stream;
    ASSERT_TRUE(SerialiserXML::Write(&stream, program));
    const std::string text(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
    // One value: the array's 16 bytes, URL-encoded, as the describing library asked.
    EXPECT_EQ(text, "<Program>\n  <operations>" + Expected(program) + "</operations>\n  <count>2</count>\n</Program>\n");
    EXPECT_NE(text.find("%04%03%02%01"), std::string::npos);  // little-endian words in memory order

    stream.Seek(0, 0);
    Program back;
    ASSERT_TRUE(SerialiserXML::Read(&stream, back));
    EXPECT_EQ(std::memcmp(back.operations, program.operations, sizeof(program.operations)), 0);
    EXPECT_EQ(back.count, 2);
}

TEST(TypeFixedArray, ExactlyTheArraysBytes)
{
    Types types;
    struct Case
    {
        const char* label;
        std::string value;
        bool read;
    };
    // The words 0, 1, 2, 3 in little-endian order. Cutting the first three characters removes one
    // encoded byte and leaves 15; a plain "a" stands for itself and makes 17.
    const std::string sixteen = "%00%00%00%00%01%00%00%00%02%00%00%00%03%00%00%00";
    const Case cases[] = {
        {"sixteen bytes", sixteen, true},
        {"fifteen bytes", sixteen.substr(3), false},
        {"seventeen bytes", sixteen + "a", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        Program program;
        // A marker that differs from the 0 held by the first word of the valid input, so a changed
        // array and an untouched one can be told apart.
        program.operations[0] = 42;
        const std::string text = "<Program><operations>" + c.value + "</operations></Program>";
        StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
        EXPECT_EQ(SerialiserXML::Read(&stream, program), c.read);
        if (c.read) {
            EXPECT_EQ(program.operations[0], 0);
            EXPECT_EQ(program.operations[3], 3);
        } else {
            EXPECT_EQ(program.operations[0], 42);  // a failed read leaves the array alone
            EXPECT_TRUE(log.Contains("unable to read 'operations' (type 'ProgramOperations')"));
        }
    }
}
