// Resources: names, load results and their listeners.
#include "system/Resource.h"

#include "system/ResourceManager.h"

#include "core/Reference.h"

#include <algorithm>

namespace KIV::System
{

ResourceListener::~ResourceListener() = default;

Resource::Resource() = default;

Resource::Resource(const Resource& other)
    : KIV::Core::ReferenceCountable(other),
      name(other.name),
      registered(other.registered),
      loaded(other.loaded),
      listeners(other.listeners)
{
}

Resource& Resource::operator=(const Resource& other)
{
    KIV::Core::ReferenceCountable::operator=(other);
    name = other.name;
    registered = other.registered;
    loaded = other.loaded;
    listeners = other.listeners;
    return *this;
}

Resource::~Resource()
{
    if (registered) {
        ResourceManager::RemoveResource(this);
    }
}

void Resource::AttachListener(ResourceListener* listener)
{
    listeners.push_back(listener);
}

void Resource::DetachListener(ResourceListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Resource::SetName(const KIV::Core::URL& url)
{
    name = url;
    registered = true;
}

void Resource::OnLoad(bool success)
{
    loaded = success;
    // A listener may detach itself or others, or drop its reference to this resource, while
    // it is told: walk a copy, skip listeners detached meanwhile, and hold a reference so the
    // resource outlives the walk.
    const KIV::Core::Reference<Resource> self(this);
    const std::vector<ResourceListener*> told = listeners;
    for (ResourceListener* listener : told) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
            listener->OnResourceLoad(this, success);
        }
    }
}

void Resource::OnReferenceDeactivate()
{
    delete this;
}

}
