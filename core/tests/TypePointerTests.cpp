#include "core/TypePointer.h"

#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/StreamMemory.h"
#include "core/TypeClass.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

struct Saddle
{
    virtual ~Saddle() = default;
    int size = 1;
};

struct RacingSaddle : Saddle
{
    float weight = 2.0f;
};

// Owns its saddle as a mesh part owns its material: made with the horse, freed with it.
struct Horse
{
    Horse() : saddle(new Saddle) {}
    ~Horse() { delete saddle; }
    Horse(const Horse&) = delete;
    Horse& operator=(const Horse&) = delete;

    int age = 3;
    Saddle* saddle = nullptr;
};

// Holds its bridle through a Reference, made when the stable is read.
struct Bridle : ReferenceCountable
{
    int length = 1;

protected:
    void OnReferenceDeactivate() override { delete this; }
};

struct Stable
{
    Reference<Bridle> bridle;
};

class Types
{
public:
    Types()
    {
        saddle.AddMember("size", &Saddle::size);
        racing.AddMember("weight", &RacingSaddle::weight);
        horse.AddMember("age", &Horse::age);
        horse.AddMember("saddle", &Horse::saddle);
        bridle.AddMember("length", &Bridle::length);
        stable.AddMember("bridle", &Stable::bridle);
        Factory::RegisterType("Saddle", new InstancerGeneric<Saddle>());
        Factory::RegisterType("Bridle", new InstancerGeneric<Bridle>());
    }
    ~Types()
    {
        Factory::RegisterType("Saddle", nullptr);
        Factory::RegisterType("Bridle", nullptr);
    }

    TypeClass<Saddle> saddle;
    TypeClass<RacingSaddle, TypeBases<Saddle>> racing;
    TypePointer<Saddle> saddlePointer{String("SaddlePointer")};
    TypeClass<Horse> horse;
    TypeClass<Bridle> bridle;
    TypePointer<Bridle, Reference<Bridle>> bridlePointer{String("BridlePointer")};
    TypeClass<Stable> stable;
};

// The names and values of the members the saddle walk visits, as "name=value,...".
std::string Walk(TypeIterator* iterator)
{
    std::string seen;
    while (iterator->Next(String())) {
        StreamMemory value;
        iterator->Serialise(&value);
        seen += (seen.empty() ? "" : ",") + std::string(iterator->GetName().CString()) + "=" +
                std::string(reinterpret_cast<const char*>(value.RawStream()), value.Length());
    }
    return seen;
}

bool ReadMember(TypeIterator* iterator, const char* name, const std::string& text)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return iterator->Next(String(name)) && iterator->DeSerialise(&stream);
}

// The child iterator of the horse's "saddle" member.
TypeIterator* SaddleOf(Types& types, Horse& horse, bool reading)
{
    TypeIterator* members = types.horse.CreateTypeIterator(&horse, reading);
    EXPECT_TRUE(members->Next(String("saddle")));
    TypeIterator* saddle = members->CreateChildIterator();
    members->Release();
    return saddle;
}

}

TEST(TypePointer, WalksTheObjectPointedTo)
{
    Types types;
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Saddle*))), &types.saddlePointer);

    Horse horse;
    horse.saddle->size = 7;
    TypeIterator* writer = SaddleOf(types, horse, false);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetInstance(), horse.saddle);
    EXPECT_EQ(Walk(writer), "size=7");
    writer->Release();

    // Read into the object the owner already holds: no second saddle is made.
    Saddle* before = horse.saddle;
    TypeIterator* reader = SaddleOf(types, horse, true);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(ReadMember(reader, "size", "12"));
    reader->Release();
    EXPECT_EQ(horse.saddle, before);
    EXPECT_EQ(horse.saddle->size, 12);
}

TEST(TypePointer, DerivedObjectsAreWalkedWhole)
{
    Types types;
    Horse horse;
    delete horse.saddle;
    auto* racing = new RacingSaddle;
    racing->weight = 0.5f;
    horse.saddle = racing;
    TypeIterator* writer = SaddleOf(types, horse, false);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetType(), &types.racing);
    EXPECT_EQ(Walk(writer), "weight=0.500000");
    writer->Release();
}

TEST(TypePointer, NullPointers)
{
    Types types;
    LogCapture capture;
    Horse horse;
    delete horse.saddle;
    horse.saddle = nullptr;

    // Written as a value without text: the member's element stays empty.
    EXPECT_EQ(SaddleOf(types, horse, false), nullptr);
    EXPECT_EQ(horse.saddle, nullptr);

    // Read: the object is made by its class's name, and the owner holds it.
    TypeIterator* reader = SaddleOf(types, horse, true);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(horse.saddle, nullptr);
    EXPECT_TRUE(ReadMember(reader, "size", "4"));
    reader->Release();
    EXPECT_EQ(horse.saddle->size, 4);
    delete horse.saddle;
    horse.saddle = nullptr;

    // No instancer: nothing is made, and the reader is told why.
    Factory::RegisterType("Saddle", nullptr);
    EXPECT_EQ(SaddleOf(types, horse, true), nullptr);
    EXPECT_EQ(horse.saddle, nullptr);
    EXPECT_TRUE(capture.Contains("Reflection: no instancer for Saddle in SaddlePointer"));
}

// A Reference member is walked as the pointer it holds; reading into an empty one makes the
// object, held by the one reference it was made with.
TEST(TypePointer, ReferenceMembers)
{
    Types types;
    EXPECT_EQ(TypeRegistry::GetType(TypeInfo(typeid(Reference<Bridle>))), &types.bridlePointer);
    Stable stable;
    TypeIterator* members = types.stable.CreateTypeIterator(&stable, false);
    ASSERT_TRUE(members->Next(String("bridle")));
    EXPECT_EQ(members->CreateChildIterator(), nullptr);  // empty: an element without text
    members->Release();

    members = types.stable.CreateTypeIterator(&stable, true);
    ASSERT_TRUE(members->Next(String("bridle")));
    TypeIterator* reader = members->CreateChildIterator();
    members->Release();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(ReadMember(reader, "length", "4"));
    reader->Release();
    ASSERT_TRUE(stable.bridle);
    EXPECT_EQ(stable.bridle->GetReferenceCount(), 1);

    members = types.stable.CreateTypeIterator(&stable, false);
    ASSERT_TRUE(members->Next(String("bridle")));
    TypeIterator* writer = members->CreateChildIterator();
    members->Release();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->GetInstance(), stable.bridle.Get());
    EXPECT_EQ(Walk(writer), "length=4");
    writer->Release();
}
