// A counted reference to a reference-countable object, held for as long as the holder lives.
// Copying takes another reference, destruction and Reset release the one held, moving hands
// it over. Adopt takes over a reference the caller already holds (an object fresh from new,
// which starts at 1, or one a function handed out with its reference for the caller):
//
//     Reference<Texture> texture = Reference<Texture>::Adopt(new Texture());
//     Reference<Texture> shared = texture;  // two references, both released by the holders
#pragma once

#include "core/ReferenceCountable.h"

#include <cstddef>      // Required for: std::nullptr_t
#include <type_traits>  // Required for: std::is_convertible_v

namespace KIV::Core
{

template <typename T>
class Reference
{
public:
    // -- Making and copying ---------------------------------------------------------------
    Reference() = default;
    Reference(std::nullptr_t) {}
    explicit Reference(T* object);  // takes a reference of its own on a non-null object
    Reference(const Reference& other);
    Reference(Reference&& other) noexcept;
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Reference(const Reference<U>& other);  // a derived class's reference as its base's
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Reference(Reference<U>&& other) noexcept;
    ~Reference();

    Reference& operator=(const Reference& other);
    Reference& operator=(Reference&& other) noexcept;
    Reference& operator=(std::nullptr_t);

    static Reference Adopt(T* object);  // takes over one reference the caller holds

    // -- Changing what is held --------------------------------------------------------------
    void Reset(T* object = nullptr);  // takes a reference on object, then releases the old one
    T* Release();                     // hands the reference held to the caller; null afterwards

    // -- Reading ----------------------------------------------------------------------------
    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

private:
    template <typename U>
    friend class Reference;

    T* object = nullptr;
};

// Reference<T>::Adopt with the type taken from the pointer:
//     Reference<Stream> file = AdoptReference(OpenCacheFile(name));  // null stays empty
template <typename T>
Reference<T> AdoptReference(T* object)
{
    return Reference<T>::Adopt(object);
}

// A raw pointer and a Reference read alike, for code that walks both (reflection): the object
// held, and a holder made over a fresh object whose one reference it takes over. Any other
// type holds no pointer and is its own object.
template <typename Holder>
struct PointerHolder
{
    static constexpr bool isPointer = false;
    using Object = Holder;
};

template <typename T>
struct PointerHolder<T*>
{
    static constexpr bool isPointer = true;
    using Object = T;
    static T* Get(T* holder) { return holder; }
    static T* Adopt(T* object) { return object; }
};

template <typename T>
struct PointerHolder<Reference<T>>
{
    static constexpr bool isPointer = true;
    using Object = T;
    static T* Get(const Reference<T>& holder) { return holder.Get(); }
    static Reference<T> Adopt(T* object) { return Reference<T>::Adopt(object); }
};

template <typename T, typename U>
bool operator==(const Reference<T>& a, const Reference<U>& b)
{
    return a.Get() == b.Get();
}

template <typename T, typename U>
bool operator==(const Reference<T>& a, U* b)
{
    return a.Get() == b;
}

template <typename T>
bool operator==(const Reference<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}

// Each release comes after the holder is changed: an object freed by it may reach this
// holder again from its destructor and must find it already in its new state.

template <typename T>
Reference<T>::Reference(T* object) : object(object)
{
    if (object != nullptr) {
        object->AddReference();
    }
}

template <typename T>
Reference<T>::Reference(const Reference& other) : Reference(other.object)
{
}

template <typename T>
Reference<T>::Reference(Reference&& other) noexcept : object(other.object)
{
    other.object = nullptr;
}

template <typename T>
template <typename U, typename>
Reference<T>::Reference(const Reference<U>& other) : Reference(static_cast<T*>(other.object))
{
}

template <typename T>
template <typename U, typename>
Reference<T>::Reference(Reference<U>&& other) noexcept : object(other.object)
{
    other.object = nullptr;
}

template <typename T>
Reference<T>::~Reference()
{
    if (object != nullptr) {
        object->RemoveReference();
    }
}

template <typename T>
Reference<T>& Reference<T>::operator=(const Reference& other)
{
    Reset(other.object);  // the new reference is taken first, so assigning to itself is safe
    return *this;
}

template <typename T>
Reference<T>& Reference<T>::operator=(Reference&& other) noexcept
{
    if (this != &other) {
        T* old = object;
        object = other.object;
        other.object = nullptr;
        if (old != nullptr) {
            old->RemoveReference();
        }
    }
    return *this;
}

template <typename T>
Reference<T>& Reference<T>::operator=(std::nullptr_t)
{
    Reset();
    return *this;
}

template <typename T>
Reference<T> Reference<T>::Adopt(T* object)
{
    Reference reference;
    reference.object = object;
    return reference;
}

template <typename T>
void Reference<T>::Reset(T* newObject)
{
    if (newObject != nullptr) {
        newObject->AddReference();
    }
    T* old = object;
    object = newObject;
    if (old != nullptr) {
        old->RemoveReference();
    }
}

template <typename T>
T* Reference<T>::Release()
{
    T* held = object;
    object = nullptr;
    return held;
}

}
