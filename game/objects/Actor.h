// What the player or an object's own behaviour steers: moving, jumping or thrusting, and
// carrying. The running game turns the player's actions into these calls on the actor it
// controls (the settler on foot, the spacetruck in flight); cows and children call them on
// themselves as they wander. Walking actors derive from ActorPlanetary; the spacetruck
// implements the interface its own way.
#pragma once

#include "game/objects/GameObject.h"

class Actor : public GameObject
{
public:
    using GameObject::GameObject;

    virtual void MoveLeft() = 0;        // left pressed
    virtual void MoveRight() = 0;       // right pressed
    virtual void StopHorizontal() = 0;  // left or right released
    virtual void MoveUp() = 0;          // up pressed: jump, thrust
    virtual void MoveDown() = 0;        // down pressed
    virtual void StopVertical() = 0;    // up or down released
    virtual bool PickUp(GameObject* object) = 0;  // false when there is no room
    virtual GameObject* Drop() = 0;               // the object put down, null when none
    virtual bool IsFull() const = 0;
    virtual bool IsEmpty() const = 0;
    // Lets go of the object if held; called when the object leaves the world.
    virtual void Release(GameObject* object) = 0;
};
