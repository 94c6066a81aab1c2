// The star layers of one frame gathered into one vertex array. Speed work, not drawing the
// field requires: the layers would draw the same picture each on its own (StarLayer::Draw),
// but a software rasterizer pays its set-up for every draw and every primitive sent, and its
// shading for every pixel a quad covers, seen or not. So each footprint that can reach the
// viewport is one quad in world coordinates (the layer's turn and place applied here), in
// the layers' order, and a run of layers sharing a texture and its filter is one draw from
// client memory; a star whose quad lies wholly inside a disc the game covers is not sent.
// With StarSprites, the field's frame costs 25 ms of CPU instead of the whole squares' 119 ms
// (StarFieldBench, Stars against WholeSquares: 1,024 x 768, llvmpipe on two cores).
#pragma once

#include "core/Matrix.h"
#include "core/Reference.h"

#include <memory>
#include <vector>

namespace KIV::Render
{
class InterleavedBuffer;
class VertexArray;
}

struct ScreenDisc;
struct StarLayer;

class StarBatch
{
public:
    StarBatch();
    ~StarBatch();
    StarBatch(const StarBatch&) = delete;
    StarBatch& operator=(const StarBatch&) = delete;

    // Draws the layers from first on, in order, through the current matrices, which
    // projectionView (projection x model view) and the viewport describe. A star whose quad
    // lies wholly inside a covered disc is left out.
    void Draw(const std::vector<std::unique_ptr<StarLayer>>& layers, size_t first, const KIV::Core::Matrix& projectionView,
              const float (&viewport)[4], const std::vector<ScreenDisc>& covered);
    int GetQuadCount() const { return static_cast<int>(vertices.size() / FLOATS_PER_QUAD); }  // of the last Draw

private:
    static constexpr int FLOATS_PER_VERTEX = 5;  // x, y, z, u, v
    static constexpr int FLOATS_PER_QUAD = 4 * FLOATS_PER_VERTEX;

    void Add(const StarLayer& layer, const KIV::Core::Matrix& projectionView, const float (&viewport)[4],
             const std::vector<ScreenDisc>& covered);
    void Flush(const StarLayer& layer, bool magnified);  // magnified: without the mipmap filter

    std::vector<float> vertices;
    size_t drawn = 0;  // floats of vertices already drawn
    KIV::Core::Reference<KIV::Render::InterleavedBuffer> buffer;  // client memory the draws read
    KIV::Core::Reference<KIV::Render::VertexArray> positions;
    KIV::Core::Reference<KIV::Render::VertexArray> coordinates;
};
