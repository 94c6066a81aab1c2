// Reflected types for the serialiser's tests and its fuzz target: members of every kind the
// serialiser handles (intrinsics, strings, URLs, vectors, nested classes, fixed arrays, a
// base class, containers of pointers made through the factory, a member without a text form)
// and the cache's table of contents. A Types object registers them while it lives.
#pragma once

#include "core/Factory.h"
#include "core/String.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "core/URL.h"
#include "core/Vector3.h"

#include <vector>

namespace KIV::Serial::Testing
{

using KIV::Core::Factory;
using KIV::Core::InstancerGeneric;
using KIV::Core::String;
using KIV::Core::TypeBases;
using KIV::Core::TypeClass;
using KIV::Core::TypeContainer;
using KIV::Core::URL;
using KIV::Core::Vector3;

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
    Vector3<float> path[2];
};

struct Farmer : Settler
{
    unsigned fields = 0;
};

struct Inventory
{
    std::vector<Item*> items;
    ~Inventory()
    {
        for (Item* item : items) {
            delete item;
        }
    }
};

struct Stamp
{
    char mark = 'x';  // char has no text form
};

struct Entry
{
    String key;
    String hash;
    int revision = 0;
    String fileName;
    int size = 0;
};

struct TOC
{
    std::vector<Entry*> entries;
    ~TOC()
    {
        for (Entry* entry : entries) {
            delete entry;
        }
    }
};

// The descriptions a library would build at load; they register while they live.
class Types
{
public:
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
        settler.AddMember("path", &Settler::path);
        farmer.AddMember("fields", &Farmer::fields);
        item.AddMember("count", &Item::count);
        seed.AddMember("growth", &Seed::growth);
        inventory.AddMember("items", &Inventory::items);
        stamp.AddMember("mark", &Stamp::mark);
        entry.AddMember("key", &Entry::key);
        entry.AddMember("hash", &Entry::hash);
        entry.AddMember("revision", &Entry::revision);
        entry.AddMember("file_name", &Entry::fileName);
        entry.AddMember("size", &Entry::size);
        toc.AddMember("entries", &TOC::entries);
        Factory::RegisterType("Item", new InstancerGeneric<Item>());
        Factory::RegisterType("Seed", new InstancerGeneric<Seed>());
        Factory::RegisterType("CacheTOCEntry", new InstancerGeneric<Entry>());
    }
    ~Types()
    {
        Factory::RegisterType("Item", nullptr);
        Factory::RegisterType("Seed", nullptr);
        Factory::RegisterType("CacheTOCEntry", nullptr);
    }

    TypeClass<Tool> tool;
    TypeClass<Settler> settler;
    TypeClass<Farmer, TypeBases<Settler>> farmer;
    TypeClass<Item> item;
    TypeClass<Seed, TypeBases<Item>> seed;
    TypeContainer<std::vector<Item*>> items{String("Items")};
    TypeClass<Inventory> inventory;
    TypeClass<Stamp> stamp;
    TypeClass<Entry> entry{String("CacheTOCEntry")};
    TypeContainer<std::vector<Entry*>> entries{String("CacheTOCEntries")};
    TypeClass<TOC> toc{String("CacheTOC")};
};

}
