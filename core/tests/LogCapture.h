// A log back end for tests: installs itself for its lifetime and keeps every line it gets,
// so a test can check both a failure result and the line logged for it.
#pragma once

#include "core/Log.h"

#include <string>
#include <vector>

namespace KIV::Core::Testing
{

struct LoggedLine
{
    std::string channel;
    Log::Type type = Log::Always;
    std::string text;
};

class LogCapture : public LogInterface
{
public:
    LogCapture() : previous(Log::GetLogInterface()) { Log::SetLogInterface(this); }
    ~LogCapture() { Log::SetLogInterface(previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Message(const char* channel, Log::Type type, const char* text) override
    {
        lines.push_back({channel ? channel : "", type, text ? text : ""});
        return answer;
    }

    // True when some line's text contains the fragment.
    bool Contains(const std::string& fragment) const
    {
        for (const LoggedLine& line : lines) {
            if (line.text.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<LoggedLine> lines;
    bool answer = true;

private:
    LogInterface* previous = nullptr;
};

}
