// The objects of one game, owned, in creation order: the order the game updates and draws
// them in, and so the order a seeded run repeats. The order is the objects' serial numbers,
// never their addresses, which the allocator hands out in any order.
//
// Readers get borrowed pointers: iterating yields GameObject*, each valid until the object
// is taken out. Only Adopt puts an object in and only Release takes one out, handing its
// ownership back to the caller. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>

class GameObject;

class ObjectRegistry
{
    using Owners = std::map<std::uint64_t, std::unique_ptr<GameObject>>;

public:
    // Walks the objects and yields each as a borrowed pointer. An object adopted during a
    // walk comes after every older one, so a walk under way reaches it too.
    template <typename Position>
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = GameObject*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = GameObject*;

        Iterator() = default;
        explicit Iterator(Position at) : at(at) {}
        GameObject* operator*() const { return at->second.get(); }
        Iterator& operator++();
        Iterator operator++(int);
        Iterator& operator--();
        Iterator operator--(int);
        bool operator==(const Iterator& other) const { return at == other.at; }

    private:
        Position at{};
    };
    using const_iterator = Iterator<Owners::const_iterator>;
    using const_reverse_iterator = Iterator<Owners::const_reverse_iterator>;

    ObjectRegistry();
    ~ObjectRegistry();  // deletes what is left, newest first
    ObjectRegistry(const ObjectRegistry&) = delete;
    ObjectRegistry& operator=(const ObjectRegistry&) = delete;

    // Ownership
    void Adopt(std::unique_ptr<GameObject> object);                 // the registry's from now on; null is refused
    std::unique_ptr<GameObject> Release(const GameObject* object);  // the caller's; null when not here

    // Reading, in creation order (the names of the standard containers, so the algorithms take it)
    const_iterator begin() const { return const_iterator(owners.begin()); }
    const_iterator end() const { return const_iterator(owners.end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(owners.rbegin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(owners.rend()); }
    std::size_t size() const { return owners.size(); }
    bool empty() const { return owners.empty(); }
    std::size_t count(const GameObject* object) const;  // 1 when the object is here, else 0; it must be alive

private:
    Owners owners;  // by serial number
};

template <typename Position>
ObjectRegistry::Iterator<Position>& ObjectRegistry::Iterator<Position>::operator++()
{
    ++at;
    return *this;
}

template <typename Position>
ObjectRegistry::Iterator<Position> ObjectRegistry::Iterator<Position>::operator++(int)
{
    Iterator before = *this;
    ++at;
    return before;
}

template <typename Position>
ObjectRegistry::Iterator<Position>& ObjectRegistry::Iterator<Position>::operator--()
{
    --at;
    return *this;
}

template <typename Position>
ObjectRegistry::Iterator<Position> ObjectRegistry::Iterator<Position>::operator--(int)
{
    Iterator before = *this;
    --at;
    return before;
}
