// Pelvar's visual debugger: an overlay drawn over a context's documents that outlines every
// laid-out element and shows the hovered element's tag, id, classes and box. The host
// toggles it (the game on Shift and the key left of 1).
#pragma once

#include "pelvar/debugger/Export.h"

namespace Pelvar::Core
{
class Context;
class Element;
}

namespace Pelvar::Debugger
{

// Attaches the overlay to the context (hidden at first); false for a null context.
PELVAR_DEBUGGER_API bool Initialise(Pelvar::Core::Context* context);
PELVAR_DEBUGGER_API void Shutdown();  // detaches from the context
PELVAR_DEBUGGER_API bool IsVisible();
PELVAR_DEBUGGER_API void SetVisible(bool visible);
// The text the overlay shows for an element: "tag #id .class1 .class2 x,y w x h".
PELVAR_DEBUGGER_API void DescribeElement(const Pelvar::Core::Element* element, char* out, int size);

}
