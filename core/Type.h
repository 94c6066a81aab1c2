// Run-time descriptions of types, so that objects can be written to and read from text member
// by member and made by class name. A Type names one type and knows its size and identity; a
// TypeIterator walks the members of one instance. Intrinsic values (numbers, vectors, strings,
// URLs) are written as text by the TypeIntrinsic types of TypeRegistry.h; classes are
// described with TypeClass.h, containers with TypeContainer.h.
//
// Walking an object for writing:
//     Type* type = TypeRegistry::GetType(TypeInfo(typeid(object)));
//     TypeIterator* it = type->CreateTypeIterator(&object, false);
//     while (it != nullptr && it->Next(String())) {
//         TypeIterator* child = it->CreateChildIterator();  // null for a value
//         if (child == nullptr) { it->Serialise(stream); } else { ...; child->Release(); }
//     }
//     if (it != nullptr) { it->Release(); }
#pragma once

#include "core/Export.h"
#include "core/String.h"

#include <typeinfo>
#include <vector>

namespace KIV::Core
{

class Stream;
class TypeIterator;

// The identity of a type: the compiler's readable (demangled) name and its FNV hash. Names
// from the run time are borrowed from a process-wide table; names given as text are owned.
class KIV_CORE_API TypeInfo
{
public:
    TypeInfo();  // the identity of void
    explicit TypeInfo(const std::type_info& info);
    explicit TypeInfo(const String& name);
    TypeInfo(const TypeInfo& other);
    TypeInfo& operator=(const TypeInfo& other);
    virtual ~TypeInfo();

    bool operator==(const TypeInfo& other) const;  // equal hashes and equal names
    bool operator!=(const TypeInfo& other) const;
    bool operator<(const TypeInfo& other) const;   // by hash, then by the names' unsigned bytes

    unsigned GetHash() const;
    const char* GetName() const;

    // The name without its scope: the part behind the last ' ', '.' or ':', with "unsigned "
    // put in front when the full name holds "unsigned" ("KIV::Core::URL" gives "URL").
    String GetTypeName() const;

private:
    unsigned hash = 0;
    const char* name = nullptr;
    char* ownedName = nullptr;  // set when name is our own copy
};

// One described type. Constructing a type registers it with the TypeRegistry under its
// identity and name (an empty name takes TypeInfo::GetTypeName()); destroying it removes the
// entries that still refer to it, so a lookup never returns a dead type.
class KIV_CORE_API Type
{
public:
    Type(const TypeInfo& identity, unsigned size, const String& name);
    virtual ~Type();
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    virtual String GetInstanceName(const void* instance) const;   // the type's name
    virtual const std::vector<Type*>* GetBases() const;            // null: no bases
    virtual bool Serialise(Stream* stream, const void* instance) const;  // writes nothing, true
    virtual bool DeSerialise(void* instance, Stream* stream) const;      // reads nothing, true

    // A new iterator over the instance's members, freed with Release(); null when the type
    // has none and is written as a value. The flag is handed on unchanged to every child and
    // base iterator (the serialisation layer passes true when reading).
    virtual TypeIterator* CreateTypeIterator(const void* instance, bool flag) const;

    const String& GetName() const;
    unsigned GetSize() const;  // bytes of one instance: the stride of array members
    const TypeInfo& GetTypeInfo() const;

private:
    String name;
    unsigned size = 0;
    TypeInfo identity;
};

// The walk over one instance's members. Next moves to a member; then GetName names it,
// Serialise and DeSerialise convert it as text, CreateChildIterator descends into it.
class KIV_CORE_API TypeIterator
{
public:
    TypeIterator(const Type* type, const void* instance, bool flag);
    TypeIterator(const TypeIterator&) = delete;
    TypeIterator& operator=(const TypeIterator&) = delete;

    virtual void Release();  // deletes the iterator: the one way to free it

    // The current member's name, or when it has none its type's instance name.
    virtual String GetName();
    virtual bool Serialise(Stream* stream);    // the current member as text
    virtual bool DeSerialise(Stream* stream);  // the current member from the stream's text
    virtual TypeIterator* CreateChildIterator();  // null for a value member
    // An iterator over the same instance seen as its index-th base type; null without bases
    // or for an index out of range.
    virtual TypeIterator* CreateBaseIterator(unsigned index);
    // An empty name moves to the next member; a name selects that member. False when there
    // is no such member (the walk is then over).
    virtual bool Next(const String& name);

    const Type* GetType() const;
    const void* GetInstance() const;
    bool GetFlag() const;
    const Type* GetCurrentType() const;  // null before the first member and after the last
    void* GetCurrentData() const;

protected:
    virtual ~TypeIterator();
    void SetIterationState(const String& name, const Type* type, void* data);
    void ClearIterationState();

private:
    const void* instance = nullptr;
    const Type* type = nullptr;
    bool flag = false;
    String currentName;
    const Type* currentType = nullptr;
    void* currentData = nullptr;
};

}
