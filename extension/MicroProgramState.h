// What one run of a micro program reads and writes: the caller's 16 input variables, the 16
// local registers the operations write (local 0 is the result) and the seed of the noise
// operations. Copyable; each thread running a program uses a state of its own.
#pragma once

#include "extension/Export.h"

namespace KIV::Extension
{

class KIV_EXTENSION_API MicroProgramState
{
public:
    static const int NUM_REGISTERS = 16;

    MicroProgramState() = default;  // seed 0; registers unset

    void ClearLocals();

    // Indices lie in 0-15: a read outside gives 0.0, a write outside changes nothing.
    float GetLocal(int index) const { return IsValidIndex(index) ? locals[index] : 0.0f; }
    void SetLocal(int index, float value);
    float GetVariable(int index) const { return IsValidIndex(index) ? variables[index] : 0.0f; }
    void SetVariable(int index, float value);

    int GetNoiseSeed() const { return noiseSeed; }
    void SetNoiseSeed(int seed) { noiseSeed = seed; }

private:
    static bool IsValidIndex(int index) { return index >= 0 && index < NUM_REGISTERS; }

    float locals[NUM_REGISTERS];
    float variables[NUM_REGISTERS];
    int noiseSeed = 0;
};

inline void MicroProgramState::ClearLocals()
{
    for (float& local : locals) {
        local = 0.0f;
    }
}

inline void MicroProgramState::SetLocal(int index, float value)
{
    if (IsValidIndex(index)) {
        locals[index] = value;
    }
}

inline void MicroProgramState::SetVariable(int index, float value)
{
    if (IsValidIndex(index)) {
        variables[index] = value;
    }
}

}
