// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput and calls the public
// API the way the engine or the game does; it is built twice: against libFuzzer with clang
// (-DKIV_FUZZ=ON), and in every build against FuzzReplay.cpp, which feeds it the files of its
// corpus so that the test suite replays each input that was ever found.
//
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
//     {
//         KIV::Fuzz::Initialise();          // the quiet log, once
//         ... parse, then FUZZ_CHECK(a round trip holds) ...
//         return 0;
//     }
#pragma once

#include "core/Log.h"
#include "core/StreamMemory.h"
#include "core/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken invariant is a fault like a crash: the run stops so that the input is kept.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "Fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)

namespace KIV::Fuzz
{

// Drops every log line, since bad input logs on nearly every run, but stops the run on an
// assertion: input from outside must never reach one. KIV_FUZZ_VERBOSE=1 prints the lines.
class QuietLog : public KIV::Core::LogInterface
{
public:
    bool Message(const char* channel, KIV::Core::Log::Type type, const char* text) override
    {
        if (verbose || type == KIV::Core::Log::Assert) {
            std::fprintf(stderr, "[%s] %s", channel ? channel : "", text ? text : "");
        }
        if (type == KIV::Core::Log::Assert) {
            std::abort();
        }
        return false;
    }

    bool verbose = std::getenv("KIV_FUZZ_VERBOSE") != nullptr;
};

// Installs the quiet log on the first call; later calls do nothing. Libraries loaded after
// it that install their own back end would replace it, so call it on every input.
inline void Initialise()
{
    static QuietLog log;
    if (KIV::Core::Log::GetLogInterface() != &log) {
        KIV::Core::Log::SetLogInterface(&log);
    }
}

// A folder of this process's own for the files a target hands the engine, ending in "/":
// in memory where the system has a tmpfs at /dev/shm, so that the files each input makes cost
// no disk writes, else under /tmp. Made on the first call, removed at exit.
inline const std::string& ScratchFolder()
{
    // Never destroyed: the removal at exit still needs the path.
    static const std::string* folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* path = new std::string(std::string(base) + "/kiv-fuzz-" + std::to_string(getpid()) + "/");
        std::error_code error;
        std::filesystem::remove_all(*path, error);
        FUZZ_CHECK(std::filesystem::create_directories(*path, error));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

// A read-only stream over the input that hands out at most a few bytes per read, as a
// socket or a slow file would, so that readers meet every boundary between refills. The
// piece sizes follow from the seed.
class StreamPieces : public KIV::Core::StreamMemory
{
public:
    StreamPieces(const uint8_t* data, size_t size, unsigned seed)
        : KIV::Core::StreamMemory(data, static_cast<unsigned>(size)), seed(seed), limit(seed % 61 + 1)
    {
    }

    using KIV::Core::StreamMemory::Read;
    unsigned Read(void* buffer, unsigned n) override
    {
        piece = piece * 1103515245u + 12345u + seed;
        const unsigned most = 1 + (piece >> 16) % limit;
        return KIV::Core::StreamMemory::Read(buffer, n < most ? n : most);
    }

private:
    unsigned seed = 0;
    unsigned limit = 1;
    unsigned piece = 0;
};

// The input as text, and as text cut at the first line that reads exactly "===" (for
// targets that take two documents, such as a table and the text it translates).
inline std::string_view Text(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input as a C string of it reads: the text before its first zero byte, and that text as
// an engine string.
inline std::string_view TextToZero(const uint8_t* data, size_t size)
{
    const std::string_view text = Text(data, size);
    return text.substr(0, text.find('\0'));
}

inline KIV::Core::String StringToZero(const uint8_t* data, size_t size)
{
    const std::string_view text = TextToZero(data, size);
    return KIV::Core::String(text.data(), text.data() + text.size());
}

// The size of a small output buffer for a decoder, 1 to 8 bytes, chosen by the first byte.
inline unsigned SmallRoom(const uint8_t* data, size_t size)
{
    return 1 + (size > 0 ? data[0] % 8 : 0);
}

inline void Split(std::string_view text, std::string_view& first, std::string_view& second)
{
    const size_t at = text.find("\n===\n");
    if (at == std::string_view::npos) {
        first = text;
        second = std::string_view();
        return;
    }
    first = text.substr(0, at + 1);
    second = text.substr(at + 5);
}

}
