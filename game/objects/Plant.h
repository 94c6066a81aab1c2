// One part of a growing tree or wheat plant. A plant is a small tree of parts, each its own
// game object with one sprite: a part grows from nothing to full size, sprouts child parts by
// its species' growth rules as its growth crosses their thresholds, and follows its parent
// until the parent is grown. The root ages and dies after a random lifetime; a dying plant's
// parts fall and fade out. Harvesting any part kills the plant and yields wood or wheat.
//
// The running game owns every part; parent and child pointers only link them. PlantSpecies
// must be initialised before the first part is made.
#pragma once

#include "game/objects/GameObject.h"
#include "game/objects/PlantSpecies.h"

#include "core/Quaternion.h"
#include "core/Vector2.h"

#include <vector>

class Planet;

class Plant : public GameObject
{
public:
    // A child placement made so far, kept for spreading the angles of later children.
    struct ChildSlot
    {
        float angle = 0.0f;
        float attachPosition = 0.0f;
    };

    // A part of the species at the attach position (a fraction of the parent's length),
    // turned by the rotation relative to its parent (a root's: absolute). A root draws its
    // lifetime. Registers with the running game.
    Plant(int species, int partType, float scale, Plant* parent, float attachPosition, const KIV::Core::Quaternion& rotation);
    ~Plant() override;  // the parts themselves belong to the running game

    // Behaviour
    void Update(float dt) override;  // growth, rules, following the parent, ageing, dying
    void Render() override;          // the part's sprite, tinted, faded while dying
    // A harvest: the root answers for the whole plant, kills it and makes its yield, each
    // item appended to the products when given. False for a dying plant.
    bool Interact(GameObject* user, std::vector<GameObject*>* products) override;
    bool CanInteract(GameObject* user) override;  // the root's answer: true unless dying
    HintContext GetInteractContext() const override;  // the harvest of a wheat plant or a tree
    bool IsFodder() const override;                   // a wheat plant
    bool Graze(GameObject* cow) override;             // its harvest, eaten: true when it yields one
    void OnRemoved() override;  // leaves its parent; its children lose theirs
    virtual void Kill(bool harvested);  // a root leaves its species' count; then as Wither
    virtual void SetOffset(const KIV::Core::Vector2<float>& offset);  // added to the position when drawing
    virtual float GetGrowthLimit() const;  // the most its growth reaches now: 1

    // The tree of parts
    int GetSpecies() const { return species; }
    int GetPartType() const { return partType; }
    Plant* GetParent() const { return parent; }
    int GetDepth() const;  // counted through the parents
    void ClearParent() { parent = nullptr; }
    void RemoveChild(Plant* child);  // the first occurrence
    const std::vector<Plant*>& GetChildren() const { return children; }
    const std::vector<ChildSlot>& GetChildSlots() const { return childSlots; }

    // State
    bool IsDying() const { return dying; }
    bool IsSettled() const { return settled; }
    float GetGrowth() const { return growth; }
    float GetScale() const { return scale; }
    float GetAge() const { return age; }
    float GetLifetime() const { return lifetime; }
    float GetDeathTimer() const { return deathTimer; }
    unsigned char GetDrawAlpha() const;  // the colour's alpha: the part's, fading out while dying
    float GetAttachPosition() const { return attachPosition; }
    const KIV::Core::Vector2<float>& GetOffset() const { return offset; }
    const KIV::Core::Quaternion& GetRelativeRotation() const { return relativeRotation; }
    const PlantSpecies& GetSpeciesRecord() const { return PlantSpecies::species[species]; }
    const PlantPartType& GetPartRecord() const { return PlantSpecies::species[species].parts[partType]; }

    // Shape and growth
    KIV::Core::Quaternion GetAccumulatedRotation() const;  // the relative rotations from the root down
    KIV::Core::Vector2<float> GetAttachPoint(float fraction);  // at that fraction of the current length
    void AddChildren(int rule);  // sprouts the rule's children
    // A random angle of the rule, drawn again (up to 10 times) while it falls too close to
    // an earlier child's near the same attach position; the choice is kept as a child slot.
    float ChooseAngle(int rule, float attachPosition);
    float RandomAngle(int rule);  // in the rule's range, either sign

protected:
    // Kill without the count: starts dying and falling, with every child. A seed is not
    // counted among the plants, so its own Kill comes here.
    void Wither(bool harvested);

private:
    // The steps of an update
    void Grow(float dt);  // more growth, and the children of the rules whose thresholds it crosses
    void Follow();        // to its place on the parent, until both are grown

    int species = 0;
    int partType = 0;
    Plant* parent = nullptr;  // not owned; null for the root
    int depth = 0;            // ancestors at construction, which the rules read
    float attachPosition = 0.0f;
    bool settled = false;  // stopped following the parent
    KIV::Core::Vector2<float> offset = KIV::Core::Vector2<float>(0.0f, 0.0f);
    // Named apart from the transform's own local rotation, which it feeds.
    KIV::Core::Quaternion relativeRotation;
    float scale = 1.0f;
    float growth = 0.0f;    // 0 to 1
    float age = 0.0f;       // seconds; roots only
    float lifetime = 0.0f;  // seconds; roots only
    bool dying = false;
    float deathTimer = 0.0f;
    std::vector<Plant*> children;  // not owned
    std::vector<ChildSlot> childSlots;
};

// Every plant part and seed the running game last found on the planet, in its registry's
// order, appended to the list; false when there are none.
bool GetPlantsOnPlanet(std::vector<Plant*>& out, const Planet* planet);
