/*
 * Checks that number reading and formatting use a decimal point while the process runs under a
 * comma-decimal locale. Each test first sets that locale and stops if none is available, because
 * under a point-decimal locale plain library calls would give the same results. The conversions
 * are tried one by one, then nested scopes are tried with plain snprintf.
 */
#include "core/CLocale.h"

#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using KIV::Core::CLocale;
using KIV::Core::Testing::CommaLocale;

TEST(CLocale, UsageExample)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    EXPECT_EQ(std::strtod("2,5", nullptr), 2.5);  // the host program's locale is in force

    char* end = nullptr;
    EXPECT_EQ(CLocale::ToDouble("1.5em", &end), 1.5);
    EXPECT_STREQ(end, "em");
    char text[32];
    // The result counts the characters written without the terminating null: 3 for "2.5".
    EXPECT_EQ(CLocale::Format(text, sizeof(text), "%g", 2.5), 3);
    EXPECT_STREQ(text, "2.5");
}

TEST(CLocale, ReadsAndWritesAsInC)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    struct Case
    {
        const char* text;
        double value;
        const char* rest;
    };
    const Case cases[] = {
        {"2.5", 2.5, ""},
        {"-0.125;", -0.125, ";"},
        {"1e3x", 1000.0, "x"},
        {"2,5", 2.0, ",5"},  // a comma ends the number, as it does in C
        {".5", 0.5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* end = nullptr;
        EXPECT_EQ(CLocale::ToDouble(c.text, &end), c.value);
        EXPECT_STREQ(end, c.rest);
        end = nullptr;
        EXPECT_EQ(CLocale::ToFloat(c.text, &end), static_cast<float>(c.value));
        EXPECT_STREQ(end, c.rest);
    }
    char* end = nullptr;
    EXPECT_EQ(CLocale::ToInteger("-42.5", &end, 10), -42);
    EXPECT_STREQ(end, ".5");

    char text[64];
    CLocale::Format(text, sizeof(text), "%f %.2f %g %e %.9g", 2.5, 0.25, 1.25, 2.5, 2.5);
    EXPECT_STREQ(text, "2.500000 0.25 1.25 2.500000e+00 2.5");
}

TEST(CLocale, AScopeRestoresTheThreadsLocale)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    char text[16];
    {
        // Ending the inner scope has to bring back the outer one's point, not the comma; the comma
        // returns only once the outer scope has ended too.
        CLocale::Scope outer;
        {
            CLocale::Scope inner;
            std::snprintf(text, sizeof(text), "%.1f", 2.5);
            EXPECT_STREQ(text, "2.5");
        }
        std::snprintf(text, sizeof(text), "%.1f", 2.5);
        EXPECT_STREQ(text, "2.5");
    }
    std::snprintf(text, sizeof(text), "%.1f", 2.5);
    EXPECT_STREQ(text, "2,5");
}
