// When the game starts itself again with huge pages for its heap, and with which tunables.
#include "game/launcher/HugePages.h"

#include <gtest/gtest.h>

#include <string>

// Calls HugePageTunables directly with the version and kernel mode as text, so the result does not
// depend on the machine running the test.
TEST(HugePages, TunablesForTheRestart)
{
    const char* madvise = "always [madvise] never\n";
    struct Case
    {
        const char* name;
        const char* current;
        const char* version;
        const char* mode;
        const char* expected;  // null: no restart
    };
    const Case cases[] = {
        {"not set", nullptr, "2.36", madvise, "glibc.malloc.hugetlb=1"},
        {"set but empty", "", "2.36", madvise, "glibc.malloc.hugetlb=1"},
        {"other tunables kept", "glibc.malloc.arena_max=2", "2.36", madvise,
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"the user's own choice stands", "glibc.malloc.hugetlb=0", "2.36", madvise, nullptr},
        {"after a restart nothing more", "glibc.malloc.hugetlb=1", "2.36", madvise, nullptr},
        {"glibc 2.35, the first that reads it", nullptr, "2.35", madvise, "glibc.malloc.hugetlb=1"},
        {"glibc 2.34 ignores it", nullptr, "2.34", madvise, nullptr},
        {"glibc 3.0", nullptr, "3.0", madvise, "glibc.malloc.hugetlb=1"},
        {"unreadable version", nullptr, "unknown", madvise, nullptr},
        {"no version", nullptr, nullptr, madvise, nullptr},
        {"every program has them", nullptr, "2.36", "[always] madvise never\n", nullptr},
        {"no program has them", nullptr, "2.36", "always madvise [never]\n", nullptr},
        {"no such file", nullptr, "2.36", nullptr, nullptr},
        {"does not fit", "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0", "2.36", madvise,
         nullptr},
    };
    for (const Case& c : cases) {
        // The cases share the same checks, so a failure needs the case's name to be told apart.
        SCOPED_TRACE(c.name);
        // The size matters to two cases: the kept arena_max setting and the new one make 47
        // characters and fit, while the three settings of the last case take 74 before anything is
        // added.
        char value[64] = {};
        const bool restart = HugePageTunables(c.current, c.version, c.mode, value, sizeof(value));
        EXPECT_EQ(restart, c.expected != nullptr);
        // The text is compared only when a value was both given and expected; after a refusal for
        // lack of room the buffer holds a cut-off one.
        if (restart && c.expected) {
            EXPECT_STREQ(value, c.expected);
        }
    }
}
