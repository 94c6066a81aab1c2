// A German locale for the tests that read and write numbers under a host program's locale: its
// decimal separator is a comma, so strtod stops at "2.5"'s point and printf writes "2,5".
// Found among the installed locales, or made with localedef (package "locales") into a private
// folder that LOCPATH names for the rest of the run. CommaLocale sets it process-wide for one
// test, as a program calling setlocale(LC_ALL, ...) does, and restores the locale it found.
//
//     KIV::Core::Testing::CommaLocale comma;
//     ASSERT_TRUE(comma.IsActive());
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Loading a locale from LOCPATH leaks glibc's copy of the path; the leak checker of the
// sanitizer build is told so, and nothing else.
extern "C" inline __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace KIV::Core::Testing
{

inline bool LocaleExists(const char* name)
{
    locale_t found = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (found == static_cast<locale_t>(nullptr)) {
        return false;
    }
    freelocale(found);
    return true;
}

// de_DE in ISO-8859-1, where bytes such as 0xE4 ('ä') are letters for <cctype>; null when it
// is neither installed nor can be made.
inline const char* Latin1LocaleName()
{
    static const char* name = []() -> const char* {
        const char* const wanted = "de_DE.ISO-8859-1";
        if (LocaleExists(wanted)) {
            return wanted;
        }
        static const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("kiv-locale-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        const std::string target = (folder / wanted).string();
        char* const arguments[] = {const_cast<char*>("localedef"),  const_cast<char*>("-i"),
                                   const_cast<char*>("de_DE"),      const_cast<char*>("-f"),
                                   const_cast<char*>("ISO-8859-1"), const_cast<char*>(target.c_str()),
                                   nullptr};
        pid_t child = 0;
        int status = -1;
        if (posix_spawnp(&child, "localedef", nullptr, nullptr, arguments, environ) != 0 ||
            waitpid(child, &status, 0) != child) {
            return nullptr;
        }
        setenv("LOCPATH", folder.string().c_str(), 1);
        return LocaleExists(wanted) ? wanted : nullptr;
    }();
    return name;
}

// A comma-decimal locale: de_DE.UTF-8 or fr_FR.UTF-8 where installed, else the Latin-1 one.
inline const char* CommaLocaleName()
{
    for (const char* candidate : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (LocaleExists(candidate)) {
            return candidate;
        }
    }
    return Latin1LocaleName();
}

class CommaLocale
{
public:
    explicit CommaLocale(const char* name = CommaLocaleName())
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous = current != nullptr ? current : "C";
        active = name != nullptr && std::setlocale(LC_ALL, name) != nullptr &&
                 std::localeconv()->decimal_point[0] == ',';
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool IsActive() const { return active; }  // false: no comma-decimal locale could be set

private:
    std::string previous;
    bool active = false;
};

}
