// The registry of instancers: elements by tag, decorators by name, and the one event-listener
// instancer. Registering takes a reference (and releases an instancer it replaces);
// Shutdown releases them all.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class Decorator;
class DecoratorInstancer;
class Element;
class ElementInstancer;
class EventListener;
class EventListenerInstancer;

class PELVAR_CORE_API Factory
{
public:
    static void RegisterElementInstancer(const String& tag, ElementInstancer* instancer);
    static void RegisterDecoratorInstancer(const String& name, DecoratorInstancer* instancer);
    static void RegisterEventListenerInstancer(EventListenerInstancer* instancer);

    // An element of the tag with one reference: from its instancer, else a plain element.
    static Element* InstanceElement(const String& tag);
    // A decorator with one reference, or null (logged) when no instancer has the name.
    static Decorator* InstanceDecorator(const String& name, const String& arguments);
    // The listener for an event attribute's value, or null without an instancer.
    static EventListener* InstanceEventListener(const String& value);

    static void Shutdown();  // releases every registration

private:
    Factory() = delete;
};

}
