#include "game/objects/PlantSpecies.h"

#include "game/SpriteLibrary.h"

#include <gtest/gtest.h>

TEST(PlantSpecies, UsageExample)
{
    PlantSpecies::Initialise();
    const PlantSpecies& tree = PlantSpecies::species[PlantSpecies::TREE];
    const PlantSpecies& crop = PlantSpecies::species[PlantSpecies::CROP];
    EXPECT_EQ(tree.objectType, 9);
    EXPECT_EQ(crop.objectType, 6);
    ASSERT_EQ(tree.partCount, 2);
    ASSERT_EQ(crop.partCount, 4);
    ASSERT_EQ(tree.ruleCount, 4);
    ASSERT_EQ(crop.ruleCount, 5);
    // Without a sprite library loaded the parts have no pictures: they draw nothing.
    EXPECT_EQ(tree.parts[0].sprite, SpriteLibrary::Get("tree_branch"));
    PlantSpecies::Free();
    EXPECT_EQ(tree.parts, nullptr);
    EXPECT_EQ(crop.rules, nullptr);
    PlantSpecies::Free();  // twice is harmless
}

TEST(PlantSpecies, Tables)
{
    PlantSpecies::Initialise();
    const PlantSpecies& tree = PlantSpecies::species[PlantSpecies::TREE];
    const PlantSpecies& crop = PlantSpecies::species[PlantSpecies::CROP];
    struct SpeciesCase
    {
        const PlantSpecies* species;
        float ripen, rest, sink, spacing;
        int rootsMin, rootsMax;
        float spread, mature, lifeMin, lifeMax, fade;
        int yield;
    };
    const SpeciesCase species[] = {
        {&tree, 90, 12, 2, 0.012f, 1, 1, 0.0f, 30, 150, 210, 1.5f, 5},
        {&crop, 50, 8, 2, 0.08f, 2, 4, 0.4f, 24, 45, 75, 1.0f, 1},
    };
    for (const SpeciesCase& c : species) {
        SCOPED_TRACE(c.species == &tree ? "tree" : "crop");
        EXPECT_EQ(c.species->ripenTime, c.ripen);
        EXPECT_EQ(c.species->restTime, c.rest);
        EXPECT_EQ(c.species->sinkTime, c.sink);
        EXPECT_EQ(c.species->rootSpacing, c.spacing);
        EXPECT_EQ(c.species->rootsMinimum, c.rootsMin);
        EXPECT_EQ(c.species->rootsMaximum, c.rootsMax);
        EXPECT_EQ(c.species->rootSpread, c.spread);
        EXPECT_EQ(c.species->matureAge, c.mature);
        EXPECT_EQ(c.species->lifetimeMinimum, c.lifeMin);
        EXPECT_EQ(c.species->lifetimeMaximum, c.lifeMax);
        EXPECT_EQ(c.species->deathFade, c.fade);
        EXPECT_EQ(c.species->maximumYield, c.yield);
    }

    struct PartCase
    {
        const PlantPartType* part;
        float grow, limit, width, height;
        bool fixed, hangs, seed;
    };
    const PartCase parts[] = {
        {&tree.parts[0], 30, 1.0f, 0.2f, 0.8f, false, false, false},
        {&tree.parts[1], 12, 1.0f, 0.2f, 0.2f, true, true, true},
        {&crop.parts[0], 9, 1.0f, 0.0125f, 0.1f, false, false, false},
        {&crop.parts[1], 6, 1.0f, 0.025f, 0.1f, false, false, false},
        {&crop.parts[2], 6, 1.0f, 0.0375f, 0.15f, false, false, false},
        {&crop.parts[3], 1, 0.1f, 0.15f, 0.15f, false, false, true},
    };
    for (const PartCase& c : parts) {
        SCOPED_TRACE(&c - parts);
        EXPECT_EQ(c.part->growTime, c.grow);
        EXPECT_EQ(c.part->attachedGrowthLimit, c.limit);
        EXPECT_EQ(c.part->size.x, c.width);
        EXPECT_EQ(c.part->size.y, c.height);
        EXPECT_EQ(c.part->fixedScale, c.fixed);
        EXPECT_EQ(c.part->hangs, c.hangs);
        EXPECT_EQ(c.part->isSeed, c.seed);
        EXPECT_EQ(c.part->colour, (KIV::Core::Colour<unsigned char, 255>(0, 0, 0, 255)));
    }

    // Spot checks of the growth rules: depth limits, the seed rules, the angle ranges.
    const PlantGrowthRule& twig = tree.rules[3];
    EXPECT_EQ(twig.childPart, 1);
    EXPECT_FLOAT_EQ(twig.probability, 0.15f);
    EXPECT_FLOAT_EQ(twig.maximumParentScale, 0.14f);
    EXPECT_EQ(twig.minimumDepth, -1);
    const PlantGrowthRule& stem = crop.rules[0];
    EXPECT_EQ(stem.minimumDepth, 0);
    EXPECT_EQ(stem.maximumDepth, 1);
    EXPECT_FLOAT_EQ(stem.angleMaximum, 0.19634955f);
    const PlantGrowthRule& topLeaves = crop.rules[2];
    EXPECT_EQ(topLeaves.minimumDepth, 2);
    EXPECT_EQ(topLeaves.maximumDepth, 2);
    EXPECT_EQ(topLeaves.fewestChildren, 2);
    EXPECT_EQ(topLeaves.mostChildren, 2);
    const PlantGrowthRule& seed = crop.rules[4];
    EXPECT_EQ(seed.parentPart, 2);
    EXPECT_EQ(seed.childPart, 3);
    EXPECT_FLOAT_EQ(seed.attachMaximum, 0.0f);
    EXPECT_FLOAT_EQ(tree.rules[2].angleMaximum, 1.5707964f);
    PlantSpecies::Free();
}
