// Text helpers: hashing.
#include "core/StringUtilities.h"

namespace KIV::Core
{

unsigned StringUtilities::FNVHash(const char* data, int length)
{
    if (!data) {
        return 0;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    std::uint32_t hash = 0;
    if (length < 0) {
        for (; *bytes; ++bytes) {
            hash = (hash * 16777619u) ^ *bytes;
        }
    } else {
        for (int i = 0; i < length; ++i) {
            hash = (hash * 16777619u) ^ bytes[i];
        }
    }
    return hash;
}

}
