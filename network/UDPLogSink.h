// A log sink that sends every line it gets as a plain-text UDP datagram to the log viewers
// that asked for it. On creation it announces the process to a viewer on this machine
// ("init,<pid>,<name>" to 127.0.0.1:8000); a viewer attaches by sending "attach" to the
// sink's socket, which the sink checks once a second as a scheduled task, so requests are
// handled only in a program that runs the scheduler's frame update. The socket is bound to
// 127.0.0.1 and only local viewers are answered. Remove the sink from the log before
// releasing it.
#pragma once

#include "network/Export.h"

#include "network/Address.h"

#include "core/String.h"
#include "system/LogSink.h"
#include "system/Task.h"

#include <memory>
#include <mutex>
#include <vector>

namespace KIV::Network
{

class SocketUDP;

class KIV_NETWORK_API UDPLogSink : public System::LogSink, public System::Task
{
public:
    static constexpr int VIEWER_PORT = 8000;
    static constexpr size_t MAX_TARGETS = 16;  // attach requests beyond this are refused

    explicit UDPLogSink(const Core::String& name);
    ~UDPLogSink() override;  // takes its task out of the scheduler
    UDPLogSink(const UDPLogSink&) = delete;
    UDPLogSink& operator=(const UDPLogSink&) = delete;

    // One "log,..." datagram to every target; the sequence number counts every message.
    void HandleMessage(const char* channel, Core::Log::Type type, const char* tag, const char* stamp,
                       const char* text) override;
    void Release() override;  // deletes the sink

    void ExecuteTask(unsigned int taskId, float delta) override;  // handles one waiting request

    void AddRemoteTarget(const Address& target);  // appends it and answers "attached,..."

    bool GetLocalAddress(Address& address) const;  // where viewers send "attach"
    unsigned int GetTaskId() const;

private:
    void ProcessRequests();

    std::unique_ptr<SocketUDP> socket;
    std::vector<Address> targets;
    Core::String name;
    int processId = 0;
    int sequenceNumber = 0;
    unsigned int taskId = 0;
    // Lines come from any thread under the log's lock; attach requests come from the
    // scheduler's thread.
    mutable std::mutex mutex;
};

}
