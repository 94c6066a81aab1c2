// The box layout gives an element, private to the library: where its padding box lies in
// context pixels, its content size, and the padding and margins layout resolved. The game
// reads an element's place through Element's own accessors (GetAbsoluteTop and the rest).
#pragma once

#include "pelvar/core/Export.h"

namespace Pelvar::Core
{

// A laid-out box in context pixels: the padding box's top left corner and the content size.
struct PELVAR_CORE_API Box
{
    float x = 0.0f;  // left edge of the padding box
    float y = 0.0f;  // top edge of the padding box
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    float padding[4] = {0, 0, 0, 0};  // top, right, bottom, left
    float margin[4] = {0, 0, 0, 0};

    float GetPaddingWidth() const { return contentWidth + padding[1] + padding[3]; }
    float GetPaddingHeight() const { return contentHeight + padding[0] + padding[2]; }
    float GetContentX() const { return x + padding[3]; }
    float GetContentY() const { return y + padding[0]; }
    bool Contains(float px, float py) const
    {
        return px >= x && py >= y && px < x + GetPaddingWidth() && py < y + GetPaddingHeight();
    }
};

}
