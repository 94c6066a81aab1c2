// The assembler behind MicroProgram::LoadProgram, alive only during one load: the tokens
// still to parse (the parser is that queue), the names bound so far with their register
// codes, the program's constant table being filled and the constant slots in use.
//
// Number literals are decimal only ("1", "-0.25", "3e2"): the whole token must be a number,
// so names such as "info" or "nano" are names, never infinities or NaNs, and hexadecimal
// floats are not literals.
#pragma once

#include "extension/MicroProgram.h"

#include "core/String.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace KIV::Extension
{

class MicroProgramTokenParser : public std::deque<KIV::Core::String>
{
public:
    explicit MicroProgramTokenParser(MicroProgram& program);
    virtual ~MicroProgramTokenParser() = default;

    // Checks the header and queues the tokens up to the first "END"; false (logged) on a
    // bad header, an unsupported version or a missing END.
    bool Tokenise(const KIV::Core::String& source);

    // Assembles the queued tokens into the program; false (logged) at the first error.
    bool Assemble();

    // Strict decimal number: the whole token, finite.
    static bool ParseNumber(const KIV::Core::String& token, float& value);

private:
    enum RegisterClass : int
    {
        CLASS_NONE = 0,
        CLASS_LOCAL = 1,
        CLASS_VARIABLE = 2,
        CLASS_CONSTANT = 3,
    };

    enum class Encoding
    {
        Encoded,
        Malformed,
        AllocationFailed,  // already logged
    };

    struct Binding
    {
        KIV::Core::String name;  // empty for a literal's constant slot
        int code = 0;
    };

    static int MakeCode(int registerClass, int index) { return (registerClass << 5) | index; }
    static int ClassOf(int code) { return (code >> 5) & 3; }
    static int IndexOf(int code) { return code & 31; }

    bool ParseBinding(const KIV::Core::String& keyword);
    bool ParseOperation(const MicroProgram::Operation& operation);
    Encoding EncodeOperand(const KIV::Core::String& token, int requiredClass, int& code);

    // A new local (TEMP) or constant slot; -1, logged, when the registers are used up.
    int AllocateRegister(int registerClass);

    const Binding* FindBinding(const KIV::Core::String& name) const;
    bool ResolvesAsOperand(const KIV::Core::String& token) const;
    static bool ParseVariable(const KIV::Core::String& token, unsigned& index);
    bool Expect(const char* expected);
    KIV::Core::String TakeFront();

    MicroProgram& program;
    std::vector<Binding> bindings;
    float* constants = nullptr;    // the program's table
    uint32_t usedConstants = 0;    // one bit per slot in use
    int localBindings = 0;         // TEMP and ALIAS bindings made so far
    bool outputDeclared = false;
};

}
