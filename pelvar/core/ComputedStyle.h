// The resolved style of one element: the cascade's winner for every property, inherited
// values filled in from the parent, lengths still in their units (layout resolves them).
#pragma once

#include "pelvar/core/Export.h"
#include "pelvar/core/StyleSheet.h"
#include "pelvar/core/Types.h"

#include <string>

namespace Pelvar::Core
{

struct PELVAR_CORE_API ComputedStyle
{
    enum class Display { Block, Inline, InlineBlock, None, Table, TableRowGroup, TableRow, TableCell };
    enum class Position { Static, Relative, Absolute };
    enum class TextAlign { Left, Centre, Right };
    enum class Overflow { Visible, Hidden, Clip, Scroll, Auto };

    Display display = Display::Inline;
    Position position = Position::Static;
    StyleValue left, top, right, bottom, width, height;   // unit NONE or keyword "auto": auto
    StyleValue margin[4], padding[4];                      // top, right, bottom, left
    Colourb backgroundColour{0, 0, 0, 0};
    Colourb colour{255, 255, 255, 255};
    std::string fontFamily;
    float fontSize = 16.0f;  // pixels
    bool bold = false;
    TextAlign textAlign = TextAlign::Left;
    StyleValue lineHeight;   // NONE or "normal": the font's own
    bool visible = true;
    bool zIndexAuto = true;
    int zIndex = 0;
    Overflow overflow = Overflow::Visible;
    std::string decorator;   // empty: none; else "name" or "name(arguments)"

    bool ClipsContent() const { return overflow != Overflow::Visible; }
    bool IsPositioned() const { return position != Position::Static; }
};

}
