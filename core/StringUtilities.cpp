// Text helpers: hashing, splitting, URL and Base64 encodings, MD5, UTF-8 and UCS-2, options.
#include "core/StringUtilities.h"

#include "core/Math.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>  // Required for: the SSSE3 Base64 decoder, chosen when the processor has it
#endif

namespace KIV::Core
{

namespace
{

const char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for alphabet characters, -1 for everything else (the zero byte included).
struct Base64Table
{
    signed char values[256];

    constexpr Base64Table() : values()
    {
        for (int i = 0; i < 256; ++i) {
            values[i] = -1;
        }
        for (int i = 0; i < 64; ++i) {
            values[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<signed char>(i);
        }
    }
};
constexpr Base64Table BASE64_VALUES;

// A character's value already shifted into its place in a 24-bit group, one table per place,
// so that one OR of four look-ups decodes a group; any character outside the alphabet
// (padding, the terminator, a carriage return) sets INVALID_GROUP.
const std::uint32_t INVALID_GROUP = 0x01000000u;
struct Base64GroupTables
{
    std::uint32_t place[4][256];

    constexpr Base64GroupTables() : place()
    {
        for (int c = 0; c < 256; ++c) {
            const int value = BASE64_VALUES.values[c];
            for (int k = 0; k < 4; ++k) {
                place[k][c] = value < 0 ? INVALID_GROUP : std::uint32_t(value) << (18 - 6 * k);
            }
        }
    }
};
constexpr Base64GroupTables BASE64_GROUPS;

// Two output characters per look-up: the alphabet pairs for every 12-bit value.
struct Base64PairTable
{
    char pairs[4096][2];

    constexpr Base64PairTable() : pairs()
    {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = BASE64_ALPHABET[i >> 6];
            pairs[i][1] = BASE64_ALPHABET[i & 63];
        }
    }
};
constexpr Base64PairTable BASE64_PAIRS;

// A scratch buffer on the stack for short results, on the heap for long ones.
class ScratchBuffer
{
public:
    explicit ScratchBuffer(std::size_t size)
    {
        if (size > sizeof(local)) {
            heap.reset(new char[size]);
        }
    }
    char* Data() { return heap ? heap.get() : local; }

private:
    char local[512];
    std::unique_ptr<char[]> heap;
};

// --- MD5 (RFC 1321) ---

struct MD5Context
{
    std::uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
};

inline std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t LoadLittleEndian(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The four auxiliary functions in forms that keep the word just computed (x, the step's b)
// off as much of the arithmetic as they can. G's two halves never share a bit, so they can be
// added: the half without x joins the sum while x is still being made.
#define KIV_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define KIV_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KIV_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define KIV_MD5_STEP(f, a, b, c, d, x, t, s) \
    a += f(b, c, d) + (x) + (t);             \
    a = RotateLeft(a, s) + (b);
#define KIV_MD5_STEP_G(a, b, c, d, x, t, s) \
    a += ((c) & ~(d)) + (x) + (t);          \
    a += (b) & (d);                         \
    a = RotateLeft(a, s) + (b);

void MD5Blocks(MD5Context& context, const unsigned char* data, std::size_t blocks)
{
    std::uint32_t a = context.state[0];
    std::uint32_t b = context.state[1];
    std::uint32_t c = context.state[2];
    std::uint32_t d = context.state[3];
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = LoadLittleEndian(data + 4 * i);
        }
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        KIV_MD5_STEP(KIV_MD5_F, a, b, c, d, x[0], 0xd76aa478u, 7)
        KIV_MD5_STEP(KIV_MD5_F, d, a, b, c, x[1], 0xe8c7b756u, 12)
        KIV_MD5_STEP(KIV_MD5_F, c, d, a, b, x[2], 0x242070dbu, 17)
        KIV_MD5_STEP(KIV_MD5_F, b, c, d, a, x[3], 0xc1bdceeeu, 22)
        KIV_MD5_STEP(KIV_MD5_F, a, b, c, d, x[4], 0xf57c0fafu, 7)
        KIV_MD5_STEP(KIV_MD5_F, d, a, b, c, x[5], 0x4787c62au, 12)
        KIV_MD5_STEP(KIV_MD5_F, c, d, a, b, x[6], 0xa8304613u, 17)
        KIV_MD5_STEP(KIV_MD5_F, b, c, d, a, x[7], 0xfd469501u, 22)
        KIV_MD5_STEP(KIV_MD5_F, a, b, c, d, x[8], 0x698098d8u, 7)
        KIV_MD5_STEP(KIV_MD5_F, d, a, b, c, x[9], 0x8b44f7afu, 12)
        KIV_MD5_STEP(KIV_MD5_F, c, d, a, b, x[10], 0xffff5bb1u, 17)
        KIV_MD5_STEP(KIV_MD5_F, b, c, d, a, x[11], 0x895cd7beu, 22)
        KIV_MD5_STEP(KIV_MD5_F, a, b, c, d, x[12], 0x6b901122u, 7)
        KIV_MD5_STEP(KIV_MD5_F, d, a, b, c, x[13], 0xfd987193u, 12)
        KIV_MD5_STEP(KIV_MD5_F, c, d, a, b, x[14], 0xa679438eu, 17)
        KIV_MD5_STEP(KIV_MD5_F, b, c, d, a, x[15], 0x49b40821u, 22)

        KIV_MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562u, 5)
        KIV_MD5_STEP_G(d, a, b, c, x[6], 0xc040b340u, 9)
        KIV_MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51u, 14)
        KIV_MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aau, 20)
        KIV_MD5_STEP_G(a, b, c, d, x[5], 0xd62f105du, 5)
        KIV_MD5_STEP_G(d, a, b, c, x[10], 0x02441453u, 9)
        KIV_MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681u, 14)
        KIV_MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20)
        KIV_MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6u, 5)
        KIV_MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6u, 9)
        KIV_MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87u, 14)
        KIV_MD5_STEP_G(b, c, d, a, x[8], 0x455a14edu, 20)
        KIV_MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905u, 5)
        KIV_MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8u, 9)
        KIV_MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9u, 14)
        KIV_MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8au, 20)

        KIV_MD5_STEP(KIV_MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4)
        KIV_MD5_STEP(KIV_MD5_H, d, a, b, c, x[8], 0x8771f681u, 11)
        KIV_MD5_STEP(KIV_MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16)
        KIV_MD5_STEP(KIV_MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23)
        KIV_MD5_STEP(KIV_MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4)
        KIV_MD5_STEP(KIV_MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11)
        KIV_MD5_STEP(KIV_MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16)
        KIV_MD5_STEP(KIV_MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23)
        KIV_MD5_STEP(KIV_MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4)
        KIV_MD5_STEP(KIV_MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11)
        KIV_MD5_STEP(KIV_MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16)
        KIV_MD5_STEP(KIV_MD5_H, b, c, d, a, x[6], 0x04881d05u, 23)
        KIV_MD5_STEP(KIV_MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4)
        KIV_MD5_STEP(KIV_MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11)
        KIV_MD5_STEP(KIV_MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16)
        KIV_MD5_STEP(KIV_MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23)

        KIV_MD5_STEP(KIV_MD5_I, a, b, c, d, x[0], 0xf4292244u, 6)
        KIV_MD5_STEP(KIV_MD5_I, d, a, b, c, x[7], 0x432aff97u, 10)
        KIV_MD5_STEP(KIV_MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15)
        KIV_MD5_STEP(KIV_MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21)
        KIV_MD5_STEP(KIV_MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6)
        KIV_MD5_STEP(KIV_MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10)
        KIV_MD5_STEP(KIV_MD5_I, c, d, a, b, x[10], 0xffeff47du, 15)
        KIV_MD5_STEP(KIV_MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21)
        KIV_MD5_STEP(KIV_MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6)
        KIV_MD5_STEP(KIV_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10)
        KIV_MD5_STEP(KIV_MD5_I, c, d, a, b, x[6], 0xa3014314u, 15)
        KIV_MD5_STEP(KIV_MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21)
        KIV_MD5_STEP(KIV_MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6)
        KIV_MD5_STEP(KIV_MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10)
        KIV_MD5_STEP(KIV_MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15)
        KIV_MD5_STEP(KIV_MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    context.state[0] = a;
    context.state[1] = b;
    context.state[2] = c;
    context.state[3] = d;
}

#undef KIV_MD5_F
#undef KIV_MD5_STEP_G
#undef KIV_MD5_H
#undef KIV_MD5_I
#undef KIV_MD5_STEP

// Writes the code point's UTF-8 bytes behind out; returns the new end.
char* PutUTF8(char* out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = char(0xC0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = char(0xE0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    }
    return out;
}

}

char* StringUtilities::PrepareForWriting(StringBase<char>& out, unsigned length)
{
    if (out.handle) {
        out.Release();
    }
    // A private buffer is kept when it is large enough, so repeated output reuses it.
    out.value = StringStorage::ReallocString(out.value, out.length, length, 1);
    out.value[length] = '\0';
    out.length = length;
    return out.value;
}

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

StringBase<char> StringUtilities::MD5Hash(const StringBase<char>& text)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.CString());
    const std::size_t length = std::strlen(text.CString());

    MD5Context context;
    const std::size_t whole = length / 64;
    MD5Blocks(context, data, whole);

    // The tail, the 0x80 marker, zeros and the bit count fill one or two last blocks.
    unsigned char last[128] = {};
    const std::size_t rest = length - whole * 64;
    std::memcpy(last, data + whole * 64, rest);
    last[rest] = 0x80;
    const std::size_t lastSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) {
        last[lastSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    MD5Blocks(context, last, lastSize / 64);

    char digest[33];
    for (int i = 0; i < 16; ++i) {
        const unsigned byte = (context.state[i / 4] >> (8 * (i % 4))) & 0xFF;
        digest[2 * i] = "0123456789abcdef"[byte >> 4];
        digest[2 * i + 1] = "0123456789abcdef"[byte & 15];
    }
    return StringBase<char>(digest, digest + 32);
}

void StringUtilities::ExpandString(std::vector<StringBase<char>>& out, const StringBase<char>& text, char delimiter)
{
    const char* characters = text.CString();
    const unsigned length = text.Length();
    const unsigned none = StringBase<char>::npos;

    unsigned first = none;  // first and last content character of the current item
    unsigned last = none;
    char quote = 0;         // the open quote, or 0 outside quotes
    auto finishItem = [&]() {
        if (first == none) {
            out.emplace_back();
        } else {
            out.emplace_back(characters + first, characters + last + 1);
        }
        first = last = none;
    };

    for (unsigned i = 0; i < length; ++i) {
        const char c = characters[i];
        if (quote) {
            if (c == quote && characters[i - 1] != '\\') {
                quote = 0;
                continue;
            }
        } else if (first == none && (c == '"' || c == '\'')) {
            quote = c;
            continue;
        } else if (c == delimiter) {
            finishItem();
            continue;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (first == none) {
            first = i;
        }
        last = i;
    }
    if (first != none) {
        finishItem();
    }
}

void StringUtilities::JoinString(StringBase<char>& out, const std::vector<StringBase<char>>& items, char delimiter)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && delimiter) {
            out.Append(delimiter);
        }
        out.Append(items[i].CString(), unsigned(std::strlen(items[i].CString())));
    }
}

StringBase<char> StringUtilities::StripWhitespace(const StringBase<char>& text)
{
    auto isStripped = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* characters = text.CString();
    unsigned begin = 0;
    unsigned end = text.Length();
    while (begin < end && isStripped(characters[begin])) {
        ++begin;
    }
    while (end > begin && isStripped(characters[end - 1])) {
        --end;
    }
    if (begin == 0 && end == text.Length()) {
        return text;
    }
    return StringBase<char>(characters + begin, characters + end);
}

bool StringUtilities::URLEncode(const char* data, unsigned length, StringBase<char>& out)
{
    ScratchBuffer scratch(std::size_t(length) * 3);
    char* encoded = scratch.Data();
    char* end = encoded;
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == ' ') {
            *end++ = '+';
        } else if (std::isalnum(c) && c < 0x80) {
            *end++ = char(c);
        } else if (c == '-' || c == '.' || c == '_') {
            *end++ = char(c);
        } else {
            *end++ = '%';
            *end++ = HEX_DIGITS[c >> 4];
            *end++ = HEX_DIGITS[c & 15];
        }
    }
    out.Append(encoded, unsigned(end - encoded));
    return true;
}

bool StringUtilities::URLDecode(const StringBase<char>& text, char* out, unsigned size, unsigned* written)
{
    const char* characters = text.CString();
    const unsigned length = text.Length();
    unsigned count = 0;
    bool fits = true;
    for (unsigned i = 0; i < length;) {
        char byte = characters[i];
        if (byte == '+') {
            byte = ' ';
            ++i;
        } else if (byte == '%' && i + 2 < length && Math::HexToDecimal(characters[i + 1]) >= 0 && Math::HexToDecimal(characters[i + 2]) >= 0) {
            byte = char(Math::HexToDecimal(characters[i + 1]) * 16 + Math::HexToDecimal(characters[i + 2]));
            i += 3;
        } else {
            ++i;
        }
        if (count >= size) {
            fits = false;
            break;
        }
        out[count++] = byte;
    }
    if (written) {
        *written = count;
    }
    return fits;
}

namespace
{

#if defined(__x86_64__)
// Twelve bytes (four groups) into sixteen characters a step, while sixteen bytes can be read.
// Each group's bytes are spread over a 32-bit lane, two multiplies shift its four 6-bit values
// into a byte each, and an offset looked up by the value's range (upper and lower case,
// digits, '+', '/') turns each into its character. Returns how many bytes were encoded.
__attribute__((target("ssse3"))) unsigned EncodeBase64Blocks(const unsigned char* bytes, unsigned length, char* out)
{
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i highMask = _mm_set1_epi32(0x0FC0FC00);
    const __m128i highShift = _mm_set1_epi32(0x04000040);  // value 0 down by 10 bits, value 2 by 6
    const __m128i lowMask = _mm_set1_epi32(0x003F03F0);
    const __m128i lowShift = _mm_set1_epi32(0x01000010);  // value 1 up by 4 bits, value 3 by 8
    // The offset from a value to its character, by range: 13 for 0-25 (capitals), 0 for
    // 26-51 (small letters), 1-10 for 52-61 (digits), 11 for 62 and 12 for 63.
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    unsigned i = 0;
    for (; i + 16 <= length; i += 12) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, highMask), highShift);
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, lowMask), lowShift);
        const __m128i values = _mm_or_si128(high, low);
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        const __m128i characters = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters);
        out += 16;
    }
    return i;
}
#endif

}

bool StringUtilities::Base64Encode(const char* data, unsigned length, StringBase<char>& out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned encodedLength = (length + 2) / 3 * 4;
    if (encodedLength == 0) {
        out.Clear();
        return true;
    }
    char* end = PrepareForWriting(out, encodedLength);

    unsigned i = 0;
#if defined(__x86_64__)
    if (length >= 16 && __builtin_cpu_supports("ssse3")) {
        i = EncodeBase64Blocks(bytes, length, end);
        end += i / 3 * 4;
    }
#endif
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        std::memcpy(end, BASE64_PAIRS.pairs[group >> 12], 2);
        std::memcpy(end + 2, BASE64_PAIRS.pairs[group & 0xFFF], 2);
        end += 4;
    }
    if (i < length) {
        const bool two = i + 1 < length;
        const std::uint32_t group = (std::uint32_t(bytes[i]) << 16) | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0);
        end[0] = BASE64_ALPHABET[group >> 18];
        end[1] = BASE64_ALPHABET[(group >> 12) & 63];
        end[2] = two ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        end[3] = '=';
        end += 4;
    }
    return true;
}

namespace
{

#if defined(__x86_64__)
// Four groups (sixteen characters) a step, while a group follows them and twelve bytes fit.
// The classes of a character's two nibbles flag anything outside the alphabet (padding, the
// terminator, a carriage return, bytes above 0x7F) and end the blocks there; an offset chosen
// by the high nibble turns the rest into their values, and two multiply-adds pack each group
// into its three bytes. Returns true when the text ends (zero byte or carriage return) right
// behind a block; p and count are moved past what was decoded.
__attribute__((target("ssse3"))) bool DecodeBase64Blocks(const unsigned char*& p, const unsigned char* end,
                                                         unsigned char* bytes, unsigned& count, bool limited,
                                                         unsigned size)
{
    const __m128i lowClasses = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highClasses = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                              0x10, 0x10, 0x10, 0x10);
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i pairWeights = _mm_set1_epi32(0x01400140);
    const __m128i groupWeights = _mm_set1_epi32(0x00011000);
    const __m128i byteOrder = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();

    unsigned n = count;
    while (end - p >= 20 && (!limited || n + 12 <= size)) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
        const __m128i classes = _mm_and_si128(_mm_shuffle_epi8(lowClasses, _mm_and_si128(text, nibble)),
                                              _mm_shuffle_epi8(highClasses, high));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, zero)) != 0xFFFF) {
            break;
        }
        // "/" shares its high nibble with "+" and takes the offset just before it.
        const __m128i values = _mm_add_epi8(text, _mm_shuffle_epi8(offsets, _mm_add_epi8(_mm_cmpeq_epi8(text, slash), high)));
        const __m128i groups = _mm_madd_epi16(_mm_maddubs_epi16(values, pairWeights), groupWeights);
        const __m128i packed = _mm_shuffle_epi8(groups, byteOrder);
        // Twelve bytes exactly: nothing is written past them.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + n), packed);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        std::memcpy(bytes + n + 8, &last, 4);
        n += 12;
        p += 16;
        if (p[0] == '\0' || p[0] == '\r') {
            count = n;
            return true;
        }
    }
    count = n;
    return false;
}
#endif

// Decodes the text; a limit of 0 with bounded false means no limit.
bool DecodeBase64(const StringBase<char>& text, char* out, unsigned size, bool bounded, unsigned& written)
{
    written = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.CString());
    if (p[0] == '+' && p[1] == ' ') {
        p += 2;
    }
    // The empty text is the encoding of no bytes (RFC 4648), as Base64Encode writes it.
    if (p[0] == '\0' || p[0] == '\r') {
        return true;
    }
    const signed char* values = BASE64_VALUES.values;
    const std::uint32_t (*place)[256] = BASE64_GROUPS.place;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    const bool limited = bounded || size != 0;
    // The count lives in a local: the caller's written may alias the output bytes, and every
    // store would otherwise reload it. It is handed back on each way out.
    unsigned count = 0;

    const unsigned char* end = reinterpret_cast<const unsigned char*>(text.CString()) + text.Length();

    // Whole groups with a group behind them, while the bytes fit: one check per group, four
    // groups a step where the processor can, then two, then one. Anything unusual (padding,
    // the end, a bad character) goes to the careful loop below.
#if defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3") && DecodeBase64Blocks(p, end, bytes, count, limited, size)) {
        written = count;
        return true;
    }
#endif
    while (end - p >= 12 && (!limited || count + 6 <= size)) {
        const std::uint32_t first = place[0][p[0]] | place[1][p[1]] | place[2][p[2]] | place[3][p[3]];
        const std::uint32_t second = place[0][p[4]] | place[1][p[5]] | place[2][p[6]] | place[3][p[7]];
        if ((first | second) & INVALID_GROUP) {
            break;
        }
        // Six bytes exactly: nothing is written past them, even when the caller gave no size.
        const std::uint64_t bigEndian = __builtin_bswap64((std::uint64_t(first) << 40) | (std::uint64_t(second) << 16));
        std::memcpy(bytes + count, &bigEndian, 6);
        count += 6;
        if (p[8] == '\0' || p[8] == '\r') {
            written = count;
            return true;
        }
        p += 8;
    }

    while (end - p >= 8 && (!limited || count + 3 <= size)) {
        const std::uint32_t group = place[0][p[0]] | place[1][p[1]] | place[2][p[2]] | place[3][p[3]];
        if (group & INVALID_GROUP) {
            break;
        }
        if (limited && count + 4 <= size) {
            // One four-byte store; its last byte is overwritten by the next group or unused.
            const std::uint32_t bigEndian = __builtin_bswap32(group << 8);
            std::memcpy(bytes + count, &bigEndian, 4);
        } else {
            bytes[count] = static_cast<unsigned char>(group >> 16);
            bytes[count + 1] = static_cast<unsigned char>(group >> 8);
            bytes[count + 2] = static_cast<unsigned char>(group);
        }
        count += 3;
        if (p[4] == '\0' || p[4] == '\r') {
            written = count;
            return true;
        }
        p += 4;
    }

    for (;;) {
        written = count;
        // Each character is looked at only when the one before it was valid, so a group cut
        // short by the terminator never reads past it.
        const int v0 = values[p[0]];
        if (v0 < 0) {
            return false;
        }
        const int v1 = values[p[1]];
        if (v1 < 0) {
            return false;
        }
        const int v2 = values[p[2]];
        if (v2 < 0 && p[2] != '=') {
            return false;
        }
        const int v3 = values[p[3]];
        if (v3 < 0 && p[3] != '=') {
            return false;
        }
        // Padding only at the end of a group: "x=" cannot be followed by data.
        if (p[2] == '=' && p[3] != '=') {
            return false;
        }
        const unsigned taken = p[2] == '=' ? 1 : (p[3] == '=' ? 2 : 3);
        if (limited && count + taken > size) {
            return false;
        }
        const std::uint32_t group = (std::uint32_t(v0) << 18) | (std::uint32_t(v1) << 12) | (std::uint32_t(v2 & 63) << 6)
                                    | std::uint32_t(v3 & 63);
        bytes[count] = static_cast<unsigned char>(group >> 16);
        if (taken > 1) {
            bytes[count + 1] = static_cast<unsigned char>(group >> 8);
        }
        if (taken > 2) {
            bytes[count + 2] = static_cast<unsigned char>(group);
        }
        count += taken;
        if (taken < 3 || p[4] == '\0' || p[4] == '\r') {
            written = count;
            return true;
        }
        p += 4;
    }
}

}

bool StringUtilities::Base64Decode(const StringBase<char>& text, char* out, unsigned size, unsigned& written)
{
    return DecodeBase64(text, out, size, true, written);
}

bool StringUtilities::Base64Decode(const StringBase<char>& text, char* out, unsigned size)
{
    unsigned written = 0;
    return DecodeBase64(text, out, size, false, written);
}

bool StringUtilities::UCS2toUTF8(const unsigned short* data, int count, StringBase<char>& out)
{
    if (count <= 0) {
        return true;
    }
    ScratchBuffer scratch(std::size_t(count) * 3);
    char* encoded = scratch.Data();
    char* end = encoded;
    bool valid = true;
    for (int i = 0; i < count; ++i) {
        const unsigned unit = data[i];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            valid = false;
            break;
        }
        if (unit == 0xFEFF || unit == 0) {
            continue;
        }
        end = PutUTF8(end, unit);
    }
    out.Append(encoded, unsigned(end - encoded));
    return valid;
}

bool StringUtilities::UCS2toUTF8(const std::vector<unsigned short>& data, StringBase<char>& out)
{
    return UCS2toUTF8(data.data(), int(data.size()), out);
}

bool StringUtilities::UTF8toUCS2(const StringBase<char>& text, std::vector<unsigned short>& out)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.CString());
    const unsigned length = text.Length();
    unsigned i = 0;
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        i = 3;
    }
    // The smallest code point each sequence length may carry; anything below is overlong.
    static const unsigned SMALLEST[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    while (i < length) {
        const unsigned lead = bytes[i];
        if (lead == 0xC0 || lead == 0xC1 || lead == 0xF5 || lead == 0xFF) {
            return false;
        }
        unsigned sequence;
        unsigned codePoint;
        if (lead < 0x80) {
            sequence = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            sequence = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            sequence = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            sequence = 4;
            codePoint = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            sequence = 5;
            codePoint = lead & 0x03;
        } else if ((lead & 0xFE) == 0xFC) {
            sequence = 6;
            codePoint = lead & 0x01;
        } else {
            return false;  // a continuation byte or 0xFE
        }
        if (sequence > length - i) {
            return false;
        }
        for (unsigned k = 1; k < sequence; ++k) {
            const unsigned continuation = bytes[i + k];
            if ((continuation & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        // Overlong forms would let one character hide behind another ("/" as E0 80 AF).
        if (codePoint < SMALLEST[sequence]) {
            return false;
        }
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            return false;
        }
        if (codePoint <= 0xFFFF) {
            out.push_back(static_cast<unsigned short>(codePoint));
        }
        i += sequence;
    }
    out.push_back(0);
    return true;
}

int StringUtilities::GetOpt(int argc, char* const argv[], const char* options, ArgumentState& state)
{
    if (!state.position || *state.position == '\0') {
        state.position = nullptr;
        if (state.index >= argc || argv[state.index][0] != '-' || argv[state.index][1] == '\0') {
            return -1;
        }
        if (argv[state.index][1] == '-') {
            ++state.index;
            return -1;
        }
        state.position = argv[state.index] + 1;
    }

    const char c = *state.position++;
    state.option = c;
    const char* known = c == ':' ? nullptr : std::strchr(options, c);
    if (!known) {
        if (*state.position == '\0') {
            ++state.index;
            state.position = nullptr;
        }
        if (state.reportErrors) {
            std::fprintf(stderr, "%s: illegal option -- %c\n", argv[0], c);
        }
        return '?';
    }

    if (known[1] != ':') {
        state.argument = nullptr;
        if (*state.position == '\0') {
            ++state.index;
            state.position = nullptr;
        }
        return c;
    }

    if (*state.position != '\0') {
        state.argument = const_cast<char*>(state.position);
    } else if (++state.index >= argc) {
        state.position = nullptr;
        if (state.reportErrors) {
            std::fprintf(stderr, "%s: option requires an argument -- %c\n", argv[0], c);
        }
        return '?';
    } else {
        state.argument = argv[state.index];
    }
    state.position = nullptr;
    ++state.index;
    return c;
}

bool StringUtilities::StringComparei::operator()(const StringBase<char>& a, const StringBase<char>& b) const
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.CString());
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.CString());
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : int(c); };
    for (;; ++x, ++y) {
        const int cx = lower(*x);
        const int cy = lower(*y);
        if (cx != cy || cx == 0) {
            return cx < cy;
        }
    }
}

}
