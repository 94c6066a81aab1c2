/*
 * Turns plain text into the form it needs inside XML and back again, keeping no state between
 * calls. Text and attribute output share one switch over the bytes and differ only in how tab and
 * line feed are treated, while decoding jumps from one "&" to the next. Names take a separate
 * route through "_xHHHH_" escapes, and a single recogniser serves both encoder and decoder, so the
 * two agree on what counts as an escape. Code points met while decoding become UTF-8 in a shared
 * helper.
 */
#include "serial/XMLEscape.h"

#include "core/Math.h"

#include <algorithm>
#include <cstdio>

namespace KIV::Serial
{

namespace
{

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass without a check of which
// character they form. A colon is not accepted, so "a:b" is encoded as "a_x003A_b".
bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameCharacter(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "_xHHHH_" at position: the code, or -1.
long NameEscapeAt(std::string_view name, std::size_t position)
{
    // An escape is exactly seven bytes; the length test comes first so that the fixed offsets
    // below stay inside the view.
    if (position + 7 > name.size() || name[position] != '_' || name[position + 1] != 'x' ||
        name[position + 6] != '_') {
        return -1;
    }
    long code = 0;
    for (std::size_t i = position + 2; i < position + 6; ++i) {
        const int digit = KIV::Core::Math::HexToDecimal(name[i]);
        if (digit < 0) {
            return -1;
        }
        // Four digits give at most 0xFFFF, so a real code never collides with -1. "_x003C_" gives
        // 3 * 16 + 12 = 60, the code of "<".
        code = code * 16 + digit;
    }
    return code;
}

// The lead byte carries the top bits and each following byte six more: 0x20AC becomes 0xE2 0x82
// 0xAC. The range is not checked here; that is up to the caller.
void AppendUTF8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendReference(std::string& out, unsigned char c)
{
    // The longest reference asked for is "&#127;", six characters and the terminator.
    char reference[8];
    std::snprintf(reference, sizeof(reference), "&#%u;", static_cast<unsigned>(c));
    out += reference;
}

std::string Escape(std::string_view text, bool attribute)
{
    std::string out;
    // The extra eighth is only a guess at the growth; the string still grows when more is escaped.
    out.reserve(text.size() + text.size() / 8);
    for (char character : text) {
        // Where char is signed, a UTF-8 byte would be negative and pass for a control character in
        // the c < 0x20 test below.
        const unsigned char c = static_cast<unsigned char>(character);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t':
        case '\n':
            if (attribute) {
                AppendReference(out, c);
            } else {
                out += character;
            }
            break;
        default:
            // Other control characters have no literal form that every reader keeps.
            if (c < 0x20 || c == 0x7F) {
                AppendReference(out, c);
            } else {
                out += character;
            }
        }
    }
    return out;
}

}

std::string XMLEscape::EscapeText(std::string_view text)
{
    return Escape(text, false);
}

std::string XMLEscape::EscapeAttribute(std::string_view text)
{
    return Escape(text, true);
}

bool XMLEscape::Unescape(std::string_view text, std::string& out, std::string& error)
{
    // Cleared before text is read, so text must not be a view of out itself.
    out.clear();
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // Entity names are short; anything longer than a reference can be is not one.
        const std::size_t end = text.find(';', amp + 1);
        // The longest plain reference, "&#x10FFFF;", has its ";" nine places after the "&". The
        // limit keeps a stray "&" from pairing with a ";" far along in the text.
        if (end == std::string_view::npos || end - amp > 12) {
            error = "unterminated reference '" + std::string(text.substr(amp, std::min<std::size_t>(12, text.size() - amp))) + "'";
            return false;
        }
        const std::string_view entity = text.substr(amp + 1, end - amp - 1);
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (!entity.empty() && entity[0] == '#') {
            // Only a lower-case "x" marks hexadecimal, as in XML itself; "&#X41;" fails on the "X"
            // as a decimal digit.
            const bool hex = entity.size() > 1 && entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            unsigned long code = 0;
            bool valid = !digits.empty();
            for (char digit : digits) {
                const int value = hex ? KIV::Core::Math::HexToDecimal(digit)
                                      : (digit >= '0' && digit <= '9' ? digit - '0' : -1);
                if (value < 0) {
                    valid = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
            }
            // Control characters are taken (this layer writes them as references); what no
            // encoding can hold is not.
            if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                error = "bad character reference '&" + std::string(entity) + ";'";
                return false;
            }
            AppendUTF8(out, code);
        } else {
            error = "unknown entity '&" + std::string(entity) + ";'";
            return false;
        }
        // Going on behind the ";" means decoded output is never scanned again: "&amp;lt;" gives
        // "&lt;", not "<".
        i = end + 1;
    }
    return true;
}

std::string XMLEscape::EncodeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Digits, "-" and "." may follow but not lead, so "3D" becomes "_x0033_D" while "D3" stays
        // as it is.
        const bool fits = i == 0 ? IsNameStart(c) : IsNameCharacter(c);
        // A name holding "_x0041_" gets its first "_" escaped, giving "_x005F_x0041_"; otherwise
        // decoding would turn it into "A".
        if (fits && NameEscapeAt(name, i) < 0) {
            out += name[i];
        } else {
            char escape[8];
            // Seven characters and the terminator fill the buffer exactly, since a byte needs no
            // more than the four digits.
            std::snprintf(escape, sizeof(escape), "_x%04X_", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

std::string XMLEscape::DecodeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const long code = NameEscapeAt(name, i);
        if (code >= 0) {
            // The encoder escapes ASCII only; a wider code is a character another writer
            // escaped.
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else {
                AppendUTF8(out, static_cast<unsigned long>(code));
            }
            // Skips the closing "_" too, so it cannot open another escape.
            i += 7;
        } else {
            out += name[i];
            ++i;
        }
    }
    return out;
}

}
