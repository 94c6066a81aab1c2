// How a planet band's strip reaches the rasterizer: speed work, all of it. The game's drawing
// is the whole strip as one quad strip, placed, turned and shaded by PlanetLayer::Render; on
// Mesa's software rasterizer that costs every fragment and every triangle sent, transparent or
// off screen, and the menu's planet alone is ten bands of 256 segments. The drawer sends
// the same picture from less:
// - only the segments that reach the game camera's visible arc (PlanetArc), which spares the
//   rings off screen in play; the menu's planet is on screen whole, so it saves nothing there;
// - of a textured band, each segment only as far along v as its texels, at the mipmap levels
//   its pixels sample, can show anything (AlphaFootprint, BandPiece): the menu's planet sends
//   830,000 fragments a frame where its uncut strips send 1,005,000, its textured bands 292,000
//   where they send 467,000, of which 143,000 can show;
// - where the band is seen small, two neighbouring segments as one piece where the picture
//   allows, since llvmpipe pays per triangle: about a seventh of the menu planet's frame (46 ms
//   of CPU where it took 54 without, medians of three runs on two pinned cores);
// - where every pixel of the band samples one mipmap level, that level alone, filtered
//   linearly (BandSampling), sparing the rasterizer a level for each block of pixels; only a
//   texture sampled with nearest mipmaps can take it;
// - a band in one colour with that colour as the texture stage's constant, so the rasterizer
//   interpolates no colour across its fragments (within the noise of the frame on llvmpipe).
// PlanetBench draws the menu's planet as the game draws it (Drawn) and as whole strips
// (WholeStrips). Each answer is kept across frames: the texture's alpha (read back once), the
// reaches of each range of levels, and the frame's buffers, so a frame allocates nothing.
#pragma once

#include "game/world/AlphaFootprint.h"

#include "core/Vector2.h"

#include <vector>

namespace KIV::Render
{
class Texture2DStatic;
}

class PlanetLayer;
struct PlanetArc;

class PlanetBandDrawer
{
public:
    using Reach = AlphaFootprint::Reach;

    explicit PlanetBandDrawer(const PlanetLayer& band);  // the band it draws, which owns it

    // What the band's changes make stale
    void StripBuilt();      // the strip's texture coordinates and distances are new
    void TextureChanged();  // the texture's alpha is read again on next use

    // Draws the band's strip through the matrices in force, where the band has placed and
    // turned it, blending set and its texture bound (or null and texturing off): the segments
    // that reach the arc, the band turned by turn radians on its planet. The texture
    // environment and parameters it changes are put back.
    void Draw(float turn, const PlanetArc& arc, KIV::Render::Texture2DStatic* texture);

    // The first pair of each piece the whole ring is drawn in, through the matrices in force
    // (the band's own turn applied, as Render applies it), the last closing the ring: a textured
    // band seen small joins neighbouring segments into one piece where the picture allows.
    std::vector<int> GetDrawnPairs();
    // The stretch of texture coordinate v (0 on the top edge, 1 on the base edge) of each
    // segment that can show anything when mipmap levels 0 to level are sampled; from > to when
    // nothing can. Null while the band is untextured or its texture's alpha cannot be read.
    const std::vector<Reach>* GetReaches(int level);
    int GetLevelCount();  // mipmap levels of the texture (1 until its alpha is read)

private:
    const PlanetLayer& band;

    void ReadAlpha();
    // The coarsest level a pixel of each segment may sample, through the triangles of the
    // piece it is drawn in (into segmentLevels), and the one level every pixel samples (-1 when
    // they may differ). The alpha must have been read.
    void SampledLevels(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<int>& pieces, int& only);
    // Each segment's reach when the levels finest to coarsest are sampled, finest being 0 or
    // coarsest; null while there is nothing to trim by.
    const std::vector<Reach>* FindReaches(int finest, int coarsest);
    // The first pair of each piece drawn, from first to first + count (unwrapped), the last
    // closing the run: one segment a piece, or two where the view lets neighbours join.
    const std::vector<int>& GetPieces(const std::vector<KIV::Core::Vector2<float>>& tops, int first, int count, bool joining);
    void DrawStrip(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<int>& pieces) const;
    void DrawReaches(const std::vector<KIV::Core::Vector2<float>>& tops, const std::vector<Reach>& reaches,
                     const std::vector<int>& pieces);
    const std::vector<Reach>& GetPieceStretches(const std::vector<Reach>& reaches, const std::vector<int>& pieces);
    float SwayTops();  // fills swayedTops; the most the sway turns a top vertex
    const std::vector<Reach>* GetFrameReaches(const std::vector<int>& pieces, int& only);

    float innermost = 0.0f;  // the least distance of the strip's vertices from the centre
    // The texture's alpha as far as the trimming needs it, read on first use.
    bool alphaRead = false;
    AlphaFootprint footprint;  // invalid: nothing to trim by
    // Found on demand: levels 0 to k at k, level k alone at the level count + k.
    std::vector<std::vector<Reach>> reachesByLevel;
    // The frame's, kept to spare their allocation
    std::vector<int> pieceBuffer;                       // GetPieces' answer
    std::vector<Reach> pieceReaches;                    // DrawReaches' stretch of each piece
    std::vector<int> segmentLevels;                     // per segment
    std::vector<Reach> frameReaches;                    // per segment
    std::vector<KIV::Core::Vector2<float>> swayedTops;  // the top edge
};
