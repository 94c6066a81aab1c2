/*
 * Works out the environment to start a program with so that glibc's allocator asks for huge pages.
 * HugePageEnvironment gathers the facts from the machine, and HugePageTunables decides on them as
 * plain text, so the decision can be tried without a particular kernel or library. A false or null
 * answer means the environment stays as it is.
 */
#include "game/launcher/HugePages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <unistd.h>

namespace
{

constexpr const char* TUNABLE = "glibc.malloc.hugetlb";

bool IsSanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The macros and __has_feature are two ways compilers tell of a sanitizer. The inner test is
    // nested because a preprocessor without __has_feature could not parse it.
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}

bool HugePageTunables(const char* current, const char* glibcVersion, const char* hugePageMode, char* out,
                      std::size_t size)
{
    if (current && std::strstr(current, TUNABLE)) {
        return false;
    }
    int major = 0;
    int minor = 0;
    if (!glibcVersion || std::sscanf(glibcVersion, "%d.%d", &major, &minor) != 2 || major < 2 ||
        (major == 2 && minor < 35)) {
        return false;
    }
    // The brackets are part of the search, since the bare word is also listed when another mode is
    // chosen.
    if (!hugePageMode || !std::strstr(hugePageMode, "[madvise]")) {
        return false;
    }
    const bool others = current && *current;
    const int length = std::snprintf(out, size, "%s%s%s=1", others ? current : "", others ? ":" : "", TUNABLE);
    // snprintf returns the length it needed, so a result equal to size already means a cut text.
    return length > 0 && static_cast<std::size_t>(length) < size;
}

char** HugePageEnvironment(char** envp)
{
    if (IsSanitized() || !envp) {
        return nullptr;
    }
    char mode[128] = {};
    const int file = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return nullptr;
    }
    // The byte held back stays zero and ends the text.
    const ssize_t read = ::read(file, mode, sizeof(mode) - 1);
    close(file);
    if (read <= 0) {
        return nullptr;
    }
    constexpr const char* NAME = "GLIBC_TUNABLES=";
    const std::size_t nameLength = std::strlen(NAME);
    std::size_t count = 0;
    std::size_t found = SIZE_MAX;
    for (; envp[count]; ++count) {
        if (std::strncmp(envp[count], NAME, nameLength) == 0) {
            found = count;
        }
    }
    const char* current = found != SIZE_MAX ? envp[found] + nameLength : nullptr;
    char entry[1024];
    std::memcpy(entry, NAME, nameLength);
    if (!HugePageTunables(current, gnu_get_libc_version(), mode, entry + nameLength, sizeof(entry) - nameLength)) {
        return nullptr;
    }
    char* value = strdup(entry);
    // Two extra slots, for an added entry and the closing null. With 20 entries and no variable
    // yet, slots 0 to 19 are copied, 20 is new and 21 stays null from calloc.
    char** environment = static_cast<char**>(std::calloc(count + 2, sizeof(char*)));
    if (!value || !environment) {
        std::free(value);
        std::free(environment);
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The other entries are borrowed, so envp's strings must outlive the new array.
        environment[i] = i == found ? value : envp[i];
    }
    if (found == SIZE_MAX) {
        environment[count] = value;
    }
    return environment;
}
