// Runs tasks from one frame update, ExecuteFrame, that a program calls once per frame on the
// main thread. Frame tasks are due by frame number, real-time tasks by the clock's real time;
// a real-time task that fell behind catches up by running once per missed period.
//
//     unsigned id = Scheduler::ScheduleTask(&sink, TaskType::RealTime, 1.0f, 0.0, 1e30);
//     ...                                   // once per frame:
//     Scheduler::ExecuteFrame();
//     Scheduler::CancelTask(id);            // before the task object goes
//
// Nothing is locked: every function belongs to the thread that calls ExecuteFrame. Tasks may
// schedule and cancel tasks from inside ExecuteTask.
#pragma once

#include "system/Export.h"
#include "system/Task.h"

#include <vector>

namespace KIV::System
{

class KIV_SYSTEM_API Scheduler
{
public:
    struct TaskDetails
    {
        unsigned int id = 0;
        int priority = 10;         // stored by SetTaskPriority; nothing reads it
        Task* task = nullptr;      // not owned
        double start = 0.0;
        float period = 0.0f;
        double duration = 0.0;
        double last = -1.0;        // -1 before the first run
        double next = 0.0;
        float average = 0.0f;      // smoothed run time of ExecuteTask, in seconds
    };

    // Queues the task and returns its id (from 1 upward). It is first due at the later of
    // start and now, then every period, and retires once duration has passed after start.
    // A period that is not above 0 would keep the task due for ever within one update: such
    // a task is refused with a logged error and 0 is returned. A type other than Frame and
    // RealTime queues nothing but still uses up and returns an id.
    static unsigned int ScheduleTask(Task* task, TaskType type, float period, double start, double duration);

    // The running task retires after this run; a queued one is dropped. False, with a
    // logged warning, for an id that is not queued.
    static bool CancelTask(unsigned int id);
    static bool SetTaskPriority(unsigned int id, int priority);   // false when not queued

    // Advances the frame number and runs every due task; always true.
    static bool ExecuteFrame();

    // 0 while any frame task is queued; 1e10 when nothing is; else seconds until the first
    // real-time task is due (negative when it is late).
    static float GetTimeTillNextExecution();

private:
    friend class SystemLibraryInitialiser;
    friend struct SchedulerTestAccess;

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static void OnLibraryStartup();
    static void OnLibraryShutdown();

    TaskDetails* GetTask(unsigned int id) const;
    static void AddTask(std::vector<TaskDetails*>& list, TaskDetails* record);
    bool RemoveTask(std::vector<TaskDetails*>& list, unsigned int id);
    static TaskDetails* GetNextTask(std::vector<TaskDetails*>& list, double now);
    void RunTask(TaskDetails* record, float delta);
    void CleanOldTasks();

    static Scheduler* instance;

    std::vector<TaskDetails*> realTimeTasks;   // sorted by next due time; owned
    std::vector<TaskDetails*> frameTasks;      // sorted by next due time; owned
    std::vector<TaskDetails*> retiredTasks;    // owned; deleted at the end of an update
    TaskDetails* currentTask = nullptr;
    unsigned int nextId = 1;
};

}
