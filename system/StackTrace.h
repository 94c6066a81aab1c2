// Stack traces of the calling thread: return addresses, and their text as symbol names with
// source files and lines, one "name : file(line) | " per frame.
//
//     StackTrace::Startup(KIV::Core::String());    // once: symbol lookup for the process
//     KIV::Core::String text;
//     StackTrace::GetStackTrace(8, text);          // "Caller() : /src/a.cpp(12) | main : ..."
//     StackTrace::Shutdown();
//
// Without Startup every frame shows as its address in parentheses. Symbols come from the
// modules' own symbol tables and DWARF line information (separate debug files are found in
// the usual places). Not safe for several threads: call from one thread at a time.
#pragma once

#include "system/Export.h"

#include "core/String.h"

#include <cstdint>

namespace KIV::System
{

class KIV_SYSTEM_API StackTrace
{
public:
    static const int MAX_FRAMES = 16;

    struct StackAddress
    {
        uintptr_t address[MAX_FRAMES] = {};   // return addresses, innermost first
        int count = 0;                        // the number filled
    };

    // Prepares symbol lookup for every module mapped into the process; a module name, when
    // given, must be one of them (a warning otherwise). False when lookup cannot be set up.
    static bool Startup(const KIV::Core::StringBase<char>& module);
    static void Shutdown();

    // Records up to min(count, MAX_FRAMES) return addresses, leaving out this function's own
    // frame and the skip frames above it, and stopping at a zero return address.
    static void GetStackAddresses(int count, int skip, StackAddress& out);

    // Appends the text of each recorded address to out. An address in no mapped module ends
    // the text there; one without a symbol shows as "(<address in hexadecimal>)".
    static void ResolveAddresses(const StackAddress& addresses, KIV::Core::StringBase<char>& out);

    // The trace of the caller of this function and its callers, appended to out.
    static void GetStackTrace(int count, KIV::Core::StringBase<char>& out);

private:
    StackTrace() = delete;
};

}
