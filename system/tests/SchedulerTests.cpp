// The scheduler on a test clock: frame and real-time tasks, catch-up, ordering, cancelling
// from inside a task, and the refusals. No test waits for time to pass.
#include "system/Scheduler.h"

#include "system/Clock.h"
#include "system/OSLayer.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace KIV::System
{

// Gives the tests a look at a queued task's details; null means that the id is not in the queue,
// whether refused, cancelled or retired.
struct SchedulerTestAccess
{
    static const Scheduler::TaskDetails* Find(unsigned int id) { return Scheduler::instance->GetTask(id); }
};

}

namespace
{

using KIV::System::Clock;
using KIV::System::OSLayer;
using KIV::System::Scheduler;
using KIV::System::SchedulerTestAccess;
using KIV::System::Task;
using KIV::System::TaskType;

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

// Real time and frame number start at 0 for the test and the OS layer's counter comes back
// afterwards. Every queued task is cancelled at the end, so tests do not see each other's.
struct TestClock
{
    TestClock()
    {
        // An offset other than zero shows that only differences count: Set(1.6) makes the source
        // read 1001.6, and the clock, reset at 1000, reports 1.6.
        fakeNow = 1000.0;
        OSLayer::SetTimeSource(&FakeTime);
        // The reset must follow the change of source, or real time would be measured from the OS
        // counter's value.
        Clock::Reset();
    }
    ~TestClock()
    {
        // The tasks are declared after the clock in each test and so are destroyed before this
        // runs. Whatever is still queued must be cancelled before the frame below, which otherwise
        // could call a destroyed task. Ids no longer queued are skipped, because cancelling those
        // logs a warning.
        for (unsigned int id : ids) {
            if (SchedulerTestAccess::Find(id)) {
                Scheduler::CancelTask(id);
            }
        }
        Scheduler::ExecuteFrame();
        OSLayer::SetTimeSource(nullptr);
        Clock::Reset();
    }
    void Set(double realTime) { fakeNow = 1000.0 + realTime; }
    // Tests schedule through here so that the destructor knows the id; a task given to Scheduler
    // directly could stay queued after its test.
    unsigned int Schedule(Task* task, TaskType type, float period, double start, double duration)
    {
        const unsigned int id = Scheduler::ScheduleTask(task, type, period, start, duration);
        ids.push_back(id);
        return id;
    }
    std::vector<unsigned int> ids;
};

struct Run
{
    unsigned int id;
    float delta;
    double realTime;
};

class RecordingTask : public Task
{
public:
    void ExecuteTask(unsigned int taskId, float delta) override
    {
        // The run is stored before the action, so realTime is the start of the run even when the
        // action moves the clock.
        runs.push_back({taskId, delta, Clock::GetRealTime()});
        if (action) {
            action(taskId);
        }
    }
    std::vector<Run> runs;
    std::function<void(unsigned int)> action;
};

}

TEST(Scheduler, UsageExample)
{
    TestClock clock;
    RecordingTask heartbeat;
    // Once a second from now, for ten seconds.
    const unsigned int id = clock.Schedule(&heartbeat, TaskType::RealTime, 1.0f, 0.0, 10.0);
    EXPECT_GE(id, 1u);
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 0.0f);

    Scheduler::ExecuteFrame();                   // due now: runs once
    ASSERT_EQ(heartbeat.runs.size(), 1u);
    EXPECT_EQ(heartbeat.runs[0].id, id);
    EXPECT_FLOAT_EQ(heartbeat.runs[0].delta, 1.0f);   // first run: its due time (0) plus 1
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 1.0f);
    EXPECT_EQ(Clock::GetFrameNumber(), 1u);

    clock.Set(0.5);
    Scheduler::ExecuteFrame();                   // not yet due
    EXPECT_EQ(heartbeat.runs.size(), 1u);
    clock.Set(1.0);
    Scheduler::ExecuteFrame();
    ASSERT_EQ(heartbeat.runs.size(), 2u);
    EXPECT_FLOAT_EQ(heartbeat.runs[1].delta, 1.0f);

    EXPECT_TRUE(Scheduler::CancelTask(id));
    clock.Set(5.0);
    Scheduler::ExecuteFrame();
    EXPECT_EQ(heartbeat.runs.size(), 2u);
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 1e10f);
}

TEST(Scheduler, FrameTaskRunsTwiceOnTheFirstUpdateThenOncePerFrame)
{
    TestClock clock;
    RecordingTask task;
    clock.Schedule(&task, TaskType::Frame, 1.0f, 0.0, 10.0);
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 0.0f);

    // The task is due at frames 0 to 10, that is 11 runs. The first update is frame 1, so the runs
    // due at 0 and 1 both happen in it; then one follows per frame up to 11 at frame 10, after
    // which the total stands still.
    const size_t expectedTotal[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11};
    for (size_t update = 0; update < std::size(expectedTotal); ++update) {
        SCOPED_TRACE(testing::Message() << "frame " << update + 1);
        clock.Set(0.1 * double(update));
        Scheduler::ExecuteFrame();
        EXPECT_EQ(task.runs.size(), expectedTotal[update]);
    }
    // The first run gets now + 1; the second, in the same update, 0 seconds since the first.
    EXPECT_FLOAT_EQ(task.runs[0].delta, 1.0f);
    EXPECT_FLOAT_EQ(task.runs[1].delta, 0.0f);
    EXPECT_FLOAT_EQ(task.runs[2].delta, 0.1f);
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 1e10f);   // retired at frame 10
}

TEST(Scheduler, LateRealTimeTaskCatchesUpOncePerMissedPeriod)
{
    TestClock clock;
    RecordingTask task;
    clock.Schedule(&task, TaskType::RealTime, 0.5f, 0.0, 100.0);
    clock.Set(1.6);
    Scheduler::ExecuteFrame();
    // Due at 0, 0.5, 1.0 and 1.5: four runs in one update, each after the scheduled interval.
    ASSERT_EQ(task.runs.size(), 4u);
    // The first run has none before it and gets its due time plus 1, here 0 + 1; the later ones
    // get the period, not the zero time that passed between them on the clock.
    const float expected[] = {1.0f, 0.5f, 0.5f, 0.5f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(task.runs[i].delta, expected[i]);
    }
    // The next run is due at 2.0 and the clock stands at 1.6.
    EXPECT_NEAR(Scheduler::GetTimeTillNextExecution(), 0.4f, 1e-5f);
}

TEST(Scheduler, TasksDueTogetherRunNewestFirst)
{
    TestClock clock;
    std::vector<unsigned int> order;
    RecordingTask a;
    RecordingTask b;
    a.action = [&order](unsigned int id) { order.push_back(id); };
    b.action = a.action;
    const unsigned int first = clock.Schedule(&a, TaskType::RealTime, 1.0f, 2.0, 0.0);
    const unsigned int second = clock.Schedule(&b, TaskType::RealTime, 1.0f, 2.0, 0.0);
    EXPECT_EQ(second, first + 1);
    clock.Set(2.0);
    Scheduler::ExecuteFrame();
    // At equal due times the later id runs first, so code must not rely on tasks running in the
    // order they were scheduled.
    EXPECT_EQ(order, (std::vector<unsigned int>{second, first}));
}

TEST(Scheduler, CancellingTheRunningTaskRetiresItAfterThisRun)
{
    TestClock clock;
    RecordingTask task;
    bool cancelled = false;
    task.action = [&cancelled](unsigned int id) { cancelled = Scheduler::CancelTask(id); };
    const unsigned int id = clock.Schedule(&task, TaskType::Frame, 1.0f, 0.0, 1000.0);
    Scheduler::ExecuteFrame();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(task.runs.size(), 1u);   // would have run twice in this update
    EXPECT_EQ(SchedulerTestAccess::Find(id), nullptr);
    Scheduler::ExecuteFrame();
    EXPECT_EQ(task.runs.size(), 1u);
}

TEST(Scheduler, TaskMayScheduleAndCancelOthersFromInside)
{
    TestClock clock;
    RecordingTask spawned;
    RecordingTask victim;
    RecordingTask parent;
    // Has to be scheduled before parent. Both are due at 0 and the newest runs first, so parent
    // gets to cancel victim before its turn; in the other order victim would already have run
    // once.
    const unsigned int victimId = clock.Schedule(&victim, TaskType::RealTime, 1.0f, 0.0, 100.0);
    parent.action = [&](unsigned int id) {
        clock.Schedule(&spawned, TaskType::RealTime, 1.0f, 0.0, 0.0);   // already due
        EXPECT_TRUE(Scheduler::CancelTask(victimId));
        Scheduler::CancelTask(id);
    };
    clock.Schedule(&parent, TaskType::RealTime, 1.0f, 0.0, 100.0);
    Scheduler::ExecuteFrame();
    EXPECT_EQ(parent.runs.size(), 1u);
    EXPECT_EQ(spawned.runs.size(), 1u);   // due at once, so it ran in the same update
    EXPECT_EQ(victim.runs.size(), 0u);
}

TEST(Scheduler, RunTimeIsSmoothed)
{
    TestClock clock;
    RecordingTask slow;
    slow.action = [](unsigned int) { fakeNow += 0.2; };   // each run "takes" 0.2 s
    // Starting at frame 1 gives one run per update; a start at 0 would run twice in the first and
    // change the averages below.
    const unsigned int id = clock.Schedule(&slow, TaskType::Frame, 1.0f, 1.0, 100.0);
    Scheduler::ExecuteFrame();
    ASSERT_NE(SchedulerTestAccess::Find(id), nullptr);
    // Each run adds a quarter of its time to three quarters of the old average: 0.75 * 0 + 0.25 *
    // 0.2 = 0.05, then 0.75 * 0.05 + 0.25 * 0.2 = 0.0875.
    EXPECT_NEAR(SchedulerTestAccess::Find(id)->average, 0.05f, 1e-6f);
    Scheduler::ExecuteFrame();
    EXPECT_NEAR(SchedulerTestAccess::Find(id)->average, 0.0875f, 1e-6f);
}

TEST(Scheduler, PriorityIsStoredForQueuedTasksOnly)
{
    TestClock clock;
    RecordingTask task;
    const unsigned int id = clock.Schedule(&task, TaskType::RealTime, 1.0f, 50.0, 1.0);
    EXPECT_EQ(SchedulerTestAccess::Find(id)->priority, 10);
    EXPECT_TRUE(Scheduler::SetTaskPriority(id, 3));
    EXPECT_EQ(SchedulerTestAccess::Find(id)->priority, 3);
    EXPECT_FALSE(Scheduler::SetTaskPriority(id + 1000, 3));
}

TEST(Scheduler, UnknownTypeUsesUpAnIdAndQueuesNothing)
{
    TestClock clock;
    RecordingTask task;
    // An id is returned all the same, unlike the 0 for a refused period, so a nonzero id does not
    // prove that something was queued.
    const unsigned int bad = clock.Schedule(&task, static_cast<TaskType>(2), 1.0f, 0.0, 10.0);
    const unsigned int next = clock.Schedule(&task, TaskType::RealTime, 1.0f, 100.0, 1.0);
    EXPECT_GE(bad, 1u);
    EXPECT_EQ(next, bad + 1);
    EXPECT_EQ(SchedulerTestAccess::Find(bad), nullptr);
    Scheduler::ExecuteFrame();
    EXPECT_TRUE(task.runs.empty());
}

TEST(Scheduler, CancellingAnUnknownIdWarns)
{
    TestClock clock;
    KIV::Core::Testing::LogCapture log;
    EXPECT_FALSE(Scheduler::CancelTask(987654));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "kiv.system");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_EQ(log.lines[0].text, "Attempt to remove unknown task 987654\n");
}

TEST(Scheduler, PeriodNotAboveZeroIsRefused)
{
    // Such a task would never move past the present, so one update would never end.
    TestClock clock;
    RecordingTask task;
    // NaN is false in every ordered comparison, so a test for period <= 0 would let it through;
    // the check has to ask whether the period is above zero.
    const float periods[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float period : periods) {
        SCOPED_TRACE(period);
        // A capture for each period, so the two lines expected are the ones for the two task
        // types.
        KIV::Core::Testing::LogCapture log;
        for (TaskType type : {TaskType::Frame, TaskType::RealTime}) {
            EXPECT_EQ(clock.Schedule(&task, type, period, 0.0, 100.0), 0u);
        }
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
        EXPECT_TRUE(log.Contains("Scheduler: task refused")) << log.lines[0].text;
    }
    Scheduler::ExecuteFrame();
    EXPECT_TRUE(task.runs.empty());
    EXPECT_FLOAT_EQ(Scheduler::GetTimeTillNextExecution(), 1e10f);
}
