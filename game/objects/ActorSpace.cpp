/*
 * Flies a truck by held state: the steering calls only set the turn and the thrust, and each
 * update spends them. An update runs the base physics first, then turns, thrusts and burns fuel,
 * judges a touchdown, and last lets the emitters and the cargo follow the truck. A touchdown can
 * lead to TakeDamage and from there to Destroy, which starts the fade that removes the truck.
 * Cargo is attached to the truck's transform while loaded, and both Drop and Release hand it back
 * to the physics through PlaceCargoInWorld.
 */
#include "game/objects/ActorSpace.h"

#include "game/GameContext.h"
#include "game/sprites/Sprite.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Assert.h"
#include "core/Colour.h"
#include "core/Math.h"

#include <algorithm>
#include <cstdio>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

KIV::Core::StringBase<char> TruckSpriteName(int damage)
{
    char name[32];
    std::snprintf(name, sizeof(name), "space_truck_%d", damage);
    return KIV::Core::StringBase<char>(name);
}

// One emitter's settings, in the order they are applied.
struct EmitterSettings
{
    float rate;
    float life;
    float birthSize;
    float deathSize;
    float slowSpeed;
    float fastSpeed;
    float spread;
    float angleSpread;
};

// One row for each emitter, by index: emitterOffsets and the i < 2 tests in UpdateEmitters count
// on the two exhausts standing before the plume.
constexpr EmitterSettings EMITTER_SETTINGS[ActorSpace::EMITTER_COUNT] = {
    {240.0f, 5.0f, 0.04f, 0.2f, 0.15f, 0.15f, 0.03f, 2.5f},  // the wide exhaust
    {120.0f, 2.5f, 0.01f, 0.05f, 0.15f, 0.15f, 0.01f, 0.3f},  // the narrow exhaust
    {5.0f, 2.5f, 0.02f, 0.15f, 0.3f, 0.4f, 0.01f, 0.3f},      // the cabin's plume
};

}

ActorSpace::ActorSpace(const Vector2<float>& position, const Vector2<float>& size, const Vector3<float>& thrustVector,
                       bool light)
    : Actor(position, size, TYPE_SPACETRUCK), thrustVector(thrustVector)
{
    SetSprite(TruckSpriteName(0));
    // The top touches too, so a truck that tips over lies on the ground instead of sinking
    // its nose into the planet.
    AddContactPoint(Vector2<float>(0.0f, 0.55f));
    SetPhysics(true);
    if (light) {
        lightSprite = SpriteLibrary::Get(KIV::Core::StringBase<char>("light"));
    }
    emitterOffsets[0] = Vector3<float>(-0.045f, 0.016f, 0.0f);
    emitterOffsets[1] = Vector3<float>(-0.115f, 0.016f, 0.0f);
    emitterOffsets[2] = Vector3<float>(0.105f, 0.312f, 0.0f);
    // Half a turn points an emitter's up axis down the truck; 4.712389 radians, three quarters of
    // a turn, point the plume's along +x.
    exhaustDirection = Math::RotationAboutZ(Math::PI);
    plumeDirection = Math::RotationAboutZ(4.712389f);

    const ParticleSystem::Colour grey(128, 128, 128, 255);
    const ParticleSystem::Colour lightGrey(152, 152, 152, 255);
    const ParticleSystem::Colour clear(128, 128, 128, 0);
    for (int i = 0; i < EMITTER_COUNT; ++i) {
        const EmitterSettings& settings = EMITTER_SETTINGS[i];
        ParticleSystem& emitter = emitters[i];
        emitter.Initialise(settings.rate, settings.life);
        emitter.SetSizes(settings.birthSize, settings.deathSize);
        emitter.SetSpeedRange(settings.slowSpeed, settings.fastSpeed);
        emitter.SetSpread(settings.spread);
        emitter.SetColours(grey, lightGrey, clear, 4.0f);
        emitter.SetAngleSpread(settings.angleSpread);
        emitter.SetSpeed(1.0f);
    }
    // The exhausts' intensity follows the thrust from the first update on.
    emitters[2].SetIntensity(1.0f);
}

ActorSpace::~ActorSpace()
{
    // Cargo deleted before the truck (the game unloads newest first) has let go of it on its
    // way, so whatever is still listed is alive, and must not keep a link to a freed truck.
    while (!IsEmpty()) {
        Drop();
    }
}

void ActorSpace::Update(float dt)
{
    Actor::Update(dt);
    Fade(dt);
    Turn(dt);
    Thrust(dt);
    // Checked after both consumers, as the last update can burn more than is left. Fuel goes back
    // to exactly 0, which CountLamps compares with, and the steering is cleared because CanTurn
    // and CanThrust guard only new presses: a held one would run on.
    if (fuel <= 0.0f) {
        fuel = 0.0f;
        StopHorizontal();
        StopVertical();
    }
    TouchDown();
    UpdateEmitters(dt);
    TurnCargo();
}

void ActorSpace::Fade(float dt)
{
    if (!destroyed) {
        return;
    }
    fadeTime += dt;
    if (fadeTime >= FADE_TIME) {
        // Only queued: the game deletes the truck after this update, which carries on.
        Remove();
    } else {
        // Here fadeTime is below FADE_TIME, so the value fits the byte: 1.2 seconds in, 0.8 x 255
        // gives about 204.
        SetAlpha(static_cast<unsigned char>(Math::ToInt((1.0f - fadeTime / FADE_TIME) * 255.0f)));
    }
}

void ActorSpace::Turn(float dt)
{
    if (turn != 0.0f) {
        // 45 / 60 makes a spin of 0.75 whatever the frame time. Only the fuel goes by dt: a full
        // tank lasts 90 seconds of turning alone.
        SetSpin(turn * TURN_STEP);
        fuel -= dt * TURN_FUEL;
    }
}

void ActorSpace::Thrust(float dt)
{
    if (thrust == 0.0f) {
        // From 1 the exhaust dies away in a third of a second. It may pass below 0 here;
        // UpdateEmitters clamps it before use.
        exhaust -= EXHAUST_DECAY * dt;
        return;
    }
    const Planet* ground = IsOnGround() ? GetNearestPlanet() : nullptr;
    if (ground) {
        // Standing puts the truck on the straight line between two terrain vertices, a
        // hair inside the altitude the contact test reads. On a big planet that gap is
        // wider than an update of thrust beats the pull by, and would hold the truck
        // down: the climb starts from the altitude itself.
        const Vector2<float> centre = ground->GetPosition();
        Vector2<float> out;
        Math::Normalise(out, GetPosition() - centre);
        const float altitude = ground->GetSurfaceAltitude(ground->GetAngleOfPoint(GetPosition()));
        SetPosition(centre + out * altitude);
    }
    // The push follows the truck's own axes, so turning the truck is what aims it. At 0.04 a
    // second a full tank lasts 25 seconds of thrust alone.
    const Vector3<float> impulse = Math::Rotate(GetRotation(), thrustVector * dt) * thrust;
    AddVelocity(Vector2<float>(impulse.x, impulse.y));
    exhaust = 1.0f;
    fuel -= dt * THRUST_FUEL;
}

void ActorSpace::TouchDown()
{
    if (!IsOnGround()) {
        landed = false;
        return;
    }
    // A landing is judged once: landed stays set until an update finds the truck off the ground.
    // It starts out true, so a truck created standing on the ground is not judged for it.
    if (landed) {
        return;
    }
    landed = true;
    StopHorizontal();
    const Planet* planet = GetNearestPlanet();
    const Vector3<float> up = Math::Rotate(GetRotation(), Vector3<float>(0.0f, 1.0f, 0.0f));
    const float surfaceAngle = planet ? planet->GetAngleOfPoint(GetPosition()) : 0.0f;
    const Vector3<float> surfaceUp = Math::Rotate(Math::RotationAboutZ(surfaceAngle), Vector3<float>(0.0f, 1.0f, 0.0f));
    // Two unit vectors can give a product a hair beyond 1, whose arc cosine is NaN, and
    // NaN compares as no ditch at all.
    const float tilt = Math::ACos(std::clamp(Math::DotProduct(up, surfaceUp), -1.0f, 1.0f));
    // The limit is about 30 degrees. A landing both steep and hard costs one damage, not two,
    // since the impact is tested only when the tilt passes. The impact is a squared speed: 0.003
    // means about 0.055 an update.
    if (tilt > DITCH_ANGLE) {
        inDitch = true;
        GameContext::EjectSettler();
        StopHorizontal();
        StopVertical();
        TakeDamage();
    } else if (GetLastImpact() > DAMAGING_IMPACT) {
        TakeDamage();
    }
}

void ActorSpace::UpdateEmitters(float dt)
{
    const Vector2<float> position = GetPosition();
    const Quaternion rotation = GetRotation();
    exhaust = std::clamp(exhaust, 0.0f, 1.0f);
    for (int i = 0; i < EMITTER_COUNT; ++i) {
        const Vector3<float> offset = Math::Rotate(rotation, emitterOffsets[i]);
        emitters[i].SetPosition(Vector2<float>(position.x + offset.x, position.y + offset.y));
        Quaternion orientation;
        Math::MultiplyQuaternions(orientation, rotation, i < 2 ? exhaustDirection : plumeDirection);
        emitters[i].SetOrientation(orientation);
        // The exhausts show the thrust; the plume depends on the game's mode, which replaces the
        // constructor's intensity from the first update on.
        emitters[i].SetIntensity(i < 2 ? exhaust : (GameContext::GetMode() == GameContext::GAME_MODE_IN_SPACETRUCK ? 1.0f : 0.0f));
        emitters[i].Update(dt);
    }
}

void ActorSpace::TurnCargo()
{
    if (cargo.empty()) {
        return;
    }
    // Cargo is drawn with its own local rotation, so the whole turn goes into it: on its
    // side, relative to the truck.
    Quaternion onItsSide;
    Math::MultiplyQuaternions(onItsSide, Math::RotationAboutZ(-Math::PI / 2.0f), GetRotation());
    for (GameObject* object : cargo) {
        object->SetLocalRotation(onItsSide);
    }
}

void ActorSpace::Render()
{
    for (ParticleSystem& emitter : emitters) {
        emitter.Render();
    }
    for (GameObject* object : cargo) {
        if (object->IsVisible()) {
            object->Render();
        }
    }
    Actor::Render();

    if (!lightSprite) {
        return;
    }
    const int lamps = CountLamps(fuel);
    if (lamps == LAMP_COUNT - 1) {
        GameContext::ShowTip(TIP_FUEL);
    }
    const Vector2<float> position = GetPosition();
    const Quaternion rotation = GetRotation();
    const KIV::Core::Colour<unsigned char, 255> colour(255, 255, 255, GetAlpha());
    for (int i = 0; i < lamps; ++i) {
        const float t = static_cast<float>(i) / 5.0f;
        // Lamp 0 sits at a height of 0.045 and lamp 5 at 0.35, 0.061 apart, so the column goes
        // dark from the top as fuel burns.
        const Vector2<float> lamp = Vector2<float>(-0.036f, 0.045f) * (1.0f - t) + Vector2<float>(-0.036f, 0.35f) * t;
        lightSprite->Draw(position + Math::Rotate(rotation, lamp), rotation, Vector2<float>(0.001f, 0.001f), colour,
                          Sprite::ANCHOR_CENTRE);
    }
}

void ActorSpace::OnRemoved()
{
    while (!IsEmpty()) {
        Drop();
    }
}

void ActorSpace::MoveLeft()
{
    if (CanTurn()) {
        turn = -TURN;
    }
}

void ActorSpace::MoveRight()
{
    if (CanTurn()) {
        turn = TURN;
    }
}

void ActorSpace::StopHorizontal()
{
    // Ends the turning, not the spin: the last one Turn set is left to the physics.
    turn = 0.0f;
}

void ActorSpace::MoveUp()
{
    if (CanThrust()) {
        thrust = 1.0f;
    }
}

void ActorSpace::MoveDown()
{
}

bool ActorSpace::CanTurn() const
{
    return !IsOnGround() && fuel > 0.0f;
}

bool ActorSpace::CanThrust() const
{
    return fuel > 0.0f;
}

void ActorSpace::StopVertical()
{
    thrust = 0.0f;
}

bool ActorSpace::PickUp(GameObject* object)
{
    KIV_ASSERT(object, "ActorSpace: loading nothing");
    if (!object || IsFull()) {
        return false;
    }
    object->SetPhysics(false);
    object->SetFree(false);
    AttachTransform(object);
    // The count before loading is the slot: with two aboard, the third object takes slot 2.
    // Attaching comes first because the slot is in the truck's frame. The object then goes to the
    // front of the list, where Drop takes from.
    object->SetPosition(GetCargoSlot(static_cast<int>(cargo.size())));
    object->SetHolder(this);
    cargo.insert(cargo.begin(), object);
    return true;
}

GameObject* ActorSpace::Drop()
{
    if (cargo.empty()) {
        return nullptr;
    }
    GameObject* object = cargo.front();
    PlaceCargoInWorld(object, static_cast<int>(cargo.size()) - 1);
    cargo.erase(cargo.begin());
    return object;
}

bool ActorSpace::IsFull() const
{
    return static_cast<int>(cargo.size()) >= CARGO_SLOTS;
}

bool ActorSpace::IsEmpty() const
{
    return cargo.empty();
}

void ActorSpace::Release(GameObject* object)
{
    const auto found = std::find(cargo.begin(), cargo.end(), object);
    if (found != cargo.end()) {
        PlaceCargoInWorld(object, static_cast<int>(found - cargo.begin()));
        cargo.erase(found);
    }
    for (size_t i = 0; i < cargo.size(); ++i) {
        cargo[i]->SetPosition(GetCargoSlot(static_cast<int>(i)));
    }
}

bool ActorSpace::IsInDitch() const
{
    return inDitch;
}

// The damage from the landing stays. With no planet found the truck keeps its place but still
// counts as out of the ditch.
void ActorSpace::PullOutOfDitch()
{
    AlignToPlanet();
    if (const Planet* planet = World::FindNearestPlanet(GetPosition())) {
        SetPosition(planet->GetSurfacePosition(planet->GetAngleOfPoint(GetPosition())));
    }
    inDitch = false;
}

bool ActorSpace::IsDamaged() const
{
    return damage > 0;
}

// The sprite follows the damage down, from 2 to 1 for example. A ditched truck stays ditched, and
// a destroyed one goes on fading.
void ActorSpace::Repair()
{
    damage = std::max(damage - 1, 0);
    SetSprite(TruckSpriteName(damage));
}

float ActorSpace::GetFuel() const
{
    return fuel;
}

void ActorSpace::AddFuel(float amount)
{
    fuel = std::min(fuel + amount, 1.0f);
}

bool ActorSpace::IsIntact() const
{
    return !destroyed;
}

Vector2<float> ActorSpace::GetCargoSlot(int n)
{
    // Slot 0 gives a height of 0.25, slot 2 gives t = 0.5 and 0.1475, and slot 4 gives 0.045.
    const float t = static_cast<float>(n) / 4.0f;
    return Vector2<float>(-0.05f, 0.25f) * (1.0f - t) + Vector2<float>(-0.05f, 0.045f) * t;
}

int ActorSpace::CountLamps(float fuel)
{
    if (fuel == 0.0f) {
        return 0;
    }
    // The added 1 keeps a lamp lit for the last of the fuel, and the cap holds a full tank to six:
    // 0.01 gives 1, 0.5 gives 4, and 1.0 gives 7, cut to 6.
    return std::min(Math::ToInt(fuel * 6.0f + 1.0f), LAMP_COUNT);
}

void ActorSpace::Destroy()
{
    destroyed = true;
    GameContext::OnSpacetruckDestroyed();
    StopHorizontal();
    StopVertical();
}

void ActorSpace::TakeDamage()
{
    GameContext::ShowTip(TIP_DAMAGE);
    ++damage;
    // The destroyed test keeps further damage from announcing the destruction to the game again.
    if (damage >= DESTROYING_DAMAGE && !destroyed) {
        Destroy();
    } else {
        SetSprite(TruckSpriteName(damage));
    }
}

void ActorSpace::PlaceCargoInWorld(GameObject* object, int slot)
{
    object->SetPhysics(true);
    object->SetFree(true);
    // Detached before it is placed, as the new position is in the world's frame. The caller still
    // has to take the object out of the cargo list.
    DetachTransform(object);
    object->SetPosition(GetPosition() + GetCargoSlot(slot));
    object->SetHolder(nullptr);
}
