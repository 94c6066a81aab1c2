// Stack traces on Linux: backtrace() for the return addresses, libdw (elfutils) for symbols
// and source lines of the modules mapped into the process, abi::__cxa_demangle for names.
#include "system/StackTrace.h"

#include "core/Log.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace KIV::System
{

namespace
{

// Symbol names are cut to this many characters, as long C++ names would swamp a trace.
const size_t MAX_NAME_LENGTH = 256;

// Debug files are looked for beside the module, in .debug/ and under /usr/lib/debug.
char* debugInfoPath = nullptr;

const Dwfl_Callbacks callbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &debugInfoPath,
};

Dwfl* session = nullptr;

bool ReportModules(Dwfl* dwfl)
{
    dwfl_report_begin(dwfl);
    const int result = dwfl_linux_proc_report(dwfl, getpid());
    dwfl_report_end(dwfl, nullptr, nullptr);
    if (result != 0) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                "Stack traces: cannot read the modules of the process: %s",
                                result > 0 ? std::strerror(result) : dwfl_errmsg(-1));
        return false;
    }
    return true;
}

struct ModuleSearch
{
    const char* wanted = nullptr;
    bool found = false;
};

int MatchModule(Dwfl_Module*, void**, const char* name, Dwarf_Addr, void* argument)
{
    ModuleSearch& search = *static_cast<ModuleSearch*>(argument);
    const char* base = name ? std::strrchr(name, '/') : nullptr;
    base = base ? base + 1 : name;
    if (name && (std::strcmp(name, search.wanted) == 0 || std::strcmp(base, search.wanted) == 0)) {
        search.found = true;
        return DWARF_CB_ABORT;
    }
    return DWARF_CB_OK;
}

// A return address lies just after its call: the byte before it belongs to the call, so
// that is where the caller's symbol and line are looked up, even when the call was the
// last instruction of its function.
Dwfl_Module* FindModule(uintptr_t lookup)
{
    // An address past every module can come back with the last one: check its range.
    Dwfl_Module* module = dwfl_addrmodule(session, Dwarf_Addr(lookup));
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    if (module && dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr) &&
        low <= lookup && lookup < high) {
        return module;
    }
    return nullptr;
}

Dwfl_Module* ModuleOf(uintptr_t lookup)
{
    Dwfl_Module* module = FindModule(lookup);
    if (!module && ReportModules(session)) {
        // A module mapped after start-up is found once the list is read again.
        module = FindModule(lookup);
    }
    return module;
}

// The source file as the compiler named it, made whole with the directory of its
// compilation when it is relative.
std::string SourceFile(Dwfl_Line* line, const char* file)
{
    const char* directory = dwfl_line_comp_dir(line);
    if (file[0] == '/' || !directory || !*directory) {
        return file;
    }
    return std::string(directory) + "/" + file;
}

void AppendName(KIV::Core::StringBase<char>& out, const char* symbol)
{
    // A versioned symbol ("name@@VERSION") is named without its version.
    const std::string plain(symbol, std::strcspn(symbol, "@"));
    int status = 0;
    char* demangled = abi::__cxa_demangle(plain.c_str(), nullptr, nullptr, &status);
    const char* name = status == 0 && demangled ? demangled : plain.c_str();
    out.Append(name, unsigned(strnlen(name, MAX_NAME_LENGTH)));
    std::free(demangled);
}

void AppendAddress(KIV::Core::StringBase<char>& out, uintptr_t address)
{
    // Every digit of the address: a 64-bit address cut to 32 bits would name another place.
    char text[2 * sizeof(uintptr_t) + 3];
    std::snprintf(text, sizeof(text), "(%0*llx)", int(2 * sizeof(uintptr_t)),
                  static_cast<unsigned long long>(address));
    out.Append(text, unsigned(std::strlen(text)));
}

}

bool StackTrace::Startup(const KIV::Core::StringBase<char>& module)
{
    Shutdown();
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error, "Stack traces: cannot start symbol lookup: %s",
                                dwfl_errmsg(-1));
        return false;
    }
    if (!ReportModules(dwfl)) {
        dwfl_end(dwfl);
        return false;
    }
    session = dwfl;
    if (!module.Empty()) {
        ModuleSearch search;
        search.wanted = module.CString();
        dwfl_getmodules(session, &MatchModule, &search, 0);
        if (!search.found) {
            KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Warning,
                                    "Stack traces: module %s is not loaded", module.CString());
        }
    }
    return true;
}

void StackTrace::Shutdown()
{
    if (session) {
        dwfl_end(session);
        session = nullptr;
    }
}

__attribute__((noinline)) void StackTrace::GetStackAddresses(int count, int skip, StackAddress& out)
{
    out = StackAddress();
    if (count <= 0) {
        return;
    }
    if (count > MAX_FRAMES) {
        count = MAX_FRAMES;
    }
    if (skip < 0) {
        skip = 0;
    }
    // Our caller's frame is the one that returns where this call does: frame 1, unless
    // backtrace is wrapped (the address sanitizer's wrapper adds a frame of its own). From
    // there, skip callers are left out.
    constexpr int WRAPPER_FRAMES = 4;
    std::vector<void*> frames(size_t(WRAPPER_FRAMES) + 1 + size_t(skip) + size_t(count));
    const int taken = backtrace(frames.data(), int(frames.size()));
    void* const caller = __builtin_return_address(0);
    int first = 1;
    for (int frame = 0; frame < taken && frame <= WRAPPER_FRAMES + 1; ++frame) {
        if (frames[size_t(frame)] == caller) {
            first = frame;
            break;
        }
    }
    for (int frame = first + skip; frame < taken && out.count < count; ++frame) {
        if (!frames[size_t(frame)]) {
            break;
        }
        out.address[out.count++] = reinterpret_cast<uintptr_t>(frames[size_t(frame)]);
    }
}

void StackTrace::ResolveAddresses(const StackAddress& addresses, KIV::Core::StringBase<char>& out)
{
    const int count = addresses.count < MAX_FRAMES ? addresses.count : MAX_FRAMES;
    for (int frame = 0; frame < count; ++frame) {
        const uintptr_t address = addresses.address[frame];
        if (address == 0) {
            continue;
        }
        const uintptr_t lookup = address - 1;
        Dwfl_Module* module = nullptr;
        if (session) {
            module = ModuleOf(lookup);
            if (!module) {
                break;   // not code of this process: what follows cannot be trusted either
            }
        }
        const char* symbol = module ? dwfl_module_addrname(module, Dwarf_Addr(lookup)) : nullptr;
        if (symbol) {
            AppendName(out, symbol);
        } else {
            AppendAddress(out, address);
        }
        // Only code with a symbol gets a line: debug ranges of code the linker threw away
        // start at 0 and would give the bytes before the first function a line elsewhere.
        if (Dwfl_Line* line = symbol ? dwfl_module_getsrc(module, Dwarf_Addr(lookup)) : nullptr) {
            int lineNumber = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
                const std::string path = SourceFile(line, file);
                out.Append(" : ", 3);
                out.Append(path.c_str(), unsigned(path.size()));
                char number[24];
                std::snprintf(number, sizeof(number), "(%d)", lineNumber);
                out.Append(number, unsigned(std::strlen(number)));
            }
        }
        out.Append(" | ", 3);
    }
}

__attribute__((noinline)) void StackTrace::GetStackTrace(int count, KIV::Core::StringBase<char>& out)
{
    StackAddress addresses;
    GetStackAddresses(count, 1, addresses);
    ResolveAddresses(addresses, out);
}

}
