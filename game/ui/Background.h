// The star field behind the menus: the UI decorator "galaxy". It ignores the element's box
// and draws, through the world camera, one big tiled square of deep space far behind the
// world plane and a hundred small tiled squares of stars at depths from 200 to 1,487, each
// slowly spinning, so that they shift with parallax as the game camera moves.
//
// The star pictures are nearly all transparent, and a transparent fragment costs a software
// rasterizer as much as a visible one: each layer draws only the footprints of its stars
// (StarSprites), all layers together in one vertex array (StarBatch), which gives the same
// picture for a small fraction of the fill and of the draws. Nor is anything drawn that the
// game drawn over the field in the same frame covers with opaque colour (its planets' discs):
// the ground leaves those pixels out and the stars inside them are not sent.
#pragma once

#include "core/Reference.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "pelvar/core/Decorator.h"

#include <deque>
#include <memory>
#include <vector>

class World;

namespace KIV::Render
{
class InterleavedBuffer;
class Texture2DStatic;
class VertexArray;
}

// Where a layer's square lands on screen: the clip coordinates of the square's point (x, y)
// are origin + x * across + y * up, and the viewport is width x height pixels.
struct SquareOnScreen
{
    float origin[4] = {};
    float across[4] = {};
    float up[4] = {};
    float width = 0.0f;
    float height = 0.0f;

    // The pixel the point lands on, from the viewport's corner; false behind the eye.
    bool ToScreen(float x, float y, float& pixelX, float& pixelY) const;
};

// A disc of the viewport that what is drawn over the field in the same frame covers with
// opaque colour, in pixels from the viewport's corner as SquareOnScreen counts them: the
// field need not draw there.
struct ScreenDisc
{
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;

    bool Holds(float pixelX, float pixelY) const;  // strictly inside
};

// The stars of a repeating picture, found once from its texels, and a layer's square drawn as
// their footprints only. A star is a group of touching texels (sides or corners) that are not
// fully transparent; its footprint is the box of texels around it widened by the reach of the
// linear filter: half a texel at mipmap level 0, and a whole block of the coarsest level the
// layer samples beyond the blocks of that level the star touches where mipmaps are sampled.
// Everything outside the footprints samples transparent texels only and, blended over the
// frame, would leave it as it was. Footprints that would overlap are merged into one box, so
// that no pixel is blended twice, and they are clipped to the square. A picture whose mipmaps
// do not halve evenly is filtered across blocks: sampled below level 0, its square is one
// footprint.
class StarSprites
{
public:
    // A footprint in texels of the square's texture coordinates: the square runs from 0 to
    // repeat x width across and repeat x height up.
    struct Box
    {
        float x0 = 0.0f;
        float y0 = 0.0f;
        float x1 = 0.0f;
        float y1 = 0.0f;
    };

    explicit StarSprites(const KIV::Render::Texture2DStatic& texture);  // reads the texture's texels

    bool IsValid() const { return width > 0; }  // false when the texture has no texels
    bool IsOpaque() const { return opaque; }    // every texel fully opaque
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetLevelCount() const { return levelCount; }  // mipmap levels the texture has
    int GetStarCount() const { return static_cast<int>(stars.size()); }  // in one copy of the picture

    // The footprints of the square with the picture repeated repeat times along each side, as
    // drawn with mipmap levels 0 to level; one box over the whole square when every texel shows.
    const std::vector<Box>& GetFootprints(float repeat, int level) const;
    // The share of the square's area that the footprints cover (1 for the whole square).
    float GetCoverage(float repeat, int level) const;

private:
    struct Footprints
    {
        float repeat = 0.0f;
        int level = 0;
        std::vector<Box> boxes;
    };

    int width = 0;
    int height = 0;
    int levelCount = 1;
    bool powerOfTwo = false;
    bool opaque = false;
    std::vector<Box> stars;  // texel boxes of one copy of the picture, ends excluded
    mutable std::deque<Footprints> found;  // a deque: the boxes handed out stay in place
};

// One textured square of the field.
struct StarLayer
{
    StarLayer() = default;
    ~StarLayer();  // releases the texture
    StarLayer(const StarLayer&) = delete;
    StarLayer& operator=(const StarLayer&) = delete;

    // Stores the values; a spinning layer (speed not 0) starts at a random angle. False when
    // the texture does not load: such a layer draws nothing.
    bool Init(const KIV::Core::Vector3<float>& position, float size, const KIV::Core::StringBase<char>& textureURL,
              float repeat, float speed);
    void Update(float dt);  // angle += dt x speed
    // Draws the square through the current matrices; projection x model view (column-major)
    // and the viewport tell where it lands and which mipmap levels its texels are sampled at.
    void Draw(const float (&projectionView)[16], const float (&viewport)[4]) const;
    SquareOnScreen GetSquareOnScreen(const float (&projectionView)[16], const float (&viewport)[4]) const;
    // The coarsest mipmap level the square's texels may be sampled at on screen (0 where every
    // texel covers a pixel or more), and the most pixels a unit of the square covers (infinite
    // when part of it lies behind the eye).
    int SampledLevel(const SquareOnScreen& screen, float& pixelsPerUnit) const;

    KIV::Core::Vector3<float> position;  // z: depth behind the world plane, away from the eye
    float size = 0.0f;
    float angle = 0.0f;                  // degrees, as glRotatef takes it
    float speed = 0.0f;                  // degrees a second
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;  // repeats on every axis
    float repeat = 0.0f;                 // tiles along each side
    const StarSprites* stars = nullptr;  // the texture's, owned by the field; null: one whole quad
    int mipmapFilter = 0;                // the texture's own, for where its mipmaps are sampled
};

// The star layers of one frame gathered into one vertex array: each footprint that can reach
// the viewport a quad in world coordinates (the layer's turn and place applied here), in the
// layers' order, so that a run of layers sharing a texture is one draw. A software rasterizer
// pays its set-up for every draw and every primitive sent, and its shading for every pixel a
// quad covers, seen or not.
class StarBatch
{
public:
    StarBatch() = default;
    ~StarBatch();
    StarBatch(const StarBatch&) = delete;
    StarBatch& operator=(const StarBatch&) = delete;

    // Draws the layers from first on, in order, through the current matrices, which projectionView (projection
    // x model view, column-major) and the viewport describe. A star whose quad lies wholly
    // inside a covered disc is left out.
    void Draw(const std::vector<std::unique_ptr<StarLayer>>& layers, size_t first, const float (&projectionView)[16],
              const float (&viewport)[4], const std::vector<ScreenDisc>& covered);
    int GetQuadCount() const { return static_cast<int>(vertices.size() / FLOATS_PER_QUAD); }  // of the last Draw

private:
    static constexpr int FLOATS_PER_VERTEX = 5;  // x, y, z, u, v
    static constexpr int FLOATS_PER_QUAD = 4 * FLOATS_PER_VERTEX;

    void Add(const StarLayer& layer, const float (&projectionView)[16], const float (&viewport)[4],
             const std::vector<ScreenDisc>& covered);
    void Flush(const StarLayer& layer, bool magnified);  // magnified: without the mipmap filter

    std::vector<float> vertices;
    size_t drawn = 0;  // floats of vertices already drawn
    KIV::Core::Reference<KIV::Render::InterleavedBuffer> buffer;  // client memory the draws read
    KIV::Core::Reference<KIV::Render::VertexArray> positions;
    KIV::Core::Reference<KIV::Render::VertexArray> coordinates;
};

// The opaque deep-space ground is magnified wherever the game's camera can take it, and a
// software rasterizer pays nearly twice as much for a texel filtered linearly as for one taken
// as it is. So the picture is filtered once, as the rasterizer would filter it, into a copy of
// one texel for each pixel a repeat of it covers on screen, and the copy is drawn without
// filtering: each pixel takes the filtered colour of a point at most half a pixel from its
// own, which on the ground's soft clouds and dim stars is the same picture. (Two texels a
// pixel came a quarter of a pixel near, for a copy four times the size whose texels the
// rasterizer fetched from twice as many cache lines.) The copy is made again when the scale
// on screen changes by more than a 32nd.
class GroundTile
{
public:
    GroundTile() = default;
    ~GroundTile();  // deletes the copy's texture (the GL context must still be current)
    GroundTile(const GroundTile&) = delete;
    GroundTile& operator=(const GroundTile&) = delete;

    // Draws the ground layer through the current matrices: from the copy where its texels are
    // magnified alike all over the square, else as the layer draws itself. From the copy,
    // the pixels inside a covered disc are left out: the viewport is cut into horizontal
    // strips, and the square is drawn through the scissor into each strip but for the runs
    // of whole pixels a disc covers over the strip's height (strips without such a run
    // together in one box), so every pixel drawn is the one the whole square gives.
    void Draw(const StarLayer& ground, const float (&projectionView)[16], const float (&viewport)[4],
              const std::vector<ScreenDisc>& covered = {});
    bool IsUsed() const { return used; }        // the last Draw sampled the copy
    int GetMadeCount() const { return made; }   // copies made so far
    int GetWidth() const { return width; }      // the copy's texels, 0 before the first
    int GetHeight() const { return height; }

    static constexpr int TEXELS_A_PIXEL = 1;    // along each side
    static constexpr int LARGEST = 2048;        // texels along a side: beyond, the layer draws itself
    static constexpr int STRIP_HEIGHT = 32;     // pixels of a strip where discs are left out

private:
    bool ReadPicture(const StarLayer& ground);  // the ground picture's texels, once
    // The square, inside its layer's matrices, drawn in strips without the discs (see Draw).
    static void Strips(const StarLayer& ground, const float (&viewport)[4], const std::vector<ScreenDisc>& covered);
    void Make(int newWidth, int newHeight);

    std::vector<unsigned char> picture;  // RGBA, from the row at t = 0 up
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool pictureRead = false;
    unsigned int texture = 0;
    int width = 0;
    int height = 0;
    bool used = false;
    int made = 0;
};

class Background : public Pelvar::Core::Decorator
{
public:
    Background();  // the 101 layers, drawing random numbers from the core's generator
    ~Background() override;

    Pelvar::Core::DecoratorDataHandle MakeElementData(Pelvar::Core::Element* element) override;  // 0
    void FreeElementData(Pelvar::Core::DecoratorDataHandle data) override;
    void DrawElement(Pelvar::Core::Element* element, Pelvar::Core::DecoratorDataHandle data) override;

    // Draws the layers through the current matrices, leaving out what the discs cover (none
    // leaves out nothing). DrawElement draws them so through the camera of the current game,
    // with the discs that game covers when the UI library draws it later in the same frame.
    void DrawLayers(const std::vector<ScreenDisc>& covered);
    // The discs the world's planets cover with opaque colour as projectionView and the
    // viewport show them, each shrunk by MARGIN pixels; a planet the view sees aslant, or
    // behind the eye, is left out.
    static std::vector<ScreenDisc> FindCovered(const World& world, const float (&projectionView)[16],
                                               const float (&viewport)[4]);
    static constexpr float MARGIN = 2.0f;  // pixels of rounding to spare at a disc's edge

    const std::vector<std::unique_ptr<StarLayer>>& GetLayers() const { return layers; }

    static const int STAR_LAYER_COUNT = 100;
    const GroundTile& GetGroundTile() const { return groundTile; }

private:
    std::vector<std::unique_ptr<StarLayer>> layers;
    std::vector<std::unique_ptr<StarSprites>> spriteSets;  // one per texture of the layers
    StarBatch batch;
    GroundTile groundTile;
    double lastDrawTime = -1.0;  // the engine's seconds at the last draw; below 0 before the first
};

class BackgroundInstancer : public Pelvar::Core::DecoratorInstancer
{
public:
    ~BackgroundInstancer() override;
    Pelvar::Core::Decorator* MakeDecorator(const Pelvar::Core::String& name, const Pelvar::Core::String& arguments) override;
    void FreeDecorator(Pelvar::Core::Decorator* decorator) override;  // null is ignored
    void FreeInstancer() override;
};
