// The task manager on real worker threads driven by scheduler frames: ordering within a
// stream, streams side by side, completion delivery and listeners, deletion, shutdown while
// tasks run, and a worker thread that cannot be started.
#include "extension/AsyncTaskManager.h"

#include "extension/AsyncTask.h"
#include "extension/tests/TaskTestHelpers.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace KIV::Extension;
using KIV::Extension::Testing::GatedTask;
using KIV::Extension::Testing::PumpUntil;

namespace
{

// Counts its calls and, when given a vector, appends its id to it, so listeners sharing one vector
// show the order in which they were told. The two flags make it act on the task or the manager
// from inside the delivery. Plain ints are enough because completions arrive on the scheduler's
// thread, not on a worker.
class RecordingListener : public AsyncTaskListener
{
public:
    explicit RecordingListener(std::vector<int>* order = nullptr, int id = 0) : order(order), id(id) {}

    void OnTaskComplete(AsyncTask* task) override
    {
        ++calls;
        if (order != nullptr) {
            order->push_back(id);
        }
        // This changes the task's listener list while the task is going through it; the Listeners
        // test checks that the next listener is still told.
        if (detachSelf) {
            task->DetachListener(this);
        }
        if (shutDown) {
            AsyncTaskManager::Shutdown();
        }
    }

    std::vector<int>* order = nullptr;
    int id = 0;
    int calls = 0;
    bool detachSelf = false;
    bool shutDown = false;
};

// Each test starts its own manager and leaves none behind.
struct ManagerScope
{
    // A constructor cannot return Startup's result or use a fatal assertion, so the result is kept
    // for the test to check.
    explicit ManagerScope(unsigned streams) { started = AsyncTaskManager::Startup(streams); }
    // A scope declared first in a test is destroyed last, after the stack tasks declared below it,
    // so such a test waits for its tasks' completions before it returns.
    ~ManagerScope() { AsyncTaskManager::Shutdown(); }
    bool started = false;
};

}

TEST(AsyncTaskManager, UsageExample)
{
    ManagerScope manager(2);
    ASSERT_TRUE(manager.started);

    std::atomic<bool> deleted{false};
    // The second argument makes the task auto delete: the pointer must not be used once the
    // completion has been delivered.
    GatedTask* task = new GatedTask(0, true, &deleted);
    RecordingListener listener;
    task->AttachListener(&listener);
    ASSERT_TRUE(AsyncTaskManager::AddTask(task));

    ASSERT_TRUE(PumpUntil([&] { return task->started.load(); }));
    // The task stays inside Run until its gate is opened, so up to here no completion can have
    // reached the listener.
    task->Open();
    ASSERT_TRUE(PumpUntil([&] { return listener.calls == 1; }));
    EXPECT_TRUE(deleted);  // auto delete: gone once its completion was delivered
}

TEST(AsyncTaskManager, OneStreamRunsItsTasksInOrder)
{
    ManagerScope manager(1);
    // These tasks live on the stack, so auto delete is off; the manager must not delete them.
    GatedTask first(0, false), second(0, false), third(0, false);
    std::vector<int> order;
    RecordingListener a(&order, 1), b(&order, 2), c(&order, 3);
    first.AttachListener(&a);
    second.AttachListener(&b);
    third.AttachListener(&c);
    ASSERT_TRUE(AsyncTaskManager::AddTask(&first));
    ASSERT_TRUE(AsyncTaskManager::AddTask(&second));
    ASSERT_TRUE(AsyncTaskManager::AddTask(&third));

    GatedTask* tasks[] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PumpUntil([&] { return tasks[i]->started.load(); }));
        for (int later = i + 1; later < 3; ++later) {
            EXPECT_FALSE(tasks[later]->started);  // one task per stream at a time
        }
        // The gate opens only after the later tasks were seen not to have started. For i = 0 that
        // covers tasks 1 and 2, for i = 1 only task 2, and for i = 2 there is none left to check.
        tasks[i]->Open();
        ASSERT_TRUE(PumpUntil([&] { return tasks[i]->completions == 1; }));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(AsyncTaskManager, StreamsRunSideBySide)
{
    ManagerScope manager(2);
    // One task per stream, each blocking in Run. If the streams shared one thread, the second task
    // could not start while the first waits at its gate, and the wait for both would not succeed.
    GatedTask zero(0, false), one(1, false);
    ASSERT_TRUE(AsyncTaskManager::AddTask(&zero));
    ASSERT_TRUE(AsyncTaskManager::AddTask(&one));
    // Both are inside Run together, each held at its gate.
    ASSERT_TRUE(PumpUntil([&] { return zero.started && one.started; }));
    one.Open();
    zero.Open();
    ASSERT_TRUE(PumpUntil([&] { return zero.completions == 1 && one.completions == 1; }));
}

TEST(AsyncTaskManager, Listeners)
{
    struct Case
    {
        const char* name;
        bool firstDetachesItself;
        bool attachSecondTwice;
        bool detachSecond;
        int expectedFirst;
        int expectedSecond;
        std::vector<int> expectedOrder;
    };
    // In the third row the second listener is attached twice, giving 1, 2, 2. The fourth row
    // attaches it twice as well, but a single DetachListener call removes both copies, leaving
    // only 1.
    const Case cases[] = {
        {"attach order", false, false, false, 1, 1, {1, 2}},
        {"a listener detaching itself leaves the next one told", true, false, false, 1, 1, {1, 2}},
        {"attached twice, told twice", false, true, false, 1, 2, {1, 2, 2}},
        {"detach removes every copy", false, true, true, 1, 0, {1}},
    };
    ManagerScope manager(1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<int> order;
        RecordingListener first(&order, 1), second(&order, 2);
        first.detachSelf = test.firstDetachesItself;
        GatedTask task(0, false);
        task.AttachListener(&first);
        task.AttachListener(&second);
        if (test.attachSecondTwice) {
            task.AttachListener(&second);
        }
        if (test.detachSecond) {
            task.DetachListener(&second);
        }
        // The gate is opened before the task is queued, so Run does not block and only the
        // delivery to listeners is under test.
        task.Open();
        ASSERT_TRUE(AsyncTaskManager::AddTask(&task));
        ASSERT_TRUE(PumpUntil([&] { return task.completions == 1; }));
        EXPECT_EQ(first.calls, test.expectedFirst);
        EXPECT_EQ(second.calls, test.expectedSecond);
        EXPECT_EQ(order, test.expectedOrder);
    }
}

TEST(AsyncTaskManager, AutoDeleteDecidesWhoOwnsTheTask)
{
    ManagerScope manager(1);
    std::atomic<bool> keptDeleted{false};
    std::atomic<bool> droppedDeleted{false};
    GatedTask* kept = new GatedTask(0, false, &keptDeleted);
    GatedTask* dropped = new GatedTask(0, true, &droppedDeleted);
    kept->Open();
    dropped->Open();
    RecordingListener listener;
    dropped->AttachListener(&listener);
    ASSERT_TRUE(AsyncTaskManager::AddTask(kept));
    ASSERT_TRUE(AsyncTaskManager::AddTask(dropped));
    // Both tasks use stream 0 and kept was added first, so once dropped has reported, kept has
    // completed as well.
    ASSERT_TRUE(PumpUntil([&] { return listener.calls == 1; }));
    EXPECT_TRUE(droppedDeleted);
    EXPECT_FALSE(keptDeleted);
    EXPECT_EQ(kept->completions, 1);  // still valid after its completion
    delete kept;
}

TEST(AsyncTaskManager, Refusals)
{
    GatedTask task(0, false);
    EXPECT_FALSE(AsyncTaskManager::AddTask(&task));  // no manager

    ManagerScope manager(2);
    {
        KIV::Core::Testing::LogCapture log;
        EXPECT_FALSE(AsyncTaskManager::Startup(3));  // the first manager stays
        EXPECT_TRUE(log.Contains("The task manager is already started: Shutdown must come first."));
    }

    struct Case
    {
        int stream;
        bool accepted;
    };
    // With two streams the valid numbers are 0 and 1: 2 is just past the end and -1 lies below the
    // range.
    const Case cases[] = {{2, false}, {-1, false}, {1, true}};
    std::vector<GatedTask*> accepted;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stream);
        GatedTask* candidate = new GatedTask(test.stream, false);
        EXPECT_EQ(AsyncTaskManager::AddTask(candidate), test.accepted);
        candidate->Open();
        if (test.accepted) {
            accepted.push_back(candidate);
        } else {
            // A refused task remains the caller's to delete, the rule StreamCachedRemoteFile::Open
            // relies on when AddTask fails.
            delete candidate;
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return accepted[0]->completions == 1; }));
    delete accepted[0];
}

TEST(AsyncTaskManager, ShutdownWaitsForARunningTaskAndDropsTheQueue)
{
    // There is no ManagerScope here, since the test calls Shutdown itself and examines the tasks
    // afterwards.
    AsyncTaskManager::Startup(1);
    std::atomic<bool> runningDeleted{false};
    std::atomic<bool> queuedDeleted{false};
    GatedTask* running = new GatedTask(0, true, &runningDeleted);
    GatedTask* queued = new GatedTask(0, true, &queuedDeleted);
    ASSERT_TRUE(AsyncTaskManager::AddTask(running));
    ASSERT_TRUE(AsyncTaskManager::AddTask(queued));
    // The first task must be inside Run before Shutdown is called; otherwise it might still be
    // queued, and there would be no running task to wait for.
    ASSERT_TRUE(PumpUntil([&] { return running->started.load(); }));

    // The gate opens only once Shutdown has begun, so Shutdown has a live thread to wait for.
    std::atomic<bool> shuttingDown{false};
    // Shutdown blocks this thread until Run returns, so the gate has to be opened from another
    // thread.
    std::thread opener([&] {
        while (!shuttingDown) {
            std::this_thread::yield();
        }
        running->Open();
    });
    shuttingDown = true;
    AsyncTaskManager::Shutdown();
    opener.join();

    EXPECT_TRUE(running->finished);        // Run returned before its thread object went
    EXPECT_EQ(running->completions, 0);    // but its completion is never delivered
    EXPECT_FALSE(runningDeleted);
    EXPECT_FALSE(queued->started);         // queued tasks are not run...
    EXPECT_FALSE(queuedDeleted);           // ...nor deleted
    EXPECT_FALSE(AsyncTaskManager::AddTask(queued));
    // Auto delete takes effect with the delivery of the completion. Neither task got one, so both
    // still belong to the test.
    delete running;
    delete queued;
}

TEST(AsyncTaskManager, ShutdownFromInsideACompletionWaitsForTheFrameToEnd)
{
    AsyncTaskManager::Startup(2);
    std::atomic<bool> deleted{false};
    GatedTask* task = new GatedTask(0, true, &deleted);
    // Nothing is asserted about this task's completion, because whether stream 1 is delivered
    // before the manager stops is a matter of timing.
    GatedTask other(1, false);
    RecordingListener stopper;
    stopper.shutDown = true;
    task->AttachListener(&stopper);
    task->Open();
    other.Open();
    ASSERT_TRUE(AsyncTaskManager::AddTask(task));
    ASSERT_TRUE(AsyncTaskManager::AddTask(&other));
    ASSERT_TRUE(PumpUntil([&] { return stopper.calls == 1; }));
    EXPECT_TRUE(deleted);  // the delivery finished although the manager was asked to go
    EXPECT_FALSE(AsyncTaskManager::AddTask(&other));
    // Startup refuses while a manager exists, as Refusals shows, so its success here proves that
    // the old one is gone.
    EXPECT_TRUE(AsyncTaskManager::Startup(1));  // it is gone once that frame ended
    AsyncTaskManager::Shutdown();
}

TEST(AsyncTaskManager, AThreadThatCannotStartLeavesTheTaskQueued)
{
    ManagerScope manager(1);
    GatedTask task(0, false);
    task.Open();

    // A default stack far larger than the address space makes every new thread fail.
    pthread_attr_t original;
    // The default attributes apply to the whole process, so the original ones are saved to be put
    // back before a later thread is needed.
    ASSERT_EQ(pthread_getattr_default_np(&original), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t(1) << 46);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    {
        KIV::Core::Testing::LogCapture log;
        ASSERT_TRUE(AsyncTaskManager::AddTask(&task));
        // Several frames give the manager the chance to try again. The number of attempts is left
        // open, hence at least one log line is required below, each with the same text.
        for (int frame = 0; frame < 3; ++frame) {
            KIV::System::Scheduler::ExecuteFrame();
        }
        EXPECT_FALSE(task.started);
        EXPECT_EQ(task.completions, 0);  // not completed as if it had run
        // The thread layer logs its own failure; the manager says what became of the task.
        int managerLines = 0;
        for (const KIV::Core::Testing::LoggedLine& line : log.lines) {
            if (line.channel == "kiv.extension") {
                ++managerLines;
                EXPECT_EQ(line.type, KIV::Core::Log::Error);
                EXPECT_EQ(line.text, "Unable to start a worker thread for task stream 0; the task stays queued.\n");
            }
        }
        EXPECT_GE(managerLines, 1);
    }
    ASSERT_EQ(pthread_setattr_default_np(&original), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&original);

    // The task is not added again: it completes now only because it stayed queued through the
    // failed starts.
    ASSERT_TRUE(PumpUntil([&] { return task.completions == 1; }));
    EXPECT_TRUE(task.finished);
}
