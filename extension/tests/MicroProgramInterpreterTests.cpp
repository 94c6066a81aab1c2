// The micro-program interpreter: every built-in operation on a table of operands with its
// result and the line it logs, the order of evaluation, the noise operations against the
// noise object, custom operations, and words that name registers or opcodes that do not
// exist (as a program read from a file may).
#include "extension/MicroProgram.h"

#include "extension/Noise.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace KIV::Extension;
using KIV::Core::Log;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;

namespace
{

// Serves as an operand and as the result of a failed RunOperation. NaN compares unequal to
// everything, itself included, so tests for it use std::isnan.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// "OUTPUT o; <mnemonic> o V0 [V1 [V2]]; END" run with V0-V2 = a, b, c.
float RunOperation(const char* mnemonic, float a, float b, float c)
{
    // The operation's own entry says how many operands it takes, so one helper can write a valid
    // source for any mnemonic.
    const MicroProgram::Operation* operation = MicroProgram::FindOperation(mnemonic);
    // ASSERT_NE would not compile here, since it returns without a value and this function returns
    // a float. The check below leaves by hand instead.
    EXPECT_NE(operation, nullptr);
    if (operation == nullptr) {
        return NaN;
    }
    std::string source = std::string("!!KIVmp1.0 OUTPUT o; ") + mnemonic + " o";
    // For MAD, with three parameters, the source becomes "!!KIVmp1.0 OUTPUT o; MAD o V0 V1 V2;
    // END".
    for (int k = 0; k < operation->numParameters; ++k) {
        source += " V" + std::to_string(k);
    }
    source += "; END";
    MicroProgram program;
    EXPECT_TRUE(program.LoadProgram(String(source.c_str())));
    MicroProgramState state;
    // All three variables are set even for operations with fewer operands; the surplus ones are
    // not named in the source.
    state.SetVariable(0, a);
    state.SetVariable(1, b);
    state.SetVariable(2, c);
    return program.Execute(state);
}

// An operation function takes three floats whatever number of parameters it is registered with.
// This one is registered with one and ignores the rest.
float ClampUnit(float a, float, float)
{
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

float Sum3(float a, float b, float c)
{
    return a + b + c;
}

}

TEST(MicroProgramInterpreter, UsageExample)
{
    MicroProgram program;
    ASSERT_TRUE(program.LoadProgram(
        "!!KIVmp1.0\n"
        "VARIABLE x = V0;\n"
        "OUTPUT height;\n"
        "TEMP t;\n"
        "MUL t, x, x;\n"
        "MAD height, t, 0.5, 1;\n"
        "END"));
    MicroProgramState state;
    state.SetVariable(0, 4.0f);
    EXPECT_EQ(program.Execute(state), 9.0f);  // 4 * 4 * 0.5 + 1
    // OUTPUT holds local 0, so the temporary is local 1. Locals can still be read from the state
    // after the run.
    EXPECT_EQ(state.GetLocal(1), 16.0f);
}

TEST(MicroProgramInterpreter, BuiltInOperations)
{
    struct Case
    {
        const char* mnemonic;
        float a, b, c;
        float expected;
        const char* warning;  // null: nothing is logged
    };
    // Its square is 1 + 2^-11 + 2^-24. A float near 1 has steps of 2^-23, so rounding the product
    // to float would lose the last term, which the MAD case below expects to survive the
    // subtraction of 1.
    const float tiny = 1.0f + 1.0f / 4096.0f;  // 1 + 2^-12
    // Unused operands are 0. LRP takes the weight first: 2 + 0.25 * (8 - 2) = 3.5. SSTP takes the
    // two edges and then the value, and its result runs between the edges, not from 0 to 1: 2.5 is
    // a quarter of the way, 0.25 * 0.25 * (3 - 2 * 0.25) = 0.15625, and times 10 that is 1.5625.
    // SGN of 0 is 1, and SQR of 0 gives 0 but still logs the warning.
    const Case cases[] = {
        {"ABS", -2.5f, 0, 0, 2.5f, nullptr},
        {"ADD", 1.5f, 2.25f, 0, 3.75f, nullptr},
        {"DIV", 1.0f, 4.0f, 0, 0.25f, nullptr},
        {"DIV", 1.0f, 0.0f, 0, 0.0f, "Division by zero while processing an MPOC_DIVIDE operation.\n"},
        {"DIV", 1.0f, -0.0f, 0, 0.0f, "Division by zero while processing an MPOC_DIVIDE operation.\n"},
        {"FLR", -1.5f, 0, 0, -2.0f, nullptr},
        {"FRC", -1.25f, 0, 0, 0.75f, nullptr},
        {"LRP", 0.0f, 2.0f, 8.0f, 2.0f, nullptr},
        {"LRP", 1.0f, 2.0f, 8.0f, 8.0f, nullptr},
        {"LRP", 0.25f, 2.0f, 8.0f, 3.5f, nullptr},
        {"MAD", 2.0f, 3.0f, 4.0f, 10.0f, nullptr},
        // Formed at double precision: in float the product would round to 1 + 2^-11 first.
        {"MAD", tiny, tiny, -1.0f, 1.0f / 2048.0f + 1.0f / 16777216.0f, nullptr},
        {"MAX", 1.0f, 2.0f, 0, 2.0f, nullptr},
        {"MAX", 3.0f, 2.0f, 0, 3.0f, nullptr},
        {"MAX", NaN, 5.0f, 0, 5.0f, nullptr},
        {"MIN", 1.0f, 2.0f, 0, 1.0f, nullptr},
        {"MIN", NaN, 5.0f, 0, 5.0f, nullptr},
        {"MUL", 3.0f, -2.0f, 0, -6.0f, nullptr},
        {"SGN", 0.0f, 0, 0, 1.0f, nullptr},
        {"SGN", -3.0f, 0, 0, -1.0f, nullptr},
        {"SGN", 7.0f, 0, 0, 1.0f, nullptr},
        {"SGE", 2.0f, 2.0f, 0, 1.0f, nullptr},
        {"SGE", 1.0f, 2.0f, 0, 0.0f, nullptr},
        {"SGE", NaN, 1.0f, 0, 0.0f, nullptr},
        {"SLT", 1.0f, 2.0f, 0, 1.0f, nullptr},
        {"SLT", 2.0f, 2.0f, 0, 0.0f, nullptr},
        {"SLT", NaN, 1.0f, 0, 0.0f, nullptr},
        {"SQR", 4.0f, 0, 0, 2.0f, nullptr},
        {"SQR", 0.0f, 0, 0, 0.0f, "Invalid square root while processing an MPOC_SQUARE_ROOT operation.\n"},
        {"SQR", -1.0f, 0, 0, 0.0f, "Invalid square root while processing an MPOC_SQUARE_ROOT operation.\n"},
        {"SUB", 1.0f, 3.0f, 0, -2.0f, nullptr},
        {"SSTP", 0.0f, 10.0f, 5.0f, 5.0f, nullptr},
        {"SSTP", 0.0f, 10.0f, -1.0f, 0.0f, nullptr},
        {"SSTP", 0.0f, 10.0f, 11.0f, 10.0f, nullptr},
        {"SSTP", 0.0f, 10.0f, 2.5f, 1.5625f, nullptr},
        // An empty step is its one value, not 0 / 0.
        {"SSTP", 3.0f, 3.0f, 3.0f, 3.0f, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.mnemonic) + " " + std::to_string(test.a) + " " + std::to_string(test.b) + " " +
                     std::to_string(test.c));
        // Created anew for each case, so the count below covers the lines of one operation.
        LogCapture log;
        EXPECT_EQ(RunOperation(test.mnemonic, test.a, test.b, test.c), test.expected);
        if (test.warning == nullptr) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0].channel, "kiv.extension.microprogram");
            // Bad operand values are logged as warnings and the run goes on with 0 as the result.
            EXPECT_EQ(log.lines[0].type, Log::Warning);
            EXPECT_EQ(log.lines[0].text, std::string(test.warning) + "\n");  // the front end adds one
        }
    }
}

// MAX and MIN take the first operand only if it compares strictly greater or less, and otherwise
// the second. That settles equal zeros and also NaN, with which such comparisons are false:
// MAX(NaN, 5) is 5, but MAX(5, NaN) is NaN.
TEST(MicroProgramInterpreter, SignedZeroAndEqualOperandsGiveTheSecondOperand)
{
    // 0 and -0 compare equal, so the sign bit is the one way to tell which operand came back.
    EXPECT_FALSE(std::signbit(RunOperation("MAX", -0.0f, 0.0f, 0)));
    EXPECT_TRUE(std::signbit(RunOperation("MAX", 0.0f, -0.0f, 0)));
    EXPECT_TRUE(std::signbit(RunOperation("MIN", 0.0f, -0.0f, 0)));
    EXPECT_TRUE(std::isnan(RunOperation("MAX", 5.0f, NaN, 0)));
}

TEST(MicroProgramInterpreter, NoiseOperationsUseTheProgramsNoiseAndTheStatesSeed)
{
    MicroProgram program;
    // The temporaries are locals 1 and 2 in order of declaration. Each noise operation writes a
    // local of its own, so one run shows all three results.
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; TEMP a; TEMP b; NS1 a V0; NS2 b V0 V1; NS3 o V0 V1 V2; END"));
    program.GetNoise().SetNumOctaves(2);
    program.GetNoise().SetFrequency(3.0f);
    MicroProgramState state;
    // The seed belongs to the state and the noise settings to the program, so one program can be
    // run with different seeds.
    state.SetNoiseSeed(17);
    state.SetVariable(0, 0.3f);
    state.SetVariable(1, 1.7f);
    state.SetVariable(2, 2.2f);
    // The arguments are octaves, amplitude, frequency and persistence. Amplitude and persistence
    // repeat the defaults that the program's noise was left with.
    Noise noise(2, 1.0f, 3.0f, 2.0f);
    // Has to come before the GetLocal checks, because Execute is what fills the locals.
    EXPECT_EQ(program.Execute(state), noise.GenerateNoise(17, 0.3f, 1.7f, 2.2f));
    EXPECT_EQ(state.GetLocal(1), noise.GenerateNoise(17, 0.3f));
    EXPECT_EQ(state.GetLocal(2), noise.GenerateNoise(17, 0.3f, 1.7f));
}

TEST(MicroProgramInterpreter, Evaluation)
{
    struct Case
    {
        const char* name;
        const char* source;
        float v0;
        float expected;
    };
    // With V0 = 3, the first case gives (3 + 1) * 2 = 8. In the third, the 4 written first is
    // replaced by 3 * 10 = 30. In the fifth, L0 goes from 0 to 3 to 6. The last shows that the
    // result without operations is 0 and not the 9 left in the state.
    const Case cases[] = {
        {"an operation reads a local written before it", "!!KIVmp1.0 OUTPUT o; TEMP t; ADD t V0 1; MUL o t 2; END", 3.0f, 8.0f},
        {"writing another local after L0 leaves the result", "!!KIVmp1.0 OUTPUT o; TEMP t; ADD t V0 1; MUL o t 2; ADD t t 5; END",
         3.0f, 8.0f},
        {"the last write of L0 decides", "!!KIVmp1.0 OUTPUT o; ADD o V0 1; MUL o V0 10; END", 3.0f, 30.0f},
        {"locals start at 0 on every run", "!!KIVmp1.0 OUTPUT o; TEMP t; ADD o t 1; END", 3.0f, 1.0f},
        {"an operand reads L0 as it stands", "!!KIVmp1.0 OUTPUT o; ADD o o V0; ADD o o V0; END", 3.0f, 6.0f},
        {"no operations give 0", "!!KIVmp1.0 OUTPUT o; END", 3.0f, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MicroProgram program;
        ASSERT_TRUE(program.LoadProgram(test.source));
        MicroProgramState state;
        for (int i = 0; i < 16; ++i) {
            state.SetLocal(i, 9.0f);  // left from an earlier run
        }
        state.SetVariable(0, test.v0);
        EXPECT_EQ(program.Execute(state), test.expected);
    }
    MicroProgramState state;
    // A program that was never loaded behaves like one without operations.
    EXPECT_EQ(MicroProgram().Execute(state), 0.0f);
}

TEST(MicroProgramInterpreter, CustomOperations)
{
    LogCapture log;
    // Registrations go into a table shared by all programs, and nothing here takes them out again.
    // The opcodes and the limit checked below hold only if the table contains just the 19
    // built-ins when this test starts.
    ASSERT_TRUE(MicroProgram::RegisterCustomOperation("CLAMP01", 1, &ClampUnit));
    ASSERT_TRUE(MicroProgram::RegisterCustomOperation("SUM3", 3, &Sum3));
    MicroProgram program;
    ASSERT_TRUE(program.LoadProgram("!!KIVmp1.0 OUTPUT o; TEMP t; SUM3 t V0 V1 2; CLAMP01 o t; END"));
    // The low five bits hold the opcode. CLAMP01 was registered first and has 19, SUM3 has 20, and
    // the program uses them in the opposite order.
    EXPECT_EQ(program.GetOperation(0) & 31u, 20u);  // opcodes after the 19 built-ins
    EXPECT_EQ(program.GetOperation(1) & 31u, 19u);
    MicroProgramState state;
    state.SetVariable(0, -0.5f);
    state.SetVariable(1, -1.0f);
    // -0.5 - 1 + 2 = 0.5, which already lies in the unit range and so passes the clamp unchanged.
    EXPECT_EQ(program.Execute(state), 0.5f);
    EXPECT_EQ(state.GetLocal(1), 0.5f);
    EXPECT_TRUE(log.lines.empty());

    struct Refusal
    {
        const char* name;
        int parameters;
        MicroProgram::OperationFunction function;
        const char* message;
    };
    // Names must differ from custom operations as well as built-in ones. Parameter counts are
    // tried just outside the range, at 4 and -1.
    const Refusal refusals[] = {
        {"ADD", 2, &Sum3, "Unable to register custom operation ADD; it does not have a unique name.\n"},
        {"CLAMP01", 1, &ClampUnit, "Unable to register custom operation CLAMP01; it does not have a unique name.\n"},
        {"FOUR", 4, &Sum3, "Unable to register custom operation FOUR; it has an invalid number of parameters (4).\n"},
        {"NEG", -1, &Sum3, "Unable to register custom operation NEG; it has an invalid number of parameters (-1).\n"},
        {"NOFUNC", 1, nullptr, "Unable to register custom operation NOFUNC; it has no function.\n"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // One capture spans the whole test, so it is emptied before each refusal to keep the count
        // at one line.
        log.lines.clear();
        EXPECT_FALSE(MicroProgram::RegisterCustomOperation(refusal.name, refusal.parameters, refusal.function));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].channel, "kiv.extension");
        EXPECT_EQ(log.lines[0].type, Log::Error);
        EXPECT_EQ(log.lines[0].text, std::string(refusal.message) + "\n");
    }

    // The 5-bit opcode names 32 operations: 13 custom ones fit beside the 19 built-ins.
    log.lines.clear();
    // CLAMP01 and SUM3 take two of the 13 places, and C2 to C12 the other eleven.
    for (int i = 2; i < 13; ++i) {
        const std::string name = "C" + std::to_string(i);
        EXPECT_TRUE(MicroProgram::RegisterCustomOperation(name.c_str(), 1, &ClampUnit)) << name;
    }
    EXPECT_FALSE(MicroProgram::RegisterCustomOperation("C13", 1, &ClampUnit));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text,
              "Unable to register custom operation C13; the operation table is full (32 operations).\n\n");
    ASSERT_NE(MicroProgram::FindOperation("C12"), nullptr);
    // C12 is the 13th custom operation, 19 + 12 = 31, the highest number five bits can hold.
    EXPECT_EQ(MicroProgram::FindOperation("C12")->opcode, 31);
}
