// Immediate drawing helpers.
#include "pelvar/core/Drawing.h"

#include "pelvar/core/Core.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/FontFaceHandle.h"
#include "pelvar/core/Geometry.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/TextUtilities.h"

#include <cmath>

namespace Pelvar::Core
{

void Drawing::DrawRectangle(float x, float y, float width, float height, Colourb colour)
{
    RenderInterface* render = GetRenderInterface();
    // A size of zero or below draws nothing, which DrawOutline relies on when its side strips have
    // no height left.
    if (render == nullptr || width <= 0.0f || height <= 0.0f) {
        return;
    }
    GeometryBatch batch;
    batch.AddQuad(x, y, width, height, colour);
    render->DrawGeometry(batch.vertices.data(), static_cast<int>(batch.vertices.size()), batch.indices.data(),
                         static_cast<int>(batch.indices.size()), 0, Vector2f(0.0f, 0.0f));
}

void Drawing::DrawOutline(float x, float y, float width, float height, float thickness, Colourb colour)
{
    // The top and bottom strips span the full width and the side strips fit between them, so no
    // corner is painted twice while the height is at least twice the thickness; a translucent
    // colour would show the overlap. With height 20 and thickness 2 the sides start at y + 2 and
    // are 16 high.
    DrawRectangle(x, y, width, thickness, colour);
    DrawRectangle(x, y + height - thickness, width, thickness, colour);
    DrawRectangle(x, y + thickness, thickness, height - 2.0f * thickness, colour);
    DrawRectangle(x + width - thickness, y + thickness, thickness, height - 2.0f * thickness, colour);
}

float Drawing::DrawText(FontFaceHandle* font, const std::string& text, float x, float y, Colourb colour)
{
    RenderInterface* render = GetRenderInterface();
    if (render == nullptr || font == nullptr) {
        return 0.0f;
    }
    std::vector<unsigned short> characters;
    DecodeUTF8(text, characters);
    ElementGeometry geometry;
    // The start is rounded to whole units. Since y names the top of the line, the baseline lies
    // GetBaseline() below it.
    float pen = std::round(x);
    float baseline = std::round(y) + static_cast<float>(font->GetBaseline());
    unsigned short previous = 0;
    for (unsigned short c : characters) {
        if (previous != 0) {
            pen += font->GetKerning(previous, c);
        }
        const GlyphInfo& glyph = font->GetGlyph(c);
        // A glyph with a negative page adds no quad, yet the pen still moves on by its advance.
        if (glyph.page >= 0) {
            geometry.GetBatch(font, glyph.page, 0)
                .AddQuad(pen + glyph.left, baseline - glyph.top, static_cast<float>(glyph.width),
                         static_cast<float>(glyph.height), colour, glyph.u0, glyph.v0, glyph.u1, glyph.v1);
        }
        pen += glyph.advance;
        previous = c;
    }
    // Quads were gathered by atlas page, so the line takes one draw call per batch; a page whose
    // texture is 0 is left out.
    for (GeometryBatch& batch : geometry.batches) {
        TextureHandle texture = font->GetPageTexture(batch.page);
        if (texture != 0) {
            render->DrawGeometry(batch.vertices.data(), static_cast<int>(batch.vertices.size()), batch.indices.data(),
                                 static_cast<int>(batch.indices.size()), texture, Vector2f(0.0f, 0.0f));
        }
    }
    return pen - x;
}

}
