#include "extension/AsyncTaskManager.h"

#include "extension/AsyncTask.h"

#include "core/Log.h"
#include "system/Scheduler.h"
#include "system/Thread.h"

#include <cfloat>

namespace KIV::Extension
{

AsyncTaskManager* AsyncTaskManager::instance = nullptr;

AsyncTaskManager::AsyncTaskStream::AsyncTaskStream()
{
    workers.push_back(Worker{new KIV::System::Thread(), nullptr});
}

AsyncTaskManager::AsyncTaskStream::~AsyncTaskStream()
{
    for (Worker& worker : workers) {
        // A Thread must outlive its thread, and this library's code must stay loaded until
        // the thread has returned: wait for a task still running.
        worker.thread->Wait();
        delete worker.thread;
    }
}

AsyncTaskManager::AsyncTaskManager(unsigned int num_streams)
{
    streams.reserve(num_streams);
    for (unsigned int i = 0; i < num_streams; ++i) {
        streams.push_back(new AsyncTaskStream());
    }
    taskId = KIV::System::Scheduler::ScheduleTask(this, KIV::System::TaskType::Frame, 1.0f, 0.0, double(FLT_MAX));
}

AsyncTaskManager::~AsyncTaskManager()
{
    if (taskId != 0) {
        KIV::System::Scheduler::CancelTask(taskId);
    }
    for (AsyncTaskStream* stream : streams) {
        delete stream;
    }
}

bool AsyncTaskManager::Startup(unsigned int num_streams)
{
    if (instance != nullptr) {
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "The task manager is already started: Shutdown must come first.");
        return false;
    }
    instance = new AsyncTaskManager(num_streams);
    return true;
}

void AsyncTaskManager::Shutdown()
{
    if (instance == nullptr) {
        return;
    }
    if (instance->executing) {
        // Deleting the manager here would pull its streams from under the loop delivering
        // this very completion.
        instance->shutdownRequested = true;
        return;
    }
    AsyncTaskManager* manager = instance;
    instance = nullptr;
    delete manager;
}

bool AsyncTaskManager::AddTask(AsyncTask* task)
{
    if (instance == nullptr || instance->shutdownRequested || task == nullptr) {
        return false;
    }
    const int id = task->GetStreamId();
    if (id < 0 || static_cast<size_t>(id) >= instance->streams.size()) {
        return false;
    }
    instance->streams[static_cast<size_t>(id)]->queue.push_back(task);
    return true;
}

void AsyncTaskManager::ExecuteTask(unsigned int, float)
{
    executing = true;
    for (unsigned int s = 0; s < streams.size() && !shutdownRequested; ++s) {
        for (Worker& worker : streams[s]->workers) {
            if (shutdownRequested) {
                break;
            }
            ServeWorker(s, worker);
        }
    }
    executing = false;
    if (shutdownRequested) {
        Shutdown();
    }
}

void AsyncTaskManager::ServeWorker(unsigned int stream_index, Worker& worker)
{
    if (worker.thread->IsRunning()) {
        return;
    }
    if (worker.task != nullptr) {
        // The thread has ended: Run has returned and its writes are visible here.
        AsyncTask* finished = worker.task;
        worker.task = nullptr;
        finished->OnComplete();
        finished->NotifyListeners();
        if (finished->IsAutoDelete()) {
            delete finished;
        }
        if (shutdownRequested) {
            return;
        }
    }
    AsyncTaskStream* stream = streams[stream_index];
    if (stream->queue.empty()) {
        return;
    }
    AsyncTask* next = stream->queue.front();
    if (!worker.thread->Start(next)) {
        // A task whose thread never started has not run: it stays first in the queue and is
        // tried again next frame rather than being completed as if it had.
        KIV::Core::Log::Message("kiv.extension", KIV::Core::Log::Error,
                                "Unable to start a worker thread for task stream %u; the task stays queued.",
                                stream_index);
        return;
    }
    stream->queue.pop_front();
    worker.task = next;
}

}
