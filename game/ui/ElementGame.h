// The "game" element of the game's documents: it owns one running game, loads it when its
// document has loaded (a demonstration when the element has the attribute "demo"), updates
// and draws it once a frame, turns the player's keys into game actions, opens the pause menu
// on Escape, and unloads and frees the game when the document unloads.
//
// Updates, drawing and keys reach the game only between the document's "load" and "unload":
// an element that never sees "load" (one made from mark-up set on a live element) does
// nothing at all. Main thread only, inside the UI library's passes.
#pragma once

#include "game/ui/GameKeys.h"

#include "pelvar/core/Element.h"
#include "pelvar/core/EventListener.h"

#include <memory>

class Game;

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
