// Numbered task streams, each with one worker thread and a first-in, first-out queue: the
// tasks of one stream run one after another, the streams side by side. The manager is a
// scheduled frame task: once a frame it delivers the completion of each finished task on
// the scheduler's thread and starts the stream's next task in the same frame.
//
//     AsyncTaskManager::Startup(2);
//     AsyncTaskManager::AddTask(new MyTask(0, true));   // stream 0, deleted when completed
//     ...                                               // once a frame:
//     Scheduler::ExecuteFrame();
//     AsyncTaskManager::Shutdown();                     // waits for running tasks
//
// Startup, Shutdown and AddTask belong to the thread that runs the scheduler's frame update.
#pragma once

#include "extension/Export.h"

#include "system/Task.h"

#include <deque>
#include <vector>

namespace KIV::System
{
class Thread;
}

namespace KIV::Extension
{

class AsyncTask;

class KIV_EXTENSION_API AsyncTaskManager : public KIV::System::Task
{
public:
    // False (logged) when the manager already exists; otherwise makes it with that many streams and
    // schedules it every frame.
    static bool Startup(unsigned int num_streams);

    // Waits for the tasks still running, then deletes the manager. Queued tasks and tasks
    // whose completion was not delivered are neither run, completed nor deleted. Called from
    // inside a completion, the shutdown happens once the frame's deliveries are done.
    static void Shutdown();

    // Appends the task to its stream's queue; false without a manager (or one shutting down)
    // or for a stream id that is not one of the manager's. No ownership is taken here: an
    // auto-delete task is deleted after its completion, any other stays the caller's.
    static bool AddTask(AsyncTask* task);

    void ExecuteTask(unsigned int task_id, float delta) override;

private:
    struct Worker
    {
        KIV::System::Thread* thread = nullptr;  // owned
        AsyncTask* task = nullptr;              // null when idle
    };

    struct AsyncTaskStream
    {
        AsyncTaskStream();
        ~AsyncTaskStream();
        AsyncTaskStream(const AsyncTaskStream&) = delete;
        AsyncTaskStream& operator=(const AsyncTaskStream&) = delete;

        std::vector<Worker> workers;
        std::deque<AsyncTask*> queue;
    };

    explicit AsyncTaskManager(unsigned int num_streams);
    ~AsyncTaskManager() override;

    void ServeWorker(unsigned int stream_index, Worker& worker);

    static AsyncTaskManager* instance;

    unsigned int taskId = 0;
    std::vector<AsyncTaskStream*> streams;  // owned; index = stream id
    bool executing = false;                 // inside ExecuteTask
    bool shutdownRequested = false;         // Shutdown was called from inside ExecuteTask
};

}
