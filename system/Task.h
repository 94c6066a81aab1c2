// A job the scheduler runs repeatedly, counted in frames or in seconds of real time. The
// scheduler does not own tasks: destroying a task does not unschedule it, so cancel its id
// first.
#pragma once

#include "system/Export.h"

namespace KIV::System
{

enum class TaskType : int
{
    Frame = 0,       // start, period and duration count frames
    RealTime = 1,    // they count seconds of the clock's real time
};

class KIV_SYSTEM_API Task
{
public:
    virtual ~Task();

    // delta: the time since the task's previous run (frames tasks: seconds of real time;
    // real-time tasks: the scheduled interval); its first run gets its due time plus 1.
    virtual void ExecuteTask(unsigned int taskId, float delta) = 0;
};

}
