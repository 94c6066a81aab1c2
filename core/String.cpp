// The exported parts of the string type: formatting, the text-first concatenation and the
// standard hash.
#include "core/String.h"

#include "core/CLocale.h"
#include "core/StringUtilities.h"

#include <cstdio>

namespace KIV::Core
{

namespace
{

// Per thread, so formatting on the log, audio and task threads never shares a buffer.
const unsigned FORMAT_BUFFER_SIZE = 1024;
thread_local char formatBuffer[FORMAT_BUFFER_SIZE];

}

int KIVStringFormatString(StringBase<char>& out, unsigned maxLength, const char* format, va_list arguments)
{
    CLocale::Scope scope;
    if (std::size_t(maxLength) + 1 <= FORMAT_BUFFER_SIZE) {
        int result = std::vsnprintf(formatBuffer, maxLength + 1, format, arguments);
        if (result < 0) {
            formatBuffer[0] = '\0';
        } else if (result > int(maxLength)) {
            result = -1;
        }
        out.Assign(formatBuffer, unsigned(std::strlen(formatBuffer)));
        return result;
    }

    // Long limits work in a heap buffer sized to the text, never to the limit alone.
    va_list measuring;
    va_copy(measuring, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (needed < 0) {
        out.Clear();
        return needed;
    }
    const std::size_t size = std::min<std::size_t>(std::size_t(needed), maxLength) + 1;
    char* buffer = new char[size];
    std::vsnprintf(buffer, size, format, arguments);
    out.Assign(buffer, unsigned(std::strlen(buffer)));
    delete[] buffer;
    return std::size_t(needed) > maxLength ? -1 : needed;
}

template <typename T>
StringBase<T>::StringBase(unsigned maxLength, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KIVStringFormatString(*this, maxLength, format, arguments);
    va_end(arguments);
}

template <typename T>
int StringBase<T>::FormatString(unsigned maxLength, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = KIVStringFormatString(*this, maxLength, format, arguments);
    va_end(arguments);
    return result;
}

template StringBase<char>::StringBase(unsigned, const char*, ...);
template int StringBase<char>::FormatString(unsigned, const char*, ...);

StringBase<char> operator+(const char* text, const StringBase<char>& string)
{
    StringBase<char> result(text);
    result.Append(string);
    return result;
}

}

std::size_t std::hash<KIV::Core::StringBase<char>>::operator()(const KIV::Core::StringBase<char>& string) const noexcept
{
    return KIV::Core::StringUtilities::FNVHash(string.CString(), -1);
}
