// Failure reports of the POSIX primitives, bounded against recursion through the log.
#include "system/posix/PlatformReport.h"

#include "system/OSLayer.h"

#include "core/CLocale.h"

#include <cstdarg>
#include <cstdio>

namespace KIV::System::Platform
{

namespace
{

// Per thread, so it needs no lock and one thread's report never diverts another's.
thread_local bool reporting = false;

}

void ReportFailure(KIV::Core::Log::Type type, const char* format, ...)
{
    char text[KIV::Core::Log::MAX_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    KIV::Core::CLocale::FormatV(text, sizeof(text), format, arguments);
    va_end(arguments);

    // A nested call leaves the flag set, since the outer call still in Log::Message clears it.
    if (reporting) {
        OSLayer::DebugMessage(text);
        OSLayer::DebugMessage("\n");
        return;
    }
    reporting = true;
    // The text is already formatted; passed as the format itself, a percent sign in it would be
    // expanded again.
    KIV::Core::Log::Message("kiv.system", type, "%s", text);
    reporting = false;
}

}
