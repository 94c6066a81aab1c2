/*
 * Converts single values between memory and text for the types instantiated at the end. Serialise
 * builds the whole text with the WriteValue overload for the type and then hands it to the stream;
 * DeSerialise takes the stream's full length as text and passes it to the matching ReadValue.
 * Vectors, colours and quaternions go through shared component helpers, which in turn use the
 * number helpers at the top. A false result travels back unchanged to the caller, so a failed
 * conversion is seen there.
 */
#include "core/TypeIntrinsic.h"

#include "core/CLocale.h"
#include "core/Stream.h"
#include "core/StringUtilities.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace KIV::Core
{

namespace
{

// Room for one component: "%.6f" of the largest float is 47 characters with its sign.
const int COMPONENT_LIMIT = 64;

// Appends one formatted number, or leaves out as it was and returns false. The attribute lets the
// compiler check the arguments against the format, counting out as the first parameter.
__attribute__((format(printf, 2, 3))) bool AppendFormatted(String& out, const char* format, ...)
{
    char text[COMPONENT_LIMIT + 1];
    va_list arguments;
    va_start(arguments, format);
    const int count = CLocale::FormatV(text, sizeof(text), format, arguments);
    va_end(arguments);
    // The buffer has one more byte for the terminator, so 64 characters still fit; a larger count
    // means the text was cut off.
    if (count < 1 || count > COMPONENT_LIMIT) {
        return false;
    }
    out.Append(text, static_cast<unsigned>(count));
    return true;
}

// "%d" and "%u" reading: white space, a sign, digits; what follows the number is ignored.
// A number out of the type's range is refused rather than wrapped.
bool ParseInteger(const String& text, long long minimum, long long maximum, long long& out)
{
    // White space is skipped here so that the sign test below sees the first real character.
    const char* start = text.CString();
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r' || *start == '\f' || *start == '\v') {
        ++start;
    }
    // Refuses any minus sign for an unsigned target, even "-0", which the range check would let
    // through.
    if (minimum >= 0 && *start == '-') {
        return false;
    }
    char* end = nullptr;
    // Cleared first because library calls do not reset errno on success, and an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long value = CLocale::ToInteger(start, &end, 10);
    // An end still at start means that no digits were found. In each failing case out keeps its
    // old value.
    if (end == start || errno == ERANGE || value < minimum || value > maximum) {
        return false;
    }
    out = value;
    return true;
}

// Parsing in the wider type makes the range check possible: "3000000000" fits a long long but
// exceeds INT_MAX, so it is refused instead of wrapping.
bool ParseInt(const String& text, int& out)
{
    long long value = 0;
    if (!ParseInteger(text, INT_MIN, INT_MAX, value)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

float ParseFloat(const String& text)
{
    return static_cast<float>(CLocale::ToDouble(text.CString(), nullptr));
}

bool ReadAll(Stream* stream, String& text)
{
    if (stream == nullptr) {
        return false;
    }
    stream->Read(text, stream->Length());
    return true;
}

bool WriteAll(Stream* stream, const String& text)
{
    // A short write counts as a failure.
    return stream != nullptr && stream->Write(text) == text.Length();
}

// Components: written joined by ", ", read from the items of the text split at ','.

bool AppendComponent(String& out, int value)
{
    return AppendFormatted(out, "%d", value);
}

bool AppendComponent(String& out, float value)
{
    // Six decimals: 0.5 becomes "0.500000", and a value of smaller size than half a millionth is
    // written as zero. Reading the text back need not give the identical float.
    return AppendFormatted(out, "%.6f", static_cast<double>(value));
}

bool AppendComponent(String& out, unsigned char value)
{
    // Widened so that the byte is printed as a number, not as a character.
    return AppendFormatted(out, "%u", static_cast<unsigned>(value));
}

// Takes pointers to the components, so nothing depends on how the value lays them out in memory.
// The AppendComponent overloads have to be declared above this template to be found by it.
template <typename T>
bool AppendComponents(String& out, const T* const* components, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out.Append(", ", 2);
        }
        if (!AppendComponent(out, *components[i])) {
            return false;
        }
    }
    return true;
}

bool ReadComponent(const String& item, int& out)
{
    return ParseInt(item, out);
}

bool ReadComponent(const String& item, float& out)
{
    out = ParseFloat(item);
    return true;
}

bool ReadComponent(const String& item, unsigned char& out)
{
    int value = 0;
    // Parsed as an int first, so "256" and "-1" are refused rather than wrapped into a byte.
    if (!ParseInt(item, value) || value < 0 || value > 255) {
        return false;
    }
    out = static_cast<unsigned char>(value);
    return true;
}

template <typename T>
bool ReadComponents(const String& text, T* const* components, int count)
{
    std::vector<String> items;
    StringUtilities::ExpandString(items, text, ',');
    // Checked before anything is stored, so a text with too few items leaves the value alone.
    // Extra items are ignored: "1, 2, 3, 4" read as a Vector3 gives 1, 2 and 3.
    if (static_cast<int>(items.size()) < count) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!ReadComponent(items[i], *components[i])) {
            return false;
        }
    }
    return true;
}

// The text conversions, one pair per intrinsic type.

bool WriteValue(String& out, const int& value)
{
    return AppendFormatted(out, "%d", value);
}

bool ReadValue(const String& text, int& value)
{
    return ParseInt(text, value);
}

bool WriteValue(String& out, const unsigned int& value)
{
    return AppendFormatted(out, "%u", value);
}

bool ReadValue(const String& text, unsigned int& value)
{
    long long parsed = 0;
    // The long long holds the full unsigned range, so values above INT_MAX are read back
    // correctly.
    if (!ParseInteger(text, 0, UINT_MAX, parsed)) {
        return false;
    }
    value = static_cast<unsigned int>(parsed);
    return true;
}

bool WriteValue(String& out, const float& value)
{
    return AppendFormatted(out, "%.6f", static_cast<double>(value));
}

bool ReadValue(const String& text, float& value)
{
    value = ParseFloat(text);
    return true;
}

bool WriteValue(String& out, const bool& value)
{
    out.Append(value ? '1' : '0');
    return true;
}

bool ReadValue(const String& text, bool& value)
{
    // Makes " TRUE " as good as "true". Other words, such as "yes", are refused and leave value
    // unchanged.
    const String word = StringUtilities::StripWhitespace(text).ToLower();
    if (word == "1" || word == "true") {
        value = true;
        return true;
    }
    if (word == "0" || word == "false") {
        value = false;
        return true;
    }
    return false;
}

// char and unsigned short have no text form: their members are skipped.
bool WriteValue(String&, const char&)
{
    return false;
}

bool ReadValue(const String&, char&)
{
    return false;
}

bool WriteValue(String&, const unsigned short&)
{
    return false;
}

bool ReadValue(const String&, unsigned short&)
{
    return false;
}

bool WriteValue(String& out, const URL& value)
{
    // Replaces the text instead of appending, which is fine because Serialise passes in an empty
    // string.
    out = value.GetURL();
    return true;
}

bool ReadValue(const String& text, URL& value)
{
    return value.SetURL(text);
}

template <typename T>
bool WriteValue(String& out, const Vector2<T>& v)
{
    const T* components[] = {&v.x, &v.y};
    return AppendComponents(out, components, 2);
}

template <typename T>
bool ReadValue(const String& text, Vector2<T>& v)
{
    T* components[] = {&v.x, &v.y};
    return ReadComponents(text, components, 2);
}

template <typename T>
bool WriteValue(String& out, const Vector3<T>& v)
{
    const T* components[] = {&v.x, &v.y, &v.z};
    return AppendComponents(out, components, 3);
}

template <typename T>
bool ReadValue(const String& text, Vector3<T>& v)
{
    T* components[] = {&v.x, &v.y, &v.z};
    return ReadComponents(text, components, 3);
}

template <typename T>
bool WriteValue(String& out, const Vector4<T>& v)
{
    const T* components[] = {&v.x, &v.y, &v.z, &v.w};
    return AppendComponents(out, components, 4);
}

template <typename T>
bool ReadValue(const String& text, Vector4<T>& v)
{
    T* components[] = {&v.x, &v.y, &v.z, &v.w};
    return ReadComponents(text, components, 4);
}

// The component type selects the number form: a colour of bytes is written like "255, 0, 0, 255",
// one of floats with six decimals each.
template <typename T, int FULL>
bool WriteValue(String& out, const Colour<T, FULL>& c)
{
    const T* components[] = {&c.red, &c.green, &c.blue, &c.alpha};
    return AppendComponents(out, components, 4);
}

template <typename T, int FULL>
bool ReadValue(const String& text, Colour<T, FULL>& c)
{
    T* components[] = {&c.red, &c.green, &c.blue, &c.alpha};
    return ReadComponents(text, components, 4);
}

bool WriteValue(String& out, const Quaternion& q)
{
    const float* components[] = {&q.x, &q.y, &q.z, &q.w};
    return AppendComponents(out, components, 4);
}

// The four numbers are stored as read, with w last and without normalising.
bool ReadValue(const String& text, Quaternion& q)
{
    float* components[] = {&q.x, &q.y, &q.z, &q.w};
    return ReadComponents(text, components, 4);
}

// The text is taken whole in both directions, so commas and white space inside a string are kept.
bool WriteValue(String& out, const String& value)
{
    out = value;
    return true;
}

bool ReadValue(const String& text, String& value)
{
    value = text;
    return true;
}

}

template <typename T>
TypeIntrinsic<T>::TypeIntrinsic(const String& name) : Type(TypeInfo(typeid(T)), sizeof(T), name)
{
}

template <typename T>
bool TypeIntrinsic<T>::Serialise(Stream* stream, const void* instance) const
{
    String text;
    // Nothing reaches the stream unless the whole value could be converted.
    return WriteValue(text, *static_cast<const T*>(instance)) && WriteAll(stream, text);
}

template <typename T>
bool TypeIntrinsic<T>::DeSerialise(void* instance, Stream* stream) const
{
    String text;
    // The entire stream is taken as one value, so each value needs a stream of its own.
    return ReadAll(stream, text) && ReadValue(text, *static_cast<T*>(instance));
}

// The template bodies live in this source file, so a type used elsewhere must be instantiated here
// or it will not link. A new type also needs its WriteValue and ReadValue pair, declared above the
// template methods.
template class TypeIntrinsic<int>;
template class TypeIntrinsic<unsigned int>;
template class TypeIntrinsic<float>;
template class TypeIntrinsic<bool>;
template class TypeIntrinsic<char>;
template class TypeIntrinsic<unsigned short>;
template class TypeIntrinsic<URL>;
template class TypeIntrinsic<Vector2<int>>;
template class TypeIntrinsic<Vector2<float>>;
template class TypeIntrinsic<Vector3<int>>;
template class TypeIntrinsic<Vector3<float>>;
template class TypeIntrinsic<Vector4<int>>;
template class TypeIntrinsic<Vector4<float>>;
template class TypeIntrinsic<Colour<float, 1>>;
template class TypeIntrinsic<Colour<unsigned char, 255>>;
template class TypeIntrinsic<Quaternion>;
template class TypeIntrinsic<String>;

}
