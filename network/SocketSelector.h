// Polls many sockets at once. Each set holds at most 1024 descriptors, as the selector's
// sets always have; a socket added beyond that stays listed but is never reported.
#pragma once

#include "network/Export.h"

#include <vector>

namespace KIV::Network
{

class Socket;

class KIV_NETWORK_API SocketSelector
{
public:
    enum Flags : int
    {
        Readable = 1,
        Writable = 4,
    };

    struct SocketEvent
    {
        int type = 0;  // 1 readable, 2 error, 4 writable
        Socket* socket = nullptr;
        void* user = nullptr;
    };

    static constexpr int MAX_DESCRIPTORS = 1024;

    SocketSelector();
    ~SocketSelector();
    SocketSelector(const SocketSelector&) = delete;
    SocketSelector& operator=(const SocketSelector&) = delete;

    void AddSocket(Socket* socket, void* user, int flags);
    void RemoveSocket(Socket* socket);  // the first record of the socket

    // Appends at most one event per socket (readable before error before writable) to what
    // the vector holds; true when it holds any. Waits up to the time given.
    bool Poll(std::vector<SocketEvent>& events, int milliseconds);

private:
    struct Record
    {
        Socket* socket = nullptr;
        void* user = nullptr;
    };

    std::vector<Record> records;
    std::vector<int> readSet;
    std::vector<int> writeSet;
    int highest = -1;
};

}
