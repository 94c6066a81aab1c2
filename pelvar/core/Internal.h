// Declarations shared by the library's sources and kept out of its interface.
#pragma once

#include "pelvar/core/Event.h"

namespace Pelvar::Core
{

class Context;
class Decorator;
class DecoratorInstancer;
class Element;
class RenderInterface;

void ForgetContext(Context* context);  // a context being freed leaves the library's list

// The parts of the interface's objects that only the library sets: where a dispatch has
// taken an event, the context a render interface is drawing, and the instancer that frees a
// decorator the factory made.
void SetEventPosition(Event& event, Event::Phase phase, Element* current);
void SetRenderingContext(RenderInterface* render, Context* context);
void SetDecoratorInstancer(Decorator* decorator, DecoratorInstancer* instancer);

}
