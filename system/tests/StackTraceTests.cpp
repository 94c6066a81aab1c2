// Stack traces of this test program, checked frame by frame against addr2line run on the
// same return addresses: names, source files and lines; the frame limits, the skip, and the
// text of addresses without symbols or outside every module.
#include "system/StackTrace.h"

#include "core/tests/CommandOutput.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace StackTraceProbe
{

using KIV::System::StackTrace;

// Each probe is kept out of line and does work after its call, so that every probe keeps a
// frame of its own whatever the optimiser does.
volatile int sink = 0;

__attribute__((noinline)) KIV::Core::String Inner()
{
    KIV::Core::String text;
    StackTrace::GetStackTrace(40, text);
    sink = sink + 1;
    return text;
}

__attribute__((noinline)) KIV::Core::String Outer()
{
    KIV::Core::String text = Inner();
    sink = sink + 1;
    return text;
}

__attribute__((noinline)) void Addresses(int count, int skip, StackTrace::StackAddress& out)
{
    StackTrace::GetStackAddresses(count, skip, out);
    sink = sink + 1;
}

// Records at the bottom of depth nested calls of its own.
__attribute__((noinline)) void Deep(int depth, int count, int skip, StackTrace::StackAddress& out)
{
    if (depth == 0) {
        Addresses(count, skip, out);
    } else {
        Deep(depth - 1, count, skip, out);
    }
    sink = sink + 1;
}

}

namespace
{

using KIV::Core::Testing::RunCommand;
using KIV::System::StackTrace;

// One session of symbol lookup per test.
struct Session
{
    Session() { ok = StackTrace::Startup(KIV::Core::String()); }
    ~Session() { StackTrace::Shutdown(); }
    bool ok = false;
};

// The folder the build put this program's bin/ and lib/ in.
std::string BuildFolder()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string self = length > 0 ? std::string(path, size_t(length)) : std::string();
    self = self.substr(0, self.rfind('/'));
    return self.substr(0, self.rfind('/') + 1);
}

// What addr2line says of the call before a return address, in the trace's own form: "name"
// or "name : file(line)". Empty for an address outside the modules this build made, whose
// debug information (the C library's, say) addr2line and libdw read differently.
std::string Addr2Line(uintptr_t address)
{
    Dl_info info{};
    char module[PATH_MAX] = {};
    // The program's own name is given as it was started, perhaps relative.
    if (!dladdr(reinterpret_cast<void*>(address - 1), &info) || !info.dli_fname ||
        !realpath(info.dli_fname, module) || std::string(module).rfind(BuildFolder(), 0) != 0) {
        return std::string();
    }
    char offset[32];
    std::snprintf(offset, sizeof(offset), "%llx",
                  static_cast<unsigned long long>(address - 1 - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    const std::string output = RunCommand("addr2line -f -C -e '" + std::string(module) + "' " + offset);
    const size_t end = output.find('\n');
    std::string text = output.substr(0, end);
    std::string where = end == std::string::npos ? std::string() : output.substr(end + 1);
    where = where.substr(0, where.find_first_of(" \n"));   // drops " (discriminator n)"
    const size_t colon = where.rfind(':');
    if (colon != std::string::npos && where.compare(0, 2, "??") != 0 && where.compare(colon + 1, 1, "?") != 0 &&
        where.compare(colon + 1, 1, "0") != 0) {
        text += " : " + where.substr(0, colon) + "(" + where.substr(colon + 1) + ")";
    }
    return text;
}

std::string Resolved(uintptr_t address)
{
    StackTrace::StackAddress one;
    one.address[0] = address;
    one.count = 1;
    KIV::Core::String text;
    StackTrace::ResolveAddresses(one, text);
    return text.CString();
}

std::string Hex(uintptr_t address)
{
    char text[32];
    std::snprintf(text, sizeof(text), "(%016llx)", static_cast<unsigned long long>(address));
    return text;
}

}

TEST(StackTrace, UsageExample)
{
    if (!KIV_TESTS_HAVE_LINES) {
        GTEST_SKIP() << "built without debug information: traces carry no source lines to compare";
    }
    Session session;
    ASSERT_TRUE(session.ok);
    const std::string text = StackTraceProbe::Outer().CString();
    // The trace starts at the caller of GetStackTrace and climbs through this test.
    EXPECT_EQ(text.rfind("StackTraceProbe::Inner() : ", 0), 0u) << text;
    EXPECT_NE(text.find(" | StackTraceProbe::Outer() : "), std::string::npos) << text;
    EXPECT_NE(text.find("StackTraceTests.cpp("), std::string::npos) << text;
    EXPECT_NE(text.find(" | StackTrace_UsageExample_Test::TestBody() : "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " | ");
}

TEST(StackTrace, FramesAgreeWithAddr2Line)
{
    if (!KIV_TESTS_HAVE_LINES) {
        GTEST_SKIP() << "built without debug information: traces carry no source lines to compare";
    }
    Session session;
    ASSERT_TRUE(session.ok);
    StackTrace::StackAddress addresses;
    StackTraceProbe::Addresses(StackTrace::MAX_FRAMES, 0, addresses);
    ASSERT_GE(addresses.count, 3);

    // Every frame of this program and of the engine libraries: the same name, file and line.
    int compared = 0;
    for (int frame = 0; frame < addresses.count; ++frame) {
        const uintptr_t address = addresses.address[frame];
        SCOPED_TRACE(Hex(address));
        const std::string expected = Addr2Line(address);
        if (expected.empty() || expected.rfind("??", 0) == 0) {
            continue;
        }
        EXPECT_EQ(Resolved(address), expected + " | ");
        ++compared;
    }
    EXPECT_GE(compared, 3);

    // The first frames are the probe and this test, with the lines of their calls.
    EXPECT_EQ(Resolved(addresses.address[0]).rfind("StackTraceProbe::Addresses(int, int, KIV::System::StackTrace::StackAddress&) : ", 0), 0u);
    EXPECT_EQ(Resolved(addresses.address[1]).rfind("StackTrace_FramesAgreeWithAddr2Line_Test::TestBody() : ", 0), 0u);
}

TEST(StackTrace, FrameCountsAndSkips)
{
    struct Case
    {
        const char* what;
        int count;
        int skip;
        int recorded;
        const char* first;     // the start of the first frame's text, or null
    };
    const Case cases[] = {
        {"40 frames asked: 16 recorded", 40, 0, 16, "StackTraceProbe::Addresses("},
        {"exactly 16", 16, 0, 16, "StackTraceProbe::Addresses("},
        {"a few", 3, 0, 3, "StackTraceProbe::Addresses("},
        {"one skipped", 3, 1, 3, "StackTraceProbe::Deep("},
        {"none asked", 0, 0, 0, nullptr},
        {"a negative count", -5, 0, 0, nullptr},
        {"a negative skip counts as none", 2, -3, 2, "StackTraceProbe::Addresses("},
        {"skipping past the bottom of the stack", 4, 100000, 0, nullptr},
    };
    Session session;
    ASSERT_TRUE(session.ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackTrace::StackAddress addresses;
        addresses.count = 99;   // cleared by every call
        StackTraceProbe::Deep(20, c.count, c.skip, addresses);
        EXPECT_EQ(addresses.count, c.recorded);
        for (int frame = 0; frame < addresses.count; ++frame) {
            EXPECT_NE(addresses.address[frame], 0u);
        }
        if (c.first) {
            ASSERT_GT(addresses.count, 0);
            const std::string text = Resolved(addresses.address[0]);
            EXPECT_EQ(text.rfind(c.first, 0), 0u) << text;
        }
    }
}

TEST(StackTrace, AddressesWithoutNames)
{
    Session session;
    ASSERT_TRUE(session.ok);
    StackTrace::StackAddress probe;
    StackTraceProbe::Addresses(2, 0, probe);
    ASSERT_EQ(probe.count, 2);
    const std::string first = Resolved(probe.address[0]);
    const std::string second = Resolved(probe.address[1]);

    // The program's own ELF header is mapped with its code but belongs to no symbol.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(probe.address[0]), &info), 0);
    const uintptr_t header = reinterpret_cast<uintptr_t>(info.dli_fbase) + 0x10;
    // Far above every mapping of a user-space process.
    const uintptr_t nowhere = uintptr_t(0xfff0000000000010ull);

    struct Case
    {
        const char* what;
        std::vector<uintptr_t> addresses;
        std::string text;
    };
    const Case cases[] = {
        {"every digit of an address without a symbol", {header}, Hex(header) + " | "},
        {"zero addresses are passed over", {probe.address[0], 0, probe.address[1]}, first + second},
        {"an address in no module ends the text", {probe.address[0], nowhere, probe.address[1]}, first},
        {"nothing recorded", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackTrace::StackAddress addresses;
        for (uintptr_t address : c.addresses) {
            addresses.address[addresses.count++] = address;
        }
        KIV::Core::String text("before: ");
        StackTrace::ResolveAddresses(addresses, text);   // appends
        EXPECT_EQ(std::string(text.CString()), "before: " + c.text);
    }
}

TEST(StackTrace, WithoutStartupEveryFrameIsAnAddress)
{
    StackTrace::StackAddress addresses;
    StackTraceProbe::Addresses(2, 0, addresses);
    ASSERT_EQ(addresses.count, 2);
    KIV::Core::String text;
    StackTrace::ResolveAddresses(addresses, text);
    EXPECT_EQ(std::string(text.CString()), Hex(addresses.address[0]) + " | " + Hex(addresses.address[1]) + " | ");
}

TEST(StackTrace, StartupWithAModuleName)
{
    KIV::Core::Testing::LogCapture log;
    // The library of this very code is one of the process's modules; a made-up name is not.
    EXPECT_TRUE(StackTrace::Startup(KIV::Core::String("libKIVSystem.so")));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(StackTrace::Startup(KIV::Core::String("no-such-module.so")));   // starts afresh
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "kiv.system");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_TRUE(log.Contains("Stack traces: module no-such-module.so is not loaded"));
    // Lookup works all the same.
    EXPECT_EQ(StackTraceProbe::Outer().Find("StackTraceProbe::Inner()", 24), 0u);
    StackTrace::Shutdown();
    StackTrace::Shutdown();   // a second shutdown does nothing
}
