// The part of a plant that spreads it: a seed grows on its plant, ripens there, drops and
// falls to the planet, may be picked up and carried (also to other planets) while it lies on
// the ground, and after resting sinks in and plants new roots of its species around itself,
// unless a plant of the species already grows too close.
#pragma once

#include "game/objects/Plant.h"

class Seed : public Plant
{
public:
    enum Stage : int
    {
        STAGE_RIPENING = 0,  // on the plant
        STAGE_LOOSE = 1,     // falling or carried
        STAGE_RESTING = 2,   // lying on the ground
        STAGE_SINKING = 3,
    };

    // On a parent it ripens there; without one it starts loose and falls.
    Seed(int species, int partType, float scale, Plant* parent, float attachPosition, const KIV::Core::Quaternion& rotation);
    ~Seed() override;

    void Update(float dt) override;  // the plant's growth, then the stages
    bool Interact(GameObject* user, std::vector<GameObject*>* products) override;  // false: no harvest
    bool CanInteract(GameObject* user) override;                                    // false
    // Harvested, it fades with its plant; a plant dying of age releases it instead, when it
    // is still ripening.
    void Kill(bool harvested) override;
    float GetGrowthLimit() const override;  // on its plant, its part's attached limit
    std::optional<Tip> GetPickUpTip() const override;
    HintContext GetCarriedContext() const override;
    HintContext GetPickUpContext(bool interactsToo) const override;

    void PlantRoots();  // the new roots, each where the spacing allows

    int GetStage() const { return stage; }
    float GetStageTimer() const { return stageTimer; }

private:
    int stage = STAGE_RIPENING;
    float stageTimer = 0.0f;  // seconds in the current stage
};
