// A growable array of bits owned by the object, for any library that needs a compact set of
// flags. Bit i is bit (i mod 8) of byte (i / 8), least significant bit first, so the byte
// array can be handed to code that expects that layout. The array only ever grows: shrinking
// the size keeps the bytes, and growing again shows the old bits.
#pragma once

#include "core/Export.h"

namespace KIV::Core
{

class KIV_CORE_API BitField
{
public:
    explicit BitField(int bits = 8);  // all bits clear
    BitField(const BitField& other);
    BitField& operator=(const BitField& other);
    ~BitField();

    // Size
    int GetSize() const;
    void Resize(int bits);  // never shrinks the byte array; new bytes are clear

    // Bits. An index outside 0 to size - 1 is a programmer error: it is reported as an
    // assertion and touches nothing (a read gives false).
    void SetBit(int index, bool value);
    bool GetBit(int index) const;
    bool operator[](int index) const;

    // The bytes, at least (size + 7) / 8 of them
    unsigned char* GetBitArray();
    const unsigned char* GetBitArray() const;
    int GetByteCount() const;

private:
    bool IsInRange(int index) const;

    int size = 0;
    int byteCount = 0;
    unsigned char* bytes = nullptr;
};

inline int BitField::GetSize() const
{
    return size;
}

inline bool BitField::operator[](int index) const
{
    return GetBit(index);
}

inline unsigned char* BitField::GetBitArray()
{
    return bytes;
}

inline const unsigned char* BitField::GetBitArray() const
{
    return bytes;
}

inline int BitField::GetByteCount() const
{
    return byteCount;
}

}
