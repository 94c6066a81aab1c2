// What the two species' tables make of a plant left to grow: a tree that branches ever
// thinner and bears seeds only at the tips of its thinnest twigs, a crop that grows one stem
// with leaves under one head holding one small seed and yields one sheaf, parts drawn at
// their pictures' proportions, and the layers the two species are drawn in. The tables'
// numbers themselves are not repeated here: each check is of what they lead to.
#include "game/objects/PlantSpecies.h"

#include "game/objects/Items.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/tests/PlantFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using KIV::Core::Vector2;

namespace
{

// Every part of the plant, the root first, each before its children.
std::vector<Plant*> PartsOf(Plant* root)
{
    std::vector<Plant*> parts;
    const std::function<void(Plant*)> walk = [&](Plant* part) {
        parts.push_back(part);
        for (Plant* child : part->GetChildren()) {
            walk(child);
        }
    };
    walk(root);
    return parts;
}

bool IsSeed(const Plant* part)
{
    return dynamic_cast<const Seed*>(part) != nullptr;
}

bool HasChildOf(const Plant* part, const std::function<bool(const Plant*)>& kind)
{
    for (const Plant* child : part->GetChildren()) {
        if (kind(child)) {
            return true;
        }
    }
    return false;
}

// The pixel size of a sprite the build made, read from its TGA header; 0 by 0 when missing.
Vector2<float> PictureSize(const char* name)
{
    std::ifstream in(std::string(RELPRST_DATA_DIR) + "/sprites/" + name + ".tga", std::ios::binary);
    unsigned char header[18] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header))) {
        return Vector2<float>(0.0f, 0.0f);
    }
    return Vector2<float>(static_cast<float>(header[12] | (header[13] << 8)),
                          static_cast<float>(header[14] | (header[15] << 8)));
}

}

TEST(PlantSpecies, UsageExample)
{
    PlantSpecies::Initialise();
    for (const PlantSpecies& record : PlantSpecies::species) {
        ASSERT_GT(record.partCount, 0);
        ASSERT_GT(record.ruleCount, 0);
        // Every rule sprouts a part of its own species from one.
        for (int i = 0; i < record.ruleCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(record.rules[i].parentPart, 0);
            EXPECT_LT(record.rules[i].parentPart, record.partCount);
            EXPECT_GE(record.rules[i].childPart, 0);
            EXPECT_LT(record.rules[i].childPart, record.partCount);
            EXPECT_LE(record.rules[i].fewestChildren, record.rules[i].mostChildren);
        }
    }
    // The parts take their pictures from the sprite library (none while it is not loaded:
    // they then draw nothing).
    EXPECT_EQ(PlantSpecies::species[PlantSpecies::TREE].parts[0].sprite, SpriteLibrary::Get("tree_branch"));
    PlantSpecies::Free();
    EXPECT_EQ(PlantSpecies::species[PlantSpecies::TREE].parts, nullptr);
    EXPECT_EQ(PlantSpecies::species[PlantSpecies::CROP].rules, nullptr);
    PlantSpecies::Free();  // twice is harmless
    PlantSpecies::Initialise();
    PlantSpecies::Initialise();  // again refills without leaking the first tables
    PlantSpecies::Free();
}

TEST(PlantSpecies, EachPartIsDrawnAtThePicturesProportions)
{
    // A part is drawn at its width with the picture's own proportions, while its children
    // sit along the length the table gives: the two agree only if the picture has the
    // table's proportions.
    PlantSpecies::Initialise();
    struct Case
    {
        int species;
        int part;
        const char* picture;
    };
    const Case cases[] = {
        {PlantSpecies::TREE, 0, "tree_branch"}, {PlantSpecies::TREE, 1, "tree_seed"},
        {PlantSpecies::CROP, 0, "crop_stem"},   {PlantSpecies::CROP, 1, "crop_leaf"},
        {PlantSpecies::CROP, 2, "crop_head"},   {PlantSpecies::CROP, 3, "crop_seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const Vector2<float> picture = PictureSize(c.picture);
        ASSERT_GT(picture.y, 0.0f) << "the build made no " << c.picture;
        const Vector2<float>& size = PlantSpecies::species[c.species].parts[c.part].size;
        EXPECT_NEAR(size.x / size.y, picture.x / picture.y, 1e-3f);
    }
    PlantSpecies::Free();
}

class PlantSpeciesGrowth : public RELPRSTTesting::PlantFixture
{
protected:
    // Long enough for every part to have grown and sprouted what it will.
    void GrowFor(float seconds) { StepFor(seconds, 0.05f); }
};

TEST_F(PlantSpeciesGrowth, ATreeBranchesEverThinnerAndBearsSeedsOnlyAtItsThinnestTwigs)
{
    // A few trees, since a twig bears a seed only now and then.
    std::vector<Plant*> roots;
    for (const float angle : {0.3f, 1.3f, 2.3f, 3.3f}) {
        roots.push_back(MakeRoot(PlantSpecies::TREE, angle));
    }
    GrowFor(130.0f);
    std::vector<Plant*> parts;
    for (Plant* root : roots) {
        ASSERT_FALSE(root->IsDying());
        const std::vector<Plant*> tree = PartsOf(root);
        parts.insert(parts.end(), tree.begin(), tree.end());
    }

    std::vector<Plant*> seeds;
    float thinnestBearingBranches = 1.0f;
    float thickestBearingSeeds = 0.0f;
    int deepest = 0;
    for (Plant* part : parts) {
        EXPECT_EQ(part->GetSpecies(), PlantSpecies::TREE);
        EXPECT_EQ(part->GetType(), GameObject::TYPE_TREE);
        deepest = std::max(deepest, part->GetDepth());
        if (IsSeed(part)) {
            seeds.push_back(part);
            EXPECT_TRUE(part->GetChildren().empty());
            continue;
        }
        EXPECT_FLOAT_EQ(part->GetGrowth(), 1.0f);
        for (const Plant* child : part->GetChildren()) {
            if (!IsSeed(child)) {
                EXPECT_LT(child->GetScale(), part->GetScale());
                EXPECT_GT(child->GetAttachPosition(), 0.0f);  // on the branch, not at its foot
                EXPECT_LE(child->GetAttachPosition(), 1.0f);
            }
        }
        const bool bearsBranches = HasChildOf(part, [](const Plant* p) { return !IsSeed(p); });
        if (bearsBranches) {
            thinnestBearingBranches = std::min(thinnestBearingBranches, part->GetScale());
        }
        if (HasChildOf(part, IsSeed)) {
            thickestBearingSeeds = std::max(thickestBearingSeeds, part->GetScale());
            EXPECT_FALSE(bearsBranches);
        }
    }
    EXPECT_GE(deepest, 3);  // crowns, not sticks
    ASSERT_FALSE(seeds.empty());
    EXPECT_LT(thickestBearingSeeds, thinnestBearingBranches);

    const Vector2<float> centre = home->GetPosition();
    for (Plant* seed : seeds) {
        // At the very tip, hanging below it toward the ground, and the same size on every
        // twig however thin.
        EXPECT_FLOAT_EQ(seed->GetAttachPosition(), 1.0f);
        const Vector2<float> tip = seed->GetParent()->GetAttachPoint(1.0f);
        EXPECT_LT(KIV::Core::Math::Magnitude(seed->GetPosition() - centre), KIV::Core::Math::Magnitude(tip - centre));
        EXPECT_FLOAT_EQ(seed->GetScale(), seeds.front()->GetScale());
    }

    // Grown, they sprout nothing more while their seeds ripen.
    GrowFor(10.0f);
    size_t now = 0;
    for (Plant* root : roots) {
        now += PartsOf(root).size();
    }
    EXPECT_EQ(now, parts.size());
}

TEST_F(PlantSpeciesGrowth, ACropGrowsOneStemOfLeavesUnderOneHeadWithOneSmallSeedAndYieldsOneSheaf)
{
    Plant* root = MakeRoot(PlantSpecies::CROP, 0.3f);
    GrowFor(30.0f);
    ASSERT_FALSE(root->IsDying());
    ASSERT_GT(root->GetAge(), PlantSpecies::species[PlantSpecies::CROP].matureAge);

    // The stem: from the root up, each segment carries at most one more segment, and the
    // head (what holds the seed) sits on the last one.
    std::vector<Plant*> heads;
    std::vector<Plant*> seeds;
    for (Plant* part : PartsOf(root)) {
        EXPECT_EQ(part->GetType(), GameObject::TYPE_CROP);
        if (IsSeed(part)) {
            seeds.push_back(part);
        } else if (HasChildOf(part, IsSeed)) {
            heads.push_back(part);
        }
    }
    ASSERT_EQ(heads.size(), 1u);
    ASSERT_EQ(seeds.size(), 1u);
    Plant* head = heads.front();
    EXPECT_EQ(seeds.front()->GetParent(), head);
    EXPECT_EQ(head->GetChildren().size(), 1u);

    std::vector<Plant*> stem = {root};
    for (;;) {
        std::vector<Plant*> next;
        for (Plant* child : stem.back()->GetChildren()) {
            if (child->GetPartType() == root->GetPartType()) {
                next.push_back(child);
            }
        }
        ASSERT_LE(next.size(), 1u);
        if (next.empty()) {
            break;
        }
        stem.push_back(next.front());
    }
    EXPECT_GE(stem.size(), 2u);
    EXPECT_EQ(head->GetParent(), stem.back());
    int leaves = 0;
    for (Plant* segment : stem) {
        for (Plant* child : segment->GetChildren()) {
            if (child != head && child->GetPartType() != root->GetPartType()) {
                ++leaves;
                EXPECT_TRUE(child->GetChildren().empty());  // a leaf bears nothing
            }
        }
    }
    EXPECT_GE(leaves, static_cast<int>(stem.size()));

    // The seed stays a small grain while it is on the head, well short of its loose size.
    EXPECT_GT(seeds.front()->GetGrowth(), 0.0f);
    EXPECT_LT(seeds.front()->GetGrowth(), 0.5f);
    EXPECT_FLOAT_EQ(head->GetGrowth(), 1.0f);

    // Harvested by its head, the plant gives one sheaf of wheat, and only that.
    std::vector<GameObject*> products;
    EXPECT_TRUE(head->Interact(nullptr, &products));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_NE(dynamic_cast<Wheat*>(products.front()), nullptr);
    EXPECT_TRUE(root->IsDying());
}

TEST_F(PlantSpeciesGrowth, TreesStandBehindTheHouseAndCropsInFrontOfIt)
{
    // Layers are drawn from the highest down, so a higher type is further back.
    Plant* tree = MakeRoot(PlantSpecies::TREE, 0.3f);
    Plant* crop = MakeRoot(PlantSpecies::CROP, 0.6f);
    EXPECT_GT(tree->GetType(), GameObject::TYPE_HOUSE);
    EXPECT_LT(crop->GetType(), GameObject::TYPE_HOUSE);
    EXPECT_GT(crop->GetType(), GameObject::TYPE_COW);  // and cows graze in front of the crops
}
