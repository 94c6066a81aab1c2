/*
 * Checks that a Type can be found both by name and by C++ identity, and that the two lookups
 * agree. Built-in types are expected to be there already, while a TypeClass enters itself when
 * constructed and leaves when destroyed. The registry is shared by the whole process, so tests
 * that add types keep them in local scope and a later test finds the registry as before.
 */
#include "core/TypeRegistry.h"

#include "core/Colour.h"
#include "core/Quaternion.h"
#include "core/ReferenceCountable.h"
#include "core/TypeClass.h"
#include "core/URL.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KIV::Core;

namespace
{

// Has no entry unless a test builds a TypeClass for it. The first test depends on that when it
// expects a null lookup.
struct Wagon
{
    int wheels = 4;
};

// A second class with its own identity, needed to let two types claim one name.
struct Cart
{
    float load = 0.0f;
};

}

TEST(TypeRegistry, UsageExample)
{
    Type* byName = TypeRegistry::GetType(String("int"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetName(), "int");
    EXPECT_EQ(byName->GetSize(), 4u);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(int))), byName);
    EXPECT_EQ(TypeRegistry::GetType(String("no such type")), nullptr);
    // An unknown identity gives null, like an unknown name, so callers can test the result instead
    // of catching an error.
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Wagon))), nullptr);
}

TEST(TypeRegistry, BuiltInTypes)
{
    struct Case
    {
        const char* name;
        TypeInfo identity;
        unsigned size;
    };
    // A default TypeInfo stands for void, whose size is 0. The sizes of the vectors, colours and
    // the quaternion also fix their layout: four floats make 16 bytes, four byte channels make 4.
    const Case cases[] = {
        {"int", TypeInfo(typeid(int)), 4},
        {"unsigned int", TypeInfo(typeid(unsigned int)), 4},
        {"float", TypeInfo(typeid(float)), 4},
        {"bool", TypeInfo(typeid(bool)), 1},
        {"char", TypeInfo(typeid(char)), 1},
        {"unsigned short", TypeInfo(typeid(unsigned short)), 2},
        {"URL", TypeInfo(typeid(URL)), sizeof(URL)},
        {"Vector2<int>", TypeInfo(typeid(Vector2<int>)), 8},
        {"Vector2<float>", TypeInfo(typeid(Vector2<float>)), 8},
        {"Vector3<int>", TypeInfo(typeid(Vector3<int>)), 12},
        {"Vector3<float>", TypeInfo(typeid(Vector3<float>)), 12},
        {"Vector4<int>", TypeInfo(typeid(Vector4<int>)), 16},
        {"Vector4<float>", TypeInfo(typeid(Vector4<float>)), 16},
        {"Colour<float,1>", TypeInfo(typeid(Colour<float, 1>)), 16},
        {"unsigned char,255>", TypeInfo(typeid(Colour<unsigned char, 255>)), 4},
        {"Quaternion", TypeInfo(typeid(Quaternion)), 16},
        {"String", TypeInfo(typeid(String)), sizeof(String)},
        {"ScriptInterface", TypeInfo(typeid(ScriptInterface)), sizeof(ScriptInterface)},
        {"void", TypeInfo(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type* type = TypeRegistry::GetType(String(c.name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetName(), c.name);
        EXPECT_EQ(type->GetSize(), c.size);
        // Both lookups must give the same object, not two equal ones, and that object must report
        // the identity it is filed under.
        EXPECT_EQ(TypeRegistry::GetType(c.identity), type);
        EXPECT_TRUE(type->GetTypeInfo() == c.identity);
    }
}

TEST(TypeRegistry, ATypeRegistersItselfAndLeavesWhenDestroyed)
{
    {
        TypeClass<Wagon> wagon;
        EXPECT_EQ(wagon.GetName(), "Wagon");
        EXPECT_EQ(TypeRegistry::GetType(String("Wagon")), &wagon);
        EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Wagon))), &wagon);
    }
    // A destroyed type must not be found: its entries would point at freed memory.
    EXPECT_EQ(TypeRegistry::GetType(String("Wagon")), nullptr);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Wagon))), nullptr);
}

TEST(TypeRegistry, RegistrationReplacesAndTheReplacedTypeLeavesOnlyItsOwnEntries)
{
    // Held by pointer so that it can be destroyed while the second type is still alive; plain
    // locals would go in the reverse order.
    auto first = std::make_unique<TypeClass<Wagon>>(String("Vehicle"));
    TypeClass<Cart> second(String("Vehicle"));  // takes the name, not the identity
    EXPECT_EQ(TypeRegistry::GetType(String("Vehicle")), &second);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Wagon))), first.get());

    first.reset();
    // The name "Vehicle" now belongs to the second type. If the first removed entries by name
    // without checking whose they are, this lookup would return null.
    EXPECT_EQ(TypeRegistry::GetType(String("Vehicle")), &second);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Wagon))), nullptr);
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Cart))), &second);
}
