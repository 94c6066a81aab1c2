// POSIX bodies of the OS layer: the monotonic clock, sleeping, the environment and ids.
#include "system/OSLayer.h"

#include "core/Log.h"
#include "system/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace KIV::System
{

namespace
{

// CLOCK_MONOTONIC counts nanoseconds: the frequency is fixed, its inverse exact enough.
const double inverseFrequency = 1e-9;
std::atomic<int64_t> counterBase{0};
std::atomic<OSLayer::TimeSource> timeSource{nullptr};

int64_t ReadCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double ReadElapsedTime()
{
    if (OSLayer::TimeSource source = timeSource.load(std::memory_order_acquire)) {
        return source();
    }
    return double(ReadCounter() - counterBase.load(std::memory_order_relaxed)) * inverseFrequency;
}

}

double Platform::GetElapsedTime()
{
    return ReadElapsedTime();
}

double OSLayer::GetElapsedTime()
{
    return ReadElapsedTime();
}

void OSLayer::SetTimeSource(TimeSource source)
{
    timeSource.store(source, std::memory_order_release);
}

void OSLayer::Sleep(long milliseconds)
{
    if (milliseconds <= 0) {
        return;
    }
    timespec remaining{};
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = (milliseconds % 1000) * 1000000L;
    // A signal handler interrupts nanosleep; carry on with what is left of the wait.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

const char* OSLayer::GetEnvironment(const char* name)
{
    if (!name) {
        return nullptr;
    }
    return std::getenv(name);
}

bool OSLayer::SetEnvironment(const char* name, const char* value)
{
    if (!name || !value) {
        return false;
    }
    // The variable's text "name=value" holds at most 1,024 characters; a longer one would be
    // cut, which would store a different value than asked, so it is refused.
    if (std::strlen(name) + 1 + std::strlen(value) > 1024) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                "Environment variable %s is too long to set.", name);
        return false;
    }
    // setenv copies both strings; putenv would keep a pointer to our buffer.
    if (*name == '\0' || std::strchr(name, '=') || setenv(name, value, 1) != 0) {
        KIV::Core::Log::Message("kiv.system", KIV::Core::Log::Error,
                                "Could not set environment variable %s.", name);
        return false;
    }
    return true;
}

unsigned long OSLayer::GetProcessId()
{
    return static_cast<unsigned long>(getpid());
}

void OSLayer::DebugMessage(const char* text)
{
    if (text) {
        KIV::Core::Log::WriteDebuggerOutput(text);
    }
}

void OSLayer::OnLibraryStartup()
{
    counterBase.store(ReadCounter(), std::memory_order_relaxed);
}

void OSLayer::OnLibraryShutdown()
{
}

bool Platform::IsMainThread()
{
    // On Linux the first thread's id is the process id.
    return gettid() == getpid();
}

}
