// The star field's layers and how a frame draws them: one big tiled square of deep space far
// behind the world plane and a hundred small tiled squares of stars at depths from 200 to
// 1,487, each slowly spinning, blended back to front without writing depth. Those layers,
// their pictures, places and spins are the field's required drawing. How they are drawn is
// speed work for a software rasterizer, each piece in its own file: the stars of each picture
// found once (StarSprites), the star layers sent as one vertex array of their footprints
// (StarBatch), the ground from a copy filtered once (GroundTile), nothing drawn inside the
// discs the game covers (CoveredDiscs), and the white layers' texels replacing the colour
// rather than multiplying it: the same pixels, and no colour to interpolate, which for the
// stars' thousands of small quads was about a third of the field's cost.
#pragma once

#include "game/ui/starfield/CoveredDiscs.h"
#include "game/ui/starfield/GroundTile.h"
#include "game/ui/starfield/StarBatch.h"
#include "game/ui/starfield/StarLayer.h"
#include "game/ui/starfield/StarSprites.h"

#include <memory>
#include <vector>

class StarFieldLayers
{
public:
    StarFieldLayers();  // the 101 layers, drawing random numbers from the core's generator
    ~StarFieldLayers();
    StarFieldLayers(const StarFieldLayers&) = delete;
    StarFieldLayers& operator=(const StarFieldLayers&) = delete;

    void Update(float dt);  // every layer's spin
    // Draws the layers through the current matrices, leaving out what the discs cover (none
    // leaves out nothing).
    void Draw(const std::vector<ScreenDisc>& covered);

    const std::vector<std::unique_ptr<StarLayer>>& GetLayers() const { return layers; }  // the ground first
    const GroundTile& GetGroundTile() const { return groundTile; }

    static const int STAR_LAYER_COUNT = 100;

private:
    std::vector<std::unique_ptr<StarLayer>> layers;
    std::vector<std::unique_ptr<StarSprites>> spriteSets;  // one per texture of the layers
    StarBatch batch;
    GroundTile groundTile;
};
