// The instancer registry.
#include "pelvar/core/Factory.h"

#include "pelvar/core/Decorator.h"
#include "pelvar/core/Element.h"
#include "pelvar/core/ElementImage.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/ElementState.h"
#include "pelvar/core/EventListenerInstancer.h"
#include "pelvar/core/Internal.h"
#include "pelvar/core/Logging.h"

#include "core/Reference.h"

#include <map>
#include <string>

namespace Pelvar::Core
{

using KIV::Core::Reference;

namespace
{

// Holds the instancers registered by tag or decorator name, plus one for event attributes, and
// makes objects through them. An element whose tag has no instancer, or whose instancer returns
// null, still comes out as a built-in type, whereas a decorator or listener that cannot be made is
// null. Elements and decorators are tied to the instancer that made them. Shutdown empties the
// registry.
struct Registry
{
    std::map<std::string, Reference<ElementInstancer>> elements;
    std::map<std::string, Reference<DecoratorInstancer>> decorators;
    Reference<EventListenerInstancer> listeners;
};

Registry& GetRegistry()
{
    // Created on first use, so registration does not depend on the initialisation order of other
    // static objects.
    static Registry registry;
    return registry;
}

// The old instancer is released once the registry no longer names it.
template <typename T>
void Replace(std::map<std::string, Reference<T>>& map, const std::string& key, T* instancer)
{
    // A null instancer means unregister; otherwise the entry is created or its reference replaced.
    if (instancer != nullptr) {
        map[key].Reset(instancer);
        return;
    }
    auto it = map.find(key);
    if (it != map.end()) {
        // Moved out before the erase, so the release happens when old goes out of scope, after the
        // map is consistent again. Releasing inside erase could run FreeInstancer while the entry
        // is still being removed.
        Reference<T> old = std::move(it->second);
        map.erase(it);
    }
}

}

void Factory::RegisterElementInstancer(const String& tag, ElementInstancer* instancer)
{
    std::string key(tag.CString(), tag.Length());
    // Keys are stored in lower case, ASCII letters only, so "IMG" registers as "img".
    // InstanceElement looks its tag up exactly as given, so callers pass lower case.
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
    GetRegistry().listeners.Reset(instancer);
}

Element* Factory::InstanceElement(const String& tag)
{
    Registry& registry = GetRegistry();
    auto it = registry.elements.find(std::string(tag.CString(), tag.Length()));
    if (it == registry.elements.end()) {
        // Reached only when nothing is registered for the tag, so a registered "img" instancer
        // takes precedence over the built-in image.
        if (tag == "img") {
            return new ElementImage(tag);
        }
        return new Element(tag);
    }
    ElementInstancer* instancer = it->second.Get();
    Element* element = instancer->MakeElement(tag);
    if (element == nullptr) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: the instancer of <%s> made no element; using a plain one",
                   tag.CString());
        return new Element(tag);
    }
    // The element keeps its maker referenced, so it can still be freed through it after the tag is
    // registered anew or the registry is emptied. Elements made directly with new above get no
    // instancer here.
    StateOf(element).instancer.Reset(instancer);
    return element;
}

Decorator* Factory::InstanceDecorator(const String& name, const String& arguments)
{
    Registry& registry = GetRegistry();
    auto it = registry.decorators.find(std::string(name.CString(), name.Length()));
    if (it == registry.decorators.end()) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: no decorator named '%s'", name.CString());
        // Null is a normal result that callers must handle; GetDecorator stores it so that the
        // warning is not repeated for that document and value.
        return nullptr;
    }
    Decorator* decorator = it->second->MakeDecorator(name, arguments);
    if (decorator == nullptr) {
        LogMessage(SystemInterface::LOG_WARNING, "Pelvar: the decorator '%s' could not be made", name.CString());
        return nullptr;
    }
    // Records which instancer made the decorator, as is done for elements.
    SetDecoratorInstancer(decorator, it->second.Get());
    return decorator;
}

EventListener* Factory::InstanceEventListener(const String& value)
{
    Registry& registry = GetRegistry();
    // With no instancer registered, event attributes produce no listener, and nothing is logged.
    return registry.listeners ? registry.listeners->MakeEventListener(value) : nullptr;
}

void Factory::Shutdown()
{
    // Emptied before the releases, which may reach the registry again.
    Registry& registry = GetRegistry();
    std::map<std::string, Reference<ElementInstancer>> elements;
    // After the swap the registry's map is empty, so a release that looks up or registers a tag
    // works on a valid map, not on the one being cleared.
    elements.swap(registry.elements);
    elements.clear();
    std::map<std::string, Reference<DecoratorInstancer>> decorators;
    decorators.swap(registry.decorators);
    decorators.clear();
    RegisterEventListenerInstancer(nullptr);
}

}
