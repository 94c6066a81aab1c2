/*
 * Pins down how a TypeInfo names, compares, copies and orders a C++ type. An identity is built
 * from a typeid, from a String or from nothing, and the tests check that these routes meet: equal
 * names make equal identities. The copy tests compare name pointers as well as text, because a
 * name can be borrowed from the run time or owned by the object.
 */
#include "core/Type.h"

#include "core/StringUtilities.h"
#include "core/URL.h"
#include "core/Vector2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace KIV::Core;

namespace KIV::Extension
{
// A declaration is enough, since the tests take typeid of a pointer to it; typeid of the
// incomplete class itself would not compile.
class Noise;
}

TEST(TypeInfo, UsageExample)
{
    const TypeInfo identity(typeid(URL));
    EXPECT_STREQ(identity.GetName(), "KIV::Core::URL");
    EXPECT_EQ(identity.GetTypeName(), "URL");
    // The hash covers the full scoped name, not the short "URL".
    EXPECT_EQ(identity.GetHash(), StringUtilities::FNVHash("KIV::Core::URL", -1));
    EXPECT_TRUE(identity == TypeInfo(typeid(URL)));
    EXPECT_TRUE(identity != TypeInfo(typeid(int)));
}

TEST(TypeInfo, TypeNameDropsTheScope)
{
    struct Case
    {
        const char* name;
        const char* typeName;
    };
    const Case cases[] = {
        {"int", "int"},
        {"unsigned int", "unsigned int"},
        {"unsigned short", "unsigned short"},
        {"class KIV::Core::URL", "URL"},
        {"class KIV::Core::Vector2<float>", "Vector2<float>"},
        {"KIV::Extension::Noise", "Noise"},
        {"struct a.b", "b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leading keyword and the scope both go, and a dot separates like "::": "struct a.b"
        // gives "b". The space in "unsigned int" must not be taken for a keyword's end.
        EXPECT_EQ(TypeInfo(String(c.name)).GetTypeName(), c.typeName);
    }
}

TEST(TypeInfo, RunTimeNamesAreReadable)
{
    struct Case
    {
        TypeInfo identity;
        const char* name;
        const char* typeName;
    };
    const Case cases[] = {
        {TypeInfo(typeid(int)), "int", "int"},
        {TypeInfo(typeid(unsigned int)), "unsigned int", "unsigned int"},
        {TypeInfo(typeid(Vector2<float>)), "KIV::Core::Vector2<float>", "Vector2<float>"},
        {TypeInfo(typeid(KIV::Extension::Noise*)), "KIV::Extension::Noise*", "Noise*"},
        {TypeInfo(typeid(void)), "void", "void"},
        {TypeInfo(), "void", "void"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.identity.GetName(), c.name);
        EXPECT_EQ(c.identity.GetTypeName(), c.typeName);
    }
    EXPECT_TRUE(TypeInfo() == TypeInfo(typeid(void)));
    EXPECT_TRUE(TypeInfo(typeid(int)) == TypeInfo(String("int")));
}

TEST(TypeInfo, CopiesOwnTheirNameOnlyWhenTheSourceDoes)
{
    const TypeInfo borrowed(typeid(float));
    const TypeInfo borrowedCopy(borrowed);
    EXPECT_EQ(borrowedCopy.GetName(), borrowed.GetName());  // the same run-time text

    TypeInfo owned(String("Settler"));
    TypeInfo ownedCopy(owned);
    // Addresses are compared here: two owners sharing one text would both free it.
    EXPECT_NE(ownedCopy.GetName(), owned.GetName());
    EXPECT_TRUE(ownedCopy == owned);

    ownedCopy = borrowed;
    EXPECT_EQ(ownedCopy.GetName(), borrowed.GetName());
    const TypeInfo& same = owned;
    // Self-assignment: freeing the old text before copying would lose "Settler".
    owned = same;
    EXPECT_STREQ(owned.GetName(), "Settler");
    TypeInfo assigned;
    assigned = TypeInfo(String("Cow"));  // the temporary's copy outlives it
    EXPECT_STREQ(assigned.GetName(), "Cow");
}

TEST(TypeInfo, OrdersByHashThenName)
{
    const TypeInfo a(String("a"));
    const TypeInfo b(String("b"));
    // The hash decides first, so the order need not be alphabetical.
    EXPECT_EQ(a < b, a.GetHash() < b.GetHash());
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a < b || b < a);
}
