// Meat, wheat and wood: their lifetimes, spoiling and fading, and what using them does.
#include "game/objects/Items.h"

#include "game/GameContext.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/Demand.h"
#include "game/objects/Fence.h"
#include "game/objects/House.h"
#include "game/objects/PrairieSettler.h"
#include "game/score/ScoreStatistics.h"

#include "core/Math.h"
#include "core/String.h"

using KIV::Core::Math;
using KIV::Core::String;
using KIV::Core::Vector2;

namespace
{

// Food and wood share a pattern: a question without side effects (CanFeed, PlanUse) decides what
// using the item would do, and both Use and GetUseHints ask it, so the hints agree with the
// action. Use then marks the item used and calls Remove; the object itself lives until the game
// deletes it, and its destructor takes it out of the statistics. Food also runs a clock in Update,
// from fresh through fading to removed. The finders at the end supply the trucks and houses
// PlanUse chooses from.
const Vector2<float> ITEM_SIZE(0.3f, 0.3f);

// Appends the objects whose dynamic type is T or derived from it. The result tells whether this
// call added something, not whether the list holds anything.
template <typename T>
bool FindOnPlanet(std::vector<GameObject*>& out, const Planet* planet)
{
    std::vector<GameObject*> objects;
    if (!GameContext::GetObjectsOnPlanet(objects, planet)) {
        return false;
    }
    bool found = false;
    for (GameObject* object : objects) {
        if (dynamic_cast<T*>(object)) {
            out.push_back(object);
            found = true;
        }
    }
    return found;
}

}

// The key is kept as a bare pointer and read again in the destructor, so it must outlive the item.
Food::Food(const Vector2<float>& position, const char* sprite, const char* key, float lifetime, float nourishment)
    : GameObject(position, ITEM_SIZE, TYPE_ITEM), key(key), nourishment(nourishment), lifetime(lifetime)
{
    SetPhysics(true);
    SetCarryable(true);
    SetSprite(String(sprite));
    ScoreStatistics::Add(String(key), 1, true);
}

Food::~Food()
{
    // Balances the constructor's Add under the same key. It runs at deletion, so an item already
    // removed still counts until the game deletes it.
    ScoreStatistics::DecrementCurrent(String(key));
}

// The age advances only while nothing holds the food. A pause applies to the remaining lifetime
// and to a fade already begun, which keeps its current alpha.
void Food::Update(float dt)
{
    GameObject::Update(dt);
    AlignToPlanet();
    // Carried or loaded food keeps: only food left lying about spoils.
    if (GetHolder()) {
        return;
    }
    if (fading) {
        fadeTime += dt;
        if (fadeTime >= FADE_TIME) {
            Remove();
        } else {
            // Falls evenly with time: 0.3 of the 1.5 seconds leaves about 204. The branch above
            // has caught the end of the fade, so the value fits a byte.
            SetAlpha(static_cast<unsigned char>(Math::ToInt((1.0f - fadeTime / FADE_TIME) * 255.0f)));
        }
        return;
    }
    lifetime -= dt;
    if (lifetime <= 0.0f) {
        fading = true;
        // Spoilt food can no longer be eaten, although it stays visible for the fade, which starts
        // counting at the next update.
        used = true;
    }
}

bool Food::Use(Actor* user)
{
    if (!CanFeed(user)) {
        return false;
    }
    // CanFeed has already proved that the user is a PrairieSettler, which makes this static cast
    // valid.
    static_cast<PrairieSettler*>(user)->Feed(nourishment);
    // Set before the removal because the object exists until the end of the update; a second Use
    // in that time is refused.
    used = true;
    Remove();
    return true;
}

bool Food::CanFeed(const Actor* user) const
{
    const auto* settler = dynamic_cast<const PrairieSettler*>(user);
    // A null user or another kind of actor fails the cast and gives false. A hunger of exactly 0.1
    // is not enough.
    return !used && settler && settler->GetHunger() > HUNGER_TO_EAT;
}

int Food::GetUseHints(Actor* user)
{
    return CanFeed(user) ? HINT_EATS : 0;
}

float Food::GetNourishment() const
{
    return nourishment;
}

// The lifetime is the constructor's one random draw (the base draws none).
Meat::Meat(const Vector2<float>& position)
    : Food(position, "meat", ScoreKey::MEAT, Math::RandomRange(120.0f, 150.0f), 1.0f)
{
}

Meat::~Meat() = default;

std::optional<Tip> Meat::GetPickUpTip() const
{
    return TIP_MEAT;
}

HintContext Meat::GetCarriedContext() const
{
    return CONTEXT_CARRYING_MEAT;
}

HintContext Meat::GetPickUpContext(bool) const
{
    return CONTEXT_MEAT;
}

bool Meat::IsMeat() const
{
    return true;
}

bool Meat::IsGood(int good) const
{
    return good == Demand::GOOD_MEAT;
}

// Feeds half as much as meat but keeps longer: its shortest life, 180 seconds, exceeds the longest
// of meat, 150.
Wheat::Wheat(const Vector2<float>& position)
    : Food(position, "wheat", ScoreKey::WHEAT, Math::RandomRange(180.0f, 240.0f), 0.5f)
{
}

Wheat::~Wheat() = default;

std::optional<Tip> Wheat::GetPickUpTip() const
{
    return TIP_WHEAT;
}

HintContext Wheat::GetCarriedContext() const
{
    return CONTEXT_CARRYING_WHEAT;
}

HintContext Wheat::GetPickUpContext(bool) const
{
    return CONTEXT_WHEAT;
}

bool Wheat::IsFodder() const
{
    return true;
}

// The whole item goes in one meal, whichever cow asks.
bool Wheat::Graze(GameObject*)
{
    Remove();
    return true;
}

bool Wheat::IsGood(int good) const
{
    return good == Demand::GOOD_WHEAT;
}

Wood::Wood(const Vector2<float>& position) : GameObject(position, ITEM_SIZE, TYPE_ITEM)
{
    SetPhysics(true);
    SetCarryable(true);
    SetSprite(String("wood"));
    ScoreStatistics::Add(ScoreKey::WOOD, 1, true);
}

Wood::~Wood()
{
    ScoreStatistics::DecrementCurrent(ScoreKey::WOOD);
}

void Wood::Update(float dt)
{
    GameObject::Update(dt);
    // Repeated at each update, so the wood stands upright again after rolling or being thrown.
    AlignToPlanet();
}

bool Wood::Use(Actor* user)
{
    GameObject* target = nullptr;
    // The job fixes the kind of the target: a truck for refuelling and repair, a house for
    // building. The static casts below rely on that pairing.
    switch (PlanUse(user, &target)) {
    case JOB_NONE:
        // Nothing was done, so the wood is kept.
        return false;
    case JOB_REFUEL:
        static_cast<ActorSpace*>(target)->AddFuel(FUEL);
        break;
    case JOB_REPAIR:
        static_cast<ActorSpace*>(target)->Repair();
        break;
    case JOB_BUILD_HOUSE:
        static_cast<House*>(target)->AddWood();
        break;
    case JOB_BUILD_FENCE:
        GameContext::Spawn<Fence>(user->GetPosition());
        break;
    }
    used = true;
    Remove();
    return true;
}

// Tries truck, house and fence in that order and changes nothing but the caller's target, so it
// can be asked at any time for hints.
Wood::Job Wood::PlanUse(Actor* user, GameObject** target)
{
    if (target) {
        *target = nullptr;
    }
    // The null test has to come before the user is asked about the ground.
    if (used || !user || !user->IsOnGround()) {
        return JOB_NONE;
    }
    const Vector2<float> at = user->GetPosition();

    // A destroyed truck lingers while it fades: the first truck that still flies is the one.
    std::vector<GameObject*> trucks;
    // The planet is the one nearest to the wood at its last update. The result can be ignored,
    // since an empty list just skips the loop.
    FindSpacetrucksOnPlanet(trucks, GetNearestPlanet());
    for (GameObject* object : trucks) {
        auto* truck = static_cast<ActorSpace*>(object);
        if (!truck->IsIntact()) {
            continue;
        }
        // The limit is squared: 0.15 means about 0.39 units from the truck's closest contact
        // point.
        if (truck->DistanceSquaredTo(at) <= REACH_SQUARED) {
            // A damaged truck is refuelled while its tank is half empty, repaired after that.
            Job job = JOB_NONE;
            if (truck->IsDamaged()) {
                // At exactly 0.5 the damaged truck is still refuelled; just above that it is
                // repaired.
                job = truck->GetFuel() <= FUEL ? JOB_REFUEL : JOB_REPAIR;
            } else if (truck->GetFuel() < 1.0f) {
                job = JOB_REFUEL;
            }
            if (job != JOB_NONE) {
                if (target) {
                    *target = truck;
                }
                return job;
            }
        }
        // Only the first intact truck is considered. If it is too far away or needs nothing, the
        // wood passes on to the house, not to another truck.
        break;
    }

    std::vector<GameObject*> houses;
    if (FindHousesOnPlanet(houses, GetNearestPlanet())) {
        // A true result means at least one house was appended, so front() is valid. Further houses
        // are not considered.
        auto* house = static_cast<House*>(houses.front());
        if (house->NeedsWood() && house->DistanceSquaredTo(at) <= REACH_SQUARED) {
            if (target) {
                *target = house;
            }
            return JOB_BUILD_HOUSE;
        }
    }
    // The fallback needs no target, so unused wood has a job whenever its user stands on the
    // ground.
    return JOB_BUILD_FENCE;
}

std::optional<Tip> Wood::GetPickUpTip() const
{
    return TIP_WOOD;
}

HintContext Wood::GetCarriedContext() const
{
    return CONTEXT_CARRYING_WOOD;
}

HintContext Wood::GetPickUpContext(bool) const
{
    return CONTEXT_WOOD;
}

int Wood::GetUseHints(Actor* user)
{
    // Called without a target, which is why PlanUse tests the pointer before writing through it.
    switch (PlanUse(user)) {
    case JOB_REFUEL:
        return HINT_REFUELS;
    case JOB_REPAIR:
        return HINT_REPAIRS;
    case JOB_BUILD_HOUSE:
        return HINT_BUILDS_HOUSE;
    case JOB_BUILD_FENCE:
        return HINT_BUILDS_FENCE;
    case JOB_NONE:
        break;
    }
    return 0;
}

bool Wood::IsGood(int good) const
{
    return good == Demand::GOOD_WOOD;
}

bool FindSpacetrucksOnPlanet(std::vector<GameObject*>& out, const Planet* planet)
{
    // Callers cast the results statically to ActorSpace, which this filter makes valid.
    return FindOnPlanet<ActorSpace>(out, planet);
}

bool FindHousesOnPlanet(std::vector<GameObject*>& out, const Planet* planet)
{
    return FindOnPlanet<House>(out, planet);
}
