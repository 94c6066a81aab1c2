// The walking actor: steering by walking speed, the held jump, upright on its planet, and one
// carried object riding above its head.
#include "game/objects/ActorPlanetary.h"

#include "game/GameContext.h"
#include "game/WarnOnce.h"
#include "game/sprites/SpriteLibrary.h"

#include "core/Assert.h"
#include "core/Math.h"
#include "core/Vector3.h"

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

ActorPlanetary::ActorPlanetary(const Vector2<float>& position, const Vector2<float>& size, float speed, int type)
    : Actor(position, size, type), speed(speed)
{
    SetPhysics(true);
}

ActorPlanetary::~ActorPlanetary()
{
    // The game may delete the carrier before what it carries (at unload, newest first): the
    // object then stays in the world on its own instead of keeping a freed holder.
    Drop();
}

// The base update moves the actor first, so the jump starts from where this update has put it.
// AlignToPlanet comes last, once nothing more turns or pushes the actor.
void ActorPlanetary::Update(float dt)
{
    GameObject::Update(dt);

    if (jumping && IsOnGround()) {
        const float walk = GetWalkSpeed();
        // A walking actor jumps 45 degrees off its own up axis, toward where it is heading: a
        // positive walking speed leads to smaller surface angles, hence the negative lean. Turning
        // keeps the length, so the impulse is 0.015 with or without a lean.
        const float lean = walk > 0.0f ? -Math::QUARTER_PI : (walk < 0.0f ? Math::QUARTER_PI : 0.0f);
        Quaternion tilt;
        Math::ConstructQuaternion(tilt, 0.0f, 0.0f, lean);
        Quaternion turn;
        Math::MultiplyQuaternions(turn, GetRotation(), tilt);
        Vector3<float> impulse;
        Math::RotateVector(impulse, turn, Vector3<float>(0.0f, JUMP_IMPULSE, 0.0f));
        AddVelocity(Vector2<float>(impulse.x, impulse.y));
    }

    AlignToPlanet();
}

void ActorPlanetary::Render()
{
    if (carried) {
        carried->Render();
    }
    GameObject::Render();
}

void ActorPlanetary::MoveLeft()
{
    SetWalkSpeed(speed);
}

void ActorPlanetary::MoveRight()
{
    SetWalkSpeed(-speed);
}

void ActorPlanetary::StopHorizontal()
{
    SetWalkSpeed(0.0f);
}

void ActorPlanetary::MoveUp()
{
    // Only a flag, which Update acts on: pressed in the air, it waits for the landing.
    jumping = true;
}

void ActorPlanetary::MoveDown()
{
}

void ActorPlanetary::StopVertical()
{
    jumping = false;
}

bool ActorPlanetary::PickUp(GameObject* object)
{
    KIV_ASSERT(object && object != this, "ActorPlanetary: picking up nothing or itself");
    if (!object || object == this || carried) {
        return false;
    }
    carried = object;
    object->SetPhysics(false);
    object->SetFree(false);
    // Attached before it is placed, so that (0, 0.22) counts from the carrier's origin. Clearing
    // the free flag also makes UpdateLife stop a held creature from acting.
    AttachTransform(object);
    object->SetPosition(Vector2<float>(0.0f, CARRY_HEIGHT));
    object->SetHolder(this);

    if (const std::optional<Tip> tip = object->GetPickUpTip()) {
        GameContext::ShowTip(*tip);
    }
    return true;
}

GameObject* ActorPlanetary::Drop()
{
    if (!carried) {
        return nullptr;
    }
    GameObject* object = carried;
    object->SetPhysics(true);
    object->SetFree(true);
    // Read while still attached and written back once detached, so the object stays where it is in
    // the world instead of keeping an offset from the carrier.
    const Vector2<float> position = object->GetPosition();
    DetachTransform(object);
    object->SetPosition(position);
    object->SetHolder(nullptr);
    carried = nullptr;
    return object;
}

bool ActorPlanetary::IsFull() const
{
    return carried != nullptr;
}

bool ActorPlanetary::IsEmpty() const
{
    return carried == nullptr;
}

void ActorPlanetary::Release(GameObject* object)
{
    if (object && object == carried) {
        Drop();
    }
}

bool ActorPlanetary::UpdateLife(Life& life, float dt)
{
    life.bobPhase += (GetWalkSpeed() != 0.0f ? 12.0f : 6.0f) * dt;
    // Past a full turn the phase restarts at 0 instead of growing without end. A cycle takes about
    // 0.52 seconds walking and 1.05 standing.
    if (life.bobPhase > Math::TWO_PI) {
        life.bobPhase = 0.0f;
    }
    // Tested before death, so the fade of a held creature does not advance.
    if (!IsFree()) {
        return false;
    }
    if (life.dead) {
        life.deathTime += dt;
        if (life.deathTime > FADE_TIME) {
            Remove();
        }
        return false;
    }
    return true;
}

void ActorPlanetary::EndLife(Life& life)
{
    SetCarryable(false);
    life.deathTime = 0.0f;
    life.dead = true;
    SetWalkSpeed(0.0f);
}

Sprite* ActorPlanetary::FindSprite(const char* name)
{
    Sprite* sprite = SpriteLibrary::Get(KIV::Core::StringBase<char>(name));
    if (!sprite) {
        // Once a run: every cow and child would repeat it.
        WarnOnce("No sprite '%s'; it is not drawn.", name);
    }
    return sprite;
}
