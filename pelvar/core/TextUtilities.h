// UTF-8 helpers of the library. Documents are UTF-8; text is laid out as 16-bit characters.
// Decoding never reads past the end and turns every malformed sequence into U+FFFD.
#pragma once

#include "pelvar/core/Export.h"

#include <string>
#include <vector>

namespace Pelvar::Core
{

// Appends the character as UTF-8 (one to three bytes; above 0xFFFF gives U+FFFD).
PELVAR_CORE_API void AppendUTF8(std::string& out, unsigned character);

// Appends the 16-bit characters of the UTF-8 text. Malformed sequences, surrogates and
// characters above 0xFFFF each become one U+FFFD.
PELVAR_CORE_API void DecodeUTF8(const std::string& text, std::vector<unsigned short>& out);

// Lower-cases ASCII letters only.
PELVAR_CORE_API std::string ToLowerASCII(const std::string& text);

// Drops leading and trailing blanks, tabs, carriage returns and line feeds.
PELVAR_CORE_API std::string TrimSpace(const std::string& text);

}
