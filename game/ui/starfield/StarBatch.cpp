// The star layers of a frame as one vertex array of their footprints: speed work (StarBatch.h
// says what it saves); the quads are the footprints StarLayer::Draw would draw, in its order.
#include "game/ui/starfield/StarBatch.h"

#include "game/ui/starfield/CoveredDiscs.h"
#include "game/ui/starfield/StarLayer.h"
#include "game/ui/starfield/StarSprites.h"

#include "core/Assert.h"
#include "core/Math.h"
#include "render/Buffer.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using KIV::Core::Math;
using KIV::Core::Matrix;

StarBatch::StarBatch() = default;

StarBatch::~StarBatch() = default;

void StarBatch::Draw(const std::vector<std::unique_ptr<StarLayer>>& layers, size_t first,
                     const Matrix& projectionView, const float (&viewport)[4], const std::vector<ScreenDisc>& covered)
{
    vertices.clear();
    drawn = 0;
    const StarLayer* run = nullptr;  // the first layer of the pending run
    bool runMagnified = false;       // the run samples level 0 alone
    for (size_t i = first; i < layers.size(); ++i) {
        const StarLayer& layer = *layers[i];
        if (!layer.texture) {
            continue;
        }
        float pixelsPerUnit = 0.0f;
        const bool magnified =
            layer.stars && layer.SampledLevel(layer.GetSquareOnScreen(projectionView, viewport), pixelsPerUnit) == 0;
        // The layers share their texture object, whose filter is set once for each run: the
        // layers lie in order of depth, so the near, magnified ones make one run and the far
        // ones another.
        if (run && (layer.texture.Get() != run->texture.Get() || magnified != runMagnified)) {
            Flush(*run, runMagnified);
            run = nullptr;
        }
        if (!layer.stars || layer.stars->IsOpaque()) {
            if (run) {
                Flush(*run, runMagnified);
                run = nullptr;
            }
            layer.Draw(projectionView, viewport);
            continue;
        }
        if (!run) {
            run = &layer;
            runMagnified = magnified;
        }
        Add(layer, projectionView, viewport, covered);
    }
    if (run) {
        Flush(*run, runMagnified);
    }
}

void StarBatch::Add(const StarLayer& layer, const Matrix& projectionView, const float (&viewport)[4],
                    const std::vector<ScreenDisc>& covered)
{
    const SquareOnScreen screen = layer.GetSquareOnScreen(projectionView, viewport);
    float pixelsPerUnit = 0.0f;
    const int level = layer.SampledLevel(screen, pixelsPerUnit);
    const float s = layer.size / 2.0f;
    // Half a box's diagonal, however the layer turns it, and a pixel for rounding: a box whose
    // centre lies further outside the viewport cannot reach it.
    const auto outside = [&](float x0, float y0, float x1, float y1) {
        const float reach = std::hypot(x1 - x0, y1 - y0) / 2.0f * pixelsPerUnit + 1.0f;
        float pixelX = 0.0f;
        float pixelY = 0.0f;
        return screen.ToScreen((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, pixelX, pixelY) &&
               (pixelX < -reach || pixelY < -reach || pixelX > screen.width + reach || pixelY > screen.height + reach);
    };
    if (outside(-s, -s, s, s)) {
        return;
    }
    // A box is convex, and so is a disc: with its four corners inside one, all of it is.
    const auto hidden = [&](float x0, float y0, float x1, float y1) {
        float corners[4][2] = {};
        for (int k = 0; k < 4; ++k) {
            if (!screen.ToScreen(k < 2 ? x0 : x1, k == 0 || k == 3 ? y0 : y1, corners[k][0], corners[k][1])) {
                return false;
            }
        }
        return std::any_of(covered.begin(), covered.end(), [&](const ScreenDisc& disc) {
            return std::all_of(std::begin(corners), std::end(corners),
                               [&](const float(&corner)[2]) { return disc.Holds(corner[0], corner[1]); });
        });
    };
    const StarSprites& stars = *layer.stars;
    const float width = static_cast<float>(stars.GetWidth());
    const float height = static_cast<float>(stars.GetHeight());
    const float scaleX = layer.size / (layer.repeat * width);
    const float scaleY = layer.size / (layer.repeat * height);
    const float radians = layer.angle * Math::PI / 180.0f;
    const float c = std::cos(radians);
    const float n = std::sin(radians);
    for (const StarSprites::Box& box : stars.GetFootprints(layer.repeat, level)) {
        const float x0 = box.x0 * scaleX - s;
        const float y0 = box.y0 * scaleY - s;
        const float x1 = box.x1 * scaleX - s;
        const float y1 = box.y1 * scaleY - s;
        if (outside(x0, y0, x1, y1) || (!covered.empty() && hidden(x0, y0, x1, y1))) {
            continue;
        }
        // The corners in the order of the layer's own quad, so that they face the same way.
        const float corners[4][4] = {{x0, y0, box.x0, box.y0},
                                     {x0, y1, box.x0, box.y1},
                                     {x1, y1, box.x1, box.y1},
                                     {x1, y0, box.x1, box.y0}};
        for (const float(&corner)[4] : corners) {
            vertices.push_back(layer.position.x + c * corner[0] - n * corner[1]);
            vertices.push_back(layer.position.y + n * corner[0] + c * corner[1]);
            vertices.push_back(layer.position.z);
            vertices.push_back(corner[2] / width);
            vertices.push_back(corner[3] / height);
        }
    }
}

void StarBatch::Flush(const StarLayer& layer, bool magnified)
{
    const size_t count = (vertices.size() - drawn) / FLOATS_PER_VERTEX;
    if (count == 0) {
        return;
    }
    const int needed = static_cast<int>(vertices.size() / FLOATS_PER_VERTEX);
    if (!buffer || buffer->GetNumElements() < needed) {
        // Client memory: the arrays are read where they lie, with no upload to a buffer object.
        buffer = KIV::Core::AdoptReference(new KIV::Render::InterleavedBuffer(std::max(needed, 4096), 7));
        positions = KIV::Core::AdoptReference(buffer->AddVertexArray(KIV::Render::ARRAY_POSITION, KIV::Render::DATA_FLOAT, 3));
        coordinates =
            KIV::Core::AdoptReference(buffer->AddVertexArray(KIV::Render::ARRAY_TEXCOORD0, KIV::Render::DATA_FLOAT, 2));
        buffer->Allocate();
        KIV_ASSERT(buffer->GetStride() == FLOATS_PER_VERTEX * static_cast<int>(sizeof(float)),
                   "StarBatch: the buffer interleaves positions and coordinates without padding");
    }
    buffer->Lock(2);
    std::memcpy(buffer->GetLockedData() + drawn * sizeof(float), vertices.data() + drawn,
                (vertices.size() - drawn) * sizeof(float));
    buffer->Unlock();
    layer.texture->SetMipmapFilter(magnified ? KIV::Render::Texture::FILTER_NONE
                                             : static_cast<KIV::Render::Texture::Filter>(layer.mipmapFilter));
    layer.texture->Bind(nullptr);
    glColor3f(1.0f, 1.0f, 1.0f);
    KIV::Render::SetVertexArrayBindings((1u << KIV::Render::ARRAY_POSITION) | (1u << KIV::Render::ARRAY_TEXCOORD0));
    positions->Bind();
    coordinates->Bind();
    glDrawArrays(GL_QUADS, static_cast<GLint>(drawn / FLOATS_PER_VERTEX), static_cast<GLsizei>(count));
    drawn = vertices.size();
}
