// Describing a container member: a random-access sequence (std::vector and the like) of
// pointers to reflected objects, of References to them (core/Reference.h), or of reflected
// values. Raw pointers and References are written and read alike, to the same text.
//
// Writing (iterator flag false) visits the elements in order. A pointer element is named and
// described by its dynamic type, so the container may hold derived objects; a value element
// by the element type. Reading (flag true) appends: each step past the last element creates a
// new one, a pointer element through the Factory by the name the reader passes (the element's
// name in the file, so the created object is the one the file names), a value element
// default-constructed. The container then holds the created object (a Reference takes over
// the one reference the object is made with); its members are read
// through the child iterator. The Factory hands out untyped objects, so a class created for
// a pointer container must have the element class as its first (or only) base, and a name
// read from a file is made only when its registered type is the element type or derives
// from it.
//
// A container wrapped in another object (a locked vector) is reached through an access
// class with `static Elements& Get(Container&)`.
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

template <typename Container>
struct TypeContainerAccess
{
    using Elements = Container;
    static Elements& Get(Container& container) { return container; }
};

template <typename Container, typename Access = TypeContainerAccess<Container>>
class TypeContainer : public Type
{
public:
    explicit TypeContainer(const String& name = String())
        : Type(TypeInfo(typeid(Container)), sizeof(Container), name)
    {
    }

    TypeIterator* CreateTypeIterator(const void* instance, bool flag) const override
    {
        return new TypeIteratorContainer(this, instance, flag);
    }

    class TypeIteratorContainer : public TypeIterator
    {
    public:
        TypeIteratorContainer(const Type* type, const void* instance, bool flag)
            : TypeIterator(type, instance, flag)
        {
        }

        bool Next(const String& name) override;

    private:
        using Elements = typename Access::Elements;
        using Value = typename Elements::value_type;
        static constexpr bool holdsPointers = PointerHolder<Value>::isPointer;
        using Object = typename PointerHolder<Value>::Object;

        bool SelectElement(Value& element);

        static bool NamesElementClass(const String& name)
        {
            // Only classes the registry describes can be checked; an undescribed name still
            // fails later, when the made element has no type to be read through.
            const Type* element = TypeRegistry::GetType(TypeInfo(typeid(Object)));
            const Type* named = TypeRegistry::GetType(name);
            return element == nullptr || named == nullptr || Derives(named, element, 0);
        }

        static bool Derives(const Type* type, const Type* base, int depth)
        {
            if (type == base) {
                return true;
            }
            const std::vector<Type*>* bases = type->GetBases();
            if (bases == nullptr || depth >= 64) {
                return false;
            }
            for (const Type* parent : *bases) {
                if (Derives(parent, base, depth + 1)) {
                    return true;
                }
            }
            return false;
        }

        std::size_t index = 0;
        bool started = false;
    };
};

template <typename Container, typename Access>
bool TypeContainer<Container, Access>::TypeIteratorContainer::Next(const String& name)
{
    Container& container = *static_cast<Container*>(const_cast<void*>(GetInstance()));
    Elements& elements = Access::Get(container);
    index = started ? index + 1 : 0;
    started = true;

    while (index < elements.size()) {
        if (SelectElement(elements[index])) {
            return true;
        }
        ++index;  // an element nobody described cannot be walked: it is left out
    }
    ClearIterationState();
    index = elements.size();
    if (!GetFlag()) {
        return false;
    }

    if constexpr (holdsPointers) {
        if (name.Empty()) {
            return false;
        }
        // The name comes from the file: an object of a class that is not an element class
        // would be used as one, so the named class must be the element class or derive from it.
        if (!NamesElementClass(name)) {
            Log::Message("kiv.core", Log::Error, "Reflection: %s is not an element class of %s",
                         name.CString(), GetType()->GetName().CString());
            return false;
        }
        Object* created = Factory::Create<Object>(name);
        if (created == nullptr) {
            Log::Message("kiv.core", Log::Error, "Reflection: no instancer for %s in %s",
                         name.CString(), GetType()->GetName().CString());
            return false;
        }
        elements.push_back(PointerHolder<Value>::Adopt(created));
    } else {
        elements.emplace_back();
    }
    return SelectElement(elements[index]);
}

template <typename Container, typename Access>
bool TypeContainer<Container, Access>::TypeIteratorContainer::SelectElement(Value& element)
{
    const Type* type = nullptr;
    void* data = nullptr;
    if constexpr (holdsPointers) {
        Object* object = PointerHolder<Value>::Get(element);
        if (object == nullptr) {
            return false;
        }
        type = TypeRegistry::GetType(TypeInfo(typeid(*object)));
        // The dynamic type describes the whole object, which starts at its most derived part.
        if constexpr (std::is_polymorphic_v<Object>) {
            data = dynamic_cast<void*>(object);
        } else {
            data = object;
        }
    } else {
        type = TypeRegistry::GetType(TypeInfo(typeid(Object)));
        data = &element;
    }
    if (type == nullptr) {
        Log::Message("kiv.core", Log::Error, "Reflection: an element of %s has no registered type",
                     GetType()->GetName().CString());
        return false;
    }
    SetIterationState(type->GetName(), type, data);
    return true;
}

}
