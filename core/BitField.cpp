// The bit array's storage and its range checks.
#include "core/BitField.h"

#include "core/Assert.h"

#include <cstdio>   // Required for: std::snprintf
#include <cstring>  // Required for: std::memcpy

namespace KIV::Core
{

namespace
{

// Rounds up to whole bytes: 8 bits take 1 byte, 9 take (9 + 7) / 8 = 2, and 0 take none.
int BytesFor(int bits)
{
    return (bits + 7) / 8;
}

}

BitField::BitField(int bits)
{
    KIV_ASSERT(bits >= 0, "BitField: a negative size was asked for; the field is empty");
    if (bits < 0) {
        bits = 0;
    }
    size = bits;
    byteCount = BytesFor(bits);
    // One byte is allocated even for an empty field, so the pointer is never null; byteCount still
    // says 0. The trailing () clears the bytes.
    bytes = new unsigned char[byteCount > 0 ? byteCount : 1]();
}

BitField::BitField(const BitField& other) : size(other.size), byteCount(other.byteCount)
{
    bytes = new unsigned char[byteCount > 0 ? byteCount : 1]();
    std::memcpy(bytes, other.bytes, byteCount);
}

BitField& BitField::operator=(const BitField& other)
{
    if (this != &other) {
        // The new array is filled before the old one is freed, so if the allocation throws, this
        // field keeps its bits.
        unsigned char* copy = new unsigned char[other.byteCount > 0 ? other.byteCount : 1]();
        std::memcpy(copy, other.bytes, other.byteCount);
        delete[] bytes;
        bytes = copy;
        byteCount = other.byteCount;
        size = other.size;
    }
    return *this;
}

BitField::~BitField()
{
    delete[] bytes;
}

void BitField::Resize(int bits)
{
    KIV_ASSERT(bits >= 0, "BitField: a negative size was asked for; the size is unchanged");
    if (bits < 0) {
        return;
    }
    // Compared with the bytes held, not the size: a field of 10 bits has 2 bytes, so 16 bits fit
    // as they are, while 17 move to a new array and leave earlier GetBitArray pointers dangling.
    if (bits > byteCount * 8) {
        int newCount = BytesFor(bits);
        unsigned char* grown = new unsigned char[newCount]();
        std::memcpy(grown, bytes, byteCount);
        delete[] bytes;
        bytes = grown;
        byteCount = newCount;
    }
    size = bits;
}

bool BitField::IsInRange(int index) const
{
    if (index >= 0 && index < size) {
        return true;
    }
    char message[96];
    std::snprintf(message, sizeof(message), "BitField: bit %d is outside a field of %d bits", index, size);
    KIV_ASSERT(false, message);
    // Reached when the process carries on after the assertion; false makes the callers leave the
    // bytes alone.
    return false;
}

void BitField::SetBit(int index, bool value)
{
    if (!IsInRange(index)) {
        return;
    }
    // Bit 10 is in byte 10 >> 3 = 1, under the mask 1 << (10 & 7) = 4.
    unsigned char mask = static_cast<unsigned char>(1u << (index & 7));
    if (value) {
        bytes[index >> 3] |= mask;
    } else {
        bytes[index >> 3] &= static_cast<unsigned char>(~mask);
    }
}

bool BitField::GetBit(int index) const
{
    if (!IsInRange(index)) {
        return false;
    }
    return (bytes[index >> 3] >> (index & 7)) & 1u;
}

}
