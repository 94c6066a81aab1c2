// The spacetruck: the actor in which the settler flies between planets. It turns (only in the
// air) and thrusts instead of walking, burns fuel doing either, carries up to five objects in
// the slots of its cargo bay, is damaged by a hard or steep landing (a steep one also ditches
// it and throws the settler out) and is destroyed by the third damage, after which it fades
// out and leaves the world. It owns its two exhausts and the plume of its occupied cabin, and
// draws a column of fuel lamps on its side. Main thread only.
//
// It lets go of its cargo when it leaves the world and when it is deleted, so no object
// outlives it holding a link to it; the game deletes it (never delete one yourself).
#pragma once

#include "game/objects/Actor.h"
#include "game/objects/ParticleSystem.h"

#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

#include <vector>

class ActorSpace : public Actor
{
public:
    static constexpr int CARGO_SLOTS = 5;
    static constexpr int EMITTER_COUNT = 3;       // two exhausts, then the plume
    static constexpr int LAMP_COUNT = 6;          // a full tank
    static constexpr float TURN = 45.0f;          // the spin is this times TURN_STEP
    // The frame time the turn was tuned at: a spin of TURN times the frame itself would turn
    // the truck by TURN x dt^2 an update, four times as fast at 15 frames a second as at 60
    // and coasting sixteen times as far, so a slow machine could not steer it.
    static constexpr float TURN_STEP = 1.0f / 60.0f;
    static constexpr float TURN_FUEL = 1.0f / 90.0f;  // a second of turning
    static constexpr float THRUST = 0.04f;            // the game's trucks' thrust vector is (0, THRUST, 0)
    static constexpr float THRUST_FUEL = 0.04f;       // a second of thrust
    static constexpr float EXHAUST_DECAY = 3.0f;      // a second, once the thrust stops
    static constexpr float DITCH_ANGLE = 0.5235988f;  // a steeper touchdown ditches the truck
    static constexpr float DAMAGING_IMPACT = 0.003f;  // squared speed per update at touchdown
    static constexpr int DESTROYING_DAMAGE = 3;
    static constexpr float FADE_TIME = 6.0f;      // seconds from destruction to leaving

    // A truck of type 1 standing on its base, with a second contact point at its top, full
    // of fuel and intact. With the light it draws the fuel lamps.
    ActorSpace(const KIV::Core::Vector2<float>& position, const KIV::Core::Vector2<float>& size,
               const KIV::Core::Vector3<float>& thrustVector, bool light);
    ~ActorSpace() override;  // lets go of the cargo; stops being the camera's target

    void Update(float dt) override;  // physics, fading, turn and thrust, touchdown, emitters, cargo
    void Render() override;          // emitters, visible cargo, the truck, the fuel lamps
    void OnRemoved() override;       // lets go of the cargo, which stays in the world

    // Steering: turning only in the air, both only with fuel
    void MoveLeft() override;        // turn -45
    void MoveRight() override;       // turn +45
    void StopHorizontal() override;  // no turn
    void MoveUp() override;          // thrust
    void MoveDown() override;        // nothing
    void StopVertical() override;    // no thrust
    bool CanTurn() const;            // whether MoveLeft and MoveRight would turn it now
    bool CanThrust() const;          // whether MoveUp would thrust now

    // Cargo, most recently loaded first
    bool PickUp(GameObject* object) override;  // false when full
    GameObject* Drop() override;               // the most recently loaded; null when empty
    bool IsFull() const override;
    bool IsEmpty() const override;
    void Release(GameObject* object) override;  // lets go of it when loaded; the rest move up

    // State
    virtual bool IsInDitch() const;
    virtual void PullOutOfDitch();  // upright on the surface below, out of the ditch
    virtual bool IsDamaged() const;
    virtual void Repair();          // one damage less, never below 0
    virtual float GetFuel() const;
    virtual void AddFuel(float amount);  // never above 1
    virtual bool IsIntact() const;       // not destroyed

    // Slot 0 at the top of the bay to slot 4 at the bottom, in the truck's frame.
    static KIV::Core::Vector2<float> GetCargoSlot(int n);
    // The lamps the gauge shows for the fuel: none for an empty tank, six for a full one.
    static int CountLamps(float fuel);
    void Destroy();  // tells the game and stops turn and thrust; the fade starts

    // Read access
    int GetDamage() const { return damage; }
    float GetTurn() const { return turn; }
    float GetThrust() const { return thrust; }
    float GetExhaust() const { return exhaust; }
    float GetFadeTime() const { return fadeTime; }
    bool IsLanded() const { return landed; }
    const std::vector<GameObject*>& GetCargo() const { return cargo; }  // not owned
    const ParticleSystem& GetEmitter(int i) const { return emitters[i]; }

private:
    // The steps of an update
    void Fade(float dt);    // a destroyed truck fades out, then leaves
    void Turn(float dt);    // the turn spins it and burns fuel
    void Thrust(float dt);  // the thrust pushes it along its axes and burns fuel; else the exhaust dies down
    void TouchDown();       // the first update on the ground: a steep landing ditches it, a hard one damages it
    void UpdateEmitters(float dt);  // the exhausts and the plume follow the truck
    void TurnCargo();       // the cargo lies on its side in the bay

    void TakeDamage();
    void PlaceCargoInWorld(GameObject* object, int slot);  // detached, falling, unheld

    bool destroyed = false;
    float fadeTime = 0.0f;   // seconds since destruction
    float turn = 0.0f;       // -45, 0 or +45
    float thrust = 0.0f;     // 0 or 1
    KIV::Core::Vector3<float> thrustVector;  // velocity a second of thrust, in the truck's axes
    float fuel = 1.0f;
    Sprite* lightSprite = nullptr;  // the library's; null without the gauge
    bool landed = true;      // on the ground at the end of the previous update
    bool inDitch = false;
    int damage = 0;
    std::vector<GameObject*> cargo;  // not owned; most recently loaded first
    KIV::Core::Vector3<float> emitterOffsets[EMITTER_COUNT];
    KIV::Core::Quaternion exhaustDirection;  // the exhausts blow along the truck's -y
    KIV::Core::Quaternion plumeDirection;    // the plume along its +x
    ParticleSystem emitters[EMITTER_COUNT];
    float exhaust = 0.0f;    // 0 to 1, the exhausts' intensity
};
