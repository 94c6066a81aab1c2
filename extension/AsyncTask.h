// Work that may block (a download), run on one of the task manager's worker threads while
// the rest of the engine stays on the thread that runs the scheduler. Run executes on the
// worker; OnComplete and the listeners' OnTaskComplete follow on the scheduler's thread once
// Run has returned. Queue tasks with AsyncTaskManager::AddTask.
#pragma once

#include "extension/Export.h"

#include "system/Thread.h"

#include <vector>

namespace KIV::Extension
{

class AsyncTask;

// Told of a task's completion, on the scheduler's thread. Not owned by the task.
class KIV_EXTENSION_API AsyncTaskListener
{
public:
    virtual ~AsyncTaskListener() = default;
    virtual void OnTaskComplete(AsyncTask* task);  // does nothing unless overridden
};

class KIV_EXTENSION_API AsyncTask : public KIV::System::Threadable
{
public:
    // auto_delete: the manager deletes the task once its completion has been delivered;
    // otherwise the task stays the caller's.
    AsyncTask(int stream_id, bool auto_delete);
    ~AsyncTask() override = default;

    void Run() override = 0;     // the work, on the worker thread
    virtual void OnComplete();   // on the scheduler's thread after Run; does nothing by default

    int GetStreamId() const { return streamId; }
    bool IsAutoDelete() const { return autoDelete; }

    // Listeners are told in attach order; one attached twice is told twice. Detach removes
    // every occurrence, and may be called from inside OnTaskComplete.
    void AttachListener(AsyncTaskListener* listener);
    void DetachListener(AsyncTaskListener* listener);

private:
    friend class AsyncTaskManager;

    // Tells the listeners, taking the next one before each call so a listener may detach.
    void NotifyListeners();

    int streamId = 0;
    bool autoDelete = false;
    std::vector<AsyncTaskListener*> listeners;
};

}
