// The demand point's landing and its taking of goods.
#include "game/objects/DemandPoint.h"

#include "game/GameContext.h"
#include "game/objects/Demand.h"

#include "core/Math.h"

#include <vector>

using KIV::Core::Vector2;

DemandPoint::DemandPoint(Demander* demander, const Vector2<float>& position)
    : GameObject(position, Vector2<float>(0.1f, 0.5f), TYPE_SETTLER), demander(demander)
{
    SetPhysics(true);
}

DemandPoint::~DemandPoint() = default;

void DemandPoint::Update(float dt)
{
    GameObject::Update(dt);
    // Physics is needed only for the fall. Once it is off, the base update still refreshes the
    // nearest planet, which the taking below depends on.
    if (IsOnGround()) {
        AlignToPlanet();
        SetPhysics(false);
    }

    timer += dt;
    if (timer <= CHECK_INTERVAL) {
        return;
    }
    // The timer restarts from 0, so a long update leads to one check, not several.
    timer = 0.0f;
    if (!demander || !GetNearestPlanet()) {
        return;
    }

    // The wants are summed once and the takings counted apart, so the point takes no more than is
    // wanted: open demands for 2 and 3 wood take 5 pieces even with 7 in reach. The demands
    // themselves change only in the last loop.
    int needed[Demand::GOOD_COUNT];
    int taken[Demand::GOOD_COUNT] = {0, 0, 0};
    for (int good = 0; good < Demand::GOOD_COUNT; ++good) {
        needed[good] = demander->GetTotalAmount(good);
    }
    const Vector2<float> here = GetPosition();
    for (const int good : {Demand::GOOD_MEAT, Demand::GOOD_WHEAT, Demand::GOOD_WOOD}) {
        if (needed[good] <= 0) {
            continue;
        }
        std::vector<GameObject*> nearby;
        GameContext::GetObjectsNear(nearby, GetNearestPlanet(), here);
        for (GameObject* object : nearby) {
            if (taken[good] >= needed[good]) {
                break;
            }
            if (!object->IsGood(good)) {
                continue;
            }
            // Nearest first: the first good out of reach ends the search.
            if (KIV::Core::Math::SquaredMagnitude(object->GetPosition() - here) > REACH_SQUARED) {
                break;
            }
            ++taken[good];
            object->Remove();
        }
    }
    for (int good = 0; good < Demand::GOOD_COUNT; ++good) {
        if (taken[good] > 0) {
            demander->Fulfil(good, taken[good]);
        }
    }
}
