// The walking actor: the settler, cows and children. It walks along the surface of its
// nearest planet at a fixed speed, jumps while the jump action is held (again at every
// landing), stands upright on its planet after every update, in the air too, and carries at
// most one object 0.22 units above its origin, attached to its transform so that it turns
// with it. Main thread only.
#pragma once

#include "game/objects/Actor.h"

class ActorPlanetary : public Actor
{
public:
    static constexpr float JUMP_IMPULSE = 0.015f;  // per update, along the leaning up axis
    static constexpr float CARRY_HEIGHT = 0.22f;
    static constexpr float FADE_TIME = 1.5f;  // seconds from death to leaving, for the cows and children

    // Physics on, walking at the speed once told to, not jumping, carrying nothing.
    ActorPlanetary(const KIV::Core::Vector2<float>& position, const KIV::Core::Vector2<float>& size, float speed,
                   int type);
    // Lets go of what it carries, so the object never points at a freed carrier.
    ~ActorPlanetary() override;

    void Update(float dt) override;  // physics, the jump, then upright
    void Render() override;          // the carried object first, then the own sprite

    // Steering
    void MoveLeft() override;        // walking speed +speed: toward smaller surface angles
    void MoveRight() override;       // walking speed -speed
    void StopHorizontal() override;
    void MoveUp() override;          // jump while held
    void MoveDown() override;        // nothing
    void StopVertical() override;

    // Carrying
    bool PickUp(GameObject* object) override;  // false while something is carried already
    GameObject* Drop() override;               // where it is now, falling; null when none
    bool IsFull() const override;
    bool IsEmpty() const override;
    void Release(GameObject* object) override;  // drops it when it is the carried one

    GameObject* GetCarried() const { return carried; }  // not owned; null when none
    bool IsJumping() const { return jumping; }
    float GetSpeed() const { return speed; }

protected:
    // What cows and children keep alike: the walking bob, and their death and fading out.
    struct Life
    {
        float bobPhase = 0.0f;   // radians
        bool dead = false;
        float deathTime = 0.0f;  // seconds since death
    };
    // The opening their updates share, after ActorPlanetary::Update: the bob moves on, twice
    // as fast while walking. False when the creature does nothing more in this update: while
    // something holds it, and once it is dead, when it fades and FADE_TIME after its death
    // removes itself.
    bool UpdateLife(Life& life, float dt);
    void EndLife(Life& life);  // stands still, no longer carryable, and starts fading

    // The library's sprite of that name; null, logged once per name for the whole run, when
    // the library has none, so a missing picture costs a drawing and never a crash.
    static Sprite* FindSprite(const char* name);

private:
    bool jumping = false;
    float speed = 0.0f;
    GameObject* carried = nullptr;  // not owned
};
