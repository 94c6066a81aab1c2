// The settler: hunger and death, the head's nod, the legs' swing and the facing, and the
// drawing from body, legs and head.
#include "game/objects/PrairieSettler.h"

#include "game/GameContext.h"
#include "game/sprites/Sprite.h"

#include "core/Colour.h"
#include "core/Math.h"
#include "core/Vector3.h"

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// The head nods between these angles (radians) at each hunger stage: held up when fed,
// bowed when starving.
constexpr float LOWEST_HEAD_ANGLE[3] = {0.8726647f, 0.6108653f, 0.0f};
constexpr float HIGHEST_HEAD_ANGLE[3] = {0.9599311f, 0.6981317f, 0.0872665f};

constexpr float LEG_SWING = 1.7453294f;  // radians at a leg phase of 1: 100 degrees

}

PrairieSettler::PrairieSettler(const Vector2<float>& position, const Vector2<float>& size, float speed, int type)
    : ActorPlanetary(position, size, speed, type)
{
    bodySprite = FindSprite("settler_body");
    headSprite = FindSprite("settler_head");
    legSprite = FindSprite("settler_leg");
}

void PrairieSettler::Update(float dt)
{
    if (dead) {
        FadeAway(dt);
    } else {
        Starve(dt);
        const int stage = GetHungerStage();
        Nod(stage, dt);
        SwingLegs(dt);
        // Every update: the guide limits how often a tip shows.
        if (hunger < 1.0f) {
            ShowHunger(stage);
        }
    }
    ActorPlanetary::Update(dt);
    if (IsOnGround()) {
        const float walk = GetWalkSpeed();
        if (walk > 0.0f) {
            facing = 1;
        } else if (walk < 0.0f) {
            facing = -1;
        }
    }
}

void PrairieSettler::FadeAway(float dt)
{
    deathTime = std::min(deathTime + dt, DEATH_FADE);
    SetAlpha(static_cast<unsigned char>(Math::ToInt((1.0f - deathTime / DEATH_FADE) * 255.0f)));
    GameContext::SetHungerLevel(1.0f - deathTime / DEATH_FADE);
}

void PrairieSettler::Starve(float dt)
{
    hunger += static_cast<float>(dt * HUNGER_RATE);
    // The game hears of the death once; the update goes on, and the status line keeps the
    // death's 0 since the hunger is no longer below 1.
    if (hunger > 1.0f) {
        GameContext::ShowTip(TIP_DEATH);
        GameContext::SetStatus(STATUS_NONE);
        GameContext::KillSettler();
        dead = true;
    }
    GameContext::SetHungerLevel(hunger);
}

void PrairieSettler::Nod(int stage, float dt)
{
    // A stage change moves the range; the angle walks into it at the same rate.
    const float rate = ((3 - stage) * 0.02f + 0.11f) * dt;
    if (headRising) {
        headAngle += rate;
        if (headAngle >= HIGHEST_HEAD_ANGLE[stage]) {
            headRising = false;
        }
    } else {
        headAngle -= rate;
        if (headAngle <= LOWEST_HEAD_ANGLE[stage]) {
            headRising = true;
        }
    }
}

void PrairieSettler::SwingLegs(float dt)
{
    if (!IsOnGround()) {
        legPhase = 1.0f;
    } else if (GetWalkSpeed() == 0.0f) {
        legPhase = 0.0f;
    } else if (legsForward) {
        legPhase += dt * LEG_RATE;
        if (legPhase >= 1.0f) {
            legsForward = false;
        }
    } else {
        legPhase -= dt * LEG_RATE;
        if (legPhase <= 0.0f) {
            legsForward = true;
        }
    }
}

void PrairieSettler::ShowHunger(int stage)
{
    if (stage == 1) {
        GameContext::ShowTip(TIP_HUNGRY);
        GameContext::SetStatus(STATUS_HUNGRY);
    } else if (stage == 2) {
        GameContext::ShowTip(TIP_STARVING);
        GameContext::SetStatus(STATUS_STARVING);
    } else {
        GameContext::SetStatus(STATUS_NONE);
    }
}

void PrairieSettler::Render()
{
    const float f = static_cast<float>(facing);
    const Quaternion rotation = GetRotation();
    const Vector2<float> position = GetPosition();
    const KIV::Core::Colour<unsigned char, 255> colour(255, 255, 255, GetAlpha());

    if (bodySprite) {
        bodySprite->Draw(position + Math::Rotate(rotation, Vector2<float>(0.0f, 0.115f)), rotation,
                         Vector2<float>(f * 0.0006f, 0.0006f), colour, Sprite::ANCHOR_BASE);
    }
    if (legSprite) {
        const Vector2<float> hip = position + Math::Rotate(rotation, Vector2<float>(-0.0375f * f, 0.115f));
        const float swing = legPhase * LEG_SWING * f;
        for (const float angle : {swing, -swing}) {
            Quaternion turned;
            Math::MultiplyQuaternions(turned, Math::RotationAboutZ(angle), rotation);
            legSprite->Draw(hip, turned, Vector2<float>(f * 0.0009f, 0.0009f), colour, Sprite::ANCHOR_CENTRE);
        }
    }
    if (headSprite) {
        Quaternion turned;
        Math::MultiplyQuaternions(turned, Math::RotationAboutZ(headAngle * f), rotation);
        headSprite->Draw(position + Math::Rotate(rotation, Vector2<float>(0.015f * f, 0.23f)), turned,
                         Vector2<float>(f * 0.0009f, 0.0009f), colour, Sprite::ANCHOR_CENTRE);
    }

    ActorPlanetary::Render();
}

float PrairieSettler::GetHunger() const
{
    return hunger;
}

void PrairieSettler::Feed(float amount)
{
    hunger = std::max(hunger - amount, 0.0f);
}

int PrairieSettler::GetHungerStage() const
{
    return std::min(Math::ToInt(hunger * 4.0f), 2);
}
