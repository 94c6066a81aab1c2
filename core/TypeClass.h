// Describing a class for reflection: its members (name, offset, type, element count) in
// declaration order and its base classes. A library describes its class once, at load:
//
//     class NoiseType : public TypeClass<Noise>   // takes the name "Noise"
//     {
//     public:
//         NoiseType()
//         {
//             AddMember("num_octaves", &Noise::numOctaves);
//             AddMember("amplitude", &Noise::amplitude);
//         }
//     };
//
// Member types are looked up in the TypeRegistry, so they must be registered first. A member
// of a fixed array type (float[16]) is walked element by element unless it is given a type
// of its own through the offset form of AddMember. Bases are listed as TypeBases<A, B>
// (TypeBasesNone or void: none) and must be registered first; virtual bases are not supported.
#pragma once

#include "core/Export.h"
#include "core/Log.h"
#include "core/String.h"
#include "core/Type.h"
#include "core/TypeRegistry.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace KIV::Core
{

class ScriptInterface;

struct TypeBasesNone
{
};

template <typename... Bases>
struct TypeBases
{
};

struct TypeMember
{
    String name;
    unsigned offset = 0;      // bytes from the start of the instance
    const Type* type = nullptr;
    unsigned count = 1;       // 1 for a single value, more for a fixed array
};

// What every TypeClass shares, compiled once in the core library.
class KIV_CORE_API TypeClassBase : public Type
{
public:
    const std::vector<TypeMember>& GetMembers() const;
    const std::vector<Type*>* GetBases() const override;
    TypeIterator* CreateTypeIterator(const void* instance, bool flag) const override;

    // Adds a member record; false, with a logged line, for a null type or a zero count.
    bool AddMember(const String& name, unsigned offset, const Type* type, unsigned count = 1);

    // Walks the member records. Next(name) searches from the member behind the current one,
    // wrapping around once.
    class KIV_CORE_API TypeIteratorVariable : public TypeIterator
    {
    public:
        TypeIteratorVariable(const TypeClassBase* type, const void* instance, bool flag);

        TypeIterator* CreateChildIterator() override;  // array members give a TypeIteratorMultiVariable
        TypeIterator* CreateBaseIterator(unsigned index) override;
        bool Next(const String& name) override;

    private:
        const TypeClassBase* owner = nullptr;
        int index = -1;
    };

    // Walks the elements of a fixed array member, each named by the element type's name.
    class KIV_CORE_API TypeIteratorMultiVariable : public TypeIterator
    {
    public:
        TypeIteratorMultiVariable(const Type* elementType, const void* first, unsigned count, bool flag);

        bool Next(const String& name) override;  // the name is not used

    private:
        int index = -1;
        unsigned count = 0;
    };

protected:
    TypeClassBase(const TypeInfo& identity, unsigned size, const String& name);
    // Adds a base found in the registry, whose part of an instance starts offset bytes in.
    void AddBase(const TypeInfo& base, std::ptrdiff_t offset);

private:
    std::vector<TypeMember> members;
    std::vector<Type*> bases;
    std::vector<std::ptrdiff_t> baseOffsets;
};

template <typename T, typename Bases = TypeBasesNone>
class TypeClass : public TypeClassBase
{
public:
    explicit TypeClass(const String& name = String());

    using TypeClassBase::AddMember;

    // A data member by pointer: its type (or, for a fixed array, its element type) is looked
    // up in the registry and its offset taken from the pointer.
    template <typename M>
    bool AddMember(const String& name, M T::*member);

private:
    template <typename... B>
    void AddBases(TypeBases<B...>*);
    void AddBases(TypeBasesNone*) {}
    void AddBases(void*) {}
};

// The description of void itself: no size, no members.
template <>
class TypeClass<void, void> : public TypeClassBase
{
public:
    TypeClass() : TypeClassBase(TypeInfo(), 0, String("void")) {}
};

template <typename T, typename Bases>
TypeClass<T, Bases>::TypeClass(const String& name) : TypeClassBase(TypeInfo(typeid(T)), sizeof(T), name)
{
    AddBases(static_cast<Bases*>(nullptr));
}

template <typename T, typename Bases>
template <typename M>
bool TypeClass<T, Bases>::AddMember(const String& name, M T::*member)
{
    static_assert(std::rank_v<M> <= 1, "only one-dimensional arrays can be reflected");
    using Element = std::remove_extent_t<M>;
    const unsigned count = std::rank_v<M> == 1 ? static_cast<unsigned>(std::extent_v<M>) : 1u;

    // A pointer to a data member is the member's offset in this ABI.
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "unexpected pointer-to-member layout");
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, &member, sizeof(offset));

    const Type* type = TypeRegistry::GetType(TypeInfo(typeid(Element)));
    if (type == nullptr) {
        Log::Message("kiv.core", Log::Error, "Reflection: member %s of %s has an unregistered type %s",
                     name.CString(), GetName().CString(), TypeInfo(typeid(Element)).GetName());
        return false;
    }
    return AddMember(name, static_cast<unsigned>(offset), type, count);
}

template <typename T, typename Bases>
template <typename... B>
void TypeClass<T, Bases>::AddBases(TypeBases<B...>*)
{
    // The offset of each base within T, from a pointer that is never dereferenced.
    alignas(T) static unsigned char probe[sizeof(T)];
    T* derived = reinterpret_cast<T*>(probe);
    (AddBase(TypeInfo(typeid(B)),
             reinterpret_cast<unsigned char*>(static_cast<B*>(derived)) - probe), ...);
}

}
