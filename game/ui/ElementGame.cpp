/*
 * Runs a game inside a UI document: the game loads on the document's load event, goes on its
 * unload, and in between receives the updates, renders and keys that reach the element. The
 * element listens to the document from the time it is added until it is removed or destroyed.
 * Unload deletes the game and nothing makes another, so code that uses it first checks the pointer
 * or asks IsRunning.
 */
#include "game/ui/ElementGame.h"

#include "game/Game.h"
#include "game/ui/EventManager.h"

#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/Event.h"
#include "system/OSKeyCode.h"

using namespace KIV::System::OSKeyCode;

ElementGame::ElementGame(const Pelvar::Core::String& tag) : Pelvar::Core::Element(tag), game(std::make_unique<Game>())
{
}

ElementGame::~ElementGame()
{
    StopListening();
}

void ElementGame::StopListening()
{
    // Ending a registration calls OnDetach, which forgets the document: work on a copy.
    Pelvar::Core::ElementDocument* document = listeningTo;
    // Cleared first, so that a second call does nothing; both the removal and the destructor come
    // through here.
    listeningTo = nullptr;
    if (document) {
        document->RemoveEventListener(Pelvar::Core::String("load"), static_cast<EventListener*>(this), false);
        document->RemoveEventListener(Pelvar::Core::String("unload"), static_cast<EventListener*>(this), false);
    }
}

bool ElementGame::IsRunning() const
{
    return game && game->IsLoaded();
}

void ElementGame::ProcessEvent(Pelvar::Core::Event& event)
{
    Pelvar::Core::Element::ProcessEvent(event);

    if (event == "load") {
        // The target must be the document itself, so a load event from another element starts
        // nothing, and a loaded game is not loaded twice.
        if (game && !game->IsLoaded() && event.GetTargetElement() == GetOwnerDocument()) {
            game->Load(this, HasAttribute(Pelvar::Core::String("demo")));
        }
    } else if (event == "unload") {
        if (game && event.GetTargetElement() == GetOwnerDocument()) {
            game->Unload();
            game.reset();
        }
    } else if (event == "keydown" || event == "keyup") {
        // Keys before the game loads or after it went have nothing to steer.
        if (!IsRunning()) {
            return;
        }
        const int key = EventManager::ReadKeyIdentifier(event);
        // Escape opens the pause document and never reaches the key table; its release does.
        if (event == "keydown" && key == KeyEscape) {
            EventManager::LoadDocument(Pelvar::Core::String("pause"), true);
            return;
        }
        const GameKeys::Action action = event == "keydown" ? keys.OnKeyDown(key) : keys.OnKeyUp(key);
        if (action != GameKeys::ACTION_NONE) {
            game->MakeCurrent();
            game->HandleInput(action);
        }
    }
}

void ElementGame::OnUpdate()
{
    if (IsRunning()) {
        game->Update();
    }
}

void ElementGame::OnRender()
{
    if (IsRunning()) {
        game->Render();
    }
}

void ElementGame::OnChildAdd(Pelvar::Core::Element* child)
{
    Pelvar::Core::Element::OnChildAdd(child);
    // Reacts to the element's own adding, not to a child's, and registers once while it has a
    // document.
    if (child == this && GetOwnerDocument() && !listeningTo) {
        listeningTo = GetOwnerDocument();
        listeningTo->AddEventListener(Pelvar::Core::String("load"), static_cast<EventListener*>(this), false);
        listeningTo->AddEventListener(Pelvar::Core::String("unload"), static_cast<EventListener*>(this), false);
    }
}

void ElementGame::OnChildRemove(Pelvar::Core::Element* child)
{
    if (child == this) {
        StopListening();
    }
    Pelvar::Core::Element::OnChildRemove(child);
}

void ElementGame::OnDetach(Pelvar::Core::Element* element)
{
    // Forgetting the document here keeps StopListening from calling one that has already dropped
    // the listener.
    if (element == listeningTo) {
        listeningTo = nullptr;
    }
}
