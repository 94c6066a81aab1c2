/*
 * Checks the text helpers mainly against outside references: published test vectors, values made
 * with Python, md5sum, base64 and iconv, and glibc's getopt running side by side. A typical test
 * walks a table and names the current row in a trace, so that a failure shows its input. Outputs
 * are often filled beforehand, which reveals whether a call appends or replaces and whether it
 * writes past its limit. Results are turned into standard strings with an explicit length, because
 * several calls write no terminator.
 */
#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <unistd.h>  // Required for: getopt, the reference for GetOpt

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace KIV::Core;
using SU = StringUtilities;

namespace
{

// Copies each item by its length, so that a zero byte inside it would not cut the comparison
// short.
std::vector<std::string> Items(const std::vector<String>& items)
{
    std::vector<std::string> result;
    for (const String& item : items) {
        result.emplace_back(item.CString(), item.Length());
    }
    return result;
}

std::string Bytes(const String& s)
{
    return std::string(s.CString(), s.Length());
}

// Takes two digits at a time, so "47" becomes the byte 0x47. An odd last digit is left out, and a
// pair that does not start with a hex digit makes std::stoi throw.
std::vector<unsigned char> FromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The text the md5sum reference values below were made from.
std::string Pattern(int length)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        // 7 and 26 have no common factor, so the text runs through the whole alphabet before it
        // repeats: a, h, o, v, c and so on. The digests below depend on exactly these characters.
        text += char('a' + (i * 7) % 26);
    }
    return text;
}

}

TEST(StringUtilities, UsageExample)
{
    std::vector<String> items;
    // The comma inside the quotes belongs to the item, and the quotes themselves are removed.
    SU::ExpandString(items, "a, 'b, c', d", ',');
    EXPECT_EQ(Items(items), (std::vector<std::string>{"a", "b, c", "d"}));

    String joined;
    SU::JoinString(joined, items, ';');
    EXPECT_STREQ(joined.CString(), "a;b, c;d");

    EXPECT_STREQ(SU::StripWhitespace("  cows\r\n").CString(), "cows");
    EXPECT_STREQ(SU::MD5Hash("abc").CString(), "900150983cd24fb0d6963f7d28e17f72");

    String form;
    SU::URLEncode("Jo & Co", 7, form);
    EXPECT_STREQ(form.CString(), "Jo+%26+Co");
    // The decoded bytes get no terminator, so the text is rebuilt from the buffer and the count.
    char decoded[16];
    unsigned written = 0;
    EXPECT_TRUE(SU::URLDecode(form, decoded, sizeof(decoded), &written));
    EXPECT_EQ(std::string(decoded, written), "Jo & Co");

    String encoded;
    SU::Base64Encode("settler", 7, encoded);
    // Seven bytes make two full groups and one single byte, whose group is filled up with two
    // padding characters.
    EXPECT_STREQ(encoded.CString(), "c2V0dGxlcg==");
    char bytes[16];
    EXPECT_TRUE(SU::Base64Decode(encoded, bytes, sizeof(bytes), written));
    EXPECT_EQ(std::string(bytes, written), "settler");

    std::vector<unsigned short> units;
    EXPECT_TRUE(SU::UTF8toUCS2("caf\xC3\xA9", units));
    // The bytes C3 A9 carry the bits 00011 and 101001, which join to 0xE9. A zero unit closes the
    // result.
    EXPECT_EQ(units, (std::vector<unsigned short>{'c', 'a', 'f', 0xE9, 0}));
    String utf8;
    EXPECT_TRUE(SU::UCS2toUTF8(units, utf8));
    // The closing zero in units leaves no byte behind in the UTF-8 text.
    EXPECT_STREQ(utf8.CString(), "caf\xC3\xA9");

    // In plain byte order "Cow" would come first, as "C" is 67 and "a" is 97. Ignoring case puts
    // "apple" first and lets "COW" find "Cow".
    std::map<String, int, SU::StringComparei> keys{{"Cow", 1}, {"apple", 2}};
    EXPECT_EQ(keys.count("COW"), 1u);
    EXPECT_STREQ(keys.begin()->first.CString(), "apple");
}

TEST(StringUtilities, FNVHash)
{
    struct Case
    {
        const char* data;
        // A length of -1 reads up to the terminator; otherwise exactly this many bytes are hashed.
        int length;
        unsigned hash;
    };
    // Reference values from the FNV-1 loop with start value 0, worked in Python.
    const Case cases[] = {
        {"", -1, 0u},        {"a", -1, 0x61u},        {"a", 1, 0x61u},          {"ab", -1, 0x610098D1u},
        {"abc", 2, 0x610098D1u}, {"abc", -1, 0x84F09160u}, {"settler", -1, 0x8D84554Du}, {"\xFF", 1, 0xFFu},
        {"abc", 0, 0u},
    };
    // For "ab" the first byte leaves 0x61. Multiplied by the FNV prime 0x01000193 that is
    // 0x610098B3, and combined with "b", 0x62, it gives 0x610098D1. The row with 0xFF shows that
    // bytes count as unsigned: sign extension would give 0xFFFFFFFF.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.data << "\" length " << c.length);
        EXPECT_EQ(SU::FNVHash(c.data, c.length), c.hash);
    }
    // A null pointer hashes like an empty text.
    EXPECT_EQ(SU::FNVHash(nullptr, -1), 0u);
}

TEST(StringUtilities, ExpandString)
{
    struct Case
    {
        const char* text;
        char delimiter;
        std::vector<std::string> items;
    };
    // Blanks around an unquoted item are removed, those inside quotes stay. A delimiter at the end
    // adds no empty item, but one at the start or two in a row do. Text made of blanks alone gives
    // no item, while blanks before a delimiter give an empty one. A backslash keeps the next quote
    // from closing the item and stays in the result. Quotes that do not open the item are ordinary
    // characters.
    const Case cases[] = {
        {"", ',', {}},
        {"a, b", ',', {"a", "b"}},
        {"a,,b,", ',', {"a", "", "b"}},
        {",a", ',', {"", "a"}},
        {"' x , y '", ',', {" x , y "}},
        {"   ", ',', {}},
        {" \t ,", ',', {""}},
        {"one  two , three", ',', {"one  two", "three"}},
        {"\"quoted, text\" , plain", ',', {"quoted, text", "plain"}},
        {"'it\\'s', x", ',', {"it\\'s", "x"}},
        {"a'b', c", ',', {"a'b'", "c"}},
        {"'', x", ',', {"", "x"}},
        {"key value  other", ' ', {"key", "value", "", "other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << '"');
        // The entry already present must survive, since new items are added behind it.
        std::vector<String> out{"kept"};
        SU::ExpandString(out, c.text, c.delimiter);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(Items(out), expected);
    }
}

TEST(StringUtilities, JoinAndStrip)
{
    String out("x=");
    // An empty item still takes its place between two delimiters, and the joined text goes behind
    // what the string already holds.
    SU::JoinString(out, {"a", "", "b"}, ',');
    EXPECT_STREQ(out.CString(), "x=a,,b");
    String plain;
    // A delimiter of 0 means none is written, rather than a zero byte between the items.
    SU::JoinString(plain, {"a", "b"}, 0);
    EXPECT_STREQ(plain.CString(), "ab");
    String none("same");
    // An empty list leaves the string untouched.
    SU::JoinString(none, {}, ',');
    EXPECT_STREQ(none.CString(), "same");

    struct Case
    {
        const char* text;
        const char* stripped;
    };
    // Spaces, tabs, carriage returns and line feeds are removed from both ends. A vertical tab
    // stays, so isspace would be too broad a test here.
    const Case cases[] = {{" \t\r\na b\n", "a b"}, {"ab", "ab"}, {"   ", ""}, {"", ""}, {"\va\v", "\va\v"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_STREQ(SU::StripWhitespace(c.text).CString(), c.stripped);
    }
}

TEST(StringUtilities, MD5MatchesTheReferenceSuite)
{
    struct Case
    {
        std::string text;
        const char* digest;
    };
    // MD5 adds one marker byte and an eight-byte length, then works in blocks of 64. A text of 55
    // bytes just fills one block, as 55 + 1 + 8 is 64, while 56 bytes need a second. Lengths 119
    // and 120 repeat that step one block later, and 63 to 65 surround the block size itself.
    const Case cases[] = {
        // RFC 1321, appendix A.5.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // md5sum, around the padding boundaries.
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {Pattern(55), "a423850901cc19bda820e14169e8a7ae"},
        {Pattern(56), "a6be95aef9ae896877681971e82c050d"},
        {Pattern(63), "6ab137c840ef42e0281dc86e4b9cbe3b"},
        {Pattern(64), "ce6e22000dda0f845d5f3e3600099e15"},
        {Pattern(65), "4f837f253924afeef88aea12e1a8e537"},
        {Pattern(119), "f7276e47af32f9d59574739bdc428eaf"},
        {Pattern(120), "3445203299c6a62212b8e4f4fe014ff2"},
        {Pattern(1000), "f508aa489132a4985042045dfee3cc2a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " characters");
        EXPECT_STREQ(SU::MD5Hash(c.text.c_str()).CString(), c.digest);
    }
    // Hashing stops at the first zero byte.
    const char withZero[] = {'a', 'b', 'c', '\0', 'd'};
    // The range constructor keeps all five bytes, so it is the hashing that stops, and the digest
    // is that of "abc".
    EXPECT_STREQ(SU::MD5Hash(String(withZero, withZero + 5)).CString(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(StringUtilities, URLEncodeMatchesFormEncoding)
{
    struct Case
    {
        // A std::string with a length, because the last row begins with a zero byte that would end
        // a plain C string.
        std::string data;
        const char* encoded;
    };
    // Python's urllib.parse.quote_plus(data, safe=''), with "~" written as "%7E".
    const Case cases[] = {
        {"a~b", "a%7Eb"},
        {" ", "+"},
        {"Hello World!", "Hello+World%21"},
        {"name=Jo & Co/50%", "name%3DJo+%26+Co%2F50%25"},
        {"\xC3\xA4\xC3\xB6\xE2\x82\xAC", "%C3%A4%C3%B6%E2%82%AC"},
        {" !\"#$%&'()*+,-./", "+%21%22%23%24%25%26%27%28%29%2A%2B%2C-.%2F"},
        {"A-Z_a.z~0", "A-Z_a.z%7E0"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        // The prefix must still be there afterwards, as the encoded text is appended.
        String out("k=");
        EXPECT_TRUE(SU::URLEncode(c.data.data(), unsigned(c.data.size()), out));
        EXPECT_EQ(Bytes(out), std::string("k=") + c.encoded);

        // One byte larger than the size passed to the decoder. That last byte must keep its mark.
        std::vector<char> decoded(c.data.size() + 1, '#');
        unsigned written = 0;
        EXPECT_TRUE(SU::URLDecode(String(c.encoded), decoded.data(), unsigned(c.data.size()), &written));
        EXPECT_EQ(std::string(decoded.data(), written), c.data);
        EXPECT_EQ(decoded[c.data.size()], '#');  // no terminator
    }
}

TEST(StringUtilities, URLDecodeEdges)
{
    struct Case
    {
        const char* text;
        const char* decoded;
    };
    // An escape without two hex digits behind it is copied as it stands, and digits of either case
    // are accepted. In "%%41" the first percent sign is followed by "%4", so it stays, and
    // decoding goes on with "%41", which is "A".
    const Case cases[] = {{"%4", "%4"}, {"%", "%"}, {"%zz1", "%zz1"}, {"%e9%C3", "\xE9\xC3"}, {"a+b%20c%7e", "a b c~"}, {"%%41", "%A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[32];
        unsigned written = 0;
        EXPECT_TRUE(SU::URLDecode(String(c.text), out, sizeof(out), &written));
        EXPECT_EQ(std::string(out, written), c.decoded);
    }
}

TEST(StringUtilities, URLDecodeFailsWhenTheTextDoesNotFit)
{
    char out[4] = {'#', '#', '#', '#'};
    // A value that no call here can produce, so the check shows that the count is set on failure
    // too.
    unsigned written = 99;
    // The text decodes to five bytes. The first three, "ab" and the space, are written before the
    // call fails, and the fourth byte of the buffer keeps its mark.
    EXPECT_FALSE(SU::URLDecode(String("ab%20cd"), out, 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(std::string(out, 4), "ab #");
    EXPECT_FALSE(SU::URLDecode(String("x"), out, 0, &written));
    EXPECT_EQ(written, 0u);
    // Nothing has to be written, so a size of 0 is enough here, unlike for "x" above.
    EXPECT_TRUE(SU::URLDecode(String(""), out, 0, &written));
    // An exact fit succeeds, and the pointer for the count may be left out.
    EXPECT_TRUE(SU::URLDecode(String("abc"), out, 3));
}

TEST(StringUtilities, Base64MatchesTheReferenceVectors)
{
    struct Case
    {
        std::string data;
        const char* encoded;
    };
    // One byte left over gives two characters and "==", two give three and "=". The bytes FF FE
    // split into the six-bit values 63, 63 and 56, which are "/", "/" and "4".
    const Case cases[] = {
        // RFC 4648, section 10.
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // Bytes above 0x7F, and 40 bytes (i * 37 + 11) mod 256 through base64(1).
        {"\xFF\xFE", "//4="},
        {[] {
             // The bytes start 11, 48, 85, 122, 159, so from the fifth on the row also holds
             // values that are negative in a signed char.
             std::string bytes;
             for (int i = 0; i < 40; ++i) {
                 bytes += char((i * 37 + 11) % 256);
             }
             return bytes;
         }(),
         "CzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrg=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        // The old text must be gone afterwards: this encoder replaces its output, where URLEncode
        // appends.
        String out("replaced");
        EXPECT_TRUE(SU::Base64Encode(c.data.data(), unsigned(c.data.size()), out));
        EXPECT_STREQ(out.CString(), c.encoded);
        // Exactly as large as the data, so each row also tests a perfect fit, including size 0 for
        // the empty text.
        std::vector<char> decoded(c.data.size());
        unsigned written = 0;
        EXPECT_TRUE(SU::Base64Decode(String(c.encoded), decoded.data(), unsigned(decoded.size()), written));
        EXPECT_EQ(std::string(decoded.data(), written), c.data);
    }
}

// Long inputs are encoded twelve bytes a step: every prefix of the bytes 0-255 that ends on a
// group must give that prefix of their encoding (coreutils' base64 -w0), and every length
// must come back whole through the decoder, wherever the steps stop.
TEST(StringUtilities, Base64EncodesEveryLengthOfALongInput)
{
    const std::string full =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
        "Tk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqb"
        "nJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
        "6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
    }
    // The upper bound is included, so the lengths run from 0 to the full 256.
    for (unsigned length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        String out;
        ASSERT_TRUE(SU::Base64Encode(bytes.data(), length, out));
        // Each group of three bytes that is begun gives four characters: 4 bytes are two groups
        // and give 8.
        ASSERT_EQ(out.Length(), (length + 2) / 3 * 4);
        // A length that ends inside a group is padded where the full text has data. Four bytes end
        // in "Aw==", but the full text has "AwQF" there, so the prefix comparison holds just for
        // whole groups and for the complete input.
        if (length % 3 == 0 || length == bytes.size()) {
            EXPECT_EQ(std::string(out.CString()), full.substr(0, out.Length()));
        }
        // The extra byte keeps the buffer from being empty at length 0.
        std::vector<char> decoded(length + 1);
        unsigned written = 0;
        EXPECT_TRUE(SU::Base64Decode(out, decoded.data(), unsigned(decoded.size()), written));
        EXPECT_EQ(std::string(decoded.data(), written), bytes.substr(0, length));
    }
}

TEST(StringUtilities, Base64DecodeEdges)
{
    struct Case
    {
        const char* text;
        unsigned size;
        bool result;
        // The expected text on success. In failing rows it describes the reason instead and is not
        // compared.
        const char* decoded;
    };
    // A leading "+ " is skipped. A carriage return between groups ends the text successfully, and
    // so does a padded group, whatever follows it. Padding is accepted at the end of a group, in
    // the last place or the last two; a group with fewer than four characters fails.
    const Case cases[] = {
        {"Zm9v", 2, false, "Zm9v needs three bytes"},
        {"Zm9v", 3, true, "foo"},
        {"+ Zm9v", 3, true, "foo"},
        {"Zm9v\rYmFy", 16, true, "foo"},
        {"Zm9vYmFy", 16, true, "foobar"},
        {"Zg==Zm9v", 16, true, "f"},
        {"Zm8=", 16, true, "fo"},
        {"", 16, true, ""},
        {"", 0, true, ""},
        {"+ ", 16, true, ""},
        {"\rZm9v", 16, true, ""},
        {"Zm9", 16, false, "a group cut short"},
        {"Zm9v\nYmFy", 16, false, "a line feed is no alphabet character"},
        {"Zm\xC3\xA9", 16, false, "a byte with the high bit"},
        {"=m9v", 16, false, "padding first"},
        {"Z=9v", 16, false, "padding second"},
        {"Zg=v", 16, false, "data behind padding"},
        {"Zm9v*", 16, false, "junk after a group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" into " << c.size << " bytes");
        char out[16];
        unsigned written = 0;
        EXPECT_EQ(SU::Base64Decode(String(c.text), out, c.size, written), c.result);
        // A failed call is judged by its result alone, since some bytes may already have been
        // written.
        if (c.result) {
            EXPECT_EQ(std::string(out, written), c.decoded);
        }
    }

    // The form without a count treats size 0 as room enough; the counted form never does.
    char out[8];
    unsigned written = 0;
    EXPECT_TRUE(SU::Base64Decode(String("Zm9v"), out, 0));
    EXPECT_FALSE(SU::Base64Decode(String("Zm9v"), out, 0, written));
    // Just 0 lifts the check in this form: a size of 2 is still too small for the three bytes of
    // "foo", and 3 is enough.
    EXPECT_FALSE(SU::Base64Decode(String("Zm9v"), out, 2));
    EXPECT_TRUE(SU::Base64Decode(String("Zm9v"), out, 3));
}

// A long text goes through the decoder's wide steps: every cut, stop and bad character must
// end the decoding on the same group as in a short text, and nothing may be written past the
// bytes that fit. The text is python3's base64.b64encode of the 120 bytes (i * 37 + 11) mod 256.
TEST(StringUtilities, Base64DecodeStopsOnTheRightGroupOfALongText)
{
    const std::string encoded =
        "CzBVep/E6Q4zWH2ix+wRNluApcrvFDleg6jN8hc8YYar0PUaP2SJrtP4HUJnjLHW+yBFao+02f4jSG2St9wBJktwlbrfBClOc5i94gcsUXab"
        "wOUKL1R5nsPoDTJXfKHG6xA1Wn+kye4TOF2Cp8zxFjtgharP9Bk+";
    std::string data;
    for (int i = 0; i < 120; ++i) {
        data += char((i * 37 + 11) % 256);
    }
    // The 160 characters form 40 groups of three bytes each, so no padding occurs and each
    // multiple of four characters is a valid text by itself.
    const unsigned groups = unsigned(encoded.size() / 4);

    for (unsigned taken = 1; taken <= groups; ++taken) {
        SCOPED_TRACE(testing::Message() << taken << " groups");
        const String prefix(encoded.substr(0, taken * 4).c_str());
        const unsigned size = taken * 3;
        // Eight marked bytes lie behind the permitted size, so a wide store that runs over the end
        // becomes visible.
        std::vector<char> out(size + 8, '#');
        unsigned written = 0;
        EXPECT_TRUE(SU::Base64Decode(prefix, out.data(), size, written));
        EXPECT_EQ(std::string(out.data(), written), data.substr(0, size));
        EXPECT_EQ(std::string(out.data() + size, 8), "########");
        // One byte short: the last group does not fit, the ones before it are there.
        std::fill(out.begin(), out.end(), '#');
        // With two groups the room is 5 bytes instead of 6: the first group is written, the second
        // is held back whole, and the count is 3.
        EXPECT_FALSE(SU::Base64Decode(prefix, out.data(), size - 1, written));
        EXPECT_EQ(written, size - 3);
        EXPECT_EQ(std::string(out.data(), written), data.substr(0, written));
        EXPECT_EQ(out[size - 1], '#');
    }

    // A character at the start of a group either ends the text there or fails it.
    struct Stop
    {
        char character;
        bool result;
    };
    // A carriage return or a zero byte at a group boundary is a valid end. Padding fails there
    // because it cannot open a group. Where char is signed, 0x80 is negative and would make a
    // negative table index unless converted first.
    const Stop stops[] = {{'\r', true}, {'\0', true}, {'\n', false}, {'=', false}, {'*', false}, {'\x80', false}};
    // Starts at 1 because a stop before the first group is covered by the short texts above.
    for (unsigned group = 1; group < groups; ++group) {
        for (const Stop& stop : stops) {
            SCOPED_TRACE(testing::Message() << "character " << int(stop.character) << " before group " << group);
            std::string text = encoded;
            text[group * 4] = stop.character;
            std::vector<char> out(data.size(), '#');
            unsigned written = 0;
            // The string is built from a range so that an inserted zero byte stays inside it with
            // the rest of the text behind it. Built from a C string, it would simply end there.
            EXPECT_EQ(SU::Base64Decode(String(text.data(), text.data() + text.size()), out.data(), unsigned(out.size()), written),
                      stop.result);
            // Success and failure alike must report the whole groups before the stop: a bad
            // character before group 5 leaves 15 bytes.
            EXPECT_EQ(written, group * 3);
            EXPECT_EQ(std::string(out.data(), written), data.substr(0, written));
        }
    }

    // Without a size the caller vouches for room for every byte, and not one more is written.
    std::vector<char> exact(data.size() + 8, '#');
    EXPECT_TRUE(SU::Base64Decode(String(encoded.c_str()), exact.data(), 0));
    EXPECT_EQ(std::string(exact.data(), data.size()), data);
    EXPECT_EQ(std::string(exact.data() + data.size(), 8), "########");
}

TEST(StringUtilities, UTF8AndUCS2MatchIconv)
{
    // iconv -f UTF-8 -t UCS-2LE of the same text.
    const std::vector<unsigned char> utf8 = FromHex("4772c3bcc39f652c20e282ac75726f20e29c9320c3b120cea920e6bca2e5ad972078");
    const std::vector<unsigned char> ucs2le =
        FromHex("47007200fc00df0065002c002000ac20750072006f00200013272000f1002000a9032000226f575b20007800");
    std::vector<unsigned short> expected;
    for (std::size_t i = 0; i + 1 < ucs2le.size(); i += 2) {
        // The low byte comes first in this encoding, so the pair AC 20 becomes 0x20AC.
        expected.push_back(static_cast<unsigned short>(ucs2le[i] | (ucs2le[i + 1] << 8)));
    }

    const String text(reinterpret_cast<const char*>(utf8.data()), reinterpret_cast<const char*>(utf8.data() + utf8.size()));
    std::vector<unsigned short> units;
    EXPECT_TRUE(SU::UTF8toUCS2(text, units));
    std::vector<unsigned short> terminated = expected;
    // The iconv output has no terminator, while UTF8toUCS2 adds a zero unit.
    terminated.push_back(0);
    EXPECT_EQ(units, terminated);

    String back;
    // The units go in without a closing zero, which shows that the vector's size marks the end.
    EXPECT_TRUE(SU::UCS2toUTF8(expected, back));
    EXPECT_EQ(Bytes(back), Bytes(text));
}

TEST(StringUtilities, UTF8toUCS2Edges)
{
    struct Case
    {
        const char* bytes;
        bool result;
        // On success the list ends in the added zero. On failure it holds the units converted
        // before the bad sequence, without a zero.
        std::vector<unsigned short> units;
    };
    // A leading byte order mark is dropped, and code points that do not fit in 16 bits are skipped
    // without failing. Some literals are split in two because "a" and "b" are hex digits and would
    // otherwise be read as part of the escape before them.
    const Case cases[] = {
        {"", true, {0}},
        {"\xC3\xA9", true, {0xE9, 0}},
        {"\xEF\xBB\xBF" "a", true, {'a', 0}},
        {"\xEF\xBB\xBF", true, {0}},
        {"a\xF0\x9F\x98\x80" "b", true, {'a', 'b', 0}},          // above 0xFFFF: dropped
        {"\xF8\x88\x80\x80\x80", true, {0}},                       // five bytes, 0x200000
        {"\xEF\xBF\xBF", true, {0xFFFF, 0}},
        {"\xC0\x80", false, {}},
        {"a\xC1\xBF", false, {'a'}},
        {"\xE0\x80\xAF", false, {}},                               // overlong "/"
        {"\xF0\x82\x82\xAC", false, {}},                           // overlong euro sign
        {"\xF8\x80\x80\x80\xAF", false, {}},                       // overlong five-byte "/"
        {"\xED\xA0\x80", false, {}},                               // a surrogate code point
        {"\xE2\x82", false, {}},                                   // cut short
        {"ab\x80", false, {'a', 'b'}},                             // a continuation byte as lead
        {"\xC3(", false, {}},
        {"\xFE", false, {}},
        {"\xFF", false, {}},
        {"\xF5\x80\x80\x80", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        // The 7 must stay in front, as converted units are appended even when the call fails
        // later.
        std::vector<unsigned short> out{7};
        EXPECT_EQ(SU::UTF8toUCS2(String(c.bytes), out), c.result);
        std::vector<unsigned short> expected{7};
        expected.insert(expected.end(), c.units.begin(), c.units.end());
        EXPECT_EQ(out, expected);
    }
}

TEST(StringUtilities, UCS2toUTF8Edges)
{
    struct Case
    {
        std::vector<unsigned short> units;
        bool result;
        const char* bytes;
    };
    // The third row takes the edges of the lengths: up to 0x7F one byte, up to 0x7FF two, above
    // that three. A byte order mark and a zero unit are skipped, so "b" is still reached behind
    // the zero. A surrogate ends the conversion with failure and keeps what came before it.
    const Case cases[] = {
        {{0x20AC}, true, "\xE2\x82\xAC"},
        {{0xFEFF, 'a', 0, 'b'}, true, "ab"},
        {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, true, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{'o', 'k', 0xD800, 'x'}, false, "ok"},
        {{0xDFFF}, false, ""},
        {{}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.units));
        // The mark in front shows that the output is appended to, also in the rows that fail.
        String out(">");
        EXPECT_EQ(SU::UCS2toUTF8(c.units, out), c.result);
        EXPECT_EQ(Bytes(out), std::string(">") + c.bytes);
    }
}

TEST(StringUtilities, GetOptFollowsGlibc)
{
    // Each argument list is parsed by glibc's getopt (in POSIX mode: no reordering) and by
    // GetOpt; both must give the same options, arguments and indexes.
    const std::vector<std::vector<std::string>> cases = {
        {"prog", "-ab", "file"},
        {"prog", "-a", "-b", "file", "rest"},
        {"prog", "-bfile", "-a"},
        {"prog", "-a", "--", "-b"},
        {"prog", "-a", "-", "-b"},
        {"prog", "plain", "-a"},
        {"prog", "-x", "-a"},
        {"prog", "-ax", "-a"},
        {"prog", "-a:"},
        {"prog", "-b"},
        {"prog", "-aab", "x", "y"},
        {"prog"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string trace;
        for (const std::string& argument : arguments) {
            trace += argument + " ";
        }
        SCOPED_TRACE(trace);
        // Each parser gets its own copies, so neither can see a change made by the other.
        std::vector<std::string> ours = arguments;
        std::vector<std::string> theirs = arguments;
        std::vector<char*> ourArgv;
        std::vector<char*> theirArgv;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // These pointers stay valid because the string vectors are not changed after this.
            ourArgv.push_back(ours[i].data());
            theirArgv.push_back(theirs[i].data());
        }
        // The list ends with a null pointer as it does in main, and argc does not count it.
        ourArgv.push_back(nullptr);
        theirArgv.push_back(nullptr);
        const int argc = int(arguments.size());

        optind = 0;  // glibc: start over completely
        opterr = 0;
        // The position is kept in this object, so a new one starts from the beginning, where
        // getopt needs its global variables reset.
        SU::ArgumentState state;
        state.reportErrors = false;
        // The limit keeps a parser that does not reach -1 from looping forever.
        for (int step = 0; step < 10; ++step) {
            SCOPED_TRACE(step);
            const int expected = getopt(argc, theirArgv.data(), "+ab:");
            // The global optarg may be null, so it is read just for the option that takes an
            // argument.
            const std::string expectedArgument = (expected == 'b' && optarg) ? optarg : "";
            const int result = SU::GetOpt(argc, ourArgv.data(), "ab:", state);
            EXPECT_EQ(result, expected);
            // Compared after each step, as options can share one word. In "-ab file" the index
            // stays at 1 after "a" and goes to 3 once "b" has taken "file".
            EXPECT_EQ(state.index, optind);
            if (expected == 'b') {
                // Stops the test here, because building a string from a null pointer on the next
                // line would be undefined.
                ASSERT_NE(state.argument, nullptr);
                EXPECT_EQ(std::string(state.argument), expectedArgument);
            }
            if (expected == '?') {
                // On an error both name the character at fault: the unknown option, or the one
                // whose argument is missing.
                EXPECT_EQ(state.option, char(optopt));
            }
            if (expected == -1) {
                break;
            }
        }
    }
}

TEST(StringUtilities, GetOptReportsErrors)
{
    // GetOpt takes pointers to writable characters, which string literals do not provide, so the
    // words are kept in strings.
    std::string storage[] = {"prog", "-x", "-b"};
    char* argv[] = {storage[0].data(), storage[1].data(), storage[2].data(), nullptr};
    SU::ArgumentState state;
    testing::internal::CaptureStderr();
    EXPECT_EQ(SU::GetOpt(3, argv, "ab:", state), '?');
    EXPECT_EQ(state.option, 'x');
    // "-b" is the last word, so nothing is left to serve as its argument.
    EXPECT_EQ(SU::GetOpt(3, argv, "ab:", state), '?');
    EXPECT_EQ(state.option, 'b');
    EXPECT_EQ(SU::GetOpt(3, argv, "ab:", state), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog: illegal option -- x\nprog: option requires an argument -- b\n");

    // "--" and anything after it starting with "--" end the options.
    std::string longStorage[] = {"prog", "--verbose", "-a"};
    char* longArgv[] = {longStorage[0].data(), longStorage[1].data(), longStorage[2].data(), nullptr};
    SU::ArgumentState longState;
    EXPECT_EQ(SU::GetOpt(3, longArgv, "ab:", longState), -1);
    // The index has moved past "--verbose", so "-a" is left as an ordinary argument.
    EXPECT_EQ(longState.index, 2);

    // The same list can be parsed again with a fresh state. The error is still returned, but
    // nothing is printed.
    SU::ArgumentState quiet;
    quiet.reportErrors = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(SU::GetOpt(3, argv, "ab:", quiet), '?');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StringUtilities, StringCompareiIgnoresAsciiCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // Texts that differ in case alone are not less in either direction, which makes them one key
    // in a map. "_" is 95 and "[" is 91, between the capitals and the small letters; they come
    // before "a", 97, so letters are compared in lower case. In upper case "a" would be 65 and
    // come first.
    const Case cases[] = {{"abc", "ABD", true}, {"ABC", "abc", false}, {"abc", "ABC", false}, {"ab", "ABC", true},
                          {"", "a", true},      {"Z", "a", false},     {"_", "a", true},      {"[", "a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " < " << c.b);
        EXPECT_EQ(SU::StringComparei()(c.a, c.b), c.less);
    }
}
