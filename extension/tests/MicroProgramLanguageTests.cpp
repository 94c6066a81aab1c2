// The micro-program assembler: source texts with the words and constants they assemble to,
// or the one error each logs. Words are written out by field: opcode | destination << 6 |
// operand k's register code << (11 + 7k), a code being class << 5 | index (1 local,
// 2 variable, 3 constant).
#include "extension/MicroProgram.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace KIV::Extension;
using KIV::Core::Log;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;

namespace
{

// These build the register codes, for example L(2) = 34, V(3) = 67 and C(0) = 96. An index must
// stay below 32 or it would run into the class bits.
constexpr uint32_t L(int i) { return 32u | uint32_t(i); }
constexpr uint32_t V(int i) { return 64u | uint32_t(i); }
constexpr uint32_t C(int i) { return 96u | uint32_t(i); }

// Packs one operation word. Operands that are left out stay 0, which is not the code of any
// register since the classes start at 1. The third operand's seven bits begin at 25 and so end
// exactly at the top of the word. The destination is a bare local index without a class.
constexpr uint32_t Word(uint32_t opcode, int destination, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    return opcode | uint32_t(destination) << 6 | a << 11 | b << 18 | c << 25;
}

// The opcodes are written out instead of being looked up with FindOperation, so that a renumbering
// of the operations makes these tests fail.
const uint32_t ADD = 1;
const uint32_t MUL = 9;
const uint32_t LRP = 5;

// One source that must assemble without a log line. The number of words is also the expected
// number of operations. Of the constants, just those listed are compared, so an empty list checks
// none.
struct AssemblyCase
{
    const char* name;
    std::string source;
    std::vector<uint32_t> words;
    std::vector<float> constants;  // C0, C1, ... as they must stand
};

// One source that must be refused. The message excludes the line feed that logging adds at the
// end.
struct FailureCase
{
    const char* name;
    std::string source;
    const char* message;           // the one line logged
    int operationsKept;            // assembled before the error
};

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

}

TEST(MicroProgramLanguage, UsageExample)
{
    MicroProgram program;
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0\nOUTPUT o;\nADD o, V0, 1.5;\nEND"));
    ASSERT_EQ(program.GetNumOperations(), 1);
    EXPECT_EQ(program.GetOperation(0), 0x01820001u);
    // The same word once more, built from its fields. It ties the Word helper to the fixed value
    // above, and the tables below rely on that helper.
    EXPECT_EQ(program.GetOperation(0), Word(ADD, 0, V(0), C(0)));
    EXPECT_EQ(program.GetConstant(0), 1.5f);

    MicroProgramState state;
    state.SetVariable(0, 2.0f);
    EXPECT_EQ(program.Execute(state), 3.5f);
}

TEST(MicroProgramLanguage, Programs)
{
    // OUTPUT is L0 wherever it is declared; the other names count up from L1. An ALIAS takes a
    // number as well, so with r declared first, t is L2, while r itself stands for L0. A literal
    // reuses a slot that already holds its value, but a CONST opens a new one, which is why 2 can
    // appear twice. Zero and minus zero do not share a slot.
    const AssemblyCase cases[] = {
        {"commas are optional", "!!KIVmp1.0 OUTPUT o; ADD o V0 V1 ; END", {Word(ADD, 0, V(0), V(1))}, {}},
        {"commas, tabs and line ends all separate", "!!KIVmp1.0\r\n\tOUTPUT o;ADD,o,,V0\t,V1;\nEND",
         {Word(ADD, 0, V(0), V(1))}, {}},
        {"'=' and ';' need no blanks", "!!KIVmp1.0 VARIABLE x=V3;OUTPUT o;MUL o x x;END", {Word(MUL, 0, V(3), V(3))}, {}},
        {"versions 0.0 and 0.5 are accepted", "!!KIVmp0.5 OUTPUT o; ADD o V0 V0; END", {Word(ADD, 0, V(0), V(0))}, {}},
        {"version 0.0", "!!KIVmp0.0 OUTPUT o; END", {}, {}},
        {"a literal used twice takes one slot", "!!KIVmp1.0 OUTPUT o; MUL o V0 2; ADD o o 2; END",
         {Word(MUL, 0, V(0), C(0)), Word(ADD, 0, L(0), C(0))}, {2.0f}},
        {"a literal equal to an earlier CONST reuses it", "!!KIVmp1.0 OUTPUT o; CONST k = 2; MUL o V0 2; END",
         {Word(MUL, 0, V(0), C(0))}, {2.0f}},
        {"CONST never shares a slot", "!!KIVmp1.0 OUTPUT o; ADD o V0 2; CONST k = 2; ADD o o k; END",
         {Word(ADD, 0, V(0), C(0)), Word(ADD, 0, L(0), C(1))}, {2.0f, 2.0f}},
        {"0 and -0 are different constants", "!!KIVmp1.0 OUTPUT o; ADD o 0 -0; END", {Word(ADD, 0, C(0), C(1))},
         {0.0f, -0.0f}},
        {"TEMPs before OUTPUT get L1 and L2", "!!KIVmp1.0 TEMP a; TEMP b; OUTPUT o; ADD b a V0; ADD o b 1; END",
         {Word(ADD, 2, L(1), V(0)), Word(ADD, 0, L(2), C(0))}, {1.0f}},
        {"an ALIAS uses up a local number", "!!KIVmp1.0 OUTPUT o; ALIAS r = o; TEMP t; ADD t r V1; END",
         {Word(ADD, 2, L(0), V(1))}, {}},
        {"a VARIABLE binding may name another", "!!KIVmp1.0 VARIABLE x = V7; VARIABLE y = x; OUTPUT o; ADD o y V15; END",
         {Word(ADD, 0, V(7), V(15))}, {}},
        {"three operands", "!!KIVmp1.0 OUTPUT o; LRP o 0.25 V0 V1; END", {Word(LRP, 0, C(0), V(0), V(1))}, {0.25f}},
        {"text after END is ignored", "!!KIVmp1.0 OUTPUT o; ADD o V0 V0; END ADD ; = !! rubbish", {Word(ADD, 0, V(0), V(0))}, {}},
        {"END may end the text", "!!KIVmp1.0 OUTPUT o;END", {}, {}},
        {"names that look like glibc's inf and nan are names", "!!KIVmp1.0 OUTPUT info; TEMP nan; ADD nan V0 1; ADD info nan 1e1; END",
         {Word(ADD, 1, V(0), C(0)), Word(ADD, 0, L(1), C(1))}, {1.0f, 10.0f}},
        {"a name beyond the variables is just a name", "!!KIVmp1.0 OUTPUT V16; ADD V16 V0 V0; END", {Word(ADD, 0, V(0), V(0))}, {}},
        {"32 operations fit", "!!KIVmp1.0 OUTPUT o;" + Repeat(" ADD o o V0;", 32) + " END",
         std::vector<uint32_t>(32, Word(ADD, 0, L(0), V(0))), {}},
        {"16 constants fit", "!!KIVmp1.0 OUTPUT o;" + [] {
             // Declares k0 to k15 with the values 0 to 15, which fills the constant slots. The
             // literal 15 in the operation still fits because it shares the slot of k15.
             std::string s;
             for (int i = 0; i < 16; ++i) {
                 s += " CONST k" + std::to_string(i) + " = " + std::to_string(i) + ";";
             }
             return s;
         }() + " ADD o k15 15; END",
         {Word(ADD, 0, C(15), C(15))},
         {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f}},
        {"15 TEMPs fit", "!!KIVmp1.0 OUTPUT o;" + [] {
             // Declares t1 to t15, which together with the OUTPUT use up locals 0 to 15.
             std::string s;
             for (int i = 1; i <= 15; ++i) {
                 s += " TEMP t" + std::to_string(i) + ";";
             }
             return s;
         }() + " ADD t15 V0 V0; END",
         {Word(ADD, 15, V(0), V(0))}, {}},
    };
    for (const AssemblyCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Captured per case, before loading, so that a warning during a successful load would be
        // noticed as well.
        LogCapture log;
        MicroProgram program;
        ASSERT_TRUE(program.LoadProgram(String(test.source.c_str())));
        EXPECT_TRUE(log.lines.empty());
        // An assertion, because the loop below reads as many words as are expected.
        ASSERT_EQ(program.GetNumOperations(), int(test.words.size()));
        for (size_t i = 0; i < test.words.size(); ++i) {
            EXPECT_EQ(program.GetOperation(int(i)), test.words[i]) << "word " << i;
        }
        for (size_t i = 0; i < test.constants.size(); ++i) {
            const float expected = test.constants[i];
            const float actual = program.GetConstant(int(i));
            // EXPECT_EQ takes 0 and -0 as equal, so the sign is compared separately for the case
            // that uses both.
            EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << "constant " << i;
            EXPECT_EQ(actual, expected) << "constant " << i;
        }
    }
}

TEST(MicroProgramLanguage, Errors)
{
    // Fills all 16 constant slots with 0 to 15. The literal 16 matches none of them, so it needs a
    // slot of its own, as would another CONST.
    const std::string sixteenConstants = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) {
            s += " CONST k" + std::to_string(i) + " = " + std::to_string(i) + ";";
        }
        return s;
    }();
    // With the OUTPUT in L0 these occupy the last free locals, so one more TEMP cannot be given a
    // register.
    const std::string fifteenTemps = [] {
        std::string s;
        for (int i = 1; i <= 15; ++i) {
            s += " TEMP t" + std::to_string(i) + ";";
        }
        return s;
    }();
    // Assembly runs from front to back, which explains the counts of kept operations. A missing
    // OUTPUT is reported after the ADD has been assembled, and the 33rd operation fails with 32 in
    // place. Mnemonics are case-sensitive, so "add" is unknown. The source with the missing '='
    // has a spare ';', giving it as many tokens as a complete declaration, so it is the '=' that
    // is reported and not an early END.
    const FailureCase cases[] = {
        {"no header", "OUTPUT o; END", "Invalid header found while parsing micro-program.\n", 0},
        {"a header with one number", "!!KIVmp1 OUTPUT o; END", "Invalid header found while parsing micro-program.\n", 0},
        {"version 1.1", "!!KIVmp1.1 OUTPUT o; END",
         "Unsupported micro-program version requested (1.1). The highest version supported is 1.0.\n", 0},
        {"version 2.0", "!!KIVmp2.0 OUTPUT o; END",
         "Unsupported micro-program version requested (2.0). The highest version supported is 1.0.\n", 0},
        {"no END", "!!KIVmp1.0 OUTPUT o; ADD o V0 V0;", "No END token found while parsing micro-program.\n", 0},
        {"END inside a token is no END", "!!KIVmp1.0 OUTPUT o; ENDING", "No END token found while parsing micro-program.\n", 0},
        {"an empty program", "!!KIVmp1.0 END", "No OUTPUT register declaration found while parsing micro-program.\n", 0},
        {"no OUTPUT", "!!KIVmp1.0 TEMP t; ADD t V0 V0; END",
         "No OUTPUT register declaration found while parsing micro-program.\n", 1},
        {"two OUTPUTs", "!!KIVmp1.0 OUTPUT o; OUTPUT p; END",
         "Duplicate OUTPUT register declaration found while parsing micro-program.\n", 0},
        {"an unknown mnemonic", "!!KIVmp1.0 OUTPUT o; ADD o V0 V0; add o V0 V0; END",
         "Unknown token 'add' found while parsing micro-program.\n", 1},
        {"the 33rd operation", "!!KIVmp1.0 OUTPUT o;" + Repeat(" ADD o o V0;", 32) + " MUL o o V0; END",
         "Unable to parse operation 'MUL'; program length exceeded.\n", 32},
        {"too few tokens for an operation", "!!KIVmp1.0 OUTPUT o; ADD o V0 END",
         "Not enough tokens to support operation ADD.\n", 0},
        {"a variable as destination", "!!KIVmp1.0 OUTPUT o; ADD V2 V0 V0; END",
         "Malformed register found while parsing micro-program (V2).\n", 0},
        {"a constant as destination", "!!KIVmp1.0 OUTPUT o; CONST k = 1; ADD k V0 V0; END",
         "Malformed register found while parsing micro-program (k).\n", 0},
        {"a literal as destination", "!!KIVmp1.0 OUTPUT o; ADD 1 V0 V0; END",
         "Malformed register found while parsing micro-program (1).\n", 0},
        {"V16 is no variable", "!!KIVmp1.0 OUTPUT o; ADD o V16 V0; END",
         "Malformed register found while parsing micro-program (V16).\n", 0},
        {"a hexadecimal float is no literal", "!!KIVmp1.0 OUTPUT o; ADD o V0 0x10; END",
         "Malformed register found while parsing micro-program (0x10).\n", 0},
        {"an unbound name", "!!KIVmp1.0 OUTPUT o; ADD o V0 x; END",
         "Malformed register found while parsing micro-program (x).\n", 0},
        {"one operand too many", "!!KIVmp1.0 OUTPUT o; ADD o V0 V1 V2; END", "Expected ';', found 'V2'.\n", 0},
        {"a name bound twice", "!!KIVmp1.0 OUTPUT o; TEMP a; TEMP a; END", "Unable to bind 'a'; the name is not unique.\n", 0},
        {"a variable as name", "!!KIVmp1.0 OUTPUT V3; END", "Unable to bind 'V3'; the name is not unique.\n", 0},
        {"a number as name", "!!KIVmp1.0 CONST 2.5 = 1; END", "Unable to bind '2.5'; the name is not unique.\n", 0},
        {"OUTPUT cut short", "!!KIVmp1.0 OUTPUT o END", "Unexpected END encountered while parsing a temporary binding.\n", 0},
        {"TEMP cut short", "!!KIVmp1.0 OUTPUT o; TEMP END", "Unexpected END encountered while parsing a temporary binding.\n", 0},
        {"VARIABLE cut short", "!!KIVmp1.0 VARIABLE x = V1 END", "Unexpected END encountered while parsing a variable binding.\n", 0},
        {"CONST cut short", "!!KIVmp1.0 CONST k = END", "Unexpected END encountered while parsing a constant binding.\n", 0},
        {"ALIAS cut short", "!!KIVmp1.0 OUTPUT o; ALIAS a END", "Unexpected END encountered while parsing a binding alias.\n", 0},
        {"a missing '='", "!!KIVmp1.0 VARIABLE x V1 ; ; END", "Expected '=', found 'V1'.\n", 0},
        {"a missing ';'", "!!KIVmp1.0 OUTPUT o o; END", "Expected ';', found 'o'.\n", 0},
        {"a CONST without a number", "!!KIVmp1.0 CONST k = abc; END", "Expected constant value, found 'abc'.\n", 0},
        {"a CONST of glibc's infinity", "!!KIVmp1.0 CONST k = inf; END", "Expected constant value, found 'inf'.\n", 0},
        {"VARIABLE of a local", "!!KIVmp1.0 OUTPUT o; VARIABLE x = o; END",
         "Malformed register found while parsing micro-program (o).\n", 0},
        {"ALIAS of a variable", "!!KIVmp1.0 OUTPUT o; ALIAS a = V0; END",
         "Malformed register found while parsing micro-program (V0).\n", 0},
        {"a 17th constant", "!!KIVmp1.0 OUTPUT o;" + sixteenConstants + " ADD o V0 16; END",
         "Unable to allocate register while parsing micro-program.", 0},
        {"a 17th CONST", "!!KIVmp1.0 OUTPUT o;" + sixteenConstants + " CONST k16 = 16; END",
         "Unable to allocate register while parsing micro-program.", 0},
        {"a 16th local", "!!KIVmp1.0 OUTPUT o;" + fifteenTemps + " TEMP t16; END",
         "Unable to allocate register while parsing micro-program.", 0},
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        LogCapture log;
        MicroProgram program;
        EXPECT_FALSE(program.LoadProgram(String(test.source.c_str())));
        // Exactly one line, since the first error ends the load and no further messages follow
        // from it.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].channel, "kiv.extension");
        EXPECT_EQ(log.lines[0].type, Log::Error);
        // The front end puts a line feed behind every message text.
        EXPECT_EQ(log.lines[0].text, std::string(test.message) + "\n");
        // The count is checked although the load failed, because operations assembled before the
        // error stay in the program.
        EXPECT_EQ(program.GetNumOperations(), test.operationsKept);
    }
}

TEST(MicroProgramLanguage, AFailedLoadKeepsWhatWasAssembled)
{
    MicroProgram program;
    LogCapture log;
    // The literals 3 and 4 take C0 and C1 in the first two operations. The unbound name "nope"
    // then stops the third before it is stored.
    EXPECT_FALSE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o V0 3; MUL o o 4; SUB o o nope; END"));
    ASSERT_EQ(program.GetNumOperations(), 2);
    EXPECT_EQ(program.GetOperation(1), Word(MUL, 0, L(0), C(1)));
    EXPECT_EQ(program.GetConstant(1), 4.0f);

    // A later load starts its operations again but leaves unwritten constant slots alone.
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; ADD o V0 9; END"));
    EXPECT_EQ(program.GetNumOperations(), 1);
    // Constant slots are handed out from C0 again, so 9 replaces the 3 of the failed load, while
    // C1 still holds its 4.
    EXPECT_EQ(program.GetConstant(0), 9.0f);
    EXPECT_EQ(program.GetConstant(1), 4.0f);
}
