#include "game/ObjectRegistry.h"

#include "game/objects/GameObject.h"

#include "core/Assert.h"

#include <utility>

ObjectRegistry::ObjectRegistry() = default;

ObjectRegistry::~ObjectRegistry()
{
    // Newest first, as the game unloads, so nothing outlives an object made after it. Each
    // leaves the map before it is deleted: its destructor finds the registry without it.
    while (!owners.empty()) {
        const auto last = std::prev(owners.end());
        std::unique_ptr<GameObject> object = std::move(last->second);
        owners.erase(last);
    }
}

void ObjectRegistry::Adopt(std::unique_ptr<GameObject> object)
{
    KIV_ASSERT(object, "ObjectRegistry: no object to adopt");
    if (object) {
        const std::uint64_t serial = object->GetSerial();
        owners.emplace(serial, std::move(object));
    }
}

std::unique_ptr<GameObject> ObjectRegistry::Release(const GameObject* object)
{
    if (!object) {
        return nullptr;
    }
    const auto found = owners.find(object->GetSerial());
    if (found == owners.end() || found->second.get() != object) {
        return nullptr;
    }
    std::unique_ptr<GameObject> owned = std::move(found->second);
    owners.erase(found);
    return owned;
}

std::size_t ObjectRegistry::count(const GameObject* object) const
{
    if (!object) {
        return 0;
    }
    const auto found = owners.find(object->GetSerial());
    return found != owners.end() && found->second.get() == object ? 1 : 0;
}
