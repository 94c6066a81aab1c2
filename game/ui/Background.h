// The star field behind the menus: the UI decorator "galaxy". It ignores the element's box
// and draws, through the world camera, one big tiled square of deep space far behind the
// world plane and a hundred small tiled squares of stars at depths from 200 to 1,487, each
// slowly spinning, so that they shift with parallax as the game camera moves.
//
// The star pictures are nearly all transparent, and a transparent fragment costs a software
// rasterizer as much as a visible one: each layer draws only the tiles of its square whose
// texels can show anything (StarTiles), which gives the same picture for a fraction of the fill.
#pragma once

#include "core/Reference.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "pelvar/core/Decorator.h"

#include <memory>
#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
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

// Which tiles of a repeating picture can show anything, read back from its texture once, and
// a layer's square drawn as those tiles only. A tile is drawn when a texel in it or within the
// linear filter's reach (one texel of every mipmap level sampled) is not fully transparent: a
// transparent fragment blended over the frame leaves it as it was. Where no mipmap is sampled,
// neighbouring tiles that show something are sent as one rectangle (runs along a row, runs of
// the same columns in the rows below joined), since a software rasterizer shades in small
// blocks and pays for each block an edge crosses; rectangles wholly off screen are left out,
// as the rasterizer's vertex work is paid for every one sent.
class StarTiles
{
public:
    static constexpr int TILE_TEXELS = 4;  // tile side; smaller tiles save fill but cost vertices

    explicit StarTiles(const KIV::Render::Texture2DStatic& texture);  // reads the texture's alpha

    bool IsValid() const { return width > 0; }  // false when the texture has no texels
    bool IsOpaque() const { return opaque; }    // every texel fully opaque
    int GetWidth() const { return width; }
    int GetLevelCount() const { return levelCount; }  // mipmap levels the texture has

    // Draws the square of side size around the origin with the texture tiled repeat times
    // along each side, as a layer drawn with mipmap levels 0 to level sees it; a rectangle of
    // tiles whose centre lies further outside the viewport than half its diagonal covers at
    // pixelsPerUnit (the most pixels a unit of the square covers) is left out. The square is
    // one quad when every tile shows something.
    void Draw(float size, float repeat, int level, const SquareOnScreen& screen, float pixelsPerUnit) const;
    // The share of the square's area that the tiles cover (1 for one whole quad).
    float GetCoverage(float repeat, int level) const;

private:
    struct Grid
    {
        float size = 0.0f;
        float repeat = 0.0f;
        int level = 0;
        int across = 0;               // tiles along each side
        bool whole = false;           // every tile shows something
        std::vector<bool> visible;    // row by row
        struct Rectangle
        {
            int x0, y0, x1, y1;  // tile ranges, ends excluded
        };
        std::vector<Rectangle> rectangles;  // exactly the visible tiles, none overlapping
        std::vector<float> positions; // across + 1 tile edges along each side of the square
        std::vector<float> coordinates;  // and their texture coordinates
    };

    const Grid& FindGrid(float size, float repeat, int level) const;
    bool IsVisible(int x0, int y0, int x1, int y1, int level) const;  // texel ranges, wrapping
    int CountVisible(int x0, int y0, int x1, int y1) const;          // within the texture

    int width = 0;
    int height = 0;
    int levelCount = 1;
    bool powerOfTwo = false;
    bool opaque = false;
    std::vector<int> visibleSums;  // (width + 1) x (height + 1) summed count of visible texels
    mutable std::vector<Grid> grids;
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
    // The coarsest mipmap level the square's texels may be sampled at on screen, and the most
    // pixels a unit of the square covers (infinite when part of it lies behind the eye).
    int SampledLevel(const SquareOnScreen& screen, float& pixelsPerUnit) const;

    KIV::Core::Vector3<float> position;  // z: depth behind the world plane, away from the eye
    float size = 0.0f;
    float angle = 0.0f;                  // degrees, as glRotatef takes it
    float speed = 0.0f;                  // degrees a second
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;  // repeats on every axis
    float repeat = 0.0f;                 // tiles along each side
    const StarTiles* tiles = nullptr;    // the texture's, owned by the field; null: one whole quad
};

// While nothing moves it, the opaque deep-space ground gives the same pixels frame after
// frame: they are copied once the view has held still for a frame, and the copy is put back
// (a plain copy of texels to pixels, without filtering or blending) until the view changes.
class GroundCopy
{
public:
    GroundCopy() = default;
    ~GroundCopy();  // deletes the texture (the GL context must still be current)
    GroundCopy(const GroundCopy&) = delete;
    GroundCopy& operator=(const GroundCopy&) = delete;

    // Draws the ground layer through the current matrices: from the copy when the view is the
    // one copied, else itself, copying the pixels when the view is the one of the last frame.
    void Draw(const StarLayer& ground, const float (&projectionView)[16], const float (&viewport)[4]);
    bool IsCopied() const { return copied; }  // the last Draw put the copy back

private:
    struct View
    {
        float projectionView[16] = {};
        float viewport[4] = {};
        float angle = 0.0f;
        int framebuffer = 0;
        bool operator==(const View& other) const;
    };
    static bool Covers(const StarLayer& ground, const SquareOnScreen& screen);  // the whole viewport

    unsigned int texture = 0;
    int width = 0;
    int height = 0;
    bool valid = false;   // the texture holds the pixels of copiedView
    bool copied = false;
    View copiedView;
    View lastView;
    bool hasLastView = false;
};

class Background : public Pelvar::Core::Decorator
{
public:
    Background();  // the 101 layers, drawing random numbers from the core's generator
    ~Background() override;

    Pelvar::Core::DecoratorDataHandle MakeElementData(Pelvar::Core::Element* element) override;  // 0
    void FreeElementData(Pelvar::Core::DecoratorDataHandle data) override;
    void DrawElement(Pelvar::Core::Element* element, Pelvar::Core::DecoratorDataHandle data) override;

    const std::vector<std::unique_ptr<StarLayer>>& GetLayers() const { return layers; }

    static const int STAR_LAYER_COUNT = 100;
    const GroundCopy& GetGroundCopy() const { return groundCopy; }

private:
    std::vector<std::unique_ptr<StarLayer>> layers;
    std::vector<std::unique_ptr<StarTiles>> tileSets;  // one per texture of the layers
    GroundCopy groundCopy;
};

class BackgroundInstancer : public Pelvar::Core::DecoratorInstancer
{
public:
    ~BackgroundInstancer() override;
    Pelvar::Core::Decorator* MakeDecorator(const Pelvar::Core::String& name, const Pelvar::Core::String& arguments) override;
    void FreeDecorator(Pelvar::Core::Decorator* decorator) override;  // null is ignored
    void FreeInstancer() override;
};
