// Huge pages for the game's heap. Start-up writes some tens of megabytes of fresh memory
// (texture storage, the software rasterizer's buffers and the code it compiles), and where the
// kernel hands out 4 KB pages one fault at a time, which on a virtual machine is dear, much of
// the time to the first frame goes into those faults. When transparent huge pages are left to
// each program's request ("madvise"), glibc's allocator asks for them only if the tunable
// glibc.malloc.hugetlb is set when the process starts: the game's launcher (Launcher.cpp) sets
// it for the game. Both functions use the C library only, as the launcher links nothing else.
#pragma once

#include <cstddef>

// Writes into out (size bytes) the value GLIBC_TUNABLES should have for the game and returns
// true, or returns false when the setting helps nothing: the current value already names the
// hugetlb tunable (the user's choice stands), glibc is older than 2.35 (which ignores the
// tunable), the kernel's transparent huge page mode (the text of
// /sys/kernel/mm/transparent_hugepage/enabled, the chosen mode in brackets) is not "madvise"
// (with "always" every program has them, with "never" none does), or the value does not fit.
// A null current value means the variable is not set; other tunables in it are kept.
bool HugePageTunables(const char* current, const char* glibcVersion, const char* hugePageMode, char* out,
                      std::size_t size);

// The environment envp with GLIBC_TUNABLES replaced or added as HugePageTunables gives it for
// this machine, or null when it is to stay as it is (also in a build with a sanitizer, whose
// allocator ignores the tunable, and when memory runs out). The array and its new entry are
// never freed: the caller hands them to execve.
char** HugePageEnvironment(char** envp);
