// The shared data blocks of variants: sharing, copy on write and the release of held strings.
#include "core/Variant.h"

#include <new>          // Required for: placement new
#include <type_traits>  // Required for: std::is_trivially_destructible

namespace KIV::Core
{

// Only strings need their destructor run when a block is reused or freed.
static_assert(std::is_trivially_destructible_v<Vector2<float>>);
static_assert(std::is_trivially_destructible_v<Vector3<float>>);
static_assert(std::is_trivially_destructible_v<Quaternion>);
static_assert(std::is_trivially_destructible_v<Colour<float, 1>>);
static_assert(std::is_trivially_destructible_v<Colour<unsigned char, 255>>);

namespace
{

template <typename T>
void Store(void* data, const T& value)
{
    new (data) T(value);
}

}

// Inline within this file: the library hides inline members, so calls to it stay direct.
inline void Variant::NewDataBlock(Type type)
{
    if (block && block->referenceCount > 1) {
        ReleaseBlock();
    }
    if (!block) {
        block = new DataBlock;
    } else if (block->type == static_cast<int>(Type::String)) {
        static_cast<StringBase<char>*>(static_cast<void*>(block->data))->~StringBase<char>();
    }
    block->dataPointer = block->data;
    block->type = static_cast<int>(Type::None);
    if (type == Type::String) {
        new (block->data) StringBase<char>();
    }
    block->type = static_cast<int>(type);
}

void Variant::Set(unsigned char value)
{
    NewDataBlock(Type::Byte);
    Store(block->data, value);
}

void Variant::Set(char value)
{
    NewDataBlock(Type::Char);
    Store(block->data, value);
}

void Variant::Set(float value)
{
    NewDataBlock(Type::Float);
    Store(block->data, value);
}

void Variant::Set(int value)
{
    NewDataBlock(Type::Int);
    Store(block->data, value);
}

void Variant::Set(unsigned short value)
{
    NewDataBlock(Type::Word);
    Store(block->data, value);
}

void Variant::Set(const Quaternion& value)
{
    NewDataBlock(Type::Quaternion);
    Store(block->data, value);
}

void Variant::Set(const StringBase<char>& value)
{
    // Copy the text before the block changes: value may be the string this variant holds.
    StringBase<char> text(value);
    NewDataBlock(Type::String);
    *static_cast<StringBase<char>*>(static_cast<void*>(block->data)) = text;
}

void Variant::Set(StringBase<char>&& value)
{
    // A text made for the variant (an attribute value) moves in without being interned.
    StringBase<char> text(static_cast<StringBase<char>&&>(value));
    NewDataBlock(Type::String);
    *static_cast<StringBase<char>*>(static_cast<void*>(block->data)) = static_cast<StringBase<char>&&>(text);
}

void Variant::Set(const char* value)
{
    StringBase<char> text(value ? value : "");
    NewDataBlock(Type::String);
    *static_cast<StringBase<char>*>(static_cast<void*>(block->data)) = text;
}

void Variant::Set(void* value)
{
    NewDataBlock(Type::Pointer);
    block->dataPointer = value;
}

void Variant::Set(const Vector3<float>& value)
{
    NewDataBlock(Type::Vector3);
    Store(block->data, value);
}

void Variant::Set(const Vector2<float>& value)
{
    NewDataBlock(Type::Vector2);
    Store(block->data, value);
}

void Variant::Set(const Colour<float, 1>& value)
{
    NewDataBlock(Type::ColourFloat);
    Store(block->data, value);
}

void Variant::Set(const Colour<unsigned char, 255>& value)
{
    NewDataBlock(Type::ColourByte);
    Store(block->data, value);
}

void Variant::Set(ScriptInterface* value)
{
    NewDataBlock(Type::ScriptObject);
    block->dataPointer = value;
}

}
