/*
 * Checks how the built-in types turn values into text and read them back. TypeOf finds the
 * registered Type for a C++ type, Write and Read run it over a StreamMemory, and Written wraps
 * Write so that tables can hold finished text. Both directions report success as a bool, so
 * refused input is tested beside accepted input. One test changes the process and thread locale
 * and has to put both back before it ends.
 */
#include "core/TypeIntrinsic.h"

#include "core/StreamMemory.h"
#include "core/TypeRegistry.h"

#include "core/tests/CommaLocale.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::CommaLocaleName;
using KIV::Core::Testing::LogCapture;

namespace
{

// Looks the type up by its typeid, so a test works through the same registry entry as a caller
// that knows just the C++ type.
template <typename T>
const Type& TypeOf()
{
    Type* type = TypeRegistry::GetType(TypeInfo(typeid(T)));
    EXPECT_NE(type, nullptr);
    return *type;
}

template <typename T>
bool Write(const T& value, std::string& text)
{
    StreamMemory stream;
    const bool ok = TypeOf<T>().Serialise(&stream, &value);
    // The text is taken even when the write failed, so a caller can check that a refused value
    // left nothing in the stream. The length is passed because the stream holds plain bytes, not a
    // terminated string.
    text.assign(reinterpret_cast<const char*>(stream.RawStream()), stream.Length());
    return ok;
}

template <typename T>
bool Read(const std::string& text, T& value)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return TypeOf<T>().DeSerialise(&value, &stream);
}

// A failed write is recorded as a test failure here and the text is still returned, which lets the
// tables below be filled in one expression.
template <typename T>
std::string Written(const T& value)
{
    std::string text;
    EXPECT_TRUE(Write(value, text));
    return text;
}

}

TEST(TypeIntrinsic, UsageExample)
{
    const Type* type = TypeRegistry::GetType(String("Vector3<float>"));
    ASSERT_NE(type, nullptr);

    StreamMemory stream;
    const Vector3<float> position(1.0f, 2.5f, -3.0f);
    ASSERT_TRUE(type->Serialise(&stream, &position));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.RawStream()), stream.Length()),
              "1.000000, 2.500000, -3.000000");

    // The write left the position behind the text; without going back to the start the read would
    // find nothing.
    stream.Seek(0, 0);
    Vector3<float> read;
    ASSERT_TRUE(type->DeSerialise(&read, &stream));
    EXPECT_EQ(read.x, 1.0f);
    EXPECT_EQ(read.y, 2.5f);
    EXPECT_EQ(read.z, -3.0f);
}

TEST(TypeIntrinsic, WrittenForms)
{
    struct Case
    {
        const char* label;
        std::string written;
        const char* expected;
    };
    // Numbers with a fraction carry six decimals, so 0.1f becomes "0.100000", and components are
    // joined by a comma and a space. The int minimum is spelled -2147483647 - 1 because 2147483648
    // does not fit an int. The lowest float needs 47 characters (a sign, 39 digits, a point and
    // six decimals), which makes it the test for a field that is too short.
    const Case cases[] = {
        {"int", Written(-42), "-42"},
        {"int minimum", Written(-2147483647 - 1), "-2147483648"},
        {"unsigned", Written(4000000000u), "4000000000"},
        {"float", Written(0.1f), "0.100000"},
        {"bool true", Written(true), "1"},
        {"bool false", Written(false), "0"},
        {"URL", Written(URL("http://127.0.0.1:8080/scores/get.php?x=1")), "http://127.0.0.1:8080/scores/get.php?x=1"},
        {"Vector2<int>", Written(Vector2<int>(3, -4)), "3, -4"},
        {"Vector2<float>", Written(Vector2<float>(0.5f, 2.0f)), "0.500000, 2.000000"},
        {"Vector3<int>", Written(Vector3<int>(1, 2, 3)), "1, 2, 3"},
        {"Vector4<int>", Written(Vector4<int>(1, 2, 3, 4)), "1, 2, 3, 4"},
        // Four floats are longer than one 32-character field; each component has its own.
        {"Vector4<float>", Written(Vector4<float>(-1.5f, 2.25f, 100.0f, 0.0f)), "-1.500000, 2.250000, 100.000000, 0.000000"},
        {"Colour<float,1>", Written(Colour<float, 1>(1.0f, 0.5f, 0.25f, 1.0f)), "1.000000, 0.500000, 0.250000, 1.000000"},
        {"byte colour", Written(Colour<unsigned char, 255>(255, 128, 0, 7)), "255, 128, 0, 7"},
        {"identity quaternion", Written(Quaternion()), "0.000000, 0.000000, 0.000000, 1.000000"},
        {"lowest float", Written(-3.4028234663852886e38f), "-340282346638528859811704183484516925440.000000"},
        {"String", Written(String("a long text of more than thirty-two characters, kept whole")),
         "a long text of more than thirty-two characters, kept whole"},
        {"empty String", Written(String()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(TypeIntrinsic, ReadForms)
{
    {
        SCOPED_TRACE("bool");
        struct Case
        {
            const char* text;
            bool ok;
            bool value;
        };
        // The words are matched without regard to case and with white space around them, but the
        // whole text has to match: "10" is refused although it starts with a valid "1".
        const Case cases[] = {{"1", true, true},     {"0", true, false},  {"TRUE", true, true},
                              {"False", true, false}, {" true\n", true, true}, {"yes", false, false},
                              {"", false, false},     {"10", false, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // Starting from the opposite value exposes a read that reports success without storing
            // anything.
            bool value = !c.value;
            EXPECT_EQ(Read(c.text, value), c.ok);
            if (c.ok) {
                EXPECT_EQ(value, c.value);
            }
        }
    }
    {
        SCOPED_TRACE("int");
        struct Case
        {
            const char* text;
            bool ok;
            int value;
        };
        // Digits are read up to the first character that cannot belong to the number, so "12abc"
        // gives 12, while "abc" has no digits and fails. 2147483647 is the largest int; one more
        // is refused rather than wrapped to a negative number.
        const Case cases[] = {{"42", true, 42},         {" -7 ", true, -7},          {"12abc", true, 12},
                              {"abc", false, 0},         {"", false, 0},              {"2147483647", true, 2147483647},
                              {"2147483648", false, 0},  {"-99999999999", false, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            int value = 0;
            EXPECT_EQ(Read(c.text, value), c.ok);
            // Checked after refusals too: an out-of-range text must not leave a clamped or wrapped
            // number behind.
            EXPECT_EQ(value, c.value);
        }
    }
    {
        SCOPED_TRACE("unsigned int");
        unsigned value = 0;
        EXPECT_TRUE(Read("4294967295", value));
        EXPECT_EQ(value, 4294967295u);
        // A start value other than 0 shows that the two refused reads leave the variable
        // untouched.
        value = 5;
        EXPECT_FALSE(Read("-1", value));  // not wrapped round to 4294967295
        EXPECT_FALSE(Read("4294967296", value));
        EXPECT_EQ(value, 5u);
    }
    {
        SCOPED_TRACE("float");
        float value = 1.0f;
        EXPECT_TRUE(Read("2.5e1", value));
        EXPECT_EQ(value, 25.0f);
        EXPECT_TRUE(Read("not a number", value));  // read as by atof: always accepted
        EXPECT_EQ(value, 0.0f);
    }
    {
        SCOPED_TRACE("vectors");
        Vector2<float> v2;
        // Text after the last needed component is ignored, here the 9.
        EXPECT_TRUE(Read("1.5, 2.5, 9", v2));
        EXPECT_EQ(v2.x, 1.5f);
        EXPECT_EQ(v2.y, 2.5f);
        Vector3<int> v3;
        // Too few components is a failure, whereas the missing spaces in the next text are
        // accepted.
        EXPECT_FALSE(Read("1, 2", v3));
        EXPECT_TRUE(Read("1,2,3", v3));
        EXPECT_EQ(v3.z, 3);
        Vector4<int> v4;
        EXPECT_FALSE(Read("1, x, 3, 4", v4));
        EXPECT_EQ(v4.x, 1);  // parsed as far as it went
        Quaternion q;
        EXPECT_TRUE(Read("0, 0, 1, 0", q));
        EXPECT_EQ(q.z, 1.0f);
        EXPECT_EQ(q.w, 0.0f);
    }
    {
        SCOPED_TRACE("byte colour");
        Colour<unsigned char, 255> c;
        EXPECT_TRUE(Read("255, 0, 128, 1", c));
        EXPECT_EQ(c.blue, 128);
        // 300 does not fit a byte; cut to eight bits it would turn into 44 without notice.
        EXPECT_FALSE(Read("300, 0, 0, 0", c));
        EXPECT_FALSE(Read("0, -1, 0, 0", c));  // no negative channel wraps to 255
        Colour<float, 1> f;
        EXPECT_TRUE(Read("1, 0.5, 0.25, 0", f));
        EXPECT_EQ(f.green, 0.5f);
    }
    {
        SCOPED_TRACE("String and URL");
        String text;
        // Unlike numbers and bools, a String keeps its outer spaces, because they are part of the
        // value.
        EXPECT_TRUE(Read(" kept as written ", text));
        EXPECT_EQ(text, " kept as written ");
        URL url;
        EXPECT_TRUE(Read("file:///data/x.tga", url));
        EXPECT_EQ(url.GetFileName(), "x");
    }
}

TEST(TypeIntrinsic, RoundTrips)
{
    // -0.125 and 7 fit in six decimals and 3.0e10 is written out with all its digits, so these
    // come back equal. One third is stored as 0.333333, about 3.4e-7 off, hence the tolerance of
    // 1e-6 for z alone.
    const Vector4<float> vector(-0.125f, 3.0e10f, 1.0f / 3.0f, 7.0f);
    Vector4<float> read;
    ASSERT_TRUE(Read(Written(vector), read));
    EXPECT_EQ(read.x, vector.x);
    EXPECT_EQ(read.y, vector.y);
    EXPECT_NEAR(read.z, vector.z, 1e-6f);  // six decimals is the stored precision
    EXPECT_EQ(read.w, vector.w);

    const Colour<unsigned char, 255> colour(1, 2, 254, 255);
    Colour<unsigned char, 255> colourRead;
    ASSERT_TRUE(Read(Written(colour), colourRead));
    EXPECT_EQ(colourRead.red, 1);
    EXPECT_EQ(colourRead.alpha, 255);
}

TEST(TypeIntrinsic, NumbersIgnoreTheProcessLocale)
{
    const char* name = CommaLocaleName();
    ASSERT_NE(name, nullptr) << "no comma-decimal locale could be made (localedef, package locales)";
    // Through the process-wide locale, as a program calling setlocale has it, and through a
    // thread's own locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, name), nullptr);
    locale_t comma = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    ASSERT_NE(comma, nullptr);
    // The first pass relies on the process locale set above, the second adds the thread's own
    // locale, which takes precedence over it.
    for (bool threadLocale : {false, true}) {
        SCOPED_TRACE(threadLocale);
        // uselocale with a null locale changes nothing and returns the current one, so the first
        // pass leaves the thread alone.
        const locale_t previous = threadLocale ? uselocale(comma) : uselocale(static_cast<locale_t>(nullptr));
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%.1f", 2.5);
        // Without this probe the test could pass with a point-decimal locale and prove nothing. It
        // also shows that plain snprintf is affected, so the types cannot depend on it under the
        // current locale.
        EXPECT_STREQ(probe, "2,5");  // the comma locale is in force

        EXPECT_EQ(Written(2.5f), "2.500000");
        EXPECT_EQ(Written(Vector2<float>(0.5f, -1.25f)), "0.500000, -1.250000");
        float value = 0.0f;
        EXPECT_TRUE(Read("2.75", value));
        EXPECT_EQ(value, 2.75f);
        Vector3<float> vector;
        EXPECT_TRUE(Read("1.5, 2.5, 3.5", vector));
        EXPECT_EQ(vector.y, 2.5f);
        // The thread has to leave the comma locale before freelocale below; freeing a locale that
        // is still in use is undefined.
        if (threadLocale) {
            uselocale(previous);
        }
    }
    freelocale(comma);
    // The old name was copied into a std::string because a later setlocale call may overwrite the
    // text it returned.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TypeIntrinsic, TypesWithoutTextForm)
{
    std::string text;
    // char and unsigned short are registered, so the lookup succeeds, but writing them is refused
    // and adds no bytes.
    EXPECT_FALSE(Write('x', text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(Write(static_cast<unsigned short>(7), text));
    EXPECT_EQ(text, "");

    const std::string input = "65";
    StreamMemory stream(reinterpret_cast<const unsigned char*>(input.data()), static_cast<unsigned>(input.size()));
    // A start value that "65" could not produce, neither as the code 65 nor as the character '6',
    // so any store would show.
    char c = 'x';
    EXPECT_FALSE(TypeOf<char>().DeSerialise(&c, &stream));
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(stream.IsEOS());  // the text is consumed all the same
}

TEST(TypeIntrinsic, FailedWritesAndReads)
{
    // A stream that takes no bytes: the write is reported, not lost silently.
    const unsigned char fixed[2] = {0, 0};
    StreamMemory full(fixed, sizeof(fixed));
    const int value = 12345;
    EXPECT_FALSE(TypeOf<int>().Serialise(&full, &value));
    // A missing stream is an ordinary failure in both directions, not a crash.
    EXPECT_FALSE(TypeOf<int>().Serialise(nullptr, &value));
    int read = 0;
    EXPECT_FALSE(TypeOf<int>().DeSerialise(&read, nullptr));

    LogCapture capture;
    URL url;
    // The URL parser's refusal has to come through as a failed read, and its own message still
    // reaches the log.
    EXPECT_FALSE(Read("net://h:abc/", url));
    EXPECT_TRUE(capture.Contains("Malformed port number found in URL net://h:abc/."));
}
