// The log's wall clock: local time of the system.
#include "system/Log.h"

#include <time.h>   // Required for: localtime_r

namespace KIV::System
{

void Log::ReadSystemLocalTime(std::tm& now)
{
    const time_t seconds = time(nullptr);
    if (!localtime_r(&seconds, &now)) {
        now = std::tm();
    }
}

}
