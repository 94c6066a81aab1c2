// The player's character: a walking actor who grows hungry over a fixed time, shows it in his
// head's nod, the guide's status line, its tips and the screen's hunger overlay, and dies when
// hunger passes its limit; after death he stays in the world, fades out over five seconds and
// stays invisible, and food never revives him. He is drawn from a body, two swinging legs and
// a nodding head, mirrored to face the way he last walked. Main thread only.
#pragma once

#include "game/objects/ActorPlanetary.h"

class PrairieSettler : public ActorPlanetary
{
public:
    static constexpr double HUNGER_RATE = 0.004166666666666667;  // a second: starved in 240 s
    static constexpr float DEATH_FADE = 5.0f;                    // seconds
    static constexpr float LEG_RATE = 6.6666665f;                // a swing in 0.15 s

    PrairieSettler(const KIV::Core::Vector2<float>& position, const KIV::Core::Vector2<float>& size, float speed,
                   int type);

    void Update(float dt) override;
    void Render() override;

    virtual float GetHunger() const;   // 0 fed, above 1 dead
    virtual void Feed(float amount);   // less hunger, never below 0; a dead settler stays dead

    int GetHungerStage() const;  // 0 below 0.25, 1 from 0.25, 2 from 0.5
    bool IsDead() const { return dead; }
    float GetDeathTime() const { return deathTime; }
    float GetHeadAngle() const { return headAngle; }  // radians
    float GetLegPhase() const { return legPhase; }    // 0 legs together, 1 fully swung
    int GetFacing() const { return facing; }          // +1 toward walking left, -1 right

private:
    // The steps of an update
    void FadeAway(float dt);         // dead: out of sight over DEATH_FADE, the overlay with him
    void Starve(float dt);           // hunger grows; past 1 he dies
    void Nod(int stage, float dt);   // the head bobs within its stage's range
    void SwingLegs(float dt);        // while walking; spread in the air, together when standing
    void ShowHunger(int stage);      // the guide's tip and status line for the stage

    float hunger = 0.0f;
    float headAngle = 0.8726647f;  // 50 degrees
    bool headRising = true;
    float legPhase = 0.0f;
    bool legsForward = true;
    bool dead = false;
    float deathTime = 0.0f;
    Sprite* bodySprite = nullptr;  // the library's, each null when it has none
    Sprite* headSprite = nullptr;
    Sprite* legSprite = nullptr;   // drawn twice
    int facing = 1;
};
