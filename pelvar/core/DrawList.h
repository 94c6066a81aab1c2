// What one document hands the render interface each frame, kept between frames: the
// document's drawing in order as a flat list of geometry to send, scissor changes, and the
// elements whose hooks (decorator, OnRender) must run. It is built from the laid-out tree and
// stays valid until the tree, the style, the layout or a scroll position changes; an
// unchanged frame only walks the list. Kept out of the library's interface.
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
    // GEOMETRY: pointers into the element's batch, valid while the layout stands.
    Vertex* vertices = nullptr;
    int* indices = nullptr;
    int numVertices = 0;
    int numIndices = 0;
    FontFaceHandle* font = nullptr;  // with page: the texture is that atlas page, asked for each frame
    int page = -1;
    TextureHandle texture = 0;
    Vector2f translation;  // GEOMETRY and HOOKS
    Element* element = nullptr;  // HOOKS
    ClipRect clip;               // CLIP
};

struct DrawList
{
    std::vector<DrawCommand> commands;
    unsigned structureVersion = 0;  // the document's versions the list was built from
    unsigned layoutVersion = 0;
    unsigned scrollVersion = 0;
};

// True when the element's dynamic type is one of the library's plain ones, whose OnUpdate
// and OnRender do nothing: such elements need not be called at all.
bool HasDefaultHooks(const Element* element);

}
