// Micro programs as planets and scenery load them from text: assembled, then run over
// variables of the sizes a world hands over, huge and non-finite ones included.
#include "fuzz/FuzzSupport.h"

#include "extension/MicroProgram.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    KIV::Extension::MicroProgram program;
    program.LoadProgram(KIV::Fuzz::StringToZero(data, size));

    static const float values[] = {0.0f, 1.5f, -2.25f, 1e9f, -1e9f, 3.0e38f, -3.0e38f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), 1e-30f, 65536.0f, -0.5f, 7.0f, 2147483648.0f, 123.456f};
    KIV::Extension::MicroProgramState state;
    for (int i = 0; i < KIV::Extension::MicroProgramState::NUM_REGISTERS; ++i) {
        state.SetVariable(i, values[i]);
    }
    state.SetNoiseSeed(size > 0 ? data[size - 1] : 0);
    program.Execute(state);
    for (int i = 0; i < KIV::Extension::MicroProgramState::NUM_REGISTERS; ++i) {
        state.SetVariable(i, values[(i + 3) % 16] * 0.5f);
    }
    program.Execute(state);

    // A copy runs the same words.
    KIV::Extension::MicroProgram copy(program);
    FUZZ_CHECK(copy.GetNumOperations() == program.GetNumOperations());
    return 0;
}
