// The two plant species, 0 the tree and 1 the crop (wheat): how their parts look and grow,
// which parts sprout from which and when, and how seeds, roots, ages and harvests go. Filled
// once at start-up from the sprite library, after the sprites are loaded, and freed at
// shutdown; the growing plants of the running game read it.
#pragma once

#include "core/Colour.h"
#include "core/Vector2.h"

#include <memory>

class Sprite;

struct PlantPartType
{
    KIV::Core::Colour<unsigned char, 255> colour;
    Sprite* sprite = nullptr;          // from the sprite library; null when it has none of the name
    float growTime = 0.0f;             // seconds from growth 0 to 1
    float attachedGrowthLimit = 1.0f;  // growth cap of a seed while it hangs on its plant
    KIV::Core::Vector2<float> size;    // width, height at growth 1 and scale 1; the height is the length
    bool fixedScale = false;           // ignores the scale it is given
    bool hangs = false;                // hangs below its attach point, aligned to the planet
    bool isSeed = false;               // children of this type are seeds
};

struct PlantGrowthRule
{
    int parentPart = 0;
    int childPart = 0;
    float probability = 0.0f;
    float minimumParentScale = 0.0f;
    float maximumParentScale = 0.0f;
    int minimumDepth = -1;  // -1: no limit
    int maximumDepth = -1;
    float growthThreshold = 0.0f;
    int fewestChildren = 0;
    int mostChildren = 0;
    float attachMinimum = 0.0f;  // fraction of the parent's length
    float attachMaximum = 0.0f;
    float childScaleMinimum = 0.0f;  // relative to the parent's scale
    float childScaleMaximum = 0.0f;
    float angleMinimum = 0.0f;  // radians; the sign is chosen at random
    float angleMaximum = 0.0f;
};

struct PlantSpecies
{
    int objectType = 0;         // game-object type id of every part, also its drawing layer
    float ripenTime = 0.0f;     // seconds a seed stays on the plant
    float restTime = 0.0f;      // seconds a fallen seed lies before sinking
    float sinkTime = 0.0f;
    float rootSpacing = 0.0f;   // minimum squared distance to the nearest plant for a new root
    int rootsMinimum = 0;
    int rootsMaximum = 0;
    float rootSpread = 0.0f;
    float matureAge = 0.0f;     // seconds after which a harvest yields anything
    float lifetimeMinimum = 0.0f;
    float lifetimeMaximum = 0.0f;
    float deathFade = 0.0f;
    int maximumYield = 0;
    int partCount = 0;
    std::unique_ptr<PlantPartType[]> parts;  // partCount of them; null until filled
    int ruleCount = 0;
    std::unique_ptr<PlantGrowthRule[]> rules;  // ruleCount of them; null until filled

    static constexpr int COUNT = 2;
    static constexpr int TREE = 0;
    static constexpr int CROP = 1;
    static PlantSpecies species[COUNT];

    static void Initialise();  // fills both records; sprites come from the sprite library
    static void Free();        // frees the part and rule tables; safe when never filled
};
