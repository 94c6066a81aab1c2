// The UDP log sink: the announcement, attach requests and one datagram per log line.
#include "network/UDPLogSink.h"

#include "network/Socket.h"

#include "core/Log.h"
#include "system/OSLayer.h"
#include "system/Scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace KIV::Network
{

namespace
{

const int ANNOUNCEMENT_LIMIT = 128;
const int LINE_LIMIT = 2016;
const int REQUEST_LIMIT = 256;

// Formats at most limit characters, as the datagram's text without terminator.
template <typename... Arguments>
int FormatDatagram(char* buffer, int limit, const char* format, Arguments... arguments)
{
    int count = std::snprintf(buffer, static_cast<size_t>(limit) + 1, format, arguments...);
    return count < 0 ? 0 : std::min(count, limit);
}

}

UDPLogSink::UDPLogSink(const Core::String& sinkName)
    : socket(std::make_unique<SocketUDP>()), name(sinkName), processId(static_cast<int>(System::OSLayer::GetProcessId()))
{
    // Bound to the loopback address, so that only this machine can reach the sink at all.
    if (!socket->Open() || !socket->Bind(Address("127.0.0.1", 0))) {
        Core::Log::Message("kiv.network", Core::Log::Error, "UDP log sink '%s': cannot open its socket", name.CString());
    }

    taskId = System::Scheduler::ScheduleTask(this, System::TaskType::RealTime, 1.0f, 0.0, 3.4028234663852886e38);

    char text[ANNOUNCEMENT_LIMIT + 1];
    int count = FormatDatagram(text, ANNOUNCEMENT_LIMIT, "init,%d,%s", processId, name.CString());
    socket->WriteTo(Address("127.0.0.1", VIEWER_PORT), text, count);

    // A viewer that answers at once is attached before the first line.
    System::OSLayer::Sleep(100);
    ProcessRequests();
}

UDPLogSink::~UDPLogSink()
{
    System::Scheduler::CancelTask(taskId);
    socket->Close();
}

void UDPLogSink::HandleMessage(const char* channel, Core::Log::Type type, const char* tag, const char* stamp,
                               const char* text)
{
    // Formatted on the stack: lines come from any thread.
    char line[LINE_LIMIT + 1];
    std::lock_guard<std::mutex> lock(mutex);
    int count = FormatDatagram(line, LINE_LIMIT, "log,%d,%d,%s,%d,%s,%s,%s", processId, sequenceNumber,
                               channel ? channel : "", static_cast<int>(type), tag ? tag : "", stamp ? stamp : "",
                               text ? text : "");
    ++sequenceNumber;
    for (const Address& target : targets) {
        socket->WriteTo(target, line, count);
    }
}

void UDPLogSink::Release()
{
    delete this;
}

void UDPLogSink::ExecuteTask(unsigned int, float)
{
    ProcessRequests();
}

void UDPLogSink::AddRemoteTarget(const Address& target)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (targets.size() < MAX_TARGETS) {
            targets.push_back(target);
            char text[ANNOUNCEMENT_LIMIT + 1];
            int count = FormatDatagram(text, ANNOUNCEMENT_LIMIT, "attached,%d,%s", processId, name.CString());
            socket->WriteTo(target, text, count);
            return;
        }
    }
    // Logged outside the lock: the line comes back through this sink.
    Core::Log::Message("kiv.network", Core::Log::Warning, "UDP log sink '%s': %u viewers attached already; %s:%d refused",
                       name.CString(), static_cast<unsigned>(MAX_TARGETS), target.GetHost().CString(), target.GetPort());
}

void UDPLogSink::ProcessRequests()
{
    if (!socket->IsReadReady(0)) {
        return;
    }
    char request[REQUEST_LIMIT];
    Address sender;
    int count = socket->ReadFrom(request, REQUEST_LIMIT, sender);
    if (count != 6 || std::memcmp(request, "attach", 6) != 0 || !sender.IsLoopback()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(targets.begin(), targets.end(), sender) != targets.end()) {
            return;
        }
    }
    AddRemoteTarget(sender);
}

bool UDPLogSink::GetLocalAddress(Address& address) const
{
    return socket->GetLocalAddress(address);
}

unsigned int UDPLogSink::GetTaskId() const
{
    return taskId;
}

}
