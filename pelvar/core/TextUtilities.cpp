// UTF-8 helpers of the library.
#include "pelvar/core/TextUtilities.h"

namespace Pelvar::Core
{

// Converts between UTF-8 bytes and 16-bit characters, and lower-cases and trims byte strings, with
// no state shared between calls. Encoder and decoder both put U+FFFD in place of surrogates and of
// characters above 0xFFFF, so decoded text can be encoded again without loss. Both append to their
// output and leave what it already holds.
void AppendUTF8(std::string& out, unsigned character)
{
    if (character > 0xFFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        character = 0xFFFD;
    }
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | (character >> 6));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (character >> 12));
        out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

void DecodeUTF8(const std::string& text, std::vector<unsigned short>& out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        unsigned lead = bytes[i];
        unsigned count = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<unsigned short>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
            // 0xC0 and 0xC1 could start only overlong ASCII, so they take the last branch; the
            // overlong test below therefore has no two-byte case.
            count = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
            count = 3;
            code = lead & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= count; ++j) {
            if (i + j >= size || (bytes[i + j] & 0xC0) != 0x80) {
                break;
            }
            code = (code << 6) | (bytes[i + j] & 0x3F);
        }
        if (j <= count) {
            out.push_back(0xFFFD);
            // Steps over the lead and the continuation bytes that fitted, then resumes at the byte
            // that broke the sequence: E2 82 41 gives U+FFFD and then 'A'.
            i += j;
            continue;
        }
        i += count + 1;
        // E0 80 80 has the right shape but decodes to 0, which is below 0x800, so it is refused as
        // overlong.
        bool overlong = (count == 2 && code < 0x800) || (count == 3 && code < 0x10000);
        if (overlong || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<unsigned short>(code));
        }
    }
}

std::string ToLowerASCII(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string TrimSpace(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos) {
        return std::string();
    }
    std::size_t last = text.find_last_not_of(" \t\r\n\f");
    return text.substr(first, last - first + 1);
}

}
