// Text helpers of the core: the FNV-1 hash behind string interning, dictionaries and hash
// indexes; splitting, joining and trimming; URL encoding, Base64 and MD5; UTF-8 and UCS-2
// conversion; a command-line option parser; and a case-insensitive ordering.
#pragma once

#include "core/Export.h"
#include "core/String.h"

namespace KIV::Core
{

class KIV_CORE_API StringUtilities
{
public:
    // 32-bit FNV-1 starting from 0 (not the usual offset basis): h = h * 16777619, then
    // h ^= byte. A negative length hashes up to the zero byte.
    static unsigned FNVHash(const char* data, int length);

private:
    StringUtilities() = delete;
};

}
