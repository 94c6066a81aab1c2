/*
 * Translates key codes into actions and remembers the last direction on each axis, which OnKeyUp
 * compares with the released key. After Left down and Right down, lastHorizontal is ACTION_RIGHT,
 * so releasing Left gives ACTION_NONE and releasing Right gives ACTION_HORIZONTAL_RELEASED.
 */
#include "game/ui/GameKeys.h"

#include "system/OSKeyCode.h"

using namespace KIV::System::OSKeyCode;

GameKeys::Action GameKeys::OnKeyDown(int key)
{
    switch (key) {
    case KeyLeft:
        return lastHorizontal = ACTION_LEFT;
    case KeyRight:
        return lastHorizontal = ACTION_RIGHT;
    case KeyUp:
        return lastVertical = ACTION_UP;
    case KeyDown:
        return lastVertical = ACTION_DOWN;
    case KeySpace:
        return ACTION_USE;
    case KeyControl:
        return ACTION_PICK_UP;
    case KeyAlt:
        return ACTION_INTERACT;
    default:
        return ACTION_NONE;
    }
}

GameKeys::Action GameKeys::OnKeyUp(int key)
{
    if ((key == KeyLeft && lastHorizontal == ACTION_LEFT) || (key == KeyRight && lastHorizontal == ACTION_RIGHT)) {
        return ACTION_HORIZONTAL_RELEASED;
    }
    if ((key == KeyUp && lastVertical == ACTION_UP) || (key == KeyDown && lastVertical == ACTION_DOWN)) {
        return ACTION_VERTICAL_RELEASED;
    }
    return ACTION_NONE;
}
