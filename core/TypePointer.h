// Describing a member that points to one reflected object of its owner's, such as the
// material a mesh part makes in its constructor and releases in its destructor. The member is
// a raw pointer, or a Reference (core/Reference.h) named as the second argument:
//
//     TypePointer<RawMaterial, Reference<RawMaterial>> materialPointer{String("RawMaterialPointer")};
//     part.AddMember("material", &RawMeshPartDefinition::material);
//
// The member is walked as the object it points to: its members are written inside the
// member's element, and read into the object already there. A null pointer is written as an
// empty element; reading into one makes the object through the Factory by the pointed-to
// class's registered name, and the owner then holds it as it holds one it made itself (a
// Reference takes over the one reference the object is made with). The
// pointer is described by its static class unless the object is of a described derived class.
#pragma once

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Reference.h"
#include "core/String.h"
#include "core/Type.h"
#include "core/TypeRegistry.h"

#include <type_traits>
#include <typeinfo>

namespace KIV::Core
{

template <typename T, typename Holder = T*>
class TypePointer : public Type
{
public:
    static_assert(std::is_same_v<typename PointerHolder<Holder>::Object, T>, "the holder must hold a T");

    explicit TypePointer(const String& name = String()) : Type(TypeInfo(typeid(Holder)), sizeof(Holder), name) {}

    // The walk over the pointed-to object; null (a value without text) for a null pointer
    // when writing, or when the object cannot be made or has no description.
    TypeIterator* CreateTypeIterator(const void* instance, bool flag) const override
    {
        Holder& holder = *static_cast<Holder*>(const_cast<void*>(instance));
        T* pointer = PointerHolder<Holder>::Get(holder);
        if (pointer == nullptr) {
            if (!flag) {
                return nullptr;
            }
            pointer = Make();
            if (pointer == nullptr) {
                return nullptr;
            }
            holder = PointerHolder<Holder>::Adopt(pointer);
        }

        const Type* type = nullptr;
        void* data = pointer;
        if constexpr (std::is_polymorphic_v<T>) {
            type = TypeRegistry::GetType(TypeInfo(typeid(*pointer)));
            data = dynamic_cast<void*>(pointer);
        }
        if (type == nullptr) {
            type = TypeRegistry::GetType(TypeInfo(typeid(T)));
            data = pointer;
        }
        if (type == nullptr) {
            Log::Message("kiv.core", Log::Error, "Reflection: %s points to an object of no registered type",
                         GetName().CString());
            return nullptr;
        }
        return type->CreateTypeIterator(data, flag);
    }

private:
    T* Make() const
    {
        const Type* type = TypeRegistry::GetType(TypeInfo(typeid(T)));
        if (type == nullptr) {
            Log::Message("kiv.core", Log::Error, "Reflection: %s points to a class that is not registered",
                         GetName().CString());
            return nullptr;
        }
        T* made = Factory::Create<T>(type->GetName());
        if (made == nullptr) {
            Log::Message("kiv.core", Log::Error, "Reflection: no instancer for %s in %s", type->GetName().CString(),
                         GetName().CString());
        }
        return made;
    }
};

}
