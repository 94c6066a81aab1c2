/*
 * Formats the message first and lets the finished text decide: one format with two different names
 * makes two warnings.
 */
#include "game/WarnOnce.h"

#include "core/Log.h"
#include "core/String.h"

#include <cstdarg>
#include <mutex>
#include <set>
#include <string>

bool WarnOnce(const char* format, ...)
{
    KIV::Core::StringBase<char> line;
    va_list arguments;
    va_start(arguments, format);
    KIV::Core::KIVStringFormatString(line, KIV::Core::Log::MAX_LINE_SIZE, format, arguments);
    va_end(arguments);

    // Both last for the whole run and are shared by all threads; the lock is released before the
    // line is logged.
    static std::mutex guard;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!logged.insert(std::string(line.CString(), line.Length())).second) {
            return false;
        }
    }
    KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "%s", line.CString());
    return true;
}
