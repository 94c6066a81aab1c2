// The scheduler's lists and its frame update.
#include "system/Scheduler.h"

#include "system/Clock.h"

#include "core/Log.h"

#include <algorithm>

namespace KIV::System
{

// Runs tasks from two lists, one keyed by frame number and one by real time, both sorted by due
// time. ExecuteFrame takes each due record off the front, runs it, then either moves its due time
// on by one period and queues it again or retires it. Cancelled and finished records wait in a
// third list until the end of the update or shutdown, so a task can cancel itself or others while
// it runs. The Task objects themselves are not deleted here.
Task::~Task() = default;

Scheduler* Scheduler::instance = nullptr;

Scheduler::~Scheduler()
{
    for (std::vector<TaskDetails*>* list : {&realTimeTasks, &frameTasks}) {
        retiredTasks.insert(retiredTasks.end(), list->begin(), list->end());
        list->clear();
    }
    CleanOldTasks();
}

void Scheduler::OnLibraryStartup()
{
    if (!instance) {
        instance = new Scheduler();
    }
}

void Scheduler::OnLibraryShutdown()
{
    delete instance;
    instance = nullptr;
}

unsigned int Scheduler::ScheduleTask(Task* task, TaskType type, float period, double start, double duration)
{
    if (!instance) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "Scheduler: no scheduler to take a task");
        return 0;
    }
    // Written as a negation so that NaN is refused too.
    if (!(period > 0.0f)) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                "Scheduler: task refused, its period %g is not above 0", double(period));
        return 0;
    }
    const unsigned int id = instance->nextId++;
    if (type != TaskType::Frame && type != TaskType::RealTime) {
        return id;
    }
    TaskDetails* record = new TaskDetails();
    record->id = id;
    record->task = task;
    record->start = start;
    record->period = period;
    record->duration = duration;
    if (type == TaskType::Frame) {
        // A start in the past is pulled up to the current frame: with start 0 at frame 100 the
        // task is first due at 100, and the earlier periods are not made up.
        record->next = std::max(start, double(Clock::GetFrameNumber()));
        AddTask(instance->frameTasks, record);
    } else {
        record->next = std::max(start, Clock::GetRealTime());
        AddTask(instance->realTimeTasks, record);
    }
    return id;
}

bool Scheduler::CancelTask(unsigned int id)
{
    if (instance) {
        if (instance->currentTask && instance->currentTask->id == id) {
            // The running record is in neither list, so it is ended through its duration: no task
            // runs before its start, so start + 0 has been reached and ExecuteFrame retires it.
            instance->currentTask->duration = 0.0;
            return true;
        }
        if (instance->RemoveTask(instance->realTimeTasks, id) || instance->RemoveTask(instance->frameTasks, id)) {
            return true;
        }
    }
    KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning, "Attempt to remove unknown task %d", int(id));
    return false;
}

bool Scheduler::SetTaskPriority(unsigned int id, int priority)
{
    TaskDetails* record = instance ? instance->GetTask(id) : nullptr;
    if (!record) {
        return false;
    }
    record->priority = priority;
    return true;
}

bool Scheduler::ExecuteFrame()
{
    if (!instance) {
        return true;
    }
    Scheduler& self = *instance;
    // Sampled once for both loops, so time spent inside tasks makes nothing more due in this
    // update.
    const double now = Clock::GetRealTime();
    const unsigned int frame = Clock::GetFrameNumber() + 1u;
    Clock::SetFrameNumber(frame);

    while (TaskDetails* record = GetNextTask(self.frameTasks, double(frame))) {
        self.RunTask(record, float(now - record->last));
        record->last = now;
        // The end is inclusive: with start 20, period 5 and duration 10, a task queued before
        // frame 20 runs at 20, 25 and 30, then retires.
        if (double(frame) >= record->start + record->duration) {
            self.retiredTasks.push_back(record);
        } else {
            record->next += record->period;
            AddTask(self.frameTasks, record);
        }
    }

    while (TaskDetails* record = GetNextTask(self.realTimeTasks, now)) {
        // The delta is the distance between due times, not the time really elapsed. With period
        // 0.5, next 10.0 and now 11.2, the task runs for 10.0, 10.5 and 11.0, and is then queued
        // for 11.5.
        self.RunTask(record, float(record->next - record->last));
        record->last = record->next;
        // Compared with now rather than the due time, so a late task whose end has passed runs
        // once and drops its remaining missed periods.
        if (record->start + record->duration <= now) {
            self.retiredTasks.push_back(record);
        } else {
            record->next += record->period;
            AddTask(self.realTimeTasks, record);
        }
    }

    // Cleared before the records are deleted, because CancelTask reads through this pointer.
    self.currentTask = nullptr;
    self.CleanOldTasks();
    return true;
}

float Scheduler::GetTimeTillNextExecution()
{
    if (!instance || !instance->frameTasks.empty()) {
        return instance ? 0.0f : 1e10f;
    }
    if (instance->realTimeTasks.empty()) {
        return 1e10f;
    }
    return float(instance->realTimeTasks.front()->next - Clock::GetRealTime());
}

Scheduler::TaskDetails* Scheduler::GetTask(unsigned int id) const
{
    for (const std::vector<TaskDetails*>* list : {&realTimeTasks, &frameTasks}) {
        for (TaskDetails* record : *list) {
            if (record->id == id) {
                return record;
            }
        }
    }
    return nullptr;
}

void Scheduler::AddTask(std::vector<TaskDetails*>& list, TaskDetails* record)
{
    // Before the first record due at or after the new one: among tasks due together the
    // newest runs first.
    auto at = std::find_if(list.begin(), list.end(),
                           [record](const TaskDetails* queued) { return queued->next >= record->next; });
    list.insert(at, record);
}

bool Scheduler::RemoveTask(std::vector<TaskDetails*>& list, unsigned int id)
{
    auto at = std::find_if(list.begin(), list.end(), [id](const TaskDetails* queued) { return queued->id == id; });
    if (at == list.end()) {
        return false;
    }
    retiredTasks.push_back(*at);
    list.erase(at);
    return true;
}

Scheduler::TaskDetails* Scheduler::GetNextTask(std::vector<TaskDetails*>& list, double now)
{
    if (list.empty() || list.front()->next > now) {
        return nullptr;
    }
    TaskDetails* record = list.front();
    // Off the list before it runs, so the task may change the lists freely; the caller must queue
    // or retire the record afterwards, or it leaks.
    list.erase(list.begin());
    return record;
}

void Scheduler::RunTask(TaskDetails* record, float delta)
{
    currentTask = record;
    const double t0 = Clock::GetRealTime();
    record->task->ExecuteTask(record->id, delta);
    // Each run counts for a quarter: from 0, steady runs of 8 ms give 2, 3.5, then 4.625 ms.
    record->average = 0.75f * record->average + 0.25f * float(Clock::GetRealTime() - t0);
}

void Scheduler::CleanOldTasks()
{
    for (TaskDetails* record : retiredTasks) {
        delete record;
    }
    retiredTasks.clear();
}

}
