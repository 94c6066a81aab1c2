/*
 * Exercises a value holder that takes its type from the last Set and hands the value out through
 * typed Get calls, which return false when the stored type cannot become the requested one. Copies
 * share one block until a side is written, so several tests hold two or three variants and check
 * that a Set or Clear on one leaves the others as they were. Strings bring a reference count of
 * their own, read directly in one test to see when a variant lets go. Tables of named cases cover
 * the conversions to int and the parsing of numbers under a comma-decimal locale.
 */
#include "core/Variant.h"

#include "core/ReferenceCountable.h"

#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::CommaLocale;

TEST(Variant, UsageExample)
{
    Variant speed;
    EXPECT_EQ(speed.GetType(), Variant::Type::None);
    speed.Set(2.5f);
    EXPECT_EQ(speed.GetType(), Variant::Type::Float);

    int whole = 0;
    // A float read as int is truncated, so 2.5 gives 2; the variant itself stays a Float.
    EXPECT_TRUE(speed.Get(whole));
    EXPECT_EQ(whole, 2);

    Variant copy(speed);
    // The copy starts out sharing the float with speed, so this write has to move it to a value of
    // its own; speed still reads 2.5 below.
    copy.Set(7);
    float value = 0.0f;
    EXPECT_TRUE(speed.Get(value));
    EXPECT_EQ(value, 2.5f);

    Variant name;
    name.Set("settler");
    StringBase<char> text;
    EXPECT_TRUE(name.Get(text));
    EXPECT_EQ(text, StringBase<char>("settler"));
}

TEST(Variant, EveryTypeCodeRoundTrips)
{
    // Declared before the variant, so the object outlives the bare pointer stored further down.
    ScriptInterface element;
    int target = 0;

    Variant v;
    // The cast picks the overload: a plain 200 is an int and would be stored under 'i'. 200 also
    // lies above the signed char range, so a sign mix-up would show as -56.
    v.Set(static_cast<unsigned char>(200));
    // Comparing the character pins the code's value itself, so a changed code fails here even if
    // the enumerator keeps its name.
    EXPECT_EQ(static_cast<char>(v.GetType()), 'b');
    unsigned char byte = 0;
    EXPECT_TRUE(v.Get(byte));
    EXPECT_EQ(byte, 200);

    v.Set('x');
    EXPECT_EQ(static_cast<char>(v.GetType()), 'c');
    char character = 0;
    EXPECT_TRUE(v.Get(character));
    EXPECT_EQ(character, 'x');

    // Above 32767, so a detour through a signed short would come back negative.
    v.Set(static_cast<unsigned short>(65000));
    EXPECT_EQ(static_cast<char>(v.GetType()), 'w');
    unsigned short word = 0;
    EXPECT_TRUE(v.Get(word));
    EXPECT_EQ(word, 65000);

    v.Set(Vector2<float>(1.0f, -2.0f));
    EXPECT_EQ(static_cast<char>(v.GetType()), '2');
    Vector2<float> v2;
    EXPECT_TRUE(v.Get(v2));
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, -2.0f);

    v.Set(Vector3<float>(1.0f, 2.5f, -3.0f));
    EXPECT_EQ(static_cast<char>(v.GetType()), '3');
    Vector3<float> v3;
    EXPECT_TRUE(v.Get(v3));
    EXPECT_EQ(v3.z, -3.0f);

    v.Set(Quaternion(0.0f, 0.0f, 0.5f, 0.75f));
    EXPECT_EQ(static_cast<char>(v.GetType()), 'q');
    Quaternion q;
    EXPECT_TRUE(v.Get(q));
    EXPECT_EQ(q.z, 0.5f);
    EXPECT_EQ(q.w, 0.75f);

    v.Set(Colour<float, 1>(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(static_cast<char>(v.GetType()), 'g');
    Colour<float, 1> cf;
    EXPECT_TRUE(v.Get(cf));
    EXPECT_EQ(cf.blue, 0.75f);

    v.Set(Colour<unsigned char, 255>(10, 20, 30, 40));
    EXPECT_EQ(static_cast<char>(v.GetType()), 'h');
    Colour<unsigned char, 255> cb;
    EXPECT_TRUE(v.Get(cb));
    EXPECT_EQ(cb.alpha, 40);

    // An untyped pointer has its own code, '*', apart from the 'p' of a ScriptInterface pointer
    // below.
    v.Set(static_cast<void*>(&target));
    EXPECT_EQ(static_cast<char>(v.GetType()), '*');
    void* pointer = nullptr;
    EXPECT_TRUE(v.Get(pointer));
    EXPECT_EQ(pointer, &target);

    v.Set(&element);
    EXPECT_EQ(static_cast<char>(v.GetType()), 'p');
    ScriptInterface* object = nullptr;
    EXPECT_TRUE(v.Get(object));
    EXPECT_EQ(object, &element);
    EXPECT_EQ(element.GetReferenceCount(), 1);  // no reference taken

    v.Set(StringBase<char>("wheat"));
    EXPECT_EQ(static_cast<char>(v.GetType()), 's');
    v.Set(1);
    EXPECT_EQ(static_cast<char>(v.GetType()), 'i');
    v.Set(1.0f);
    EXPECT_EQ(static_cast<char>(v.GetType()), 'f');
}

TEST(Variant, CopiesShareUntilWritten)
{
    Variant a;
    a.Set(2.5f);
    Variant b;
    b = a;
    Variant c;
    // Setting from a variant takes on its type and value as an assignment does; c reads as Float,
    // not as a variant inside a variant.
    c.Set(a);
    // All three share the 2.5 at this point; only b may change.
    b.Set(9);
    EXPECT_EQ(a.GetType(), Variant::Type::Float);
    EXPECT_EQ(b.GetType(), Variant::Type::Int);
    EXPECT_EQ(c.GetType(), Variant::Type::Float);

    // An unshared block is reused in place and the old string goes.
    Variant s;
    s.Set("a text long enough to need a buffer of its own");
    Variant sharer(s);
    // The block is shared with sharer here, so s must leave it rather than overwrite the text.
    s.Set(4);
    StringBase<char> text;
    EXPECT_TRUE(sharer.Get(text));
    EXPECT_EQ(text, StringBase<char>("a text long enough to need a buffer of its own"));
    // With s gone, sharer holds the text alone. The vector replaces it, and a vector does not
    // convert to text, so the read below fails.
    sharer.Set(Vector2<float>(1.0f, 1.0f));
    EXPECT_FALSE(sharer.Get(text));

    // Assigning a variant to itself, by operator or by Set, must keep its value. The reference
    // keeps compilers from flagging the plain form.
    const Variant& same = a;
    a = same;
    EXPECT_EQ(a.GetType(), Variant::Type::Float);
    a.Set(a);
    EXPECT_EQ(a.GetType(), Variant::Type::Float);
}

TEST(Variant, SettingAStringFromItsOwnValue)
{
    Variant v;
    v.Set("cow");
    StringBase<char> held;
    ASSERT_TRUE(v.Get(held));
    // held may still refer to the same characters as the variant, so the old string must not be
    // lost before the new one is taken.
    v.Set(held);
    StringBase<char> again;
    EXPECT_TRUE(v.Get(again));
    EXPECT_EQ(again, StringBase<char>("cow"));
    // A null C string is stored as an empty string: the Get succeeds and yields no characters. The
    // cast selects the text overload among those taking pointers.
    v.Set(static_cast<const char*>(nullptr));
    EXPECT_TRUE(v.Get(again));
    EXPECT_TRUE(again.Empty());
}

TEST(Variant, SettingATemporaryStringMovesIt)
{
    Variant v;
    v.Set(2.5f);
    StringBase<char> made("a text made for the variant");
    // The cast does what std::move would, binding the overload for temporaries. The emptied source
    // is what tells a move from a copy.
    v.Set(static_cast<StringBase<char>&&>(made));
    EXPECT_TRUE(made.Empty());
    EXPECT_EQ(v.GetType(), Variant::Type::String);
    StringBase<char> held;
    ASSERT_TRUE(v.Get(held));
    EXPECT_EQ(held, StringBase<char>("a text made for the variant"));

    Variant shared(v);
    v.Set(StringBase<char>("other"));  // a shared block is left to its other holder
    ASSERT_TRUE(shared.Get(held));
    EXPECT_EQ(held, StringBase<char>("a text made for the variant"));
}

TEST(Variant, ASwitchedTypeReleasesTheString)
{
    StringBase<char> text("a string held by a variant");
    Variant v;
    v.Set(text);
    // A bare handle adds nothing to the count. text stays alive throughout, so the handle can
    // still be read after the variants have let go.
    StringStorage::Handle handle = text.GetHandle();
    ASSERT_NE(handle, nullptr);
    // One reference for text and one for the variant's string.
    EXPECT_EQ(handle->count.load(), 2);
    v.Set(1);
    EXPECT_EQ(handle->count.load(), 1);

    v.Set(text);
    Variant sharer(v);
    v.Clear();
    // The string goes with the last variant holding it: after v is cleared, text and sharer
    // remain, making 2; after sharer is cleared, text alone, making 1.
    EXPECT_EQ(handle->count.load(), 2);
    sharer.Clear();
    EXPECT_EQ(handle->count.load(), 1);
}

TEST(Variant, PointersAreNeverWrittenThrough)
{
    int target = 1234;
    Variant v;
    v.Set(static_cast<void*>(&target));
    // The new value must replace the stored address, not land in the int it points to.
    v.Set(99);
    EXPECT_EQ(target, 1234);
    int value = 0;
    EXPECT_TRUE(v.Get(value));
    EXPECT_EQ(value, 99);

    v.Set(static_cast<void*>(&target));
    v.Set(Quaternion(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(target, 1234);
}

TEST(Variant, ClearReleasesTheBlock)
{
    Variant a;
    a.Set("x");
    Variant b(a);
    a.Clear();
    EXPECT_EQ(a.GetType(), Variant::Type::None);
    EXPECT_EQ(b.GetType(), Variant::Type::String);
    // Clearing a variant that is already empty changes nothing.
    a.Clear();
    EXPECT_EQ(a.GetType(), Variant::Type::None);
}

TEST(Variant, GetInt)
{
    struct Case
    {
        const char* name;
        Variant value;
        bool ok;
        int expected;
    };
    // The argument's type selects the Set overload; a literal arrives as const char*, since a
    // by-value auto parameter decays arrays.
    auto make = [](auto value) {
        Variant v;
        v.Set(value);
        return v;
    };
    // Ints, floats and texts convert; bytes and words are refused even though 3 would fit. Floats
    // drop their fraction, so -2.9 gives -2 and not -3. Text parsing skips leading blanks and
    // stops behind the number, so "  -8 cows" gives -8. Values beyond int fail instead of
    // wrapping.
    const Case cases[] = {
        {"int", make(-17), true, -17},
        {"float truncated", make(2.9f), true, 2},
        {"negative float truncated toward zero", make(-2.9f), true, -2},
        {"text", make("42"), true, 42},
        {"text with blanks and a tail", make("  -8 cows"), true, -8},
        {"text without a number", make("cows"), false, 0},
        {"empty text", make(""), false, 0},
        {"text beyond int", make("99999999999"), false, 0},
        {"float beyond int", make(3.0e9f), false, 0},
        {"byte", make(static_cast<unsigned char>(3)), false, 0},
        {"word", make(static_cast<unsigned short>(3)), false, 0},
        {"vector", make(Vector2<float>(1.0f, 2.0f)), false, 0},
        {"none", Variant(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out = 0;
        EXPECT_EQ(c.value.Get(out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Variant, GetOtherTypes)
{
    Variant v;
    v.Set(3);
    float f = 0.0f;
    EXPECT_TRUE(v.Get(f));
    EXPECT_EQ(f, 3.0f);
    StringBase<char> text;
    EXPECT_TRUE(v.Get(text));
    EXPECT_EQ(std::string(text.CString()), "3");
    // Starts at a nonzero value to show that a failed Get leaves the caller's variable alone.
    unsigned char byte = 7;
    EXPECT_FALSE(v.Get(byte));
    EXPECT_EQ(byte, 7);
    Vector3<float> v3;
    EXPECT_FALSE(v.Get(v3));

    v.Set("1.25");
    EXPECT_TRUE(v.Get(f));
    EXPECT_EQ(f, 1.25f);
    v.Set("none");
    EXPECT_FALSE(v.Get(f));

    v.Set(0.5f);
    EXPECT_TRUE(v.Get(text));
    // Floats are written in fixed notation with six decimals, while the int above gives a bare
    // "3".
    EXPECT_EQ(std::string(text.CString()), "0.500000");
    void* pointer = nullptr;
    EXPECT_FALSE(v.Get(pointer));
    ScriptInterface* object = nullptr;
    EXPECT_FALSE(v.Get(object));
}

// A host program under a comma-decimal locale reads and writes the same texts as any other.
TEST(Variant, NumbersIgnoreTheProcessLocale)
{
    CommaLocale comma;
    // Without such a locale the checks below would pass without proving anything, so the test
    // fails instead. Locale-aware parsing would stop at the point and read "2.5" as 2.
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    struct Case
    {
        const char* text;
        float value;
    };
    const Case cases[] = {{"2.5", 2.5f}, {"-0.125", -0.125f}, {"1e-3", 0.001f}, {"7", 7.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Variant v;
        v.Set(c.text);
        float value = 0.0f;
        EXPECT_TRUE(v.Get(value));
        EXPECT_EQ(value, c.value);
    }

    Variant number;
    number.Set(2.5f);
    StringBase<char> text;
    ASSERT_TRUE(number.Get(text));
    // The text written must also be one the reader accepts; 2.5 has an exact binary form, so the
    // round trip can be compared for equality.
    EXPECT_EQ(text, StringBase<char>("2.500000"));
    Variant back;
    back.Set(text);
    float value = 0.0f;
    EXPECT_TRUE(back.Get(value));
    EXPECT_EQ(value, 2.5f);
}
