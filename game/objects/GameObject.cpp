/*
 * Moves, draws and removes the things that live on and around the planets, and supplies the
 * refusals and empty answers that subclasses replace. An update finds the nearest planet, adds the
 * planets' pull to the velocity, moves the object, then tests its contact points against the
 * surface; a touch carries out any walking, puts the object back on the ground and clears velocity
 * and spin. Positions are read from the world transform but written to the local one. A carrier
 * must let go of an object before it is removed or destroyed.
 */
#include "game/objects/GameObject.h"

#include "game/GameContext.h"
#include "game/objects/Actor.h"
#include "game/objects/ActorSpace.h"
#include "game/sprites/Sprite.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"

#include <cfloat>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// Objects are numbered for the whole run, so two games never share a number either.
std::uint64_t nextSerial = 0;

// The angle is measured in the turning planet's own frame and is never negative: a point at 0.5 on
// a planet turned by 1.0 gives -0.5, raised to about 5.78.
float AngleOnPlanet(const Planet& planet, const Vector2<float>& point)
{
    float angle = planet.GetAngleOfPoint(point) - planet.GetRotation();
    while (angle < 0.0f) {
        angle += Math::TWO_PI;
    }
    return angle;
}

}

GameObject::GameObject(const Vector2<float>& position, const Vector2<float>& size, int type)
    : size(size), type(type), serial(++nextSerial)
{
    SetLocalTranslation(position);
    // The origin must stay point 0: Update and DistanceSquaredTo skip the rotation for that index,
    // and it is tested before points added later.
    contactPoints.push_back(Vector2<float>(0.0f, 0.0f));
}

GameObject::~GameObject()
{
    // The game deletes newest first at unload, so what an actor picked up after it was made
    // goes before its carrier: it is let go of first, so the carrier keeps no freed pointer.
    if (holder) {
        holder->Release(this);
    }
}

void GameObject::Update(float dt)
{
    // Found before the physics test, so objects without physics, such as fences, still learn their
    // planet.
    nearestPlanet = World::FindNearestPlanet(GetPosition());
    if (!physics) {
        return;
    }

    onGround = false;
    const Vector2<float> position = GetPosition();
    Vector2<float> pull(0.0f, 0.0f);
    // Plant parts are made at a planet's very centre, where that planet does not pull.
    for (int i = 0; i < World::GetPlanetCount(); ++i) {
        pull = pull + World::GetPlanet(i)->GetPull(position, dt) * mass;
    }
    velocity = velocity + pull;

    // In double, so that an update of exactly a sixtieth of a second moves exactly one velocity.
    const float steps = static_cast<float>(static_cast<double>(dt) / VELOCITY_STEP);
    const Vector3<float>& translation = GetLocalTranslation();
    SetLocalTranslation(Vector2<float>(translation.x + velocity.x * steps, translation.y + velocity.y * steps));

    if (nearestPlanet) {
        const Planet& planet = *nearestPlanet;
        const Vector2<float> centre = planet.GetPosition();
        for (size_t k = 0; k < contactPoints.size(); ++k) {
            const Vector2<float> offset = k == 0 ? Vector2<float>(0.0f, 0.0f) : Math::Rotate(GetLocalRotation(), contactPoints[k]);
            const Vector2<float> q = GetPosition() + offset;
            float angle = AngleOnPlanet(planet, q);
            if (!(Math::Magnitude(centre - q) < planet.GetSurfaceAltitude(angle))) {
                continue;
            }
            // Walking happens only in contact. The step follows the tangent, (1, 0) at angle 0, so
            // a speed of 0.12 over half a second moves 0.06. The angle is then taken again, so
            // that the snap below follows the ground's rises and dips.
            if (walkSpeed != 0.0f) {
                const float heading = planet.GetAngleOfPoint(q);
                const float step = walkSpeed * dt;
                const Vector3<float>& at = GetLocalTranslation();
                SetLocalTranslation(Vector2<float>(at.x + step * std::cos(heading), at.y + step * std::sin(heading)));
                angle = AngleOnPlanet(planet, GetPosition());
            }
            SetLocalTranslation(planet.GetSurfacePosition(angle) - offset);
            onGround = true;
            // This squared speed of the impact must be read before the velocity is cleared.
            lastImpact = Math::SquaredMagnitude(velocity);
            velocity = Vector2<float>(0.0f, 0.0f);
            spin = 0.0f;
            break;
        }
    }

    if (spin != 0.0f) {
        Quaternion turned;
        Math::MultiplyQuaternions(turned, GetLocalRotation(), Math::RotationAboutZ(dt * spin));
        SetLocalRotation(turned);
    }
    // Stopping at 0 keeps the decay from turning the spin the other way.
    if (spin > 0.0f) {
        spin = std::fmax(0.0f, spin - SPIN_DECAY * dt);
    } else if (spin < 0.0f) {
        spin = std::fmin(0.0f, spin + SPIN_DECAY * dt);
    }
}

void GameObject::Render()
{
    if (!sprite) {
        return;
    }
    // Dividing by the texels makes the drawing as large as size whatever the image: a width of
    // 0.125 over 50 texels scales by 0.0025.
    const Vector2<float> texels = sprite->GetSize();
    const Vector2<float> scale(size.x / texels.x, size.y / texels.y);
    sprite->Draw(GetPosition(), GetLocalRotation(), scale, KIV::Core::Colour<unsigned char, 255>(255, 255, 255, alpha),
                 Sprite::ANCHOR_BASE);
}

Vector2<float> GameObject::GetPosition()
{
    UpdateWorldTransform();
    Vector3<float> translation;
    Math::GetMatrixTranslation(translation, GetWorldTransform());
    return Vector2<float>(translation.x, translation.y);
}

// The angle is the planet's own, as AngleOnPlanet gives it; a null planet leaves the object where
// it is.
void GameObject::PlaceOnPlanet(Planet* planet, float angle)
{
    if (planet) {
        SetPosition(planet->GetSurfacePosition(angle));
    }
}

void GameObject::SetPosition(const Vector2<float>& position)
{
    SetLocalTranslation(position);
}

bool GameObject::Use(Actor*)
{
    return false;
}

bool GameObject::Interact(GameObject*, std::vector<GameObject*>*)
{
    return false;
}

bool GameObject::CanInteract(GameObject*)
{
    return false;
}

void GameObject::OnRemoved()
{
}

std::optional<Tip> GameObject::GetPickUpTip() const
{
    return std::nullopt;
}

HintContext GameObject::GetCarriedContext() const
{
    return CONTEXT_NONE;
}

HintContext GameObject::GetPickUpContext(bool) const
{
    return CONTEXT_NONE;
}

HintContext GameObject::GetInteractContext() const
{
    return CONTEXT_NONE;
}

int GameObject::GetUseHints(Actor*)
{
    return 0;
}

float GameObject::GetNourishment() const
{
    return 0.0f;
}

bool GameObject::IsMeat() const
{
    return false;
}

bool GameObject::IsFodder() const
{
    return false;
}

bool GameObject::Graze(GameObject*)
{
    return false;
}

bool GameObject::IsGood(int) const
{
    return false;
}

void GameObject::SetSprite(const KIV::Core::StringBase<char>& name)
{
    sprite = SpriteLibrary::Get(name);
}

void GameObject::AddVelocity(const Vector2<float>& impulse)
{
    velocity = velocity + impulse;
}

void GameObject::ClearVelocity()
{
    velocity = Vector2<float>(0.0f, 0.0f);
}

void GameObject::AddContactPoint(const Vector2<float>& point)
{
    contactPoints.push_back(point);
}

void GameObject::AlignToPlanet()
{
    // Cargo keeps the orientation the spacetruck gives it.
    if (dynamic_cast<ActorSpace*>(holder)) {
        return;
    }
    const Vector2<float> position = GetPosition();
    // Looked up afresh rather than taken from nearestPlanet, which Update sets, so that a
    // constructor can already call this.
    const Planet* planet = World::FindNearestPlanet(position);
    if (!planet) {
        return;
    }
    SetLocalRotation(Math::RotationAboutZ(planet->GetAngleOfPoint(position)));
    spin = 0.0f;
}

void GameObject::Hop()
{
    const float r = Math::Random(1.0f);
    // The lean runs from 45 degrees at r = 0 to -45 at r = 1, and r = 0.25 gives 22.5. It is added
    // to the object's own rotation, so an upright object hops away from the ground.
    const float lean = Math::QUARTER_PI - r * Math::HALF_PI;
    Quaternion turn;
    Math::MultiplyQuaternions(turn, Math::RotationAboutZ(lean), GetLocalRotation());
    AddVelocity(Math::Rotate(turn, Vector2<float>(0.0f, HOP_IMPULSE)));
}

// The nearest contact point counts, so a long object can be reached by either end that has one.
float GameObject::DistanceSquaredTo(const Vector2<float>& point)
{
    float nearest = FLT_MAX;
    const Vector2<float> position = GetPosition();
    for (size_t k = 0; k < contactPoints.size(); ++k) {
        const Vector2<float> offset = k == 0 ? Vector2<float>(0.0f, 0.0f) : Math::Rotate(GetLocalRotation(), contactPoints[k]);
        nearest = std::fmin(nearest, Math::SquaredMagnitude(position + offset - point));
    }
    return nearest;
}

void GameObject::Remove()
{
    if (holder) {
        holder->Release(this);
    }
    // The hook runs after the carrier has let go and before the game is told to remove the object.
    OnRemoved();
    GameContext::RemoveObject(this);
}
