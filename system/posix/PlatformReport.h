// Failure reports of the POSIX primitives. The log back end serialises messages with a
// Mutex: a failure of that mutex reported through the log would meet the same failure again.
// While one report is in progress on a thread, further reports of that thread go straight
// to the debugger output.
#pragma once

#include "core/Log.h"

namespace KIV::System::Platform
{

void ReportFailure(KIV::Core::Log::Type type, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}
