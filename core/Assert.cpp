// The failure path of KIV_ASSERT.
#include "core/Assert.h"

#include "core/Log.h"

#include <csignal>  // Required for: std::raise, SIGTRAP

namespace KIV::Core
{

void AssertionFailed(const char* message, const char* file, int line)
{
    if (!Assert(message, file, line)) {
        std::raise(SIGTRAP);
    }
}

}
