// UTF-8 text from documents and files turned into UCS-2 units and back: what converts comes
// back unchanged, byte-order marks and the terminating zero aside.
#include "fuzz/FuzzSupport.h"

#include "core/StringUtilities.h"

#include <vector>

using KIV::Core::String;
using KIV::Core::StringUtilities;

namespace
{

std::vector<unsigned short> Units(const std::vector<unsigned short>& units)
{
    std::vector<unsigned short> kept;
    for (unsigned short unit : units) {
        if (unit != 0 && unit != 0xFEFF) {
            kept.push_back(unit);
        }
    }
    return kept;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    const String input = KIV::Fuzz::StringToZero(data, size);

    std::vector<unsigned short> units;
    const bool converted = StringUtilities::UTF8toUCS2(input, units);
    // A text that converts ends with its terminating unit, the empty one too.
    FUZZ_CHECK(!converted || (!units.empty() && units.back() == 0));
    String back;
    const bool wellFormed = StringUtilities::UCS2toUTF8(units, back);
    std::vector<unsigned short> again;
    if (wellFormed) {
        FUZZ_CHECK(StringUtilities::UTF8toUCS2(back, again));
        FUZZ_CHECK(Units(again) == Units(units));
    }

    // Units from outside (two bytes each): surrogates stop the conversion, the rest comes back.
    std::vector<unsigned short> raw(size / 2);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<unsigned short>(data[2 * i] | data[2 * i + 1] << 8);
    }
    String encoded;
    if (StringUtilities::UCS2toUTF8(raw, encoded)) {
        std::vector<unsigned short> decoded;
        FUZZ_CHECK(StringUtilities::UTF8toUCS2(encoded, decoded));
        FUZZ_CHECK(Units(decoded) == Units(raw));
    }
    return 0;
}
