// What the game's objects ask of the running game: to be made and let go, who is near
// them on a planet, the mode the player is in, the guide, overlay and counters they report
// to, and the demanders of the trading layer. The operations act on the current game
// (Game::GetCurrent, which derives from this) and do nothing, or answer "none", while no
// game is loaded.
//
// The objects and the world include this header and never Game.h, so the game can include
// every object without a loop.
#pragma once

#include "game/GuideCodes.h"

#include "core/Assert.h"
#include "core/Vector2.h"

#include <memory>
#include <utility>
#include <vector>

class Company;
class Family;
class GameObject;
class Planet;

class GameContext
{
public:
    enum Mode : int
    {
        GAME_MODE_ON_FOOT = 0,
        GAME_MODE_IN_SPACETRUCK = 1,
        GAME_MODE_VISITING_WIFE = 2,
        GAME_MODE_CHILD_BORN = 3,
        GAME_MODE_DEAD = 4,
    };

    // The registry
    // Makes an object of type T from the arguments and gives it to the current game; the
    // pointer is borrowed. Without a current game it is a programmer's error: an assertion,
    // and null with nothing made.
    template <typename T, typename... Arguments>
    static T* Spawn(Arguments&&... arguments);
    static void RemoveObject(GameObject* object);  // deleted at the end of this or the next update
    // Appends the objects last found nearest to the planet, in creation order; false when none.
    static bool GetObjectsOnPlanet(std::vector<GameObject*>& out, const Planet* planet);
    // The same, nearest to the point first; equal distances in creation order.
    static bool GetObjectsNear(std::vector<GameObject*>& out, const Planet* planet, const KIV::Core::Vector2<float>& point);

    // The state of play
    static Mode GetMode();
    static bool IsFastForwarding();  // plants and seeds grow 60 times as fast meanwhile

    // What the objects report
    static void ShowTip(Tip tip);           // the guide's tip, as its limits allow
    static void SetStatus(StatusLine line); // the guide's status line
    static void SetHungerLevel(float level);  // the settler's hunger, 0 to 1, for the overlay
    static void KillSettler();              // the settler starved: mode dead, the camera pulls back
    static void EjectSettler();             // the spacetruck throws the settler out (in flight only)
    static void OnSpacetruckDestroyed();    // its cargo hops out, the settler too; the game forgets it
    static void UpdateChildCounter();       // shows the number of grown children

    // The demanders of the dormant trading layer (Demand.h): each game owns its own, so a
    // demonstration never sees a played game's demands. Set replaces the current game's and
    // returns the new one, borrowed; null frees it. Setting one with no current game is a
    // programmer's error: an assertion, and the demander is freed. Get is null without a
    // current game or until one is set.
    static Company* SetCompany(std::unique_ptr<Company> company);
    static Company* GetCompany();
    static Family* SetFamily(std::unique_ptr<Family> family);
    static Family* GetFamily();

protected:
    GameContext() = default;
    ~GameContext() = default;

private:
    static bool HasCurrent();
    static void Adopt(std::unique_ptr<GameObject> object);  // into the current game, which must be there
};

template <typename T, typename... Arguments>
T* GameContext::Spawn(Arguments&&... arguments)
{
    const bool current = HasCurrent();
    KIV_ASSERT(current, "Game: an object is made with no current game to own it");
    if (!current) {
        return nullptr;
    }
    auto object = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    T* made = object.get();
    Adopt(std::move(object));
    return made;
}
