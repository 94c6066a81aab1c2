// KIV_ASSERT: the check for programmer errors (a module started twice, a call on the wrong
// thread, an index out of range), kept in every build type, -DNDEBUG included. A failed check
// reports through the core's Assert (the assertion box, or the debugger output where nobody can
// answer); when the answer asks to interrupt, the process stops with SIGTRAP for a debugger to
// take over. Otherwise it carries on, so the code after a check must still leave things sound.
// Bad files, sockets and user input are never asserted: they fail with a log line.
//
//     KIV_ASSERT(index >= 0 && index < count, "Layer: no such entry");
#pragma once

#include "core/Export.h"

namespace KIV::Core
{

// Reports a failed check as Assert does and interrupts when the answer asks for it.
KIV_CORE_API void AssertionFailed(const char* message, const char* file, int line);

}

#define KIV_ASSERT(condition, message)                                   \
    do {                                                                 \
        if (!(condition)) {                                              \
            ::KIV::Core::AssertionFailed((message), __FILE__, __LINE__); \
        }                                                                \
    } while (false)
