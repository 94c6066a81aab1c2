// Text as it stands inside XML. The core's XML reader hands over text, attribute values and
// names exactly as written, so the serialisation layer escapes on the way out and decodes on
// the way in.
//
//     std::string text = XMLEscape::EscapeText("a < b & c");    // "a &lt; b &amp; c"
//     std::string back;
//     bool ok = XMLEscape::Unescape(text, back, error);        // "a < b & c"
//
// Names are a separate matter: reflected names such as "Vector3<float>" or "unsigned int"
// are not XML names, so names are encoded with "_xHHHH_" for each character that may not
// stand where it is (a "_" that would read as such an escape is encoded too).
#pragma once

#include "serial/Export.h"

#include <string>
#include <string_view>

namespace KIV::Serial
{

class KIV_SERIAL_API XMLEscape
{
public:
    // &, <, > and both quotes become entities; a carriage return becomes "&#13;" so that
    // readers that fold line ends give it back.
    static std::string EscapeText(std::string_view text);
    // As EscapeText, and tab and line feed become "&#9;" and "&#10;": readers fold white
    // space in attribute values to blanks.
    static std::string EscapeAttribute(std::string_view text);

    // Decodes the five named entities and decimal or hexadecimal character references (as
    // UTF-8). False for any other "&" sequence, an unterminated one, or a reference to a
    // character XML cannot hold; error then says which, and out is unspecified.
    static bool Unescape(std::string_view text, std::string& out, std::string& error);

    // A name that every XML reader takes as the given text, and back. An empty name stays
    // empty (no element can carry it).
    static std::string EncodeName(std::string_view name);
    static std::string DecodeName(std::string_view name);

private:
    XMLEscape() = delete;
};

}
