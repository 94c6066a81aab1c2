// The base of every object on the planets of the running game: the settler, the spacetruck,
// cows, children, the house, fences, food and wood, and the parts of plants. A transform in
// the plane z = 0 (its local translation is the position, its local rotation a turn about z)
// with a point-mass physics on the world's planets (gravity of the near planets, motion by a
// velocity applied once per update, terrain contact through contact points, walking along the
// surface, a spin that decays), a sprite drawn standing on its position, the flags the game
// and the actors read, and a type id that is also its drawing layer (9 drawn first, 0 last).
//
// The running game owns every object: GameContext::Spawn makes it and gives it to the game, Remove
// hands it back, and the game deletes it at the end of the update. Each object gets a creation
// serial number, the order of the game's registry, so a seeded run repeats exactly. Main
// thread only.
#pragma once

#include "game/GuideCodes.h"

#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector2.h"

#include <cstdint>
#include <optional>
#include <vector>

class Actor;
class Planet;
class Sprite;

class GameObject : public KIV::Core::Transform
{
public:
    // Type ids, which are also the drawing layers.
    enum Type : int
    {
        TYPE_SETTLER = 0,
        TYPE_SPACETRUCK = 1,
        TYPE_ITEM = 2,  // meat, wheat and wood
        TYPE_CHILD = 3,
        TYPE_FENCE = 4,
        TYPE_COW = 5,
        TYPE_CROP = 6,
        TYPE_HOUSE = 7,
        TYPE_CHILD_FLYING = 8,  // a child before its first landing
        TYPE_TREE = 9,
    };
    static const int LAYER_COUNT = 10;

    static constexpr float SPIN_DECAY = 1.2f;                // radians a second, a second
    static constexpr float HOP_IMPULSE = 0.01f;
    // A velocity is the distance covered in a sixtieth of a second, the frame the game was
    // tuned at; an update of another length moves an object in proportion to its time.
    static constexpr double VELOCITY_STEP = 1.0 / 60.0;

    // One contact point at the origin. Made through GameContext::Spawn, so that the game owns it.
    GameObject(const KIV::Core::Vector2<float>& position, const KIV::Core::Vector2<float>& size, int type);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Behaviour that kinds of objects change
    virtual void Update(float dt);  // the physics step
    virtual void Render();          // the sprite, standing on the position
    virtual KIV::Core::Vector2<float> GetPosition();  // of the world transform
    virtual void PlaceOnPlanet(Planet* planet, float angle);  // onto the surface at the angle
    virtual void SetPosition(const KIV::Core::Vector2<float>& position);
    virtual bool Use(Actor* user);  // false: nothing happens
    virtual bool Interact(GameObject* user, std::vector<GameObject*>* products);  // false
    virtual bool CanInteract(GameObject* user);  // what Interact would answer now, doing nothing
    virtual void OnRemoved();

    // What it offers the settler and the creatures that find it: nothing, unless a kind of
    // object says otherwise. The guide's tips and key hints and the meals ask these, so that
    // none of them has to know the kinds.
    virtual std::optional<Tip> GetPickUpTip() const;  // shown when a walker picks it up
    virtual HintContext GetCarriedContext() const;    // the key hints while the settler carries it
    // The key hints while it is what Ctrl would pick up; interactsToo says whether Alt acts
    // on this same object.
    virtual HintContext GetPickUpContext(bool interactsToo) const;
    virtual HintContext GetInteractContext() const;  // the key hints while Alt would act on it
    virtual int GetUseHints(Actor* user);            // the HintBits of what Use by the user would do now
    virtual float GetNourishment() const;            // what a meal of it takes off a hunger; 0: no food
    virtual bool IsMeat() const;                     // the food a growing child must eat
    virtual bool IsFodder() const;                   // what a grazing cow eats
    virtual bool Graze(GameObject* cow);             // eaten by the cow: true when it made a meal
    virtual bool IsGood(int good) const;             // goods of that kind (Demand::GOOD_*) for a demand

    // Looks and flags
    void SetSprite(const KIV::Core::StringBase<char>& name);  // null when the library has none
    Sprite* GetSprite() const { return sprite; }
    void SetAlpha(unsigned char value) { alpha = value; }
    unsigned char GetAlpha() const { return alpha; }
    const KIV::Core::Vector2<float>& GetSize() const { return size; }
    void SetVisible(bool value) { visible = value; }
    bool IsVisible() const { return visible; }
    void SetPhysics(bool value) { physics = value; }
    bool HasPhysics() const { return physics; }
    void SetCarryable(bool value) { carryable = value; }
    bool IsCarryable() const { return carryable; }
    void SetFree(bool value) { free = value; }
    bool IsFree() const { return free; }
    void SetType(int value) { type = value; }
    int GetType() const { return type; }
    void SetHolder(Actor* value) { holder = value; }
    Actor* GetHolder() const { return holder; }  // what carries it; only actors take objects
    std::uint64_t GetSerial() const { return serial; }  // creation order, unique in the run

    // Motion
    void SetWalkSpeed(float value) { walkSpeed = value; }
    float GetWalkSpeed() const { return walkSpeed; }
    Planet* GetNearestPlanet() const { return nearestPlanet; }  // of the last update
    bool IsOnGround() const { return onGround; }
    const KIV::Core::Vector2<float>& GetVelocity() const { return velocity; }
    void AddVelocity(const KIV::Core::Vector2<float>& impulse);
    void ClearVelocity();
    void SetSpin(float value) { spin = value; }
    float GetSpin() const { return spin; }
    KIV::Core::Quaternion GetRotation() const { return GetLocalRotation(); }
    float GetLastImpact() const { return lastImpact; }
    void AddContactPoint(const KIV::Core::Vector2<float>& point);  // in object space
    const std::vector<KIV::Core::Vector2<float>>& GetContactPoints() const { return contactPoints; }

    // Turns the object upright on its nearest planet (not while a spacetruck holds it).
    void AlignToPlanet();
    void Hop();  // a small kick up, leaning up to 45 degrees either way
    // The smallest squared distance from a contact point to the point; the largest float
    // without contact points.
    float DistanceSquaredTo(const KIV::Core::Vector2<float>& point);
    // Leaves the world: the holder lets go, OnRemoved, then the game deletes it later.
    void Remove();

protected:
    // Points in object space that touch the ground; the first is the origin unless a kind of
    // object replaces the list (without any, it never lands and is infinitely far).
    std::vector<KIV::Core::Vector2<float>> contactPoints;

private:
    KIV::Core::Vector2<float> size;
    Actor* holder = nullptr;          // not owned
    Planet* nearestPlanet = nullptr;  // not owned
    bool visible = true;
    bool physics = false;
    bool carryable = false;
    bool free = true;
    float mass = 1.0f;
    KIV::Core::Vector2<float> velocity = KIV::Core::Vector2<float>(0.0f, 0.0f);  // per update, not per second
    float spin = 0.0f;       // radians a second
    float walkSpeed = 0.0f;  // units a second; positive walks toward smaller angles
    bool onGround = false;
    int type = 0;
    Sprite* sprite = nullptr;  // the library's
    unsigned char alpha = 255;
    float lastImpact = 0.0f;
    std::uint64_t serial = 0;
};
