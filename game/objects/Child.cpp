// A child: landing, hunger, meals of meat and wheat, growth through the stages, wandering,
// death, and the drawing of its pose by hunger.
#include "game/objects/Child.h"

#include "game/GameContext.h"
#include "game/score/ScoreStatistics.h"
#include "game/sprites/Sprite.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Vector3.h"
#include "system/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr double HUNGER_RATE = 0.004166666666666667;  // a second, times the stage + 1
constexpr float STAGE_LENGTH = 30.0f;                 // seconds, times the stage + 1
constexpr float GROWING_HUNGER = 0.33333334f;         // no growth when hungrier
constexpr float EATING_HUNGER = 0.25f;                // below it only owed meat is eaten
constexpr float SCAN_RANGE_SQUARED = 0.1f;
constexpr float EATING_RANGE_SQUARED = 0.02f;
}

Child::Child(const Vector2<float>& position, bool boy, float scale)
    : ActorPlanetary(position, Vector2<float>(scale * 0.05f, scale * 0.05f), SPEED, TYPE_CHILD_FLYING)
{
    life.bobPhase = Math::Random(Math::PI);
    for (int pose = 0; pose < 3; ++pose) {
        char name[16];
        std::snprintf(name, sizeof(name), boy ? "boy_%d" : "girl_%d", pose);
        poseSprites[pose] = FindSprite(name);
    }
    ScoreStatistics::Add(ScoreKey::CHILD, 1, true);
}

Child::~Child()
{
    ScoreStatistics::DecrementCurrent(ScoreKey::CHILD);
    if (stage == GROWN_STAGE) {
        ScoreStatistics::DecrementCurrent(ScoreKey::GROWN_CHILD);
        GameContext::UpdateChildCounter();
    }
}

void Child::Update(float dt)
{
    ActorPlanetary::Update(dt);
    if (GetType() == TYPE_CHILD_FLYING && IsOnGround()) {
        SetType(TYPE_CHILD);
    }
    if (!UpdateLife(life, dt)) {
        return;
    }
    const double now = KIV::System::Clock::GetRealTime();
    GrowHungry(dt);
    // Only a walking child finds food; one that just starved has stopped.
    if (GetWalkSpeed() != 0.0f && now > nextScanTime) {
        LookForFood(now);
    }
    Grow();
    // A starved child stands still while it fades: it no longer picks a direction.
    if (!life.dead && now > nextTurnTime) {
        Wander(now);
    }
}

void Child::GrowHungry(float dt)
{
    stageAge += dt;
    hunger += static_cast<float>(dt * HUNGER_RATE * (stage + 1));
    if (hunger > 1.0f) {
        Die();
    }
}

void Child::LookForFood(double now)
{
    std::vector<GameObject*> near;
    const Vector2<float> position = GetPosition();
    GameContext::GetObjectsNear(near, GetNearestPlanet(), position);
    for (GameObject* object : near) {
        const float squared = Math::SquaredMagnitude(object->GetPosition() - position);
        if (squared > SCAN_RANGE_SQUARED) {
            break;
        }
        if (squared >= EATING_RANGE_SQUARED || !(hunger > EATING_HUNGER || meatOwed > 1)) {
            continue;
        }
        if (Eat(object)) {
            StopHorizontal();
            ClearVelocity();
        }
    }
    nextScanTime = now + 0.5 + Math::Random(1.0f) * 0.01;
}

bool Child::Eat(GameObject* food)
{
    // Meat is what growing takes, so it is eaten whenever the child eats at all; other food
    // only when it is hungry.
    const float nourishment = food->GetNourishment();
    const bool meat = food->IsMeat();
    if (nourishment <= 0.0f || (!meat && !(hunger > EATING_HUNGER))) {
        return false;
    }
    food->Remove();
    hunger = std::max(hunger - nourishment, 0.0f);
    if (meat) {
        meatOwed = std::max(meatOwed - 1, 0);
    }
    return true;
}

void Child::Grow()
{
    if (stage < GROWN_STAGE && stageAge > (stage + 1) * STAGE_LENGTH && hunger <= GROWING_HUNGER && meatOwed <= 0) {
        ++stage;
        stageAge = 0.0f;
        meatOwed = stage;
        if (stage == GROWN_STAGE) {
            ScoreStatistics::Add(ScoreKey::GROWN_CHILD, 1, true);
            GameContext::UpdateChildCounter();
            GameContext::ShowTip(TIP_CHILD_GROWN);
        }
    }
}

void Child::Wander(double now)
{
    StopHorizontal();
    const float r = Math::Random(10.0f);
    if (r < 3.0f) {
        MoveLeft();
    } else if (r < 6.0f) {
        MoveRight();
    }
    nextTurnTime = now + 5.0 + Math::Random(1.0f);
}

void Child::Render()
{
    Sprite* sprite = poseSprites[GetPose()];
    if (!sprite) {
        return;
    }
    const float s = GetGrowth() * 0.4f;
    const Quaternion rotation = GetRotation();
    Vector2<float> bob(0.0f, 0.0f);
    if (GetWalkSpeed() != 0.0f) {
        Vector3<float> turned;
        Math::RotateVector(turned, rotation, Vector3<float>(0.0f, s * 0.015f * (std::sin(life.bobPhase) + 1.0f) * 0.5f, 0.0f));
        bob = Vector2<float>(turned.x, turned.y);
    }
    // Past the fade the child is gone by the next drawing; the clamp keeps the byte from
    // wrapping round to opaque meanwhile.
    int alpha = 255;
    if (life.dead) {
        alpha = std::clamp(Math::ToInt((FADE_TIME - life.deathTime) / FADE_TIME * 255.0f), 0, 255);
    }
    sprite->Draw(GetPosition() + bob, rotation, Vector2<float>(s * 0.0025f, s * 0.0025f),
                 KIV::Core::Colour<unsigned char, 255>(255, 255, 255, static_cast<unsigned char>(alpha)),
                 Sprite::ANCHOR_BASE);
}

float Child::GetGrowth() const
{
    const float b = stage * 0.2f + 0.4f;
    const float t = std::clamp(stageAge / ((stage + 1) * STAGE_LENGTH), 0.0f, 1.0f);
    const float e = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    return b * (1.0f - e) + (b + 0.2f) * e;
}

void Child::Die()
{
    EndLife(life);
}

int Child::GetPose() const
{
    return std::min(Math::ToInt(hunger * 3.0f), 2);
}
