// Text helpers of the core: the FNV-1 hash behind string interning, dictionaries and hash
// indexes; splitting, joining and trimming; URL encoding, Base64 and MD5; UTF-8 and UCS-2
// conversion; a command-line option parser; and a case-insensitive ordering.
//
//     std::vector<KIV::Core::String> items;
//     KIV::Core::StringUtilities::ExpandString(items, "a, 'b, c', d", ',');  // a | b, c | d
//     KIV::Core::String digest = KIV::Core::StringUtilities::MD5Hash("settler");
//
// Functions that write into a caller's buffer take its size and fail rather than overrun it.
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <vector>

namespace KIV::Core
{

class KIV_CORE_API StringUtilities
{
public:
    // The state of one GetOpt parse. Start a parse with a fresh state.
    struct ArgumentState
    {
        int index = 1;                   // the next argument to look at
        char option = 0;                 // the option character last found
        char* argument = nullptr;        // that option's argument, or null
        bool reportErrors = true;        // write errors to standard error
        const char* position = nullptr;  // inside the current argument; null between arguments
    };

    // Orders strings ignoring ASCII case.
    struct KIV_CORE_API StringComparei
    {
        bool operator()(const StringBase<char>& a, const StringBase<char>& b) const;
    };

    // --- Hashing ---

    // 32-bit FNV-1 starting from 0 (not the usual offset basis): h = h * 16777619, then
    // h ^= byte. A negative length hashes up to the zero byte.
    static unsigned FNVHash(const char* data, int length);
    // The RFC 1321 digest of the characters up to the first zero byte, in lower-case hex.
    static StringBase<char> MD5Hash(const StringBase<char>& text);

    // --- Splitting, joining, trimming ---

    // Appends the items of text split at delimiter. Items are trimmed of white space; an item
    // that opens with a double quote or an apostrophe runs to the matching quote (a quote
    // after a backslash does not close it) and keeps its blanks and delimiters. A leading or
    // inner empty item is kept, a trailing one is not: "a,,b," gives a, "" and b.
    static void ExpandString(std::vector<StringBase<char>>& out, const StringBase<char>& text, char delimiter);
    // Appends the items to out with the delimiter between them (none for a zero delimiter).
    static void JoinString(StringBase<char>& out, const std::vector<StringBase<char>>& items, char delimiter);
    // A copy without leading and trailing blanks, tabs, carriage returns and line feeds.
    static StringBase<char> StripWhitespace(const StringBase<char>& text);

    // --- URL encoding ---

    // Appends the form encoding of the bytes: blank as "+", letters, digits, "-", "." and "_"
    // unchanged, everything else as "%XX".
    static bool URLEncode(const char* data, unsigned length, StringBase<char>& out);
    // Decodes "+" and "%XX" into out, writing at most size bytes and no terminator. Returns
    // false when the decoded text does not fit; written (when given) receives the byte count
    // written either way.
    static bool URLDecode(const StringBase<char>& text, char* out, unsigned size, unsigned* written = nullptr);

    // --- Base64 (RFC 4648) ---

    // Replaces out with the encoding of the bytes, "=" padded, without line breaks.
    static bool Base64Encode(const char* data, unsigned length, StringBase<char>& out);
    // Decodes into out, at most size bytes, and reports the byte count in written. Stops with
    // true at the end of the text, a carriage return or padding (an empty text is the encoding
    // of no bytes); false on any other character or when the bytes do not fit. The form to use
    // for text from outside.
    static bool Base64Decode(const StringBase<char>& text, char* out, unsigned size, unsigned& written);
    // As above without the count; a size of 0 means the caller guarantees room for every byte.
    static bool Base64Decode(const StringBase<char>& text, char* out, unsigned size);

    // --- UTF-8 and UCS-2 ---

    // Appends the UTF-8 form of count units. Byte-order marks and zero units are skipped; a
    // surrogate unit ends the conversion with false, keeping what was appended.
    static bool UCS2toUTF8(const unsigned short* data, int count, StringBase<char>& out);
    static bool UCS2toUTF8(const std::vector<unsigned short>& data, StringBase<char>& out);
    // Appends the UCS-2 units of the text and a terminating 0 unit. A leading byte-order mark
    // is skipped, code points above 0xFFFF are dropped; malformed or overlong sequences and
    // surrogate code points give false, keeping the units appended before them.
    static bool UTF8toUCS2(const StringBase<char>& text, std::vector<unsigned short>& out);

    // --- Command line ---

    // The next option character of argv as the traditional getopt finds it: '?' for an unknown
    // option or a missing argument (with a message on standard error when the state asks for
    // it), -1 at the first non-option, a lone "-", or after "--". An option followed by ":"
    // in options takes an argument, found in state.argument.
    static int GetOpt(int argc, char* const argv[], const char* options, ArgumentState& state);

private:
    // Makes out a private string of length characters (terminated, contents undefined) and
    // returns its buffer for writing.
    static char* PrepareForWriting(StringBase<char>& out, unsigned length);

    StringUtilities() = delete;
};

}
