// The log sink of a text file, such as the game's "RELPRST.log". The file is replaced when
// the sink opens it and flushed after every line, so a crash loses nothing already logged.
// A file that cannot be opened leaves a sink that writes nothing.
#pragma once

#include "system/LogSink.h"

#include "core/String.h"

#include <cstdio>

namespace KIV::System
{

class KIV_SYSTEM_API LogSinkFile : public LogSink
{
public:
    explicit LogSinkFile(const KIV::Core::String& path);  // opens for writing, text mode
    explicit LogSinkFile(std::FILE* file);                // takes over an open file
    ~LogSinkFile() override;                              // closes the file
    LogSinkFile(const LogSinkFile&) = delete;
    LogSinkFile& operator=(const LogSinkFile&) = delete;

    void HandleMessage(const char* channel, KIV::Core::Log::Type type, const char* tag,
                       const char* stamp, const char* text) override;
    void Release() override;                              // deletes the sink

private:
    std::FILE* file = nullptr;
};

}
