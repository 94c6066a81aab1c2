// What layout leaves for drawing: per element, batches of indexed triangles that share one
// texture (none, an atlas page of a font, or an image). Quads are wound counter-clockwise as
// seen on screen: top left, bottom left, bottom right, then top left, bottom right, top right.
#pragma once

#include "pelvar/core/Types.h"

#include <vector>

namespace Pelvar::Core
{

class FontFaceHandle;

struct GeometryBatch
{
    FontFaceHandle* font = nullptr;  // with page: the texture is that atlas page
    int page = -1;
    TextureHandle texture = 0;       // without a font
    std::vector<Vertex> vertices;
    std::vector<int> indices;

    void AddQuad(float x, float y, float width, float height, Colourb colour, float u0 = 0.0f, float v0 = 0.0f,
                 float u1 = 0.0f, float v1 = 0.0f);
};

struct ElementGeometry
{
    std::vector<GeometryBatch> batches;

    void Clear() { batches.clear(); }
    GeometryBatch& GetBatch(FontFaceHandle* font, int page, TextureHandle texture);
};

}
