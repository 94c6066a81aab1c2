/*
 * Reads numbers by handing one shared "C" locale object to the *_l functions, and writes them by
 * switching the calling thread to that locale for the length of the call.
 */
#include "core/CLocale.h"

#include <cstdio>
#include <cstdlib>

namespace KIV::Core
{

locale_t CLocale::Get()
{
    // Built on the first call; the language makes threads that arrive meanwhile wait for it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

double CLocale::ToDouble(const char* text, char** end)
{
    return strtod_l(text, end, Get());
}

float CLocale::ToFloat(const char* text, char** end)
{
    return strtof_l(text, end, Get());
}

long long CLocale::ToInteger(const char* text, char** end, int base)
{
    return strtoll_l(text, end, base, Get());
}

int CLocale::Format(char* out, std::size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int count = FormatV(out, size, format, arguments);
    va_end(arguments);
    return count;
}

int CLocale::FormatV(char* out, std::size_t size, const char* format, va_list arguments)
{
    // vsnprintf takes no locale argument, so the thread's own is swapped until the return.
    Scope scope;
    return std::vsnprintf(out, size, format, arguments);
}

// uselocale is per thread, so a scope never changes what another thread reads or writes.
CLocale::Scope::Scope() : previous(uselocale(Get()))
{
}

CLocale::Scope::~Scope()
{
    uselocale(previous);
}

}
