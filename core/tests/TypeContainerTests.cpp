#include "core/TypeContainer.h"

#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/StreamMemory.h"
#include "core/TypeClass.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

namespace
{

struct Crop
{
    virtual ~Crop() = default;
    int age = 0;
};

struct Marker
{
    virtual ~Marker() = default;
    int mark = 0;
};

struct Tree : Crop
{
    float height = 1.0f;
};

// Its Crop part does not start at the object, so the walk must find the whole object.
struct Hedge : Marker, Crop
{
    int length = 2;
};

struct Field
{
    std::vector<Crop*> crops;
    std::vector<int> yields;

    ~Field()
    {
        for (Crop* crop : crops) {
            delete crop;
        }
    }
};

// Shared, as a mesh's parts are: its holders keep it alive.
struct Seed : ReferenceCountable
{
    int weight = 0;

protected:
    void OnReferenceDeactivate() override { delete this; }
};

// A container kept inside another object, reached through an access class.
struct Guarded
{
    std::vector<Crop*> items;
};

struct GuardedAccess
{
    using Elements = std::vector<Crop*>;
    static Elements& Get(Guarded& guarded) { return guarded.items; }
};

class Types
{
public:
    Types()
    {
        crop.AddMember("age", &Crop::age);
        marker.AddMember("mark", &Marker::mark);
        tree.AddMember("height", &Tree::height);
        hedge.AddMember("length", &Hedge::length);
        seed.AddMember("weight", &Seed::weight);
        Factory::RegisterType("Crop", new InstancerGeneric<Crop>());
        Factory::RegisterType("Tree", new InstancerGeneric<Tree>());
        Factory::RegisterType("Seed", new InstancerGeneric<Seed>());
    }
    ~Types()
    {
        Factory::RegisterType("Crop", nullptr);
        Factory::RegisterType("Tree", nullptr);
        Factory::RegisterType("Seed", nullptr);
    }

    TypeClass<Crop> crop;
    TypeClass<Marker> marker;
    TypeClass<Tree, TypeBases<Crop>> tree;
    TypeClass<Hedge, TypeBases<Marker, Crop>> hedge;
    TypeContainer<std::vector<Crop*>> crops{String("Crops")};
    TypeContainer<std::vector<int>> yields{String("Yields")};
    TypeContainer<Guarded, GuardedAccess> guarded{String("Guarded")};
    TypeClass<Seed> seed;
    TypeContainer<std::vector<Reference<Seed>>> seeds{String("Seeds")};
};

bool ReadMember(TypeIterator* iterator, const char* name, const std::string& text)
{
    StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    return iterator->Next(String(name)) && iterator->DeSerialise(&stream);
}

}

TEST(TypeContainer, UsageExample)
{
    Types types;
    Field field;
    field.crops.push_back(new Crop);
    field.crops.push_back(new Hedge);
    field.crops[0]->age = 4;

    // Writing names and describes each element by its dynamic type.
    TypeIterator* writer = types.crops.CreateTypeIterator(&field.crops, false);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_EQ(writer->GetName(), "Crop");
    EXPECT_EQ(writer->GetCurrentData(), field.crops[0]);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_EQ(writer->GetName(), "Hedge");
    EXPECT_EQ(writer->GetCurrentType(), &types.hedge);
    EXPECT_EQ(writer->GetCurrentData(), static_cast<void*>(static_cast<Hedge*>(field.crops[1])));
    TypeIterator* members = writer->CreateChildIterator();
    ASSERT_TRUE(members->Next(String()));
    EXPECT_EQ(members->GetName(), "length");
    EXPECT_EQ(members->GetCurrentData(), &static_cast<Hedge*>(field.crops[1])->length);
    members->Release();
    EXPECT_FALSE(writer->Next(String()));
    EXPECT_EQ(field.crops.size(), 2u);  // nothing made when writing
    writer->Release();

    // Reading makes each element by the name found in the file.
    Field read;
    TypeIterator* reader = types.crops.CreateTypeIterator(&read.crops, true);
    ASSERT_TRUE(reader->Next(String("Tree")));
    TypeIterator* tree = reader->CreateChildIterator();
    EXPECT_TRUE(ReadMember(tree, "height", "7.5"));
    tree->Release();
    ASSERT_TRUE(reader->Next(String("Crop")));
    TypeIterator* crop = reader->CreateChildIterator();
    EXPECT_TRUE(ReadMember(crop, "age", "9"));
    crop->Release();
    reader->Release();
    ASSERT_EQ(read.crops.size(), 2u);
    ASSERT_NE(dynamic_cast<Tree*>(read.crops[0]), nullptr);
    EXPECT_EQ(dynamic_cast<Tree*>(read.crops[0])->height, 7.5f);
    EXPECT_EQ(read.crops[1]->age, 9);
}

TEST(TypeContainer, ValueElements)
{
    Types types;
    Field field;
    field.yields = {5, 6};
    TypeIterator* writer = types.yields.CreateTypeIterator(&field.yields, false);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_EQ(writer->GetName(), "int");
    EXPECT_EQ(writer->GetCurrentData(), &field.yields[0]);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_FALSE(writer->Next(String()));
    writer->Release();

    std::vector<int> read;
    TypeIterator* reader = types.yields.CreateTypeIterator(&read, true);
    EXPECT_TRUE(ReadMember(reader, "int", "11"));
    EXPECT_TRUE(ReadMember(reader, "int", "12"));
    reader->Release();
    EXPECT_EQ(read, (std::vector<int>{11, 12}));
}

// References are walked as the pointers they hold; an element made by reading is held by the
// one reference it was made with.
TEST(TypeContainer, ReferenceElements)
{
    Types types;
    std::vector<Reference<Seed>> seeds;
    seeds.push_back(AdoptReference(new Seed));
    seeds.emplace_back();  // left out, as a null pointer is
    seeds[0]->weight = 3;
    TypeIterator* writer = types.seeds.CreateTypeIterator(&seeds, false);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_EQ(writer->GetName(), "Seed");
    EXPECT_EQ(writer->GetCurrentData(), seeds[0].Get());
    EXPECT_FALSE(writer->Next(String()));
    writer->Release();
    EXPECT_EQ(seeds[0]->GetReferenceCount(), 1);

    std::vector<Reference<Seed>> read;
    TypeIterator* reader = types.seeds.CreateTypeIterator(&read, true);
    ASSERT_TRUE(reader->Next(String("Seed")));
    TypeIterator* seed = reader->CreateChildIterator();
    EXPECT_TRUE(ReadMember(seed, "weight", "5"));
    seed->Release();
    reader->Release();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->weight, 5);
    EXPECT_EQ(read[0]->GetReferenceCount(), 1);
}

TEST(TypeContainer, ReachedThroughAnAccessClass)
{
    Types types;
    Guarded guarded;
    TypeIterator* reader = types.guarded.CreateTypeIterator(&guarded, true);
    EXPECT_TRUE(reader->Next(String("Crop")));
    reader->Release();
    ASSERT_EQ(guarded.items.size(), 1u);
    delete guarded.items[0];
}

TEST(TypeContainer, UnknownOrUndescribedElements)
{
    Types types;
    LogCapture capture;
    std::vector<Crop*> crops;
    TypeIterator* reader = types.crops.CreateTypeIterator(&crops, true);
    EXPECT_FALSE(reader->Next(String("Cactus")));
    EXPECT_TRUE(capture.Contains("Reflection: no instancer for Cactus in Crops"));
    EXPECT_FALSE(reader->Next(String()));  // reading needs a name to make an element

    // A file may name any class the factory can make: one that is not a crop must not be
    // made and then used as one.
    Factory::RegisterType("Marker", new InstancerGeneric<Marker>());
    EXPECT_FALSE(reader->Next(String("Marker")));
    EXPECT_TRUE(capture.Contains("Reflection: Marker is not an element class of Crops"));
    Factory::RegisterType("Marker", nullptr);
    EXPECT_TRUE(reader->Next(String("Tree")));  // a derived class still is one
    reader->Release();
    ASSERT_EQ(crops.size(), 1u);
    delete crops[0];
    crops.clear();

    // Null entries and objects of undescribed types are left out of the walk.
    struct Weed : Crop
    {
    };
    Weed weed;
    Crop crop;
    crops = {nullptr, &weed, &crop};
    TypeIterator* writer = types.crops.CreateTypeIterator(&crops, false);
    ASSERT_TRUE(writer->Next(String()));
    EXPECT_EQ(writer->GetCurrentData(), &crop);
    EXPECT_FALSE(writer->Next(String()));
    writer->Release();
    EXPECT_TRUE(capture.Contains("Reflection: an element of Crops has no registered type"));
}
