// The library's own log helper: every line goes through the host's system interface.
#pragma once

#include "pelvar/core/SystemInterface.h"

namespace Pelvar::Core
{

// Formats (at most 1,023 characters) and hands the line to the system interface; without
// one, to the engine log.
void LogMessage(SystemInterface::LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

}
