// Geometry batches.
#include "pelvar/core/Geometry.h"

namespace Pelvar::Core
{

// Collects quads as indexed triangles, grouped so that quads sharing a font page or texture land
// in one batch.
void GeometryBatch::AddQuad(float x, float y, float width, float height, Colourb colour, float u0, float v0, float u1,
                            float v1)
{
    int first = static_cast<int>(vertices.size());
    vertices.push_back({Vector2f(x, y), colour, Vector2f(u0, v0)});                   // top left
    vertices.push_back({Vector2f(x + width, y), colour, Vector2f(u1, v0)});           // top right
    vertices.push_back({Vector2f(x + width, y + height), colour, Vector2f(u1, v1)});  // bottom right
    vertices.push_back({Vector2f(x, y + height), colour, Vector2f(u0, v1)});          // bottom left
    // Offset by the vertices already there: a second quad starts at 4 and uses 4, 7, 6, 4, 6, 5.
    const int order[6] = {0, 3, 2, 0, 2, 1};
    for (int index : order) {
        indices.push_back(first + index);
    }
}

// Adding a batch can move the others in memory, so a returned reference holds only until the next
// call that adds one.
GeometryBatch& ElementGeometry::GetBatch(FontFaceHandle* font, int page, TextureHandle texture)
{
    for (GeometryBatch& batch : batches) {
        if (batch.font == font && batch.page == page && batch.texture == texture) {
            return batch;
        }
    }
    batches.emplace_back();
    batches.back().font = font;
    batches.back().page = page;
    batches.back().texture = texture;
    return batches.back();
}

}
