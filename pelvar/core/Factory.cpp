// The instancer registry.
#include "pelvar/core/Factory.h"

#include "pelvar/core/Decorator.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementImage.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/EventListenerInstancer.h"
#include "pelvar/core/Logging.h"

#include <map>
#include <string>

namespace Pelvar::Core
{

namespace
{

struct Registry
{
    std::map<std::string, ElementInstancer*> elements;
    std::map<std::string, DecoratorInstancer*> decorators;
    EventListenerInstancer* listeners = nullptr;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

template <typename T>
void Replace(std::map<std::string, T*>& map, const std::string& key, T* instancer)
{
    if (instancer != nullptr) {
        instancer->AddReference();
    }
    auto it = map.find(key);
    T* old = it != map.end() ? it->second : nullptr;
    if (instancer != nullptr) {
        map[key] = instancer;
    } else if (it != map.end()) {
        map.erase(it);
    }
    if (old != nullptr) {
        old->RemoveReference();
    }
}

}

void Factory::RegisterElementInstancer(const String& tag, ElementInstancer* instancer)
{
    std::string key(tag.CString(), tag.Length());
    for (char& c : key) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    Replace(GetRegistry().elements, key, instancer);
}

void Factory::RegisterDecoratorInstancer(const String& name, DecoratorInstancer* instancer)
{
    std::string key(name.CString(), name.Length());
    for (char& c : key) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    Replace(GetRegistry().decorators, key, instancer);
}

void Factory::RegisterEventListenerInstancer(EventListenerInstancer* instancer)
{
    Registry& registry = GetRegistry();
    if (instancer != nullptr) {
        instancer->AddReference();
    }
    EventListenerInstancer* old = registry.listeners;
    registry.listeners = instancer;
    if (old != nullptr) {
        old->RemoveReference();
    }
}

Element* Factory::InstanceElement(const String& tag)
{
    Registry& registry = GetRegistry();
    auto it = registry.elements.find(std::string(tag.CString(), tag.Length()));
    if (it == registry.elements.end()) {
        if (tag == "img") {
            return new ElementImage(tag);
        }
        return new Element(tag);
    }
    ElementInstancer* instancer = it->second;
    Element* element = instancer->MakeElement(tag);
    if (element == nullptr) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: the instancer of <%s> made no element; using a plain one",
                   tag.CString());
        return new Element(tag);
    }
    instancer->AddReference();
    element->instancer = instancer;
    return element;
}

Decorator* Factory::InstanceDecorator(const String& name, const String& arguments)
{
    Registry& registry = GetRegistry();
    auto it = registry.decorators.find(std::string(name.CString(), name.Length()));
    if (it == registry.decorators.end()) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: no decorator named '%s'", name.CString());
        return nullptr;
    }
    Decorator* decorator = it->second->MakeDecorator(name, arguments);
    if (decorator == nullptr) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: the decorator '%s' could not be made", name.CString());
        return nullptr;
    }
    it->second->AddReference();
    decorator->instancer = it->second;
    return decorator;
}

EventListener* Factory::InstanceEventListener(const String& value)
{
    Registry& registry = GetRegistry();
    return registry.listeners != nullptr ? registry.listeners->MakeEventListener(value) : nullptr;
}

void Factory::Shutdown()
{
    Registry& registry = GetRegistry();
    std::map<std::string, ElementInstancer*> elements;
    elements.swap(registry.elements);
    for (auto& entry : elements) {
        entry.second->RemoveReference();
    }
    std::map<std::string, DecoratorInstancer*> decorators;
    decorators.swap(registry.decorators);
    for (auto& entry : decorators) {
        entry.second->RemoveReference();
    }
    RegisterEventListenerInstancer(nullptr);
}

}
