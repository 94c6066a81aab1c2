// The worker-thread half of a cached remote stream: makes sure the cache holds a current
// copy of one remote file, downloading it over HTTP when the stored copy is missing, damaged
// or of another revision. Only a complete reply with status 200 is recorded; any other
// outcome leaves the earlier copy (if any) as it was. Runs on task stream 0 and deletes
// itself once its completion has been delivered.
#pragma once

#include "extension/AsyncTask.h"
#include "extension/Export.h"

#include "core/String.h"
#include "core/URL.h"

namespace KIV::Extension
{

class StreamCachedRemoteFile;

class KIV_EXTENSION_API AsyncTaskFetchCachedRemoteFile : public AsyncTask
{
public:
    // The stream is not owned; it holds itself alive until this task has completed.
    AsyncTaskFetchCachedRemoteFile(const KIV::Core::URL& base_url, int revision, const KIV::Core::String& key,
                                   StreamCachedRemoteFile* stream);

    void Run() override;
    void OnComplete() override;

    // How long one download may take in all, in seconds of OSLayer elapsed time (the HTTP
    // stream's own reply time-out already ends a reply that goes silent). Any thread.
    static void SetTimeout(double seconds);
    static double GetTimeout();

private:
    KIV::Core::URL baseURL;
    int revision = 0;
    KIV::Core::String key;
    StreamCachedRemoteFile* stream = nullptr;
};

}
