// File lines "tag stamp text", flushed one by one.
#include "system/LogSinkFile.h"

namespace KIV::System
{

LogSinkFile::LogSinkFile(const KIV::Core::String& path)
    // "w" is text mode on this system, which translates nothing.
    : file(std::fopen(path.CString(), "w"))
{
}

LogSinkFile::LogSinkFile(std::FILE* file) : file(file)
{
}

LogSinkFile::~LogSinkFile()
{
    if (file) {
        std::fclose(file);
    }
}

void LogSinkFile::HandleMessage(const char*, KIV::Core::Log::Type, const char* tag,
                                const char* stamp, const char* text)
{
    if (!file) {
        return;
    }
    std::fprintf(file, "%s %s %s", tag, stamp, text);
    std::fflush(file);
}

void LogSinkFile::Release()
{
    delete this;
}

}
