// The player's actions on the running game and the key hints for where the settler stands:
// walking and flying, using or eating what is carried, picking up, loading and unloading the
// spacetruck, getting in and out, visiting the wife, harvesting and butchering.
#include "game/Game.h"

#include "game/objects/ActorSpace.h"
#include "game/objects/Cow.h"
#include "game/objects/House.h"
#include "game/objects/Items.h"
#include "game/objects/Plant.h"
#include "game/objects/PrairieSettler.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/ElementGame.h"
#include "game/ui/Guide.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/String.h"

#include <algorithm>

using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

constexpr float REACH = 0.03f;          // squared: within reach of the settler's hands
constexpr float NEAR = 0.15f;           // squared: next to the settler
constexpr float LOADING_REACH = 0.02f;  // squared: close enough to load the spacetruck

enum HintBit : int
{
    HINT_HUNGRY = 1,
    HINT_TRUCK_HAS_ROOM = 4,
    HINT_TRUCK_DAMAGED = 8,
    HINT_TRUCK_IN_DITCH = 16,
    HINT_TRUCK_NEEDS_FUEL = 32,
    HINT_HOUSE_UNFINISHED = 64,
    HINT_FLYING = 128,
    HINT_OUT_OF_FUEL = 256,
    HINT_CARGO = 512,
};

const int CONTEXT_IN_SPACETRUCK = 15;

float SquaredDistance(const Vector2<float>& a, const Vector2<float>& b)
{
    return Math::SquaredMagnitude(a - b);
}

// The hint of a carried object, by its kind; 0 for anything else.
int CarriedContext(const GameObject* object)
{
    if (dynamic_cast<const Wheat*>(object)) {
        return 2;
    }
    if (dynamic_cast<const Meat*>(object)) {
        return 4;
    }
    if (dynamic_cast<const Wood*>(object)) {
        return 6;
    }
    if (dynamic_cast<const Cow*>(object)) {
        return 8;
    }
    if (dynamic_cast<const Seed*>(object)) {
        return 10;
    }
    return 0;
}

// The hint of a free object within reach of empty hands; 0 for anything else. A seed is a
// plant too, so it is asked first.
int ReachableContext(GameObject* object)
{
    if (auto* seed = dynamic_cast<Seed*>(object); seed && seed->IsCarryable()) {
        return 9;
    }
    if (auto* plant = dynamic_cast<Plant*>(object); plant && !plant->IsDying()) {
        return plant->GetSpecies() == PlantSpecies::CROP ? 11 : 12;
    }
    if (dynamic_cast<Wheat*>(object)) {
        return 1;
    }
    if (dynamic_cast<Meat*>(object)) {
        return 3;
    }
    if (dynamic_cast<Wood*>(object)) {
        return 5;
    }
    if (dynamic_cast<Cow*>(object)) {
        return 7;
    }
    return 0;
}

}

void Game::HandleInput(int action)
{
    if (!loaded || demonstration || !controlledActor ||
        (mode != GAME_MODE_ON_FOOT && mode != GAME_MODE_IN_SPACETRUCK)) {
        return;
    }
    switch (action) {
    case GameKeys::ACTION_LEFT:
        controlledActor->MoveLeft();
        return;
    case GameKeys::ACTION_RIGHT:
        controlledActor->MoveRight();
        return;
    case GameKeys::ACTION_HORIZONTAL_RELEASED:
        controlledActor->StopHorizontal();
        return;
    case GameKeys::ACTION_UP:
        controlledActor->MoveUp();
        return;
    case GameKeys::ACTION_DOWN:
        controlledActor->MoveDown();
        return;
    case GameKeys::ACTION_VERTICAL_RELEASED:
        controlledActor->StopVertical();
        return;
    default:
        break;
    }
    if (!settler) {
        return;
    }
    const Vector2<float> position = settler->GetPosition();

    if (mode == GAME_MODE_IN_SPACETRUCK) {
        if (action == GameKeys::ACTION_USE) {
            // Leaving by choice sets the settler down where the truck stands, without a hop.
            if (spacetruck) {
                settler->SetLocalTranslation(spacetruck->GetLocalTranslation());
                controlledActor->StopHorizontal();
                controlledActor->StopVertical();
            }
            SetMode(GAME_MODE_ON_FOOT);
            controlledActor = settler;
            settler->SetVisible(true);
        } else if (action == GameKeys::ACTION_PICK_UP && spacetruck) {
            spacetruck->Drop();
        }
        return;
    }

    if (action == GameKeys::ACTION_USE) {
        if (GameObject* carried = settler->Drop()) {
            if (!carried->Use(settler)) {
                settler->PickUp(carried);
            }
        } else if (spacetruck && spacetruck->DistanceSquaredTo(position) < NEAR && spacetruck->IsIntact()) {
            if (spacetruck->IsInDitch()) {
                spacetruck->PullOutOfDitch();
            } else {
                ShowTip(16);
                SetMode(GAME_MODE_IN_SPACETRUCK);
                settler->StopHorizontal();
                settler->StopVertical();
                settler->SetVisible(false);
                controlledActor = spacetruck;
                ScoreStatistics::Add(KIV::Core::StringBase<char>("spacetruck_use"), 1, false);
            }
        } else if (house && house->IsComplete() && SquaredDistance(house->GetPosition(), position) < NEAR) {
            SetMode(GAME_MODE_VISITING_WIFE);
            settler->StopHorizontal();
            settler->StopVertical();
            settler->SetVisible(false);
        }
    } else if (action == GameKeys::ACTION_PICK_UP) {
        if (GameObject* carried = settler->Drop()) {
            if (spacetruck && spacetruck->DistanceSquaredTo(position) < LOADING_REACH) {
                spacetruck->PickUp(carried);
            }
            return;
        }
        std::vector<GameObject*> nearby;
        GetObjectsNear(nearby, settler->GetNearestPlanet(), position);
        for (GameObject* object : nearby) {
            if (!object->IsCarryable() || object->GetHolder()) {
                continue;
            }
            if (SquaredDistance(object->GetPosition(), position) >= REACH) {
                break;
            }
            // Only the nearest is taken: the settler's hands are full after it.
            settler->PickUp(object);
        }
    } else if (action == GameKeys::ACTION_INTERACT) {
        std::vector<GameObject*> nearby;
        GetObjectsNear(nearby, settler->GetNearestPlanet(), position);
        for (GameObject* object : nearby) {
            if (SquaredDistance(object->GetPosition(), position) > REACH) {
                break;
            }
            std::vector<GameObject*> products;
            if (object->Interact(settler, &products)) {
                for (GameObject* product : products) {
                    product->AlignToPlanet();
                    product->Hop();
                }
                break;
            }
        }
    }
}

void Game::UpdateContextHelp()
{
    if (mode == GAME_MODE_IN_SPACETRUCK) {
        int bits = 0;
        if (spacetruck) {
            bits = spacetruck->GetFuel() == 0.0f ? HINT_OUT_OF_FUEL : HINT_FLYING;
            if (!spacetruck->IsEmpty()) {
                bits |= HINT_CARGO;
            }
        } else {
            bits = HINT_FLYING;
        }
        guide->ShowActions(CONTEXT_IN_SPACETRUCK, bits);
        return;
    }
    if (mode != GAME_MODE_ON_FOOT || !settler) {
        guide->ShowActions(0, 0);
        return;
    }

    int context = 0;
    int bits = 0;
    // What the settler holds is found the way the hands know it: put down and taken again.
    if (GameObject* carried = settler->Drop()) {
        settler->PickUp(carried);
        context = CarriedContext(carried);
    }

    const Vector2<float> position = settler->GetPosition();
    std::vector<GameObject*> nearby;
    GetObjectsNear(nearby, settler->GetNearestPlanet(), position);
    for (GameObject* object : nearby) {
        const float contact = object->DistanceSquaredTo(position);
        if (contact > NEAR) {
            break;
        }
        if (contact <= REACH && context == 0 && !object->GetHolder()) {
            context = ReachableContext(object);
        }
        if (auto* truck = dynamic_cast<ActorSpace*>(object)) {
            if (context == 0) {
                context = 13;
            }
            bits |= truck->IsDamaged() ? HINT_TRUCK_DAMAGED : 0;
            bits |= truck->GetFuel() < 1.0f ? HINT_TRUCK_NEEDS_FUEL : 0;
            bits |= truck->IsInDitch() ? HINT_TRUCK_IN_DITCH : 0;
            bits |= !truck->IsFull() ? HINT_TRUCK_HAS_ROOM : 0;
        } else if (auto* home = dynamic_cast<House*>(object)) {
            if (home->IsComplete()) {
                if (context == 0) {
                    context = 14;
                }
            } else {
                bits |= HINT_HOUSE_UNFINISHED;
            }
        }
    }
    if (settler->GetHunger() > 0.1f) {
        bits |= HINT_HUNGRY;
    }
    guide->ShowActions(context, bits);
}
