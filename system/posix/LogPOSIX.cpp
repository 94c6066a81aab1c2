// The log's wall clock: local time of the system.
#include "system/Log.h"

#include <time.h>   // Required for: clock_gettime, localtime_r

namespace KIV::System
{

void Log::ReadSystemLocalTime(std::tm& now, int& milliseconds)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    milliseconds = static_cast<int>(wall.tv_nsec / 1000000);
    const time_t seconds = wall.tv_sec;
    if (!localtime_r(&seconds, &now)) {
        now = std::tm();
    }
}

}
