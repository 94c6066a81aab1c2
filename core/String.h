// The text type of the whole system: characters, a length and a handle to shared storage.
//
//     KIV::Core::String name("settler");
//     KIV::Core::String copy = name;          // shares one interned buffer, copies no characters
//     copy.Append(" one", 4);                 // the write gives copy a private buffer first
//     bool same = (name == "settler");        // character comparison with a text
//
// Copying a string interns its text (StringStorage) and shares the interned buffer; writing to
// a shared string first gives it a private copy. Equality of two strings interns both and
// compares their records, so it is a pointer comparison; ordering compares characters as
// signed bytes. Copies and comparisons of one string may run on several threads at once;
// a string that is written to belongs to one thread.
#pragma once

#include "core/Export.h"
#include "core/StringStorage.h"

#include <algorithm>
#include <atomic>       // Required for: std::atomic_ref, a const string gets its handle when first shared
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>   // Required for: std::hash, specialised below
#include <string_view>
#include <type_traits>

namespace KIV::Core
{

class StringUtilities;

template <typename T>
class KIV_CORE_API StringBase
{
    static_assert(std::is_same_v<T, char>, "strings are instantiated for char only");

public:
    static constexpr unsigned npos = 0xFFFFFFFFu;

    // --- Construction ---
    StringBase() = default;
    StringBase(const T* text);                       // up to the zero byte; null is the empty text
    StringBase(const T* first, const T* last);       // the range [first, last)
    // Formatting is printf's, over char text only: the format is a char text whatever T is,
    // so that compilers can check the arguments against it.
    StringBase(unsigned maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    StringBase(const StringBase& other);             // shares other's interned buffer
    StringBase(StringBase&& other) noexcept;         // takes other's storage, leaves it empty
    ~StringBase();

    StringBase& operator=(const StringBase& other);  // interns other, then shares its buffer
    StringBase& operator=(StringBase&& other) noexcept;

    // --- Contents ---
    const T* CString() const;
    unsigned Length() const;
    bool Empty() const;

    void Clear();
    // Makes the buffer private and able to hold length characters. Cutting below the current
    // length (shared, or private with shrink) keeps the first length characters and sets the
    // length to match.
    void Reserve(unsigned length, bool shrink = false);
    void Assign(const T* text, unsigned length, unsigned max = npos);
    void Append(const T* text, unsigned length, unsigned max = npos);
    void Append(const StringBase& other, unsigned max = npos);
    void Append(T character);
    // Replaces the contents with at most maxLength formatted characters; returns the character
    // count, or a negative value when the text was cut.
    int FormatString(unsigned maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));

    StringBase operator+(const T* text) const;
    StringBase operator+(const StringBase& other) const;

    // --- Comparison ---
    bool operator==(const StringBase& other) const;  // interns both operands
    bool operator!=(const StringBase& other) const;
    bool operator==(const T* text) const;            // character comparison, no interning
    bool operator!=(const T* text) const;
    bool operator<(const StringBase& other) const;   // signed bytes; a proper prefix sorts first
    bool operator<(const T* text) const;

    // --- Searching and derived strings ---
    unsigned Find(const T* needle, unsigned needleLength, unsigned start = 0) const;  // npos when absent
    unsigned RFind(const T* needle, unsigned needleLength, unsigned end = npos) const;  // ends at or before end
    StringBase Substring(unsigned start, unsigned count = npos) const;
    StringBase Replace(const StringBase& find, const StringBase& replacement) const;  // empty find: a copy
    void Erase(unsigned start, unsigned count = npos);
    StringBase ToLower() const;  // ASCII capitals only

    // The intern record, or null while the string is private or empty: for diagnostics.
    StringStorage::Handle GetHandle() const;

private:
    friend class StringUtilities;  // its encoders write their output in place

    StringStorage::Handle Share() const;  // interns a private string; returns its handle
    void Release();                       // gives the storage back and becomes empty
    bool Overlaps(const T* text, unsigned count) const;

    // Mutable because copying and comparing intern the source, which swaps its private buffer
    // for the interned one.
    mutable T* value = StringStorage::empty_string;
    mutable std::uint32_t length = 0;
    mutable StringStorage::Handle handle = nullptr;
};

using String = StringBase<char>;

// Formats into out through a per-thread 1,024-byte buffer (a heap buffer for longer limits):
// at most maxLength characters, numbers as in the "C" locale. Returns the formatted length, or
// -1 when the text was cut.
KIV_CORE_API int KIVStringFormatString(StringBase<char>& out, unsigned maxLength, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

KIV_CORE_API StringBase<char> operator+(const char* text, const StringBase<char>& string);

// --- Inline bodies ---

template <typename T>
inline StringBase<T>::StringBase(const T* text)
{
    if (text) {
        Assign(text, unsigned(std::strlen(text)));
    }
}

template <typename T>
inline StringBase<T>::StringBase(const T* first, const T* last)
{
    const unsigned count = unsigned(last - first);
    if (count == 0) {
        return;
    }
    value = StringStorage::ReallocString(nullptr, 0, count, sizeof(T));
    std::memcpy(value, first, count * sizeof(T));
    value[count] = 0;
    length = count;
}

template <typename T>
inline StringBase<T>::StringBase(const StringBase& other)
{
    *this = other;
}

template <typename T>
inline StringBase<T>::StringBase(StringBase&& other) noexcept
    : value(other.value), length(other.length), handle(other.handle)
{
    other.value = StringStorage::empty_string;
    other.length = 0;
    other.handle = nullptr;
}

template <typename T>
inline StringBase<T>::~StringBase()
{
    Release();
}

template <typename T>
inline StringBase<T>& StringBase<T>::operator=(const StringBase& other)
{
    // The reference is taken before our own storage goes, so self-assignment is safe.
    StringStorage::Handle shared = other.Share();
    StringStorage::AddReference(shared);
    T* sharedValue = other.value;
    const std::uint32_t sharedLength = other.length;
    Release();
    value = sharedValue;
    length = sharedLength;
    handle = shared;
    return *this;
}

template <typename T>
inline StringBase<T>& StringBase<T>::operator=(StringBase&& other) noexcept
{
    if (this != &other) {
        Release();
        value = other.value;
        length = other.length;
        handle = other.handle;
        other.value = StringStorage::empty_string;
        other.length = 0;
        other.handle = nullptr;
    }
    return *this;
}

template <typename T>
inline const T* StringBase<T>::CString() const
{
    return value;
}

template <typename T>
inline unsigned StringBase<T>::Length() const
{
    return length;
}

template <typename T>
inline bool StringBase<T>::Empty() const
{
    return length == 0;
}

template <typename T>
inline void StringBase<T>::Clear()
{
    Release();
}

template <typename T>
inline void StringBase<T>::Reserve(unsigned newLength, bool shrink)
{
    if (handle) {
        if (newLength == 0) {
            Release();
            return;
        }
        const unsigned kept = std::min<unsigned>(length, newLength);
        T* buffer = StringStorage::ReallocString(nullptr, 0, newLength, sizeof(T));
        std::memcpy(buffer, value, kept * sizeof(T));
        buffer[kept] = 0;
        StringStorage::RemoveReference(handle);
        handle = nullptr;
        value = buffer;
        length = kept;
    } else if (newLength > length) {
        value = StringStorage::ReallocString(value, length, newLength, sizeof(T));
    } else if (newLength < length && shrink) {
        if (newLength == 0) {
            Release();
            return;
        }
        T* buffer = StringStorage::ReallocString(nullptr, 0, newLength, sizeof(T));
        std::memcpy(buffer, value, newLength * sizeof(T));
        buffer[newLength] = 0;
        StringStorage::ReleaseString(value, length);
        value = buffer;
        length = newLength;
    }
}

template <typename T>
inline void StringBase<T>::Assign(const T* text, unsigned textLength, unsigned max)
{
    const unsigned count = std::min(textLength, max);
    if (count == 0) {
        Release();
        return;
    }
    if (Overlaps(text, count)) {
        // Reserve may give our buffer away before the copy reads from it.
        *this = StringBase(text, text + count);
        return;
    }
    Reserve(count, true);
    std::memcpy(value, text, count * sizeof(T));
    value[count] = 0;
    length = count;
}

template <typename T>
inline void StringBase<T>::Append(const T* text, unsigned textLength, unsigned max)
{
    const unsigned count = std::min(textLength, max);
    if (count == 0) {
        return;
    }
    if (Overlaps(text, count)) {
        // Reserve may move or free our buffer before the copy reads from it.
        const StringBase copy(text, text + count);
        Append(copy.value, count);
        return;
    }
    const unsigned oldLength = length;
    Reserve(oldLength + count, false);
    std::memcpy(value + oldLength, text, count * sizeof(T));
    value[oldLength + count] = 0;
    length = oldLength + count;
}

template <typename T>
inline void StringBase<T>::Append(const StringBase& other, unsigned max)
{
    Append(other.value, other.length, max);
}

template <typename T>
inline void StringBase<T>::Append(T character)
{
    Append(&character, 1);
}

template <typename T>
inline StringBase<T> StringBase<T>::operator+(const T* text) const
{
    StringBase result(*this);
    if (text) {
        result.Append(text, unsigned(std::strlen(text)));
    }
    return result;
}

template <typename T>
inline StringBase<T> StringBase<T>::operator+(const StringBase& other) const
{
    StringBase result(*this);
    result.Append(other);
    return result;
}

template <typename T>
inline bool StringBase<T>::operator==(const StringBase& other) const
{
    // Two interned strings, the common case once a text has been compared, are equal when
    // their records are: nothing else is read.
    const StringStorage::Handle mine = std::atomic_ref<StringStorage::Handle>(handle).load(std::memory_order_acquire);
    const StringStorage::Handle theirs = std::atomic_ref<StringStorage::Handle>(other.handle).load(std::memory_order_acquire);
    if (mine && theirs) {
        return mine == theirs;
    }
    // A private string compared with an interned one, the usual case of a text just built and
    // a key kept: the interned record is tried first.
    if (theirs && length != 0) {
        return StringStorage::ShareLike(value, length, sizeof(T), handle, theirs) == theirs;
    }
    if (mine && other.length != 0) {
        return StringStorage::ShareLike(other.value, other.length, sizeof(T), other.handle, mine) == mine;
    }
    return Share() == other.Share();
}

template <typename T>
inline bool StringBase<T>::operator!=(const StringBase& other) const
{
    return !(*this == other);
}

template <typename T>
inline bool StringBase<T>::operator==(const T* text) const
{
    if (!text) {
        return length == 0;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        if (text[i] != value[i] || text[i] == 0) {
            return false;
        }
    }
    return text[length] == 0;
}

template <typename T>
inline bool StringBase<T>::operator!=(const T* text) const
{
    return !(*this == text);
}

template <typename T>
inline bool StringBase<T>::operator<(const StringBase& other) const
{
    const std::uint32_t common = std::min(length, other.length);
    for (std::uint32_t i = 0; i < common; ++i) {
        const signed char a = static_cast<signed char>(value[i]);
        const signed char b = static_cast<signed char>(other.value[i]);
        if (a != b) {
            return a < b;
        }
    }
    return length < other.length;
}

template <typename T>
inline bool StringBase<T>::operator<(const T* text) const
{
    if (!text) {
        return false;
    }
    std::uint32_t i = 0;
    for (; i < length && text[i] != 0; ++i) {
        const signed char a = static_cast<signed char>(value[i]);
        const signed char b = static_cast<signed char>(text[i]);
        if (a != b) {
            return a < b;
        }
    }
    return i == length && text[i] != 0;
}

template <typename T>
inline unsigned StringBase<T>::Find(const T* needle, unsigned needleLength, unsigned start) const
{
    if (needleLength > length || start > length - needleLength) {
        return npos;
    }
    if (needleLength == 0) {
        return start;
    }
    const std::size_t found = std::basic_string_view<T>(value, length).find(needle, start, needleLength);
    return found == std::basic_string_view<T>::npos ? npos : unsigned(found);
}

template <typename T>
inline unsigned StringBase<T>::RFind(const T* needle, unsigned needleLength, unsigned end) const
{
    const unsigned limit = std::min(end, unsigned(length));
    if (needleLength > limit) {
        return npos;
    }
    if (needleLength == 0) {
        return limit;
    }
    const std::size_t found = std::basic_string_view<T>(value, limit).rfind(needle, std::basic_string_view<T>::npos, needleLength);
    return found == std::basic_string_view<T>::npos ? npos : unsigned(found);
}

template <typename T>
inline StringBase<T> StringBase<T>::Substring(unsigned start, unsigned count) const
{
    if (start >= length) {
        return StringBase();
    }
    const unsigned taken = std::min(count, unsigned(length) - start);
    return StringBase(value + start, value + start + taken);
}

template <typename T>
inline StringBase<T> StringBase<T>::Replace(const StringBase& find, const StringBase& replacement) const
{
    // An empty find text would match everywhere without advancing.
    if (find.length == 0) {
        return *this;
    }
    StringBase result;
    unsigned from = 0;
    for (;;) {
        const unsigned found = Find(find.value, find.length, from);
        if (found == npos) {
            break;
        }
        result.Append(value + from, found - from);
        result.Append(replacement);
        from = found + find.length;
    }
    if (from == 0) {
        return *this;
    }
    result.Append(value + from, length - from);
    return result;
}

template <typename T>
inline void StringBase<T>::Erase(unsigned start, unsigned count)
{
    if (start >= length) {
        return;
    }
    if (count == npos) {
        if (start == 0) {
            Release();
            return;
        }
        Reserve(start, true);
        length = start;
        return;
    }
    const unsigned removed = std::min(count, unsigned(length) - start);
    if (removed == length) {
        Release();
        return;
    }
    Reserve(length, false);
    // The tail moves down with its terminator.
    std::memmove(value + start, value + start + removed, (length - start - removed + 1) * sizeof(T));
    length -= removed;
}

template <typename T>
inline StringBase<T> StringBase<T>::ToLower() const
{
    std::uint32_t first = 0;
    while (first < length && !(value[first] >= 'A' && value[first] <= 'Z')) {
        ++first;
    }
    if (first == length) {
        return *this;
    }
    StringBase result(value, value + length);
    for (std::uint32_t i = first; i < length; ++i) {
        if (result.value[i] >= 'A' && result.value[i] <= 'Z') {
            result.value[i] = T(result.value[i] - 'A' + 'a');
        }
    }
    return result;
}

template <typename T>
inline StringStorage::Handle StringBase<T>::GetHandle() const
{
    return std::atomic_ref<StringStorage::Handle>(handle).load(std::memory_order_acquire);
}

template <typename T>
inline StringStorage::Handle StringBase<T>::Share() const
{
    // Another thread may be interning this same const string: the handle is read atomically
    // here and checked again under the storage lock.
    StringStorage::Handle shared = std::atomic_ref<StringStorage::Handle>(handle).load(std::memory_order_acquire);
    if (shared || length == 0) {
        return shared;
    }
    return StringStorage::Share(value, length, sizeof(T), handle);
}

template <typename T>
inline void StringBase<T>::Release()
{
    if (handle) {
        StringStorage::RemoveReference(handle);
        handle = nullptr;
    } else if (value != StringStorage::empty_string) {
        StringStorage::ReleaseString(value, length);
    }
    value = StringStorage::empty_string;
    length = 0;
}

template <typename T>
inline bool StringBase<T>::Overlaps(const T* text, unsigned count) const
{
    if (value == StringStorage::empty_string) {
        return false;
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(value);
    const std::uintptr_t end = begin + (std::uintptr_t(length) + 1) * sizeof(T);
    const std::uintptr_t textBegin = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t textEnd = textBegin + std::uintptr_t(count) * sizeof(T);
    return textBegin < end && textEnd > begin;
}

}

// Hashes the characters up to the first zero byte with the core's FNV-1 hash.
template <>
struct KIV_CORE_API std::hash<KIV::Core::StringBase<char>>
{
    std::size_t operator()(const KIV::Core::StringBase<char>& string) const noexcept;
};
