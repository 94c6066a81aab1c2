// Layout, the second pass: boxes, lines of text and each element's geometry, from the
// computed styles and the context's size.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

namespace Pelvar::Core
{

class ElementDocument;
class FontFaceHandle;
struct ComputedStyle;

class LayoutEngine
{
public:
    static void Layout(ElementDocument* document, const Vector2i& viewport);
    // The face and line height that text of this style is laid out with; exported for the
    // controls that draw their own text.
    PELVAR_CORE_API static FontFaceHandle* GetFont(const ComputedStyle& style);
    PELVAR_CORE_API static float GetLineHeight(const ComputedStyle& style, FontFaceHandle* font);
};

}
