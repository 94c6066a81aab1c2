// One of the settler's children: a small walking actor sent out of the house's door at birth.
// It wanders at random, grows hungry (faster at each stage), eats the meat and wheat it walks
// into, and grows through three stages into a grown child, each step needing time, a low
// hunger and some pieces of meat. A child that starves stands still, fades out and leaves.
// Children are never carried. They count themselves in the score statistics as "child" and,
// once grown, "grown_child". Their wandering and food timers run on the platform clock's
// real time; their ages and hunger on the frame time. Main thread only.
#pragma once

#include "game/objects/ActorPlanetary.h"

class Child : public ActorPlanetary
{
public:
    static constexpr float SPEED = 0.45f;
    static constexpr int GROWN_STAGE = 3;

    // Flying (type 8) until its first landing; "child" counted.
    Child(const KIV::Core::Vector2<float>& position, bool boy, float scale);
    ~Child() override;  // the counts go down, and the child counter when it was grown

    void Update(float dt) override;
    void Render() override;

    // The drawing scale: from 0.4 + 0.2 x stage toward the next size, eased over the stage's
    // nominal length, then steady until the stage changes.
    float GetGrowth() const;
    void Die();  // stands still and fades out

    int GetStage() const { return stage; }  // 0 to 2 a child, 3 grown
    float GetStageAge() const { return stageAge; }
    int GetMeatOwed() const { return meatOwed; }
    float GetHunger() const { return hunger; }
    bool IsDead() const { return life.dead; }
    float GetDeathTime() const { return life.deathTime; }
    int GetPose() const;  // the sprite by hunger: 0 fed, 1 from 1/3, 2 from 2/3

private:
    // The steps of an update
    void GrowHungry(float dt);    // the stage's age and hunger; starving kills
    void LookForFood(double now);  // eats what lies at its feet, when it will
    bool Eat(GameObject* food);   // false when it does not eat that now
    void Grow();                  // the next stage, when its time, hunger and meat allow
    void Wander(double now);      // a new direction, or a halt

    double nextTurnTime = 0.0;  // clock seconds
    double nextScanTime = 0.0;
    int stage = 0;
    float stageAge = 0.0f;
    int meatOwed = 0;
    float hunger = 0.0f;
    Life life;
    Sprite* poseSprites[3] = {nullptr, nullptr, nullptr};  // the library's, each null when it has none
};
