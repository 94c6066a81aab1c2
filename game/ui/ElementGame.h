// The "game" element of the game's documents: it owns one running game, loads it when its
// document has loaded (a demonstration when the element has the attribute "demo"), updates
// and draws it once a frame, turns the player's keys into game actions, opens the pause menu
// on Escape, and unloads and frees the game when the document unloads.
//
// Updates, drawing and keys reach the game only between the document's "load" and "unload":
// an element that never sees "load" (one made from mark-up set on a live element) does
// nothing at all. Main thread only, inside the UI library's passes.
#pragma once

#include "pelvar/core/Element.h"
#include "pelvar/core/EventListener.h"

#include <memory>

class Game;

// Which action a key gives. A release stops a move only when it is the key of the last move
// started on its axis, so pressing Right while Left is held and then letting go of Left
// leaves the settler walking right.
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

    int OnKeyDown(int key);  // the action, or ACTION_NONE
    int OnKeyUp(int key);
    int GetLastHorizontal() const { return lastHorizontal; }  // the move a release may stop
    int GetLastVertical() const { return lastVertical; }

private:
    int lastHorizontal = ACTION_NONE;  // left or right; never reset by a release
    int lastVertical = ACTION_NONE;    // up or down
};

class ElementGame : public Pelvar::Core::Element, public Pelvar::Core::EventListener
{
public:
    explicit ElementGame(const Pelvar::Core::String& tag);
    ~ElementGame() override;  // a game still loaded is unloaded and freed

    // One override for both bases: the element's default action and the document's
    // "load" and "unload", for which the element listens on its document.
    void ProcessEvent(Pelvar::Core::Event& event) override;
    void OnUpdate() override;
    void OnRender() override;
    void OnChildAdd(Pelvar::Core::Element* child) override;
    void OnChildRemove(Pelvar::Core::Element* child) override;
    // The document's registrations end when it goes: the element stops pointing at it.
    void OnDetach(Pelvar::Core::Element* element) override;

    Game* GetGame() const { return game.get(); }  // null after "unload"
    const GameKeys& GetKeys() const { return keys; }

private:
    bool IsRunning() const;
    void StopListening();  // ends both registrations on the document

    std::unique_ptr<Game> game;
    GameKeys keys;
    Pelvar::Core::ElementDocument* listeningTo = nullptr;  // the document whose load and unload we hear
};
