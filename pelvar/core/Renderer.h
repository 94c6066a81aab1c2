// Rendering, the last pass: a laid-out document handed to the render interface.
#pragma once

#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class Element;
class ElementDocument;
class RenderInterface;

class Renderer
{
public:
    static void Render(ElementDocument* document);
    static void DrawElementGeometry(RenderInterface* render, Element* element, const Vector2f& translation);
};

}
