// Reflected objects read from XML the way the engine reads its files: a document read into
// an object whose members cover every kind the serialiser handles (intrinsics, strings, URLs,
// vectors, nested classes, fixed arrays, a base class, a container of pointers made through
// the factory). An object that reads writes out a text that reads back and writes out the
// same text again.
#include "fuzz/FuzzSupport.h"

#include "core/Factory.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "core/URL.h"
#include "core/Vector3.h"
#include "serial/SerialiserXML.h"

#include <string>
#include <vector>

using namespace KIV::Core;
using KIV::Serial::SerialiserXML;

namespace
{

struct Tool
{
    int wear = 0;
    String label;
};

struct Item
{
    virtual ~Item() = default;
    int count = 1;
};

struct Seed : Item
{
    float growth = 0.5f;
};

struct Settler
{
    String name;
    int age = 0;
    float hunger = 0.0f;
    bool alive = true;
    Vector3<float> position;
    URL home;
    Tool tool;
    int pockets[3] = {};
};

struct Farmer : Settler
{
    unsigned fields = 0;
    double wealth = 0.0;
    std::vector<Item*> items;
    ~Farmer()
    {
        for (Item* item : items) {
            delete item;
        }
    }
};

struct Types
{
    Types()
    {
        tool.AddMember("wear", &Tool::wear);
        tool.AddMember("label", &Tool::label);
        settler.AddMember("name", &Settler::name);
        settler.AddMember("age", &Settler::age);
        settler.AddMember("hunger", &Settler::hunger);
        settler.AddMember("alive", &Settler::alive);
        settler.AddMember("position", &Settler::position);
        settler.AddMember("home", &Settler::home);
        settler.AddMember("tool", &Settler::tool);
        settler.AddMember("pockets", &Settler::pockets);
        farmer.AddMember("fields", &Farmer::fields);
        farmer.AddMember("wealth", &Farmer::wealth);
        farmer.AddMember("items", &Farmer::items);
        item.AddMember("count", &Item::count);
        seed.AddMember("growth", &Seed::growth);
        Factory::RegisterType("Item", new InstancerGeneric<Item>());
        Factory::RegisterType("Seed", new InstancerGeneric<Seed>());
    }

    TypeClass<Tool> tool;
    TypeClass<Settler> settler;
    TypeClass<Item> item;
    TypeClass<Seed, TypeBases<Item>> seed;
    TypeContainer<std::vector<Item*>> items{String("Items")};
    TypeClass<Farmer, TypeBases<Settler>> farmer;
};

std::string Written(const Farmer& farmer)
{
    StreamMemory* stream = new StreamMemory();
    FUZZ_CHECK(SerialiserXML::Write(stream, farmer));
    std::string text(reinterpret_cast<const char*>(stream->RawStream()), stream->Length());
    stream->RemoveReference();
    return text;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static Types types;
    StreamMemory* stream = new StreamMemory(data, static_cast<unsigned>(size));
    Farmer* farmer = SerialiserXML::Read<Farmer>(stream);
    stream->RemoveReference();
    if (farmer == nullptr) {
        return 0;
    }
    const std::string text = Written(*farmer);
    delete farmer;

    StreamMemory* again = new StreamMemory(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    Farmer* back = SerialiserXML::Read<Farmer>(again);
    again->RemoveReference();
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(Written(*back) == text);
    delete back;
    return 0;
}
