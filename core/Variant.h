// One value of a small fixed set of types in a shared, reference-counted block. Copies share
// the block; writing to a variant whose block is shared first gives it a block of its own, so
// copies never see each other's writes. Pointers are held as they are: never owned, never
// written through, and a script object gains no reference. Variants are used by one thread at
// a time (blocks and the strings in them are not guarded).
//
//     Variant speed;
//     speed.Set(2.5f);
//     int whole = 0;
//     speed.Get(whole);  // true, whole == 2
#pragma once

#include "core/CLocale.h"
#include "core/Colour.h"
#include "core/Export.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

#include <algorithm>  // Required for: std::max, the size of the inline bytes
#include <cerrno>     // Required for: errno, range errors of the text conversions
#include <climits>    // Required for: INT_MIN, INT_MAX
#include <cmath>      // Required for: std::isnan
#include <cstddef>    // Required for: size_t
#include <cstdlib>    // Required for: std::strtol

namespace KIV::Core
{

class ScriptInterface;

class KIV_CORE_API Variant
{
public:
    // The type codes are characters, so a type reads well in logs and tests.
    enum class Type : char
    {
        None = '-',          // no value; also the type of a variant without a block
        Byte = 'b',          // unsigned char
        Char = 'c',          // char
        Float = 'f',         // float
        Int = 'i',           // int
        Word = 'w',          // unsigned short
        String = 's',        // StringBase<char>
        Vector2 = '2',       // Vector2<float>
        Vector3 = '3',       // Vector3<float>
        Quaternion = 'q',    // Quaternion
        ColourFloat = 'g',   // Colour<float, 1>
        ColourByte = 'h',    // Colour<unsigned char, 255>
        Pointer = '*',       // void*, not owned
        ScriptObject = 'p',  // ScriptInterface*, no reference taken
    };

    // Life: a new variant has no block; copies share the other's block
    Variant();
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;  // takes the other's block; the other is left '-'
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();
    void Clear();  // releases the block; the variant is '-' afterwards

    Type GetType() const;

    // Writing: each gives the variant an unshared block of the matching type
    void Set(const Variant& other);  // shares the other's block
    void Set(unsigned char value);
    void Set(char value);
    void Set(float value);
    void Set(int value);
    void Set(unsigned short value);
    void Set(const Quaternion& value);
    void Set(const StringBase<char>& value);  // shares the text
    void Set(StringBase<char>&& value);       // takes the text over, leaving value empty
    void Set(const char* value);
    void Set(void* value);
    void Set(const Vector3<float>& value);
    void Set(const Vector2<float>& value);
    void Set(const Colour<float, 1>& value);
    void Set(const Colour<unsigned char, 255>& value);
    void Set(ScriptInterface* value);

    // Reading: converts the held value into out and returns true, or returns false and leaves
    // out alone. Each instance converts only between the types it names:
    //   int           from 'i'; 'f' truncated toward zero (when it fits); 's' read as "%d"
    //   float         from 'f'; 'i'; 's' read as a decimal number with a point
    //   StringBase    from 's'; 'i' written as "%d"; 'f' written as "%f" (a point, whatever the locale)
    //   every other   from its own type only: unsigned char 'b', char 'c', unsigned short 'w',
    //                 Vector2<float> '2', Vector3<float> '3', Quaternion 'q',
    //                 Colour<float, 1> 'g', Colour<unsigned char, 255> 'h', void* '*',
    //                 ScriptInterface* 'p'
    template <typename T>
    bool Get(T& out) const;

private:
    // Big enough for every value type; on LP64 the string (24 bytes) is the largest.
    static constexpr size_t INLINE_SIZE = std::max({size_t(16), sizeof(StringBase<char>), sizeof(Vector3<float>),
                                                    sizeof(Quaternion), sizeof(Colour<float, 1>)});

    struct DataBlock
    {
        int type = static_cast<int>(Type::None);
        alignas(8) unsigned char data[INLINE_SIZE];  // the value; a string is constructed here
        void* dataPointer = nullptr;                  // at data, or the pointer itself for '*' and 'p'
        int referenceCount = 1;
    };

    void NewDataBlock(Type type);
    void ReleaseBlock();
    template <typename T>
    const T& Value() const;
    template <typename T>
    bool GetExact(Type type, T& out) const;

    DataBlock* block = nullptr;
};

// Inline bodies

inline Variant::Type Variant::GetType() const
{
    return block ? static_cast<Type>(block->type) : Type::None;
}

inline Variant::Variant() = default;

inline Variant::Variant(const Variant& other) : block(other.block)
{
    if (block) {
        ++block->referenceCount;
    }
}

inline Variant::Variant(Variant&& other) noexcept : block(other.block)
{
    other.block = nullptr;
}

inline Variant& Variant::operator=(const Variant& other)
{
    Set(other);
    return *this;
}

inline Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        ReleaseBlock();
        block = other.block;
        other.block = nullptr;
    }
    return *this;
}

inline Variant::~Variant()
{
    ReleaseBlock();
}

inline void Variant::Clear()
{
    ReleaseBlock();
}

inline void Variant::Set(const Variant& other)
{
    // The reference is taken first, so a variant set to itself keeps its block.
    DataBlock* shared = other.block;
    if (shared) {
        ++shared->referenceCount;
    }
    ReleaseBlock();
    block = shared;
}

inline void Variant::ReleaseBlock()
{
    if (!block) {
        return;
    }
    if (--block->referenceCount == 0) {
        if (block->type == static_cast<int>(Type::String)) {
            static_cast<StringBase<char>*>(static_cast<void*>(block->data))->~StringBase<char>();
        }
        delete block;
    }
    block = nullptr;
}

template <typename T>
inline const T& Variant::Value() const
{
    return *static_cast<const T*>(block->dataPointer);
}

template <>
inline bool Variant::Get<int>(int& out) const
{
    switch (GetType()) {
    case Type::Int:
        out = Value<int>();
        return true;
    case Type::Float: {
        float value = Value<float>();
        // Truncation of a value beyond int (or of NaN) has no meaning: refuse it.
        if (std::isnan(value) || value <= -2147483904.0f || value >= 2147483648.0f) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }
    case Type::String: {
        const char* text = Value<StringBase<char>>().CString();
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(text, &end, 10);
        if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }
    default:
        return false;
    }
}

template <>
inline bool Variant::Get<float>(float& out) const
{
    switch (GetType()) {
    case Type::Float:
        out = Value<float>();
        return true;
    case Type::Int:
        out = static_cast<float>(Value<int>());
        return true;
    case Type::String: {
        const char* text = Value<StringBase<char>>().CString();
        char* end = nullptr;
        float value = CLocale::ToFloat(text, &end);
        if (end == text) {
            return false;
        }
        out = value;
        return true;
    }
    default:
        return false;
    }
}

template <>
inline bool Variant::Get<StringBase<char>>(StringBase<char>& out) const
{
    switch (GetType()) {
    case Type::String:
        out = Value<StringBase<char>>();
        return true;
    case Type::Int:
        out.FormatString(32, "%d", Value<int>());
        return true;
    case Type::Float:
        out.FormatString(64, "%f", static_cast<double>(Value<float>()));
        return true;
    default:
        return false;
    }
}

template <typename T>
inline bool Variant::GetExact(Type type, T& out) const
{
    if (GetType() != type) {
        return false;
    }
    out = Value<T>();
    return true;
}

template <>
inline bool Variant::Get<unsigned char>(unsigned char& out) const
{
    return GetExact(Type::Byte, out);
}

template <>
inline bool Variant::Get<char>(char& out) const
{
    return GetExact(Type::Char, out);
}

template <>
inline bool Variant::Get<unsigned short>(unsigned short& out) const
{
    return GetExact(Type::Word, out);
}

template <>
inline bool Variant::Get<Vector2<float>>(Vector2<float>& out) const
{
    return GetExact(Type::Vector2, out);
}

template <>
inline bool Variant::Get<Vector3<float>>(Vector3<float>& out) const
{
    return GetExact(Type::Vector3, out);
}

template <>
inline bool Variant::Get<Quaternion>(Quaternion& out) const
{
    return GetExact(Type::Quaternion, out);
}

template <>
inline bool Variant::Get<Colour<float, 1>>(Colour<float, 1>& out) const
{
    return GetExact(Type::ColourFloat, out);
}

template <>
inline bool Variant::Get<Colour<unsigned char, 255>>(Colour<unsigned char, 255>& out) const
{
    return GetExact(Type::ColourByte, out);
}

// The two pointer types are held in the data pointer itself, not in the inline bytes.
template <>
inline bool Variant::Get<void*>(void*& out) const
{
    if (GetType() != Type::Pointer) {
        return false;
    }
    out = block->dataPointer;
    return true;
}

template <>
inline bool Variant::Get<ScriptInterface*>(ScriptInterface*& out) const
{
    if (GetType() != Type::ScriptObject) {
        return false;
    }
    out = static_cast<ScriptInterface*>(block->dataPointer);
    return true;
}

}
