/*
 * Drives a cow from birth to its fading away. Update moves the actor and turns the head first,
 * then ages, thins, looks around and wanders while the cow lives and is not carried. The steps
 * meet in shared state: a fence seen in the scan clears the turn deadline, so that wandering picks
 * a new direction at once. Old age, hunger and butchering all end in Die. Fatness picks the head,
 * widens the body, sets the meat left and limits breeding, so it must stay within 0 to
 * MAX_FATNESS.
 */
#include "game/objects/Cow.h"

#include "game/GameContext.h"
#include "game/objects/Fence.h"
#include "game/objects/Items.h"
#include "game/score/ScoreStatistics.h"
#include "game/sprites/Sprite.h"
#include "game/world/Planet.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Vector3.h"
#include "system/Clock.h"

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

Cow::Cow(const Vector2<float>& position, bool male, float scale)
    : ActorPlanetary(position, Vector2<float>(scale * 0.15f, scale * 0.1f), SPEED, TYPE_COW), male(male)
{
    // Drawn in this order: lifespan, bob phase, hunger time.
    lifespan = static_cast<float>(300.0 + Math::RandomFraction() * 30.0);
    life.bobPhase = static_cast<float>(Math::RandomFraction() * Math::PI);
    // A start up to 5 seconds in the future spreads the herd's hunger, so the first loss of
    // fatness comes 80 to 85 seconds after birth.
    hungerTime = KIV::System::Clock::GetRealTime() + Math::RandomFraction() * 5.0;
    bodySprite = FindSprite("cow_body");
    // The heads run from the thinnest to the fattest, so fatness indexes them.
    static const char* const maleHeads[MAX_FATNESS + 1] = {"cow_male_4", "cow_male_3", "cow_male_2", "cow_male_1"};
    static const char* const femaleHeads[MAX_FATNESS + 1] = {"cow_female_4", "cow_female_3", "cow_female_2",
                                                             "cow_female_1"};
    for (int i = 0; i <= MAX_FATNESS; ++i) {
        headSprites[i] = FindSprite(male ? maleHeads[i] : femaleHeads[i]);
    }
    SetCarryable(true);
    ScoreStatistics::Add(ScoreKey::COWS, 1, true);
}

Cow::~Cow()
{
    ScoreStatistics::DecrementCurrent(ScoreKey::COWS);
}

void Cow::Update(float dt)
{
    ActorPlanetary::Update(dt);
    TurnHead(dt);
    if (!UpdateLife(life, dt)) {
        return;
    }
    const double now = KIV::System::Clock::GetRealTime();
    Age(dt);
    Thin(now);
    // Only a walking cow looks around, so one that stands still neither grazes nor starts a
    // mating, though a walking mate can still choose it.
    if (GetWalkSpeed() != 0.0f && now > nextScanTime) {
        Scan(now);
    }
    // A cow that died in this update stays still as it fades.
    if (!life.dead && now > nextTurnTime) {
        Wander(now);
    }
}

void Cow::Render()
{
    if (fatness < 0 || fatness > MAX_FATNESS) {
        return;
    }
    const float s = GetGrowth() * 0.5f;
    // Fatness widens the body by thirds, not by whole steps.
    const float wf = (static_cast<float>(fatness) / 3.0f) * 0.33f + 0.66f;
    const float fade = life.dead ? std::max(0.0f, (FADE_TIME - life.deathTime) / FADE_TIME) : 1.0f;
    const KIV::Core::Colour<unsigned char, 255> colour(255, 255, 255,
                                                       static_cast<unsigned char>(Math::ToInt(fade * 255.0f)));
    const Vector2<float> position = GetPosition();
    const Quaternion rotation = GetRotation();
    // The lift swings between 0 and s * 0.015, which is 0.0075 for a full-grown cow with s at 0.5;
    // the two body drawings move by it in opposite directions.
    const float lift = s * 0.015f * (std::sin(life.bobPhase) + 1.0f) * 0.5f;
    const Vector2<float> bob =
        GetWalkSpeed() != 0.0f ? Math::Rotate(rotation, Vector2<float>(0.0f, lift)) : Vector2<float>(0.0f, 0.0f);
    if (bodySprite) {
        bodySprite->Draw(position + bob, rotation, Vector2<float>(s * 0.005f * wf, s * 0.005f), colour, Sprite::ANCHOR_BASE);
        bodySprite->Draw(position - bob, rotation, Vector2<float>(s * 0.0024f * wf, s * 0.005f), colour,
                         Sprite::ANCHOR_BASE);
    }
    if (Sprite* head = headSprites[fatness]) {
        const Vector2<float> neck(0.0f, (std::sin(life.bobPhase + Math::PI / 2.0f) + 30.0f) * 0.5f * s * 0.02f);
        Quaternion tilt;
        Math::MultiplyQuaternions(tilt, headRotation, rotation);
        head->Draw(position + Math::Rotate(rotation, neck), tilt, Vector2<float>(s * 0.007f, s * 0.007f), colour,
                   Sprite::ANCHOR_CENTRE);
    }
}

bool Cow::Interact(GameObject* user, std::vector<GameObject*>* products)
{
    if (!CanInteract(user)) {
        return false;
    }
    Die();
    const float share = static_cast<float>(fatness) / 3.0f;
    // The product comes to fatness times growth: 3 pieces for the fattest full-grown cow, none at
    // fatness 0, where butchering still succeeds and returns true.
    const int pieces = Math::ToInt(share * GetGrowth() * 3.0f);
    for (int i = 0; i < pieces; ++i) {
        Meat* meat = GameContext::Spawn<Meat>(GetPosition());
        if (products && meat) {
            products->push_back(meat);
        }
    }
    return true;
}

bool Cow::CanInteract(GameObject*)
{
    return !life.dead && !GetHolder();
}

std::optional<Tip> Cow::GetPickUpTip() const
{
    return TIP_MOVING_COWS;
}

HintContext Cow::GetCarriedContext() const
{
    return CONTEXT_CARRYING_COW;
}

HintContext Cow::GetPickUpContext(bool interactsToo) const
{
    return interactsToo ? CONTEXT_COW : CONTEXT_NONE;
}

void Cow::Die()
{
    EndLife(life);
}

float Cow::GetGrowth() const
{
    // With a lifespan of 300 seconds, age 40 gives 0.2 + 0.6 = 0.8 and the cap is reached at 80; a
    // cow may breed from just past 50, before it is full-grown.
    return std::min(age / lifespan * 1.5f, 0.4f) + 0.6f;
}

void Cow::TurnHead(float dt)
{
    // About once a second the head picks a new tilt to move toward.
    if (dt > Math::RandomFraction()) {
        headTarget = Math::RotationAboutZ(static_cast<float>(0.3926991 - Math::RandomFraction() * 0.5235988));
    }
    Quaternion target = headTarget;  // the interpolation may flip the sign of its end
    Math::InterpolateQuaternion(headRotation, Quaternion(headRotation), target,
                                (GetWalkSpeed() != 0.0f ? 0.8f : 0.5f) * dt);
}

void Cow::Age(float dt)
{
    age += dt;
    if (age > lifespan) {
        Die();
    }
    if (breedingPause > 0.0f) {
        breedingPause -= dt;
    }
}

// A cow of fatness 2 that never eats falls to 1 after 80 to 85 seconds, to 0 after 160 to 170 and
// dies after 240 to 255, short of its lifespan of at least 300. The deadline restarts from now, so
// a long gap between updates costs one level, not several.
void Cow::Thin(double now)
{
    // Meals never move this deadline: a cow thins every 80 to 85 seconds whatever it eats.
    if (now - hungerTime > HUNGER_PERIOD) {
        if (fatness >= 1) {
            --fatness;
            hungerTime = now + Math::RandomFraction() * 5.0;
        } else {
            Die();
        }
    }
}

void Cow::Scan(double now)
{
    std::vector<GameObject*> nearby;
    GameContext::GetObjectsNear(nearby, GetNearestPlanet(), GetPosition());
    const Vector2<float> position = GetPosition();
    for (GameObject* object : nearby) {
        const Vector2<float> offset = object->GetPosition() - position;
        const float distanceSquared = Math::SquaredMagnitude(offset);
        // The list comes nearest first, so the first object beyond the radius ends the look.
        if (distanceSquared > SCAN_RADIUS_SQUARED) {
            break;
        }
        // The cow is among them, at distance 0.
        if (object == this) {
            continue;
        }
        if (dynamic_cast<Fence*>(object)) {
            if (distanceSquared < FENCE_RADIUS_SQUARED && GetNearestPlanet()) {
                // Ahead is the walking direction along the surface: (r.y, -r.x) for a
                // positive walking speed, which walks toward smaller surface angles.
                const Vector2<float> r = position - GetNearestPlanet()->GetPosition();
                // On top of a planet r points along (0, 1), so a positive speed heads along (1,
                // 0); a fence at offset (0.1, 0) gives a positive product and stops the cow, while
                // one behind it gives a negative product and is ignored.
                const Vector2<float> heading = Vector2<float>(r.y, -r.x) * GetWalkSpeed();
                if (Math::DotProduct(heading, offset) > 0.0f) {
                    StopHorizontal();
                    ClearVelocity();
                    // A deadline of 0 has already passed, so Update calls Wander right after this
                    // scan instead of waiting out the old one.
                    nextTurnTime = 0.0;
                }
            }
        } else if (fatness < MAX_FATNESS && distanceSquared < REACH_SQUARED && now - lastMealTime > MEAL_PAUSE && !life.dead &&
                   object->IsFodder()) {
            if (object->Graze(this)) {
                lastMealTime = now;
                ++fatness;
                StopHorizontal();
                ClearVelocity();
            }
        } else if (auto* mate = dynamic_cast<Cow*>(object)) {
            // The chance is drawn anew at each look, about four times a second, so a willing pair
            // in reach for one second breeds with a likelihood near 1 - 0.925^4, or 27 percent.
            if (CanBreedWith(mate, distanceSquared) && Math::RandomFraction() < BREEDING_CHANCE) {
                Breed(mate);
            }
        }
    }
    nextScanTime = now + 0.25 + Math::RandomFraction() * 0.01;
}

bool Cow::CanBreedWith(Cow* mate, float distanceSquared)
{
    const auto ofAge = [](float years) { return years > BREEDING_AGE_MIN && years < BREEDING_AGE_MAX; };
    return mate != this && ofAge(age) && ofAge(mate->age) && male != mate->male && fatness > 1 && mate->fatness > 1 &&
           breedingPause <= 0.0f && mate->breedingPause <= 0.0f && mate->IsFree() && IsOnGround() && mate->IsOnGround() &&
           distanceSquared < REACH_SQUARED && !life.dead && !mate->life.dead;
}

void Cow::Breed(Cow* mate)
{
    // The scale is drawn before the sex, as for the settler's children.
    const float scale = static_cast<float>(0.8 + Math::RandomFraction() * 0.2);
    const bool calfMale = Math::Rand() % 2 == 0;
    Cow* calf = GameContext::Spawn<Cow>(GetPosition(), calfMale, scale);
    const float side = Math::Rand() % 2 == 0 ? 1.0f : -1.0f;
    // The calf is thrown up and to one side in the parent's own frame. The mother's pause below is
    // set even when no calf was spawned.
    if (calf) {
        calf->AddVelocity(Math::Rotate(GetRotation(), Vector2<float>(side * 0.015f, 0.015f)));
    }
    (male ? mate : this)->breedingPause = BREEDING_PAUSE;
}

// Of a draw from 0 to 10, 3 parts walk left, 3 walk right and the other 4 leave the cow halted
// until the next turn, 5 to 6 seconds later.
void Cow::Wander(double now)
{
    StopHorizontal();
    const double choice = Math::RandomFraction() * 10.0;
    if (choice < 3.0) {
        MoveLeft();
    } else if (choice < 6.0) {
        MoveRight();
    }
    nextTurnTime = now + 5.0 + Math::RandomFraction();
}
