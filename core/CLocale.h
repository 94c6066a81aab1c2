// Numbers in the text formats the libraries read and write (documents, style sheets, effects,
// reflected values, data queries, metrics, meshes, log lines) are read and written as in the
// "C" locale, whatever locale the host program sets: under a comma-decimal locale strtod stops
// at "2.5"'s point and printf writes "2,5", so the same files would read and write differently.
//
//     char* end = nullptr;
//     double width = KIV::Core::CLocale::ToDouble("1.5em", &end);  // 1.5, end at "em"
//     KIV::Core::CLocale::Format(text, sizeof(text), "%g", 2.5);   // "2.5"
#pragma once

#include "core/Export.h"

#include <cstdarg>
#include <cstddef>
#include <locale.h>  // Required for: locale_t

namespace KIV::Core
{

class KIV_CORE_API CLocale
{
public:
    // --- Reading: strtod, strtof and strtoll as they read in "C" ---
    static double ToDouble(const char* text, char** end);
    static float ToFloat(const char* text, char** end);
    static long long ToInteger(const char* text, char** end, int base);

    // --- Writing: snprintf and vsnprintf as they write in "C" ---
    static int Format(char* out, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static int FormatV(char* out, std::size_t size, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));

    // The "C" locale object, made once and never freed, for the *_l functions.
    static locale_t Get();

    // While a scope lives, its thread reads and writes numbers as in "C"; the thread's own
    // locale comes back when it ends. Scopes nest.
    class KIV_CORE_API Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        locale_t previous{};
    };

private:
    CLocale() = delete;
};

}
