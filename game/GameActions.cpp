// The player's actions on the running game and the key hints for where the settler stands:
// walking and flying, using or eating what is carried, picking up, loading and unloading the
// spacetruck, getting in and out, visiting the wife, harvesting and butchering.
#include "game/Game.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/House.h"
#include "game/objects/PrairieSettler.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/ElementGame.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/String.h"

using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

constexpr float REACH = 0.03f;          // squared: within reach of the settler's hands
constexpr float NEAR = 0.15f;           // squared: next to the settler
constexpr float LOADING_REACH = 0.02f;  // squared: close enough to load the spacetruck

float SquaredDistance(const Vector2<float>& a, const Vector2<float>& b)
{
    return Math::SquaredMagnitude(a - b);
}

}

void Game::HandleInput(GameKeys::Action action)
{
    if (!loaded || demonstration || !controlledActor ||
        (mode != GAME_MODE_ON_FOOT && mode != GAME_MODE_IN_SPACETRUCK)) {
        return;
    }
    if (Steer(action) || !settler) {
        return;
    }
    if (mode == GAME_MODE_IN_SPACETRUCK) {
        if (action == GameKeys::ACTION_USE) {
            LeaveSpacetruck();
        } else if (action == GameKeys::ACTION_PICK_UP && spacetruck) {
            spacetruck->Drop();
        }
        return;
    }
    switch (action) {
    case GameKeys::ACTION_USE:
        CarryOut(PlanUse());
        break;
    case GameKeys::ACTION_PICK_UP:
        CarryOut(PlanPickUp());
        break;
    case GameKeys::ACTION_INTERACT:
        CarryOut(PlanInteract());
        break;
    default:
        break;
    }
}

bool Game::Steer(GameKeys::Action action)
{
    switch (action) {
    case GameKeys::ACTION_LEFT:
        controlledActor->MoveLeft();
        return true;
    case GameKeys::ACTION_RIGHT:
        controlledActor->MoveRight();
        return true;
    case GameKeys::ACTION_HORIZONTAL_RELEASED:
        controlledActor->StopHorizontal();
        return true;
    case GameKeys::ACTION_UP:
        controlledActor->MoveUp();
        return true;
    case GameKeys::ACTION_DOWN:
        controlledActor->MoveDown();
        return true;
    case GameKeys::ACTION_VERTICAL_RELEASED:
        controlledActor->StopVertical();
        return true;
    default:
        return false;
    }
}

void Game::CarryOut(const FootAction& plan)
{
    switch (plan.kind) {
    case FootAction::USE_CARRIED:
        // Taken from the hands for its Use; what Use declines goes back into them.
        settler->Drop();
        if (!plan.object->Use(settler)) {
            settler->PickUp(plan.object);
        }
        break;
    case FootAction::PULL_OUT_TRUCK:
        spacetruck->PullOutOfDitch();
        break;
    case FootAction::ENTER_TRUCK:
        EnterSpacetruck();
        break;
    case FootAction::VISIT_WIFE:
        SetMode(GAME_MODE_VISITING_WIFE);
        settler->StopHorizontal();
        settler->StopVertical();
        settler->SetVisible(false);
        break;
    case FootAction::DROP:
        settler->Drop();
        break;
    case FootAction::LOAD:
        settler->Drop();
        spacetruck->PickUp(plan.object);
        break;
    case FootAction::PICK_UP:
        settler->PickUp(plan.object);
        break;
    case FootAction::INTERACT: {
        std::vector<GameObject*> products;
        if (plan.object->Interact(settler, &products)) {
            for (GameObject* product : products) {
                product->AlignToPlanet();
                product->Hop();
            }
        }
        break;
    }
    case FootAction::NOTHING:
        break;
    }
}

void Game::EnterSpacetruck()
{
    ShowTip(TIP_PILOTING);
    SetMode(GAME_MODE_IN_SPACETRUCK);
    settler->StopHorizontal();
    settler->StopVertical();
    settler->SetVisible(false);
    controlledActor = spacetruck;
    ScoreStatistics::Add(ScoreKey::SPACETRUCK_USE, 1, false);
}

void Game::LeaveSpacetruck()
{
    // Leaving by choice sets the settler down where the truck stands, without a hop.
    if (spacetruck) {
        settler->SetLocalTranslation(spacetruck->GetLocalTranslation());
        controlledActor->StopHorizontal();
        controlledActor->StopVertical();
    }
    SetMode(GAME_MODE_ON_FOOT);
    controlledActor = settler;
    settler->SetVisible(true);
}

Game::FootAction Game::PlanUse() const
{
    FootAction plan;
    const Vector2<float> position = settler->GetPosition();
    if (GameObject* carried = settler->GetCarried()) {
        plan = {FootAction::USE_CARRIED, carried};
    } else if (spacetruck && spacetruck->DistanceSquaredTo(position) < NEAR && spacetruck->IsIntact()) {
        plan = {spacetruck->IsInDitch() ? FootAction::PULL_OUT_TRUCK : FootAction::ENTER_TRUCK, spacetruck};
    } else if (house && house->IsComplete() && SquaredDistance(house->GetPosition(), position) < NEAR) {
        plan = {FootAction::VISIT_WIFE, house};
    }
    return plan;
}

Game::FootAction Game::PlanPickUp() const
{
    const Vector2<float> position = settler->GetPosition();
    // Carried, it is put down, and into the spacetruck when the truck is close and has room.
    if (GameObject* carried = settler->GetCarried()) {
        const bool loads = spacetruck && spacetruck->DistanceSquaredTo(position) < LOADING_REACH && !spacetruck->IsFull();
        return {loads ? FootAction::LOAD : FootAction::DROP, carried};
    }
    // Empty hands take the nearest free carryable object within reach.
    std::vector<GameObject*> nearby;
    GetObjectsNear(nearby, settler->GetNearestPlanet(), position);
    for (GameObject* object : nearby) {
        if (!object->IsCarryable() || object->GetHolder()) {
            continue;
        }
        if (SquaredDistance(object->GetPosition(), position) >= REACH) {
            break;
        }
        return {FootAction::PICK_UP, object};
    }
    return {};
}

Game::FootAction Game::PlanInteract() const
{
    const Vector2<float> position = settler->GetPosition();
    std::vector<GameObject*> nearby;
    GetObjectsNear(nearby, settler->GetNearestPlanet(), position);
    for (GameObject* object : nearby) {
        if (SquaredDistance(object->GetPosition(), position) > REACH) {
            break;
        }
        // Objects that would refuse are passed over, as the harvest passes them over.
        if (object->CanInteract(settler)) {
            return {FootAction::INTERACT, object};
        }
    }
    return {};
}

void Game::UpdateContextHelp()
{
    if (mode == GAME_MODE_IN_SPACETRUCK) {
        int bits = 0;
        if (spacetruck) {
            bits |= spacetruck->GetFuel() == 0.0f ? HINT_OUT_OF_FUEL : 0;
            bits |= spacetruck->CanThrust() ? HINT_THRUSTS : 0;
            bits |= spacetruck->CanTurn() ? HINT_TURNS : 0;
            bits |= !spacetruck->IsEmpty() ? HINT_CARGO : 0;
        }
        guide->ShowActions(CONTEXT_IN_SPACETRUCK, bits);
        return;
    }
    if (mode != GAME_MODE_ON_FOOT || !settler) {
        guide->ShowActions(CONTEXT_NONE, 0);
        return;
    }

    // Every line shown names what its key will do: the lists and bits follow the plans.
    const FootAction use = PlanUse();
    const FootAction pickUp = PlanPickUp();
    const FootAction interact = PlanInteract();
    HintContext context = CONTEXT_NONE;
    int bits = 0;
    if (GameObject* carried = settler->GetCarried()) {
        context = carried->GetCarriedContext();
        if (pickUp.kind == FootAction::LOAD) {
            bits |= HINT_LOADS;
            // The cow's list has no loading line, and its "Drop cow" would be wrong.
            if (context == CONTEXT_CARRYING_COW) {
                context = CONTEXT_NONE;
            }
        }
        bits |= carried->GetUseHints(settler);
    } else {
        // Of the objects the keys act on, the nearest that has a list of its own.
        const Vector2<float> position = settler->GetPosition();
        float nearest = 0.0f;
        auto consider = [&](GameObject* object, HintContext candidate) {
            if (!object || candidate == CONTEXT_NONE) {
                return;
            }
            const float distance = SquaredDistance(object->GetPosition(), position);
            if (context == CONTEXT_NONE || distance < nearest) {
                context = candidate;
                nearest = distance;
            }
        };
        if (pickUp.object) {
            consider(pickUp.object, pickUp.object->GetPickUpContext(interact.object == pickUp.object));
        }
        if (interact.object) {
            consider(interact.object, interact.object->GetInteractContext());
        }
        consider(use.object, use.kind == FootAction::VISIT_WIFE ? CONTEXT_HOUSE : CONTEXT_SPACETRUCK);
        if (context == CONTEXT_SPACETRUCK && use.kind == FootAction::PULL_OUT_TRUCK) {
            bits |= HINT_PULLS_OUT;
        }
    }
    guide->ShowActions(context, bits);
}
