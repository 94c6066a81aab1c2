// The game actions the player's keys give, which the game element hands to the running game
// (Game::HandleInput). A release stops a move only when it is the key of the last move
// started on its axis, so pressing Right while Left is held and then letting go of Left
// leaves the settler walking right.
#pragma once

class GameKeys
{
public:
    enum Action : int
    {
        ACTION_NONE = 0,
        ACTION_UP = 1,
        ACTION_DOWN = 2,
        ACTION_LEFT = 3,
        ACTION_RIGHT = 4,
        ACTION_VERTICAL_RELEASED = 5,
        ACTION_HORIZONTAL_RELEASED = 6,
        ACTION_USE = 7,
        ACTION_PICK_UP = 8,  // pick up, drop or unload
        ACTION_INTERACT = 9,
    };

    Action OnKeyDown(int key);  // the window's key code to its action, or ACTION_NONE
    Action OnKeyUp(int key);
    Action GetLastHorizontal() const { return lastHorizontal; }  // the move a release may stop
    Action GetLastVertical() const { return lastVertical; }

private:
    Action lastHorizontal = ACTION_NONE;  // left or right; never reset by a release
    Action lastVertical = ACTION_NONE;    // up or down
};
