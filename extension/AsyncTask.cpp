#include "extension/AsyncTask.h"

#include <algorithm>

namespace KIV::Extension
{

void AsyncTaskListener::OnTaskComplete(AsyncTask*)
{
}

AsyncTask::AsyncTask(int stream_id, bool auto_delete) : streamId(stream_id), autoDelete(auto_delete)
{
}

void AsyncTask::OnComplete()
{
}

void AsyncTask::AttachListener(AsyncTaskListener* listener)
{
    listeners.push_back(listener);
}

void AsyncTask::DetachListener(AsyncTaskListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void AsyncTask::NotifyListeners()
{
    // Listeners may detach themselves, or others, while they are told: walk a copy and tell
    // each one only while it is still attached, so nothing is told after it has detached
    // and no position is invalidated under the walk.
    const std::vector<AsyncTaskListener*> snapshot = listeners;
    for (AsyncTaskListener* listener : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
            listener->OnTaskComplete(this);
        }
    }
}

}
