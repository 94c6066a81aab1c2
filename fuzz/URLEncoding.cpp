// Form encoding as the score client and remote files use it: any bytes encode and decode back
// to themselves, and text from outside decodes into a fixed buffer without overrunning it.
#include "fuzz/FuzzSupport.h"

#include "core/StringUtilities.h"

#include <cstring>
#include <memory>

using KIV::Core::String;
using KIV::Core::StringUtilities;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    const char* bytes = reinterpret_cast<const char*>(data);
    const unsigned length = static_cast<unsigned>(size);

    String encoded;
    FUZZ_CHECK(StringUtilities::URLEncode(bytes, length, encoded));
    std::unique_ptr<char[]> decoded(new char[length + 1]);
    unsigned written = 0;
    FUZZ_CHECK(StringUtilities::URLDecode(encoded, decoded.get(), length + 1, &written));
    FUZZ_CHECK(written == length && std::memcmp(decoded.get(), bytes, length) == 0);

    const String input = KIV::Fuzz::StringToZero(data, size);
    const unsigned room = input.Length() + 1;
    std::unique_ptr<char[]> out(new char[room]);
    FUZZ_CHECK(StringUtilities::URLDecode(input, out.get(), room, &written));
    FUZZ_CHECK(written <= input.Length());

    const unsigned small = KIV::Fuzz::SmallRoom(data, size);
    std::unique_ptr<char[]> tight(new char[small]);
    StringUtilities::URLDecode(input, tight.get(), small, &written);
    FUZZ_CHECK(written <= small);
    return 0;
}
