/*
 * Builds the constant tables that drive the growth of trees and wheat. Initialise empties the
 * shared species array, then fills each record's timings, its parts through Part and its rules
 * through Rule, with Fill storing both lists and their counts. A part's position in its list is
 * its part type, and the rules name parent and child by that number, so reordering the parts means
 * renumbering the rules.
 */
#include "game/objects/PlantSpecies.h"

#include "game/objects/GameObject.h"
#include "game/sprites/SpriteLibrary.h"

#include "core/String.h"

#include <algorithm>
#include <initializer_list>

PlantSpecies PlantSpecies::species[PlantSpecies::COUNT];

namespace
{

PlantPartType Part(const char* sprite, float growTime, float attachedLimit, float width, float height, bool fixedScale,
                   bool hangs, bool isSeed)
{
    PlantPartType part;
    part.colour = KIV::Core::Colour<unsigned char, 255>(0, 0, 0, 255);
    // The sprite is looked up once, here; a part whose sprite is null still grows but is not
    // drawn.
    part.sprite = SpriteLibrary::Get(KIV::Core::String(sprite));
    part.growTime = growTime;
    part.attachedGrowthLimit = attachedLimit;
    part.size = KIV::Core::Vector2<float>(width, height);
    part.fixedScale = fixedScale;
    part.hangs = hangs;
    part.isSeed = isSeed;
    return part;
}

PlantGrowthRule Rule(int parent, int child, float probability, float scaleMin, float scaleMax, int depthMin, int depthMax,
                     float threshold, int fewest, int most, float attachMin, float attachMax, float childScaleMin,
                     float childScaleMax, float angleMin, float angleMax)
{
    // The values fill the struct in its order of declaration, so both orders must change together;
    // two swapped floats would still compile.
    return PlantGrowthRule{parent,    child, probability, scaleMin,  scaleMax,      depthMin,      depthMax, threshold,
                           fewest,    most,  attachMin,   attachMax, childScaleMin, childScaleMax, angleMin, angleMax};
}

// A table of the entries, in order; the number of them.
template <typename T>
int Fill(std::unique_ptr<T[]>& table, std::initializer_list<T> entries)
{
    table = std::make_unique<T[]>(entries.size());
    std::copy(entries.begin(), entries.end(), table.get());
    return static_cast<int>(entries.size());
}

}

void PlantSpecies::Initialise()
{
    Free();

    PlantSpecies& tree = species[TREE];
    tree.objectType = GameObject::TYPE_TREE;
    tree.ripenTime = 90.0f;
    tree.restTime = 12.0f;
    tree.sinkTime = 2.0f;
    tree.rootSpacing = 0.012f;
    tree.rootsMinimum = 1;
    tree.rootsMaximum = 1;
    tree.rootSpread = 0.0f;
    // This lies below lifetimeMinimum, so a tree can reach the age at which Interact starts to
    // yield wood before it dies of old age.
    tree.matureAge = 30.0f;
    tree.lifetimeMinimum = 150.0f;
    tree.lifetimeMaximum = 210.0f;
    tree.deathFade = 1.5f;
    tree.maximumYield = 5;
    tree.partCount = Fill(tree.parts, {
        Part("tree_branch", 30.0f, 1.0f, 0.2f, 0.8f, false, false, false),
        Part("tree_seed", 12.0f, 1.0f, 0.2f, 0.2f, true, true, true),
    });
    // Shrinking scales end the branching. From a scale of 1, a child has 0.5 to 0.7 of its
    // parent's, so even the largest line falls from 0.168 in the fifth generation to 0.118 in the
    // sixth, below the 0.15 the branch rules need. Such a twig can only bear a seed, once fully
    // grown.
    tree.ruleCount = Fill(tree.rules, {
        Rule(0, 0, 1.0f, 0.15f, 1.0f, -1, -1, 0.5f, 1, 2, 0.95f, 0.95f, 0.5f, 0.7f, 0.34906587f, 0.62831855f),
        Rule(0, 0, 1.0f, 0.6f, 1.0f, -1, -1, 0.7f, 1, 1, 0.95f, 0.95f, 0.5f, 0.7f, 0.39269909f, 0.78539819f),
        Rule(0, 0, 1.0f, 0.3f, 1.0f, -1, -1, 0.7f, 0, 1, 0.4f, 0.65f, 0.5f, 0.7f, 0.78539819f, 1.5707964f),
        Rule(0, 1, 0.15f, 0.0f, 0.14f, -1, -1, 1.0f, 0, 1, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f),
    });

    PlantSpecies& crop = species[CROP];
    crop.objectType = GameObject::TYPE_CROP;
    crop.ripenTime = 50.0f;
    crop.restTime = 8.0f;
    crop.sinkTime = 2.0f;
    crop.rootSpacing = 0.08f;
    crop.rootsMinimum = 2;
    crop.rootsMaximum = 4;
    crop.rootSpread = 0.4f;
    crop.matureAge = 24.0f;
    crop.lifetimeMinimum = 45.0f;
    crop.lifetimeMaximum = 75.0f;
    crop.deathFade = 1.0f;
    crop.maximumYield = 1;
    crop.partCount = Fill(crop.parts, {
        Part("crop_stem", 9.0f, 1.0f, 0.0125f, 0.1f, false, false, false),
        Part("crop_leaf", 6.0f, 1.0f, 0.025f, 0.1f, false, false, false),
        Part("crop_head", 6.0f, 1.0f, 0.0375f, 0.15f, false, false, false),
        Part("crop_seed", 1.0f, 0.1f, 0.15f, 0.15f, false, false, true),
    });
    // Depth limits shape the stalk: stems at depths 0 and 1 each sprout another, and the one at
    // depth 2 bears the head. Stems start at 0, 4.5 and 9 seconds, the last is full at 18 and the
    // head at 24, which equals matureAge. The seed sprouts from the full head.
    crop.ruleCount = Fill(crop.rules, {
        Rule(0, 0, 1.0f, 0.0f, 1.0f, 0, 1, 0.5f, 1, 1, 0.99f, 0.99f, 0.9f, 1.0f, 0.0f, 0.19634955f),
        Rule(0, 1, 1.0f, 0.0f, 1.0f, 0, 2, 0.8f, 1, 3, 0.2f, 0.8f, 0.7f, 1.0f, 0.39269909f, 1.0471976f),
        Rule(0, 1, 1.0f, 0.0f, 1.0f, 2, 2, 0.8f, 2, 2, 0.85f, 0.95f, 0.8f, 1.0f, 0.39269909f, 0.78539819f),
        Rule(0, 2, 1.0f, 0.0f, 1.0f, 2, 2, 1.0f, 1, 1, 0.99f, 0.99f, 0.9f, 1.0f, 0.0f, 0.19634955f),
        Rule(2, 3, 1.0f, 0.0f, 1.0f, -1, -1, 1.0f, 1, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f),
    });
}

// Plants look up their records here at each use, so none may be updated or drawn after this until
// Initialise has run again.
void PlantSpecies::Free()
{
    for (PlantSpecies& record : species) {
        record.parts.reset();
        record.rules.reset();
        record.partCount = 0;
        record.ruleCount = 0;
    }
}
