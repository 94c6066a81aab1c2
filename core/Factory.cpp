#include "core/Factory.h"

namespace KIV::Core
{

Factory* Factory::instance = nullptr;

Instancer::~Instancer() = default;

Factory::Factory()
{
    instance = this;
}

Factory::~Factory()
{
    std::map<String, Instancer*> released;
    {
        std::lock_guard<std::mutex> guard(lock);
        released.swap(instancers);
    }
    for (auto& entry : released) {
        entry.second->Release();
    }
    instance = nullptr;
}

void Factory::RegisterType(const String& name, Instancer* instancer)
{
    if (instance == nullptr) {
        // Only before the core has started or after it has stopped; nobody could use it.
        if (instancer != nullptr) {
            instancer->Release();
        }
        return;
    }
    Instancer* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(instance->lock);
        auto found = instance->instancers.find(name);
        if (found != instance->instancers.end()) {
            previous = found->second;
            if (previous == instancer) {
                return;  // registered twice: releasing it would leave the entry dangling
            }
            if (instancer != nullptr) {
                found->second = instancer;
            } else {
                instance->instancers.erase(found);
            }
        } else if (instancer != nullptr) {
            instance->instancers.emplace(name, instancer);
        }
    }
    if (previous != nullptr) {
        previous->Release();
    }
}

void* Factory::InstanceObject(const String& name)
{
    if (instance == nullptr) {
        return nullptr;
    }
    Instancer* instancer = nullptr;
    {
        std::lock_guard<std::mutex> guard(instance->lock);
        auto found = instance->instancers.find(name);
        if (found == instance->instancers.end()) {
            return nullptr;
        }
        instancer = found->second;
    }
    // Outside the lock: a constructor may register types of its own.
    return instancer->InstanceObject();
}

}
