// Immediate drawing helpers for controls and overlays that draw outside layout: filled
// rectangles, outlines and a line of text, sent straight to the render interface.
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/Types.h"

#include <string>

namespace Pelvar::Core
{

class FontFaceHandle;

class PELVAR_CORE_API Drawing
{
public:
    static void DrawRectangle(float x, float y, float width, float height, Colourb colour);
    static void DrawOutline(float x, float y, float width, float height, float thickness, Colourb colour);
    // One line of UTF-8 text with its top left corner at (x, y); returns its width.
    static float DrawText(FontFaceHandle* font, const std::string& text, float x, float y, Colourb colour);

private:
    Drawing() = delete;
};

}
