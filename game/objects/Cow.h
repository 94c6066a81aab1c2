// Livestock: a walking actor that wanders at random, turns back at fences, grows thinner over
// time and fatter by eating crops and wheat, breeds with a cow of the other sex, dies of age
// or hunger and is butchered by the settler into meat. A carried cow only nods its head. Its
// behaviour timers (turning, looking around, meals, hunger) run on the clock's real time; its
// age and breeding pause on the frame time. Each cow counts itself under "cows".
#pragma once

#include "game/objects/ActorPlanetary.h"

#include "core/Quaternion.h"
#include "core/Vector2.h"

#include <vector>

class Cow : public ActorPlanetary
{
public:
    static constexpr float SPEED = 0.12f;
    static constexpr int MAX_FATNESS = 3;
    static constexpr double HUNGER_PERIOD = 80.0;  // seconds of real time per level of fatness
    static constexpr double MEAL_PAUSE = 30.0;     // seconds of real time between meals
    static constexpr float SCAN_RADIUS_SQUARED = 0.1f;
    static constexpr float FENCE_RADIUS_SQUARED = 0.05f;
    static constexpr float REACH_SQUARED = 0.02f;  // meals and mates
    static constexpr float BREEDING_AGE_MIN = 50.0f;   // seconds, exclusive
    static constexpr float BREEDING_AGE_MAX = 250.0f;  // seconds, exclusive
    static constexpr float BREEDING_CHANCE = 0.075f;   // per look at a willing mate
    static constexpr float BREEDING_PAUSE = 30.0f;     // the mother's, in seconds

    // A cow of type 5 whose size is the scale times (0.15, 0.1); carryable, fatness 2.
    Cow(const KIV::Core::Vector2<float>& position, bool male, float scale);
    ~Cow() override;  // one cow fewer in the current count

    void Update(float dt) override;
    void Render() override;
    // Butchering: the cow dies and leaves meat by its fatness and growth (appended to the
    // products when given); false for a dead or a carried cow.
    bool Interact(GameObject* user, std::vector<GameObject*>* products) override;
    bool CanInteract(GameObject* user) override;
    std::optional<Tip> GetPickUpTip() const override;
    HintContext GetCarriedContext() const override;
    // The cow's hints also offer Alt for butchering it, so they show only when Alt acts on it.
    HintContext GetPickUpContext(bool interactsToo) const override;

    void Die();  // stands still, no longer carryable, and fades out
    float GetGrowth() const;  // 0.6 at birth to 1.0 from 4/15 of the lifespan

    // State
    bool IsMale() const { return male; }
    bool IsDead() const { return life.dead; }
    float GetAge() const { return age; }
    void SetAge(float value) { age = value; }
    float GetLifespan() const { return lifespan; }
    int GetFatness() const { return fatness; }
    void SetFatness(int value) { fatness = value; }
    float GetBreedingPause() const { return breedingPause; }
    float GetDeathTime() const { return life.deathTime; }
    float GetBobPhase() const { return life.bobPhase; }
    double GetNextTurnTime() const { return nextTurnTime; }
    double GetNextScanTime() const { return nextScanTime; }
    double GetLastMealTime() const { return lastMealTime; }
    double GetHungerTime() const { return hungerTime; }
    const KIV::Core::Quaternion& GetHeadRotation() const { return headRotation; }
    const KIV::Core::Quaternion& GetHeadTarget() const { return headTarget; }

private:
    // The steps of an update
    void TurnHead(float dt);  // now and then a new tilt to nod toward
    void Age(float dt);       // old age, and the pause after breeding
    void Thin(double now);    // a level of fatness less every HUNGER_PERIOD; death when none is left
    void Scan(double now);
    void Breed(Cow* mate);
    bool CanBreedWith(Cow* mate, float distanceSquared);
    void Wander(double now);

    double nextTurnTime = 0.0;  // real time of the next choice of direction
    double nextScanTime = 0.0;  // real time of the next look around
    bool male = false;
    float age = 0.0f;           // seconds
    float lifespan = 0.0f;      // seconds
    float breedingPause = 0.0f;  // seconds before a cow can conceive again
    int fatness = 2;            // 0 to 3
    Life life;
    KIV::Core::Quaternion headRotation;
    KIV::Core::Quaternion headTarget;
    double lastMealTime = 0.0;  // real time
    double hungerTime = 0.0;    // real time the next loss of fatness counts from
    Sprite* bodySprite = nullptr;  // the library's
    Sprite* headSprites[MAX_FATNESS + 1] = {};  // by fatness, thinnest first
};
