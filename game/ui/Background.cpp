#include "game/ui/Background.h"

#include "game/Application.h"
#include "game/Game.h"
#include "game/GameCamera.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Math.h"
#include "core/URL.h"
#include "render/Buffer.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector3;

namespace
{

const char* const DEEP_SPACE_TEXTURE = "data/sprites/stars_bg.tga";
const char* const STARS_TEXTURE = "data/sprites/stars.tga";

int FloorDivide(int value, int divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

int CeilDivide(int value, int divisor)
{
    return -FloorDivide(-value, divisor);
}

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
}

// The whole square as one quad, the layer's original geometry.
void WholeSquare(float size, float repeat)
{
    const float s = size / 2.0f;
    glBegin(GL_QUADS);
    glColor3f(1.0f, 1.0f, 1.0f);
    Quad(-s, -s, s, s, 0.0f, 0.0f, repeat, repeat);
    glEnd();
}

// Column-major, as GL keeps its matrices.
void Multiply(const float (&a)[16], const float (&b)[16], float (&product)[16])
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            product[column * 4 + row] = sum;
        }
    }
}

// Column-major matrix times the column (x, y, z, w).
void Transform(const float (&matrix)[16], float x, float y, float z, float w, float (&out)[4])
{
    for (int row = 0; row < 4; ++row) {
        out[row] = matrix[row] * x + matrix[4 + row] * y + matrix[8 + row] * z + matrix[12 + row] * w;
    }
}

}

bool ScreenDisc::Holds(float pixelX, float pixelY) const
{
    const float dx = pixelX - x;
    const float dy = pixelY - y;
    return dx * dx + dy * dy < radius * radius;
}

bool SquareOnScreen::ToScreen(float x, float y, float& pixelX, float& pixelY) const
{
    const float clipW = origin[3] + x * across[3] + y * up[3];
    if (clipW <= 0.0f) {
        return false;
    }
    pixelX = ((origin[0] + x * across[0] + y * up[0]) / clipW * 0.5f + 0.5f) * width;
    pixelY = ((origin[1] + x * across[1] + y * up[1]) / clipW * 0.5f + 0.5f) * height;
    return true;
}

// ---------------------------------------------------------------------------------------

StarSprites::StarSprites(const KIV::Render::Texture2DStatic& texture)
{
    const int w = texture.GetDimensions().x;
    const int h = texture.GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Opaque until read: a read that fails leaves the whole square drawn.
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, texture.GetHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));

    width = w;
    height = h;
    powerOfTwo = IsPowerOfTwo(w) && IsPowerOfTwo(h);
    opaque = std::all_of(alpha.begin(), alpha.end(), [](unsigned char a) { return a == 255; });
    for (int side = std::max(w, h); side > 1; side /= 2) {
        ++levelCount;
    }
    if (opaque) {
        return;
    }
    // Each group of touching texels, found by a flood fill from its first texel row by row.
    std::vector<bool> seen(alpha.size(), false);
    std::vector<int> pending;
    for (int start = 0; start < w * h; ++start) {
        if (alpha[start] == 0 || seen[start]) {
            continue;
        }
        seen[start] = true;
        pending.push_back(start);
        int x0 = w;
        int y0 = h;
        int x1 = 0;
        int y1 = 0;
        while (!pending.empty()) {
            const int texel = pending.back();
            pending.pop_back();
            const int x = texel % w;
            const int y = texel / w;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
            for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                    const int neighbour = ny * w + nx;
                    if (alpha[neighbour] != 0 && !seen[neighbour]) {
                        seen[neighbour] = true;
                        pending.push_back(neighbour);
                    }
                }
            }
        }
        stars.push_back({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)});
    }
}

const std::vector<StarSprites::Box>& StarSprites::GetFootprints(float repeat, int level) const
{
    level = std::clamp(level, 0, levelCount - 1);
    for (const Footprints& footprints : found) {
        if (footprints.repeat == repeat && footprints.level == level) {
            return footprints.boxes;
        }
    }
    Footprints footprints;
    footprints.repeat = repeat;
    footprints.level = level;
    const float across = repeat * static_cast<float>(width);
    const float up = repeat * static_cast<float>(height);
    std::vector<Box>& boxes = footprints.boxes;
    if (opaque || (level > 0 && !powerOfTwo)) {
        boxes.push_back({0.0f, 0.0f, across, up});
    } else {
        // A texel of level k is a block of base texels, never wider than the picture. At level
        // 0 the filter reaches half a texel beyond the star; below it, where the rasterizer
        // picks the levels from its own estimate of the scale, a star is seen as far as a
        // whole block of the coarsest level beyond the blocks it touches.
        const int blockX = std::min(1 << level, width);
        const int blockY = std::min(1 << level, height);
        const float reachX = level == 0 ? 0.5f : static_cast<float>(blockX);
        const float reachY = level == 0 ? 0.5f : static_cast<float>(blockY);
        const int copiesX = static_cast<int>(std::ceil(repeat));
        const int copiesY = static_cast<int>(std::ceil(repeat));
        for (int copyY = 0; copyY < copiesY; ++copyY) {
            for (int copyX = 0; copyX < copiesX; ++copyX) {
                for (const Box& star : stars) {
                    const int x0 = FloorDivide(static_cast<int>(star.x0), blockX) * blockX;
                    const int y0 = FloorDivide(static_cast<int>(star.y0), blockY) * blockY;
                    const int x1 = CeilDivide(static_cast<int>(star.x1), blockX) * blockX;
                    const int y1 = CeilDivide(static_cast<int>(star.y1), blockY) * blockY;
                    Box box;
                    box.x0 = std::max(0.0f, static_cast<float>(copyX * width + x0) - reachX);
                    box.y0 = std::max(0.0f, static_cast<float>(copyY * height + y0) - reachY);
                    box.x1 = std::min(across, static_cast<float>(copyX * width + x1) + reachX);
                    box.y1 = std::min(up, static_cast<float>(copyY * height + y1) + reachY);
                    if (box.x0 < box.x1 && box.y0 < box.y1) {
                        boxes.push_back(box);
                    }
                }
            }
        }
        // Overlapping footprints become the box around both, until none overlap: a pixel
        // blended twice would show its star brighter.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < boxes.size() && !merged; ++i) {
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    Box& a = boxes[i];
                    const Box& b = boxes[j];
                    if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                        a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                        break;
                    }
                }
            }
        }
    }
    found.push_back(std::move(footprints));
    return found.back().boxes;
}

float StarSprites::GetCoverage(float repeat, int level) const
{
    float area = 0.0f;
    for (const Box& box : GetFootprints(repeat, level)) {
        area += (box.x1 - box.x0) * (box.y1 - box.y0);
    }
    return area / (repeat * static_cast<float>(width) * repeat * static_cast<float>(height));
}

// ---------------------------------------------------------------------------------------

StarLayer::~StarLayer() = default;

bool StarLayer::Init(const Vector3<float>& layerPosition, float layerSize, const String& textureURL, float layerRepeat,
                     float layerSpeed)
{
    position = layerPosition;
    size = layerSize;
    speed = layerSpeed;
    repeat = layerRepeat;
    if (speed != 0.0f) {
        angle = Math::Random(Math::TWO_PI);
    }
    texture = KIV::Core::AdoptReference(
        KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(textureURL)));
    if (texture && !texture->IsLoaded()) {
        texture.Reset();
    }
    if (!texture) {
        return false;
    }
    texture->SetAddressingMode(KIV::Render::Texture::ADDRESS_REPEAT);
    mipmapFilter = texture->GetMipmapFilter();
    return true;
}

void StarLayer::Update(float dt)
{
    if (speed != 0.0f) {
        angle += dt * speed;
    }
}

void StarLayer::Draw(const float (&projectionView)[16], const float (&viewport)[4]) const
{
    // Without its picture a layer would be a white square in the sky.
    if (!texture) {
        return;
    }
    if (stars) {
        // Magnified, the texels are sampled from level 0 alone: without the mipmap filter the
        // rasterizer need not choose a level for every block of pixels.
        float pixelsPerUnit = 0.0f;
        const int level = SampledLevel(GetSquareOnScreen(projectionView, viewport), pixelsPerUnit);
        texture->SetMipmapFilter(level == 0 ? KIV::Render::Texture::FILTER_NONE
                                            : static_cast<KIV::Render::Texture::Filter>(mipmapFilter));
    }
    texture->Bind(nullptr);
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    if (stars && !stars->IsOpaque()) {
        float pixelsPerUnit = 0.0f;
        const int level = SampledLevel(GetSquareOnScreen(projectionView, viewport), pixelsPerUnit);
        const float scale = size / (repeat * static_cast<float>(stars->GetWidth()));
        const float s = size / 2.0f;
        glBegin(GL_QUADS);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (const StarSprites::Box& box : stars->GetFootprints(repeat, level)) {
            Quad(box.x0 * scale - s, box.y0 * scale - s, box.x1 * scale - s, box.y1 * scale - s,
                 box.x0 / static_cast<float>(stars->GetWidth()), box.y0 / static_cast<float>(stars->GetHeight()),
                 box.x1 / static_cast<float>(stars->GetWidth()), box.y1 / static_cast<float>(stars->GetHeight()));
        }
        glEnd();
    } else if (stars) {
        // Opaque texels blended give themselves: the blend would only cost the rasterizer.
        glDisable(GL_BLEND);
        WholeSquare(size, repeat);
        glEnable(GL_BLEND);
    } else {
        WholeSquare(size, repeat);
    }
    glPopMatrix();
}

SquareOnScreen StarLayer::GetSquareOnScreen(const float (&projectionView)[16], const float (&viewport)[4]) const
{
    const float radians = angle * Math::PI / 180.0f;
    SquareOnScreen screen;
    Transform(projectionView, position.x, position.y, position.z, 1.0f, screen.origin);
    Transform(projectionView, std::cos(radians), std::sin(radians), 0.0f, 0.0f, screen.across);
    Transform(projectionView, -std::sin(radians), std::cos(radians), 0.0f, 0.0f, screen.up);
    screen.width = viewport[2];
    screen.height = viewport[3];
    return screen;
}

// The filter picks a mipmap level from how many texels fall on a pixel. The square lies in a
// plane, so the fewest and the most pixels a texel covers are found at its corners; a factor
// of two to spare covers the rasterizer's approximation of that measure.
int StarLayer::SampledLevel(const SquareOnScreen& screen, float& pixelsPerUnit) const
{
    pixelsPerUnit = std::numeric_limits<float>::infinity();
    if (!stars) {
        return 0;
    }
    const int coarsest = stars->GetLevelCount() - 1;
    const float texel = size / (repeat * static_cast<float>(stars->GetWidth()));
    const float s = size / 2.0f;
    float fewest = std::numeric_limits<float>::infinity();
    float most = 0.0f;
    for (const float cornerX : {-s, s}) {
        for (const float cornerY : {-s, s}) {
            float x = 0.0f;
            float y = 0.0f;
            float acrossX = 0.0f;
            float acrossY = 0.0f;
            float upX = 0.0f;
            float upY = 0.0f;
            if (!screen.ToScreen(cornerX, cornerY, x, y) || !screen.ToScreen(cornerX + texel, cornerY, acrossX, acrossY) ||
                !screen.ToScreen(cornerX, cornerY + texel, upX, upY)) {
                return coarsest;
            }
            for (const float pixels : {std::hypot(acrossX - x, acrossY - y), std::hypot(upX - x, upY - y)}) {
                fewest = std::min(fewest, pixels);
                most = std::max(most, pixels);
            }
        }
    }
    if (!(fewest > 0.0f)) {
        return coarsest;
    }
    pixelsPerUnit = most / texel;
    if (fewest >= 1.0f) {
        // Magnified everywhere: the filter takes level 0 alone, but for the trace of level 1
        // its approximate measure may blend in where a texel covers barely more than a pixel.
        return 0;
    }
    return std::clamp(static_cast<int>(std::ceil(std::log2(1.0f / fewest) + 1.0f)), 0, coarsest);
}

// ---------------------------------------------------------------------------------------

StarBatch::~StarBatch() = default;

void StarBatch::Draw(const std::vector<std::unique_ptr<StarLayer>>& layers, size_t first,
                     const float (&projectionView)[16], const float (&viewport)[4], const std::vector<ScreenDisc>& covered)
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

void StarBatch::Add(const StarLayer& layer, const float (&projectionView)[16], const float (&viewport)[4],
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

// ---------------------------------------------------------------------------------------

GroundTile::~GroundTile()
{
    if (texture) {
        glDeleteTextures(1, &texture);
    }
}

bool GroundTile::ReadPicture(const StarLayer& ground)
{
    if (pictureRead) {
        return !picture.empty();
    }
    pictureRead = true;
    const int w = ground.texture->GetDimensions().x;
    const int h = ground.texture->GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return false;
    }
    picture.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, ground.texture->GetHandle());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    pictureWidth = w;
    pictureHeight = h;
    return true;
}

// Texel (i, j) of the copy is the picture filtered as the rasterizer filters a magnified
// texture, linearly between the four nearest texel centres and wrapping at its edges, at the
// point of the repeat that the texel's centre stands for.
void GroundTile::Make(int newWidth, int newHeight)
{
    struct Tap
    {
        int first = 0;
        int second = 0;
        float weight = 0.0f;  // of the second
    };
    const auto taps = [](int count, int texels) {
        std::vector<Tap> result(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const float position =
                (static_cast<float>(i) + 0.5f) / static_cast<float>(count) * static_cast<float>(texels) - 0.5f;
            const float below = std::floor(position);
            const int first = static_cast<int>(below);
            result[static_cast<size_t>(i)] = {((first % texels) + texels) % texels, ((first + 1) % texels + texels) % texels,
                                              position - below};
        }
        return result;
    };
    const std::vector<Tap> columns = taps(newWidth, pictureWidth);
    const std::vector<Tap> rows = taps(newHeight, pictureHeight);
    std::vector<unsigned char> texels(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight) * 4);
    unsigned char* out = texels.data();
    for (const Tap& row : rows) {
        const unsigned char* lower = &picture[static_cast<size_t>(row.first) * pictureWidth * 4];
        const unsigned char* upper = &picture[static_cast<size_t>(row.second) * pictureWidth * 4];
        for (const Tap& column : columns) {
            for (int channel = 0; channel < 4; ++channel) {
                const float a = lower[column.first * 4 + channel];
                const float b = lower[column.second * 4 + channel];
                const float c = upper[column.first * 4 + channel];
                const float d = upper[column.second * 4 + channel];
                const float below = a + (b - a) * column.weight;
                const float above = c + (d - c) * column.weight;
                *out++ = static_cast<unsigned char>(std::lround(below + (above - below) * row.weight));
            }
        }
    }
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    if (!texture) {
        glGenTextures(1, &texture);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, newWidth, newHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    width = newWidth;
    height = newHeight;
    ++made;
}

void GroundTile::Strips(const StarLayer& ground, const float (&viewport)[4], const std::vector<ScreenDisc>& covered)
{
    // The whole square each time, cut to a box by the scissor: the rasterizer sets up the same
    // two triangles and gives each pixel inside the box exactly what the whole square gives it.
    GLint previousBox[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, previousBox);
    const bool clipped = glIsEnabled(GL_SCISSOR_TEST);
    const int left = static_cast<int>(viewport[0]);
    const int bottom = static_cast<int>(viewport[1]);
    const int width = static_cast<int>(viewport[2]);
    const int height = static_cast<int>(viewport[3]);
    // Within a clip that was on already.
    const int clipX0 = clipped ? previousBox[0] : std::numeric_limits<int>::min();
    const int clipY0 = clipped ? previousBox[1] : std::numeric_limits<int>::min();
    const int clipX1 = clipped ? previousBox[0] + previousBox[2] : std::numeric_limits<int>::max();
    const int clipY1 = clipped ? previousBox[1] + previousBox[3] : std::numeric_limits<int>::max();
    glEnable(GL_SCISSOR_TEST);
    const auto box = [&](int x0, int y0, int x1, int y1) {
        x0 = std::max(left + x0, clipX0);
        y0 = std::max(bottom + y0, clipY0);
        x1 = std::min(left + x1, clipX1);
        y1 = std::min(bottom + y1, clipY1);
        if (x0 < x1 && y0 < y1) {
            glScissor(x0, y0, x1 - x0, y1 - y0);
            WholeSquare(ground.size, ground.repeat);
        }
    };
    std::vector<std::pair<int, int>> gaps;
    int pending = 0;  // the first row of the strips without gaps not drawn yet
    for (int y0 = 0; y0 < height; y0 += STRIP_HEIGHT) {
        const int y1 = std::min(y0 + STRIP_HEIGHT, height);
        // The whole pixels between the ends of a disc's shortest chord over the strip.
        gaps.clear();
        for (const ScreenDisc& disc : covered) {
            const double reach = std::max(std::fabs(y0 - double(disc.y)), std::fabs(y1 - double(disc.y)));
            if (reach >= disc.radius) {
                continue;
            }
            const double half = std::sqrt(double(disc.radius) * disc.radius - reach * reach);
            const double from = std::max(std::ceil(disc.x - half), -1.0);
            const double to = std::min(std::floor(disc.x + half), width + 1.0);
            if (from < to) {
                gaps.emplace_back(static_cast<int>(from), static_cast<int>(to));
            }
        }
        if (gaps.empty()) {
            continue;
        }
        // The strips since the last gap, without one, as one box.
        box(0, pending, width, y0);
        pending = y1;
        std::sort(gaps.begin(), gaps.end());
        int x = 0;
        for (const auto& [from, to] : gaps) {
            box(x, y0, from, y1);
            x = std::max(x, to);
        }
        box(x, y0, width, y1);
    }
    box(0, pending, width, height);
    glScissor(previousBox[0], previousBox[1], previousBox[2], previousBox[3]);
    if (!clipped) {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GroundTile::Draw(const StarLayer& ground, const float (&projectionView)[16], const float (&viewport)[4],
                      const std::vector<ScreenDisc>& covered)
{
    used = false;
    if (!ground.texture || !ground.stars || !ground.stars->IsOpaque() || !ReadPicture(ground)) {
        ground.Draw(projectionView, viewport);
        return;
    }
    // One scale holds all over the square only where it faces the eye squarely, each of its
    // points as far from the eye's plane (the same clip w).
    const SquareOnScreen screen = ground.GetSquareOnScreen(projectionView, viewport);
    const float s = ground.size / 2.0f;
    const float texelX = ground.size / (ground.repeat * static_cast<float>(pictureWidth));
    const float texelY = ground.size / (ground.repeat * static_cast<float>(pictureHeight));
    float centreX = 0.0f;
    float centreY = 0.0f;
    float acrossX = 0.0f;
    float acrossY = 0.0f;
    float upX = 0.0f;
    float upY = 0.0f;
    if (!(screen.origin[3] > 0.0f) || (std::fabs(screen.across[3]) + std::fabs(screen.up[3])) * s > 1e-5f * screen.origin[3] ||
        !screen.ToScreen(0.0f, 0.0f, centreX, centreY) || !screen.ToScreen(texelX, 0.0f, acrossX, acrossY) ||
        !screen.ToScreen(0.0f, texelY, upX, upY)) {
        ground.Draw(projectionView, viewport);
        return;
    }
    // Pixels a texel of the picture spans along the square's sides.
    const float pixelsX = std::hypot(acrossX - centreX, acrossY - centreY);
    const float pixelsY = std::hypot(upX - centreX, upY - centreY);
    const long newWidth = std::lround(pixelsX * static_cast<float>(pictureWidth * TEXELS_A_PIXEL));
    const long newHeight = std::lround(pixelsY * static_cast<float>(pictureHeight * TEXELS_A_PIXEL));
    if (pixelsX < 1.0f || pixelsY < 1.0f || newWidth > LARGEST || newHeight > LARGEST) {
        ground.Draw(projectionView, viewport);  // minified, the picture's mipmaps are sampled
        return;
    }
    // Each pixel takes the texel whose centre is nearest to its own point of the picture,
    // whatever the copy's size: a copy a little too small or large stays until the scale
    // strays far enough to matter, so that a slow zoom does not make one every few frames.
    const auto strays = [](long wanted, int size) { return std::labs(wanted - size) * 32 > size; };
    if (strays(newWidth, width) || strays(newHeight, height)) {
        Make(static_cast<int>(newWidth), static_cast<int>(newHeight));
    }

    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    // Opaque texels blended give themselves: the blend would only cost the rasterizer.
    glDisable(GL_BLEND);
    glPushMatrix();
    glTranslatef(ground.position.x, ground.position.y, ground.position.z);
    glRotatef(ground.angle, 0.0f, 0.0f, 1.0f);
    if (covered.empty()) {
        WholeSquare(ground.size, ground.repeat);
    } else {
        Strips(ground, viewport, covered);
    }
    glPopMatrix();
    glEnable(GL_BLEND);
    ground.texture->Bind(nullptr);  // as the ground's own draw leaves it
    used = true;
}

// ---------------------------------------------------------------------------------------

Background::Background()
{
    int missing = 0;
    auto deepSpace = std::make_unique<StarLayer>();
    missing += deepSpace->Init(Vector3<float>(0.0f, 0.0f, 20000.0f), 100000.0f, String(DEEP_SPACE_TEXTURE), 15.0f, 0.0f) ? 0 : 1;
    layers.push_back(std::move(deepSpace));
    for (int i = 0; i < STAR_LAYER_COUNT; ++i) {
        const float depth = static_cast<float>(i) / 100.0f * 1300.0f + 200.0f;
        const float extent = depth / 1500.0f * 800.0f + 2000.0f;
        // Named draws: the order of function arguments is not fixed, the order of the draws is.
        const float u1 = Math::Random(1.0f);
        const float u2 = Math::Random(1.0f);
        const float u3 = Math::Random(1.0f);
        auto layer = std::make_unique<StarLayer>();
        const Vector3<float> position(u2 * extent - extent / 2.0f, u1 * extent - extent / 2.0f, depth);
        missing += layer->Init(position, 500.0f, String(STARS_TEXTURE), 2.0f, u3 * 1.5f) ? 0 : 1;
        layers.push_back(std::move(layer));
    }
    // The resource manager shares a picture between the layers that name it: its stars are
    // found once.
    std::vector<std::pair<const KIV::Render::Texture2DStatic*, const StarSprites*>> found;
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        if (!layer->texture) {
            continue;
        }
        const auto known = std::find_if(found.begin(), found.end(),
                                        [&](const auto& entry) { return entry.first == layer->texture.Get(); });
        if (known != found.end()) {
            layer->stars = known->second;
            continue;
        }
        auto sprites = std::make_unique<StarSprites>(*layer->texture);
        layer->stars = sprites->IsValid() ? sprites.get() : nullptr;
        found.emplace_back(layer->texture.Get(), layer->stars);
        spriteSets.push_back(std::move(sprites));
    }
    if (missing > 0) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Star field: %d of its %d layers have no texture (%s, %s) and are left out.", missing,
                                static_cast<int>(layers.size()), DEEP_SPACE_TEXTURE, STARS_TEXTURE);
    }
}

Background::~Background() = default;

Pelvar::Core::DecoratorDataHandle Background::MakeElementData(Pelvar::Core::Element*)
{
    return 0;
}

void Background::FreeElementData(Pelvar::Core::DecoratorDataHandle) {}

void Background::DrawElement(Pelvar::Core::Element*, Pelvar::Core::DecoratorDataHandle)
{
    const double now = KIV::System::OSLayer::GetElapsedTime();
    const float dt = lastDrawTime < 0.0 ? 0.0f : static_cast<float>(now - lastDrawTime);
    lastDrawTime = now;
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        layer->Update(dt);
    }

    // The field is seen through the camera of the game it lies behind, and its BeginWorld is one
    // more smoothing step of that camera; with no game loaded it looks at the origin.
    Game* game = Game::GetCurrent();
    if (game) {
        game->GetCamera().BeginWorld();
    } else {
        GameCamera().BeginWorld();
    }
    // The game the UI library draws over the field later in this frame (the field's document
    // lies below every other) is seen through the camera as this BeginWorld aimed it, one step
    // on from the field's own view. Where that drawing covers the field with opaque colour,
    // the field need not draw; with no game to draw over it (none loaded, or its element
    // hidden), all of it is drawn.
    std::vector<ScreenDisc> covered;
    float nextView[16];
    float nextViewport[4];
    float viewport[4];
    glGetFloatv(GL_VIEWPORT, viewport);
    if (game && game->IsShown() && game->GetWorld() &&
        GameCamera::GetNextView(Application::GetCamera(1), nextView, nextViewport) &&
        std::equal(std::begin(viewport), std::end(viewport), std::begin(nextViewport))) {
        covered = FindCovered(*game->GetWorld(), nextView, nextViewport);
    }
    DrawLayers(covered);
    GameCamera::EndWorld();
}

std::vector<ScreenDisc> Background::FindCovered(const World& world, const float (&projectionView)[16],
                                                const float (&viewport)[4])
{
    std::vector<ScreenDisc> discs;
    for (const std::unique_ptr<Planet>& planet : world.GetPlanets()) {
        const float radius = planet->GetOpaqueRadius();
        if (!(radius > 0.0f)) {
            continue;
        }
        const KIV::Core::Vector2<float> centre = planet->GetPosition();
        float clipCentre[4];
        float clipAcross[4];
        float clipUp[4];
        Transform(projectionView, centre.x, centre.y, 0.0f, 1.0f, clipCentre);
        Transform(projectionView, 1.0f, 0.0f, 0.0f, 0.0f, clipAcross);
        Transform(projectionView, 0.0f, 1.0f, 0.0f, 0.0f, clipUp);
        // A disc of the world plane seen squarely is a disc on screen; seen aslant it would be
        // an ellipse, and the disc is left out.
        const float w = clipCentre[3];
        if (!(w > 0.0f) || (std::fabs(clipAcross[3]) + std::fabs(clipUp[3])) * radius > 1e-5f * w) {
            continue;
        }
        // Pixels a unit of the plane spans across and up: the disc's radius on screen is the
        // smaller stretch of that map, so that an uneven one only shrinks it.
        const double ax = clipAcross[0] / w * 0.5 * viewport[2];
        const double ay = clipAcross[1] / w * 0.5 * viewport[3];
        const double ux = clipUp[0] / w * 0.5 * viewport[2];
        const double uy = clipUp[1] / w * 0.5 * viewport[3];
        const double half = (ax * ax + ay * ay + ux * ux + uy * uy) / 2.0;
        const double determinant = ax * uy - ay * ux;
        const double spread = std::sqrt(std::max(0.0, half * half - determinant * determinant));
        const double smallest = std::sqrt(std::max(0.0, half - spread));
        ScreenDisc disc;
        disc.x = (clipCentre[0] / w * 0.5f + 0.5f) * viewport[2];
        disc.y = (clipCentre[1] / w * 0.5f + 0.5f) * viewport[3];
        disc.radius = static_cast<float>(smallest * radius) - MARGIN;
        // Only a disc that reaches into the viewport saves anything.
        if (disc.radius > 0.0f && disc.x + disc.radius > 0.0f && disc.y + disc.radius > 0.0f &&
            disc.x - disc.radius < viewport[2] && disc.y - disc.radius < viewport[3]) {
            discs.push_back(disc);
        }
    }
    return discs;
}

void Background::DrawLayers(const std::vector<ScreenDisc>& covered)
{
    float projection[16];
    float modelView[16];
    float projectionView[16];
    float viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_VIEWPORT, viewport);
    Multiply(projection, modelView, projectionView);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The layers are drawn in white, so the texels replace the colour rather than multiply
    // it: the same pixels, and a software rasterizer then has no colour to interpolate, which
    // for the stars' thousands of small quads is about a third of the field's cost.
    GLint activeUnit = GL_TEXTURE0;
    GLint environment = GL_MODULATE;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (!layers.empty()) {
        groundTile.Draw(*layers[0], projectionView, viewport, covered);
    }
    batch.Draw(layers, 1, projectionView, viewport, covered);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glDepthMask(GL_TRUE);
}

BackgroundInstancer::~BackgroundInstancer() = default;

Pelvar::Core::Decorator* BackgroundInstancer::MakeDecorator(const Pelvar::Core::String&, const Pelvar::Core::String&)
{
    return new Background();
}

void BackgroundInstancer::FreeDecorator(Pelvar::Core::Decorator* decorator)
{
    delete decorator;
}

void BackgroundInstancer::FreeInstancer()
{
    delete this;
}
