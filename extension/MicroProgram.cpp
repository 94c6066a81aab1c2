/*
 * Runs micro programs and owns the table of operations they are built from. LoadProgram hands the
 * text to the token parser, which looks up mnemonics with FindOperation and packs opcodes into
 * words; Execute later decodes those words one by one, with no jumps. The table is shared by all
 * programs: startup fills it with the built-ins, custom operations are appended after them, and
 * shutdown removes it. Registering takes no lock, so it must not overlap with running or loading
 * programs.
 */
#include "extension/MicroProgram.h"

#include "extension/MicroProgramTokenParser.h"

#include "core/Log.h"
#include "core/Math.h"

#include <cmath>
#include <vector>

namespace KIV::Extension
{

using KIV::Core::Log;
using KIV::Core::String;

namespace
{

const char* const RUN_CHANNEL = "kiv.extension.microprogram";

// The values are the opcodes stored in operation words, so reordering them or inserting one
// changes the meaning of words already saved. They also index builtIns, whose rows must keep this
// order.
enum BuiltIn : int
{
    MPOC_ABSOLUTE,
    MPOC_ADD,
    MPOC_DIVIDE,
    MPOC_FLOOR,
    MPOC_FRACTION,
    MPOC_LERP,
    MPOC_MULTIPLY_ADD,
    MPOC_MAXIMUM,
    MPOC_MINIMUM,
    MPOC_MULTIPLY,
    MPOC_NOISE_1D,
    MPOC_NOISE_2D,
    MPOC_NOISE_3D,
    MPOC_SIGN,
    MPOC_SET_GREATER_EQUAL,
    MPOC_SET_LESS_THAN,
    MPOC_SQUARE_ROOT,
    MPOC_SUBTRACT,
    MPOC_SMOOTH_STEP,
    NUM_BUILT_INS,
};

struct BuiltInEntry
{
    const char* name;
    int numParameters;
};

const BuiltInEntry builtIns[NUM_BUILT_INS] = {
    {"ABS", 1}, {"ADD", 2}, {"DIV", 2}, {"FLR", 1}, {"FRC", 1}, {"LRP", 3}, {"MAD", 3},
    {"MAX", 2}, {"MIN", 2}, {"MUL", 2}, {"NS1", 1}, {"NS2", 2}, {"NS3", 3}, {"SGN", 1},
    {"SGE", 2}, {"SLT", 2}, {"SQR", 1}, {"SUB", 2}, {"SSTP", 3},
};

// Null outside the time between startup and shutdown, which every user of it checks. Built-ins
// fill opcodes 0-18, so custom operations receive 19-31.
std::vector<MicroProgram::Operation>* operationTable = nullptr;

}

MicroProgram::MicroProgram() = default;

bool MicroProgram::LoadProgram(const String& source)
{
    MicroProgramTokenParser parser(*this);
    // Tokenising writes nothing to the program, so a bad header or a missing END leaves its
    // previous operations in place.
    if (!parser.Tokenise(source)) {
        return false;
    }
    return parser.Assemble();
}

uint32_t MicroProgram::GetOperation(int index) const
{
    return index >= 0 && index < MAX_OPERATIONS ? operations[index] : 0u;
}

float MicroProgram::GetConstant(int index) const
{
    return index >= 0 && index < MAX_CONSTANTS ? constants[index] : 0.0f;
}

float MicroProgram::GetSourceParameter(const MicroProgramState& state, uint32_t word, int k) const
{
    // For operand k = 1 the shift is 18. A code of 66 is 2 * 32 + 2, class 2 with index 2, and so
    // reads variable 2.
    const uint32_t code = (word >> (11 + 7 * k)) & 127u;
    const int index = static_cast<int>(code & 31u);
    // The index field can name 32 registers but there are 16 of each: words read from a
    // file may name one that does not exist, which reads 0.0 like class 0.
    if (index >= MicroProgramState::NUM_REGISTERS) {
        return 0.0f;
    }
    switch (code >> 5) {
    case 1:
        return state.GetLocal(index);
    case 2:
        return state.GetVariable(index);
    case 3:
        return constants[index];
    default:
        return 0.0f;
    }
}

float MicroProgram::Execute(MicroProgramState& state) const
{
    state.ClearLocals();
    // The clamp keeps the loop inside the 32 words whatever count was stored.
    int count = num_operations;
    if (count < 0) {
        count = 0;
    } else if (count > MAX_OPERATIONS) {
        count = MAX_OPERATIONS;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t word = operations[i];
        const int opcode = static_cast<int>(word & 31u);
        const int destination = static_cast<int>((word >> 6) & 31u);
        // The five-bit field can name 0-31 but only 0-15 exist. SetLocal would drop such a write
        // silently; testing here reports it and skips the work.
        if (destination >= MicroProgramState::NUM_REGISTERS) {
            Log::Message(RUN_CHANNEL, Log::Error, "Invalid destination register %d encountered; the operation is skipped.\n",
                         destination);
            continue;
        }
        // All three operands are read before the destination is written, so an operation may use
        // its destination as a source, as in ADD o, o, 1.
        const float a = GetSourceParameter(state, word, 0);
        const float b = GetSourceParameter(state, word, 1);
        const float c = GetSourceParameter(state, word, 2);
        // The product of two floats is exact in double, so MUL rounds just once, and MAD adds c
        // before the product has lost any bits.
        const double da = a;
        const double db = b;
        const double dc = c;
        float result = 0.0f;
        switch (opcode) {
        case MPOC_ABSOLUTE:
            result = KIV::Core::Math::AbsoluteValue(a);
            break;
        case MPOC_ADD:
            result = static_cast<float>(da + db);
            break;
        case MPOC_DIVIDE:
            if (b == 0.0f) {
                Log::Message(RUN_CHANNEL, Log::Warning, "Division by zero while processing an MPOC_DIVIDE operation.\n");
                result = 0.0f;
            } else {
                result = static_cast<float>(da / db);
            }
            break;
        case MPOC_FLOOR:
            result = std::floor(a);
            break;
        case MPOC_FRACTION:
            // Flooring goes towards minus infinity, so the fraction of -1.25 is -1.25 - (-2) =
            // 0.75.
            result = static_cast<float>(da - std::floor(da));
            break;
        case MPOC_LERP:
            // The first operand is the weight: a = 0.25, b = 10 and c = 20 give 7.5 + 5 = 12.5.
            result = static_cast<float>(db * (1.0 - da) + dc * da);
            break;
        case MPOC_MULTIPLY_ADD:
            result = static_cast<float>(da * db + dc);
            break;
        case MPOC_MAXIMUM:
            result = a > b ? a : b;
            break;
        case MPOC_MINIMUM:
            result = a < b ? a : b;
            break;
        case MPOC_MULTIPLY:
            result = static_cast<float>(da * db);
            break;
        case MPOC_NOISE_1D:
            result = noise.GenerateNoise(state.GetNoiseSeed(), a);
            break;
        case MPOC_NOISE_2D:
            result = noise.GenerateNoise(state.GetNoiseSeed(), a, b);
            break;
        case MPOC_NOISE_3D:
            result = noise.GenerateNoise(state.GetNoiseSeed(), a, b, c);
            break;
        case MPOC_SIGN:
            // Zero counts as positive here: the result is 1.0, never 0.0.
            result = a < 0.0f ? -1.0f : 1.0f;
            break;
        case MPOC_SET_GREATER_EQUAL:
            result = a >= b ? 1.0f : 0.0f;
            break;
        case MPOC_SET_LESS_THAN:
            result = a < b ? 1.0f : 0.0f;
            break;
        case MPOC_SQUARE_ROOT:
            if (a <= 0.0f) {
                Log::Message(RUN_CHANNEL, Log::Warning,
                             "Invalid square root while processing an MPOC_SQUARE_ROOT operation.\n");
                result = 0.0f;
            } else {
                result = KIV::Core::Math::SquareRoot(a);
            }
            break;
        case MPOC_SUBTRACT:
            result = static_cast<float>(da - db);
            break;
        case MPOC_SMOOTH_STEP:
            // The first two operands are the edges and the third the position; the result runs
            // from a to b, not from 0 to 1. With a = 2, b = 4 and c = 3.5, t is 0.75, the curve
            // gives 0.84375 and the result is 3.6875.
            if (c < a) {
                result = a;
            } else if (c > b) {
                result = b;
            } else if (b == a) {
                // An empty step: c equals both ends, and (c - a) / (b - a) would be 0 / 0.
                result = a;
            } else {
                const double t = (dc - da) / (db - da);
                result = static_cast<float>(da + (db - da) * (3.0 * t * t - 2.0 * t * t * t));
            }
            break;
        default:
            // An opcode without a table entry leaves its destination as it was, and the program
            // carries on with the next word.
            if (operationTable == nullptr || opcode >= static_cast<int>(operationTable->size())) {
                Log::Message(RUN_CHANNEL, Log::Error, "Unknown opcode encountered.\n");
                continue;
            } else {
                const Operation& custom = (*operationTable)[static_cast<size_t>(opcode)];
                // Operands beyond the declared count are passed as 0.0, whatever register codes
                // the word carries in those bits.
                const float x = custom.numParameters > 0 ? a : 0.0f;
                const float y = custom.numParameters > 1 ? b : 0.0f;
                const float z = custom.numParameters > 2 ? c : 0.0f;
                // Only opcodes past the built-ins get here, and registration refuses a null
                // function, so the pointer can be called without a test.
                result = custom.function(x, y, z);
            }
            break;
        }
        state.SetLocal(destination, result);
    }
    return state.GetLocal(0);
}

// The opcode follows from the order of registration. Words store the number and not the name, so
// saved programs need the same custom operations registered in the same order.
bool MicroProgram::RegisterCustomOperation(const String& name, int num_parameters, OperationFunction function)
{
    if (operationTable == nullptr) {
        Log::Message("kiv.extension", Log::Error,
                     "Unable to register custom operation %s; the extension library is not loaded.\n", name.CString());
        return false;
    }
    // FindOperation returns the first match, so a second entry of the same name could never be
    // reached from program text.
    if (FindOperation(name) != nullptr) {
        Log::Message("kiv.extension", Log::Error,
                     "Unable to register custom operation %s; it does not have a unique name.\n", name.CString());
        return false;
    }
    if (num_parameters < 0 || num_parameters > 3) {
        Log::Message("kiv.extension", Log::Error,
                     "Unable to register custom operation %s; it has an invalid number of parameters (%d).\n",
                     name.CString(), num_parameters);
        return false;
    }
    if (function == nullptr) {
        Log::Message("kiv.extension", Log::Error, "Unable to register custom operation %s; it has no function.\n",
                     name.CString());
        return false;
    }
    if (operationTable->size() >= static_cast<size_t>(MAX_TABLE_SIZE)) {
        // Opcode 32 would be masked to 0 in the word and run ABS instead.
        Log::Message("kiv.extension", Log::Error,
                     "Unable to register custom operation %s; the operation table is full (%d operations).\n",
                     name.CString(), MAX_TABLE_SIZE);
        return false;
    }
    Operation entry;
    entry.name = name;
    entry.opcode = static_cast<int>(operationTable->size());
    entry.numParameters = num_parameters;
    entry.function = function;
    operationTable->push_back(entry);
    return true;
}

// The pointer leads into the table itself and is valid until shutdown or another startup.
const MicroProgram::Operation* MicroProgram::FindOperation(const String& name)
{
    if (operationTable == nullptr) {
        return nullptr;
    }
    for (const Operation& operation : *operationTable) {
        if (operation.name == name.CString()) {
            return &operation;
        }
    }
    return nullptr;
}

void MicroProgram::OnLibraryStartup()
{
    delete operationTable;
    operationTable = new std::vector<Operation>();
    // Reserving the full 32 places means later registrations never reallocate, so pointers from
    // FindOperation stay good.
    operationTable->reserve(MAX_TABLE_SIZE);
    for (int i = 0; i < NUM_BUILT_INS; ++i) {
        Operation entry;
        entry.name = String(builtIns[i].name);
        entry.opcode = i;
        entry.numParameters = builtIns[i].numParameters;
        operationTable->push_back(entry);
    }
}

void MicroProgram::OnLibraryShutdown()
{
    delete operationTable;
    // With the pointer null again, lookups find nothing, registration is refused and custom
    // opcodes are reported as unknown.
    operationTable = nullptr;
}

}
