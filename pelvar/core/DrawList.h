// What one document hands the render interface each frame, kept between frames: the
// document's drawing in order as a flat list of geometry to send, scissor changes, and the
// elements whose hooks (decorator, OnRender) must run. It is built from the laid-out tree and
// stays valid until the tree, the style, the layout or a scroll position changes; an
// unchanged frame only walks the list. The list keeps its own copy of the plain elements'
// vertices and indices, one after the other, so that a frame reads its geometry in one
// sweep instead of from batches spread over the heap. Kept out of the library's interface.
#pragma once

#include "pelvar/core/Types.h"

#include <vector>

namespace Pelvar::Core
{

class Element;
class FontFaceHandle;

struct ClipRect
{
    bool active = false;
    int x = 0, y = 0, width = 0, height = 0;
};

struct DrawCommand
{
    enum Kind : unsigned char
    {
        GEOMETRY,  // one batch of an element without hooks
        HOOKS,     // an element's decorator, its geometry and its OnRender, read at drawing time
        CLIP,      // the scissor for what follows
    };

    Kind kind = GEOMETRY;
    int page = -1;  // GEOMETRY: with font, the texture is that atlas page, asked for each frame
    // GEOMETRY: where the batch's copy starts in the list's vertices and indices.
    int firstVertex = 0;
    int firstIndex = 0;
    int numVertices = 0;
    int numIndices = 0;
    FontFaceHandle* font = nullptr;
    TextureHandle texture = 0;   // GEOMETRY without a font
    Vector2f translation;        // GEOMETRY and HOOKS
    Element* element = nullptr;  // HOOKS
    ClipRect clip;               // CLIP
};

struct DrawList
{
    std::vector<DrawCommand> commands;
    std::vector<Vertex> vertices;  // the GEOMETRY commands' batches, in drawing order
    std::vector<int> indices;      // each batch's indices count from its own first vertex
    unsigned structureVersion = 0;  // the document's versions the list was built from
    unsigned layoutVersion = 0;
    unsigned scrollVersion = 0;
};

}
