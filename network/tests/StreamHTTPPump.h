// Test helpers shared by the HTTP client's tests: pump a stream the way a caller does once a
// frame, and read back everything it received.
#pragma once

#include "network/StreamHTTP.h"

#include <chrono>
#include <string>
#include <thread>

namespace KIV::Network::Testing
{

// Polls until the stream has finished or the deadline passes; returns the state it reached.
inline StreamHTTP::HTTPState Pump(StreamHTTP* stream, std::chrono::seconds deadline = std::chrono::seconds(5))
{
    auto end = std::chrono::steady_clock::now() + deadline;
    while (stream->GetState() < StreamHTTP::HTTP_STATE_COMPLETE && std::chrono::steady_clock::now() < end) {
        stream->IsReadReady();
        std::this_thread::yield();
    }
    return stream->GetState();
}

inline std::string ReadAll(StreamHTTP* stream)
{
    std::string body;
    char buffer[4096];
    stream->Seek(0, 0);
    while (unsigned count = stream->Read(buffer, sizeof(buffer))) {
        body.append(buffer, count);
    }
    return body;
}

}
