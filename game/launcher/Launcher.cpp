// RELPRST, the command a player starts: it starts the game proper, "RELPRST.bin" beside it,
// in its own place (the same process, arguments and environment), with the C library's
// allocator told to back the heap with huge pages where the kernel leaves that to each
// program (HugePages.h). The allocator reads that setting only as a process starts, and a
// program that linked the engine has already paid for loading its libraries by then; so this
// file links nothing but the C library, and starting it costs a millisecond or so.
#include "game/launcher/HugePages.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern char** environ;

int main(int, char** argv)
{
    // The folder of this program's own file, as the kernel knows it: argv[0] may be a bare
    // name found through PATH, or a path relative to a folder the caller has since left.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        std::fprintf(stderr, "RELPRST: cannot find the program's own folder: %s\n", std::strerror(errno));
        return 127;
    }
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    const char* const name = "RELPRST.bin";
    if (!slash || static_cast<std::size_t>(slash + 1 - path) + std::strlen(name) >= sizeof(path)) {
        std::fprintf(stderr, "RELPRST: the program's path %s is too long\n", path);
        return 127;
    }
    std::strcpy(slash + 1, name);

    char** environment = HugePageEnvironment(environ);
    execve(path, argv, environment ? environment : environ);
    std::fprintf(stderr, "RELPRST: cannot start %s: %s\n", path, std::strerror(errno));
    return 127;
}
