#include "game/ui/Background.h"

#include "game/GameCamera.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/URL.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <limits>

using KIV::Core::String;
using KIV::Core::Vector3;

namespace
{

const char* const DEEP_SPACE_TEXTURE = "data/sprites/stars_bg.tga";
const char* const STARS_TEXTURE = "data/sprites/stars.tga";
const float TWO_PI = 6.2831855f;

float Uniform()
{
    return static_cast<float>(KIV::Core::Math::Rand()) / 32767.0f;
}

// Shared by every star field: a second field drawn in the same frame moves by about nothing.
double lastDrawTime = -1.0;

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

// One range of texels, or two when it wraps around the texture's edge.
int WrapRange(int from, int to, int size, int (&ranges)[2][2])
{
    if (to - from >= size) {
        ranges[0][0] = 0;
        ranges[0][1] = size;
        return 1;
    }
    const int start = from - FloorDivide(from, size) * size;
    const int end = start + (to - from);
    ranges[0][0] = start;
    ranges[0][1] = std::min(end, size);
    if (end <= size) {
        return 1;
    }
    ranges[1][0] = 0;
    ranges[1][1] = end - size;
    return 2;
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

StarTiles::StarTiles(const KIV::Render::Texture2DStatic& texture)
{
    const int w = texture.GetDimensions().x;
    const int h = texture.GetDimensions().y;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Opaque until read: a read that fails leaves every tile drawn, as the whole square was.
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
    visibleSums.assign(static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        int row = 0;
        for (int x = 0; x < w; ++x) {
            row += alpha[static_cast<size_t>(y) * w + x] != 0 ? 1 : 0;
            visibleSums[(y + 1) * (w + 1) + x + 1] = visibleSums[y * (w + 1) + x + 1] + row;
        }
    }
}

int StarTiles::CountVisible(int x0, int y0, int x1, int y1) const
{
    const int stride = width + 1;
    return visibleSums[y1 * stride + x1] - visibleSums[y0 * stride + x1] - visibleSums[y1 * stride + x0] +
           visibleSums[y0 * stride + x0];
}

bool StarTiles::IsVisible(int x0, int y0, int x1, int y1, int level) const
{
    // Mipmaps of a size that does not halve evenly are filtered across blocks: any tile may
    // show something there.
    if (level > 0 && !powerOfTwo) {
        return true;
    }
    for (int k = 0; k <= level; ++k) {
        // A texel of level k is made of a block of base texels; the linear filter reaches one
        // texel of that level beyond the tile on every side.
        const int block = 1 << k;
        int columns[2][2];
        int rows[2][2];
        const int columnCount = WrapRange((FloorDivide(x0, block) - 1) * block, (CeilDivide(x1, block) + 1) * block,
                                          width, columns);
        const int rowCount = WrapRange((FloorDivide(y0, block) - 1) * block, (CeilDivide(y1, block) + 1) * block,
                                       height, rows);
        for (int c = 0; c < columnCount; ++c) {
            for (int r = 0; r < rowCount; ++r) {
                if (CountVisible(columns[c][0], rows[r][0], columns[c][1], rows[r][1]) > 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

const StarTiles::Grid& StarTiles::FindGrid(float size, float repeat, int level) const
{
    for (const Grid& grid : grids) {
        if (grid.size == size && grid.repeat == repeat && grid.level == level) {
            return grid;
        }
    }
    Grid grid;
    grid.size = size;
    grid.repeat = repeat;
    grid.level = level;
    // Square layers over square textures: the same tiling along both sides.
    const int texels = static_cast<int>(std::ceil(repeat * static_cast<float>(std::max(width, height))));
    grid.across = std::max(1, CeilDivide(texels, TILE_TEXELS));
    const int across = grid.across;
    grid.visible.resize(static_cast<size_t>(across) * static_cast<size_t>(across));
    for (int j = 0; j < across; ++j) {
        for (int i = 0; i < across; ++i) {
            grid.visible[static_cast<size_t>(j) * across + i] =
                IsVisible(i * TILE_TEXELS, j * TILE_TEXELS, std::min((i + 1) * TILE_TEXELS, texels),
                          std::min((j + 1) * TILE_TEXELS, texels), level);
        }
    }
    grid.whole = std::find(grid.visible.begin(), grid.visible.end(), false) == grid.visible.end();
    // Runs of visible tiles along each row; a run that spans the same columns as one ending
    // in the row above extends that rectangle downward. Where mipmaps are sampled every tile
    // stays a quad of its own: the rasterizer picks a triangle's level from its rounded
    // derivatives, and a larger triangle may round across to the next level at a pixel.
    std::vector<size_t> open;  // rectangles reaching the row above, by first column
    for (int j = 0; j < across; ++j) {
        std::vector<size_t> next;
        for (int i = 0; i < across;) {
            if (!grid.visible[static_cast<size_t>(j) * across + i]) {
                ++i;
                continue;
            }
            int end = i + 1;
            while (level == 0 && end < across && grid.visible[static_cast<size_t>(j) * across + end]) {
                ++end;
            }
            const auto above = std::find_if(open.begin(), open.end(), [&](size_t k) {
                return grid.rectangles[k].x0 == i && grid.rectangles[k].x1 == end;
            });
            if (level == 0 && above != open.end()) {
                grid.rectangles[*above].y1 = j + 1;
                next.push_back(*above);
            } else {
                grid.rectangles.push_back({i, j, end, j + 1});
                next.push_back(grid.rectangles.size() - 1);
            }
            i = end;
        }
        open = std::move(next);
    }
    // Every tile edge is computed once, so neighbouring tiles share their corners exactly and
    // no pixel along an edge is blended twice or missed.
    const float s = size / 2.0f;
    const float span = repeat * static_cast<float>(width);
    grid.positions.resize(static_cast<size_t>(across) + 1);
    grid.coordinates.resize(grid.positions.size());
    for (int i = 0; i <= across; ++i) {
        const float texel = std::min(static_cast<float>(i * TILE_TEXELS), span);
        grid.positions[i] = -s + texel / span * size;
        grid.coordinates[i] = texel / static_cast<float>(width);
    }
    grid.positions[0] = -s;
    grid.positions[across] = s;
    grid.coordinates[0] = 0.0f;
    grid.coordinates[across] = repeat;
    grids.push_back(std::move(grid));
    return grids.back();
}

float StarTiles::GetCoverage(float repeat, int level) const
{
    const Grid& grid = FindGrid(1.0f, repeat, std::clamp(level, 0, levelCount - 1));
    return static_cast<float>(std::count(grid.visible.begin(), grid.visible.end(), true)) /
           static_cast<float>(grid.visible.size());
}

void StarTiles::Draw(float size, float repeat, int level, const SquareOnScreen& screen, float pixelsPerUnit) const
{
    const Grid& grid = FindGrid(size, repeat, std::clamp(level, 0, levelCount - 1));
    if (grid.whole) {
        WholeSquare(size, repeat);
        return;
    }
    bool begun = false;
    for (const Grid::Rectangle& rectangle : grid.rectangles) {
        const float x0 = grid.positions[rectangle.x0];
        const float x1 = grid.positions[rectangle.x1];
        const float y0 = grid.positions[rectangle.y0];
        const float y1 = grid.positions[rectangle.y1];
        // Half the rectangle's diagonal, however the view turns it, and a pixel for rounding.
        const float reach = std::hypot(x1 - x0, y1 - y0) / 2.0f * pixelsPerUnit + 1.0f;
        float pixelX = 0.0f;
        float pixelY = 0.0f;
        if (screen.ToScreen((x0 + x1) / 2.0f, (y0 + y1) / 2.0f, pixelX, pixelY) &&
            (pixelX < -reach || pixelY < -reach || pixelX > screen.width + reach || pixelY > screen.height + reach)) {
            continue;
        }
        if (!begun) {
            glBegin(GL_QUADS);
            glColor3f(1.0f, 1.0f, 1.0f);
            begun = true;
        }
        Quad(x0, y0, x1, y1, grid.coordinates[rectangle.x0], grid.coordinates[rectangle.y0],
             grid.coordinates[rectangle.x1], grid.coordinates[rectangle.y1]);
    }
    if (begun) {
        glEnd();
    }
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
        angle = Uniform() * TWO_PI;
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
    texture->Bind(nullptr);
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    if (tiles) {
        const SquareOnScreen screen = GetSquareOnScreen(projectionView, viewport);
        float pixelsPerUnit = 0.0f;
        const int level = SampledLevel(screen, pixelsPerUnit);
        tiles->Draw(size, repeat, level, screen, pixelsPerUnit);
    } else {
        WholeSquare(size, repeat);
    }
    glPopMatrix();
}

SquareOnScreen StarLayer::GetSquareOnScreen(const float (&projectionView)[16], const float (&viewport)[4]) const
{
    const float radians = angle * 3.14159265f / 180.0f;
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
    if (!tiles) {
        return 0;
    }
    const int coarsest = tiles->GetLevelCount() - 1;
    const float texel = size / (repeat * static_cast<float>(tiles->GetWidth()));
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
    return std::clamp(static_cast<int>(std::ceil(std::log2(1.0f / fewest) + 1.0f)), 0, coarsest);
}

// ---------------------------------------------------------------------------------------

GroundCopy::~GroundCopy()
{
    if (texture) {
        glDeleteTextures(1, &texture);
    }
}

bool GroundCopy::View::operator==(const View& other) const
{
    return std::equal(std::begin(projectionView), std::end(projectionView), std::begin(other.projectionView)) &&
           std::equal(std::begin(viewport), std::end(viewport), std::begin(other.viewport)) && angle == other.angle &&
           framebuffer == other.framebuffer;
}

// The square is convex: the viewport lies inside when each of its corners lies on the inner
// side of every edge.
bool GroundCopy::Covers(const StarLayer& ground, const SquareOnScreen& screen)
{
    const float s = ground.size / 2.0f;
    const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    float pixels[4][2];
    for (int k = 0; k < 4; ++k) {
        if (!screen.ToScreen(corners[k][0], corners[k][1], pixels[k][0], pixels[k][1])) {
            return false;
        }
    }
    const float inside[4][2] = {{0.0f, 0.0f}, {screen.width, 0.0f}, {screen.width, screen.height}, {0.0f, screen.height}};
    float sense = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float(&a)[2] = pixels[k];
        const float(&b)[2] = pixels[(k + 1) % 4];
        for (const float(&p)[2] : inside) {
            const float cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
            if (sense == 0.0f) {
                sense = cross;
            }
            if (!(cross * sense > 0.0f)) {
                return false;
            }
        }
    }
    return true;
}

void GroundCopy::Draw(const StarLayer& ground, const float (&projectionView)[16], const float (&viewport)[4])
{
    copied = false;
    // Only an opaque ground over the whole viewport gives pixels that do not depend on what
    // lay beneath, and a scissor would have left some of them out.
    const SquareOnScreen screen = ground.GetSquareOnScreen(projectionView, viewport);
    if (!ground.texture || !ground.tiles || !ground.tiles->IsOpaque() || glIsEnabled(GL_SCISSOR_TEST) ||
        !Covers(ground, screen)) {
        hasLastView = false;
        ground.Draw(projectionView, viewport);
        return;
    }
    View view;
    std::copy(std::begin(projectionView), std::end(projectionView), view.projectionView);
    std::copy(std::begin(viewport), std::end(viewport), view.viewport);
    view.angle = ground.angle;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &view.framebuffer);
    const int x = static_cast<int>(viewport[0]);
    const int y = static_cast<int>(viewport[1]);
    const int w = static_cast<int>(viewport[2]);
    const int h = static_cast<int>(viewport[3]);

    if (valid && view == copiedView) {
        // Texel (i, j) onto pixel (i, j): a quad over the viewport in clip coordinates, the
        // texture sampled at texel centres, the texels written as they are.
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_QUADS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_BLEND);
        ground.texture->Bind(nullptr);  // as the ground's own draw leaves it
        copied = true;
        return;
    }

    ground.Draw(projectionView, viewport);
    const bool still = hasLastView && view == lastView;
    lastView = view;
    hasLastView = true;
    if (!still || w <= 0 || h <= 0) {
        return;
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (!texture) {
        glGenTextures(1, &texture);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    if (w != width || h != height) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        width = w;
        height = h;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    copiedView = view;
    valid = true;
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
        const float u1 = Uniform();
        const float u2 = Uniform();
        const float u3 = Uniform();
        auto layer = std::make_unique<StarLayer>();
        const Vector3<float> position(u2 * extent - extent / 2.0f, u1 * extent - extent / 2.0f, depth);
        missing += layer->Init(position, 500.0f, String(STARS_TEXTURE), 2.0f, u3 * 1.5f) ? 0 : 1;
        layers.push_back(std::move(layer));
    }
    // The resource manager shares a picture between the layers that name it: its tiles are
    // found once.
    std::vector<std::pair<const KIV::Render::Texture2DStatic*, const StarTiles*>> found;
    for (const std::unique_ptr<StarLayer>& layer : layers) {
        if (!layer->texture) {
            continue;
        }
        const auto known = std::find_if(found.begin(), found.end(),
                                        [&](const auto& entry) { return entry.first == layer->texture.Get(); });
        if (known != found.end()) {
            layer->tiles = known->second;
            continue;
        }
        auto tiles = std::make_unique<StarTiles>(*layer->texture);
        layer->tiles = tiles->IsValid() ? tiles.get() : nullptr;
        found.emplace_back(layer->texture.Get(), layer->tiles);
        tileSets.push_back(std::move(tiles));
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

    GameCamera::BeginWorld();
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
    for (size_t i = 0; i < layers.size(); ++i) {
        if (i == 0) {
            groundCopy.Draw(*layers[i], projectionView, viewport);
        } else {
            layers[i]->Draw(projectionView, viewport);
        }
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glDepthMask(GL_TRUE);
    GameCamera::EndWorld();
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
