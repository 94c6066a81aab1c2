// Base64 as the engine meets it from outside: text decoded into a caller's buffer of a fixed
// size. Any bytes encode and decode back to themselves; text that decodes re-encodes to a
// text that decodes to the same bytes; a buffer too small is never overrun.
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
    FUZZ_CHECK(StringUtilities::Base64Encode(bytes, length, encoded));
    FUZZ_CHECK(encoded.Length() == (length + 2) / 3 * 4);
    std::unique_ptr<char[]> decoded(new char[length + 1]);
    unsigned written = 0;
    FUZZ_CHECK(StringUtilities::Base64Decode(encoded, decoded.get(), length + 1, written));
    FUZZ_CHECK(written == length && std::memcmp(decoded.get(), bytes, length) == 0);

    const String input = KIV::Fuzz::StringToZero(data, size);
    // Exactly the room the text can need, so that a write past it lands outside the allocation.
    const unsigned room = input.Length() / 4 * 3 + 3;
    std::unique_ptr<char[]> out(new char[room]);
    if (StringUtilities::Base64Decode(input, out.get(), room, written) && written > 0) {
        FUZZ_CHECK(written <= room);
        String again;
        FUZZ_CHECK(StringUtilities::Base64Encode(out.get(), written, again));
        std::unique_ptr<char[]> back(new char[written + 1]);
        unsigned rewritten = 0;
        FUZZ_CHECK(StringUtilities::Base64Decode(again, back.get(), written + 1, rewritten));
        FUZZ_CHECK(rewritten == written && std::memcmp(back.get(), out.get(), written) == 0);
    }

    // A buffer of a few bytes: the decode fails or fits, never writes past it.
    const unsigned small = KIV::Fuzz::SmallRoom(data, size);
    std::unique_ptr<char[]> tight(new char[small]);
    if (StringUtilities::Base64Decode(input, tight.get(), small, written)) {
        FUZZ_CHECK(written <= small);
    }
    return 0;
}
