// Micro programs: short straight-line float programs in a small assembly language, read
// from text by LoadProgram and run over a MicroProgramState by Execute. A program holds at
// most 32 operation words and 16 constants; it reads 16 variables and writes 16 locals, and
// its result is local 0 (the OUTPUT register).
//
//     MicroProgram program;
//     program.LoadProgram("!!KIVmp1.0\nOUTPUT o;\nADD o, V0, 1.5;\nEND");
//     MicroProgramState state;
//     state.SetVariable(0, 2.0f);
//     float result = program.Execute(state);   // 3.5
//
// Operation word: opcode in bits 0-4, bit 5 clear, destination local in bits 6-10, then a
// 7-bit register code per operand from bit 11 (index in the low 5 bits, class in the top 2:
// 0 reads 0.0, 1 local, 2 variable, 3 constant). Words may come from files: Execute checks
// every count and index it reads.
//
// The operation table lives from the library's load to its unload; Execute only reads it,
// so several threads may run programs at once while no custom operation is registered.
#pragma once

#include "extension/Export.h"
#include "extension/MicroProgramState.h"
#include "extension/Noise.h"

#include "core/String.h"

#include <cstdint>

namespace KIV::Extension
{

class KIV_EXTENSION_API MicroProgram
{
public:
    static const int MAX_OPERATIONS = 32;
    static const int MAX_CONSTANTS = 16;
    static const int MAX_TABLE_SIZE = 32;  // what the 5-bit opcode field can name

    using OperationFunction = float (*)(float a, float b, float c);

    MicroProgram();
    virtual ~MicroProgram() = default;
    MicroProgram(const MicroProgram& other) = default;
    MicroProgram& operator=(const MicroProgram& other) = default;

    // Assembles the text; true when the whole program assembled. On false one error has
    // been logged and the program keeps the operations assembled before it.
    bool LoadProgram(const KIV::Core::String& source);

    // Runs the program: the state's locals are cleared first and local 0 is returned.
    float Execute(MicroProgramState& state) const;

    Noise& GetNoise() { return noise; }
    const Noise& GetNoise() const { return noise; }

    int GetNumOperations() const { return num_operations; }
    uint32_t GetOperation(int index) const;   // 0 outside 0-31
    float GetConstant(int index) const;       // 0.0 outside 0-15

    // Appends an operation whose opcode is the table's size. Refused, with an Error on
    // "kiv.extension", for a name already in the table, a parameter count outside 0-3, a
    // null function, or a full table (opcodes stop at 31).
    static bool RegisterCustomOperation(const KIV::Core::String& name, int num_parameters, OperationFunction function);

    struct Operation
    {
        KIV::Core::String name;
        int opcode = 0;
        int numParameters = 0;
        OperationFunction function = nullptr;  // null for the built-ins
    };

    // The table entry of that mnemonic, or null (also before the library loaded).
    static const Operation* FindOperation(const KIV::Core::String& name);

private:
    friend class ExtensionLibraryInitialiser;
    friend class MicroProgramTokenParser;

    float GetSourceParameter(const MicroProgramState& state, uint32_t word, int k) const;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();

    uint32_t operations[MAX_OPERATIONS] = {};
    int num_operations = 0;
    float constants[MAX_CONSTANTS] = {};
    Noise noise;
};

}
