// One running game: its world of planets, every object on them, and the mode the player is
// in. The game element of a document makes a game, loads it on the document's "load", updates
// and draws it once a frame and unloads it on "unload". A played game resets the score
// statistics and follows the player; a demonstration (the menus' backdrop) is a still scene.
//
// World objects reach their game through the static operations of GameContext, which act on
// the current game. Every object is made by Spawn, which gives it to the current game: the game owns it
// until it is removed and deleted, or until the game unloads. Each game owns its world and
// its camera: MakeCurrent makes the game and its world current, and the game element calls
// it before every update, drawing and key it hands over, so a demonstration and a played
// game alive at once never touch each other's objects, planets or camera.
//
//     Game game;  game.Load(element, false);  every frame: game.MakeCurrent(); game.Update();
//     game.Render();  ...  game.Unload();
//
// Main thread only, inside the UI library's update, draw and event passes.
#pragma once

#include "game/GameCamera.h"
#include "game/GameContext.h"
#include "game/GuideCodes.h"
#include "game/ObjectRegistry.h"
#include "game/ui/GameKeys.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Pelvar::Core
{
class Element;
}

class Actor;
class ActorSpace;
class Company;
class Family;
class GameObject;
class Guide;
class House;
class HungerOverlay;
class NavigationArrows;
class PrairieSettler;
class Planet;
class World;

class Game : public GameContext
{
public:
    static constexpr double MAX_TIME_STEP = 0.25;  // seconds; longer stalls are cut to this
    static constexpr float TIP_RANGE = 0.2617994f;  // radians either side of a location tip (15 degrees)
    static constexpr float BIRTH_TIME = 1.5f;       // seconds of a visit, and of the birth after it

    // A tip the guide offers while the settler walks past an angle of the home planet.
    struct LocationTip
    {
        Tip tip = TIP_INTRODUCTION;
        float angle = 0.0f;  // radians, as the planet measures the angle of a point
    };

    Game();
    ~Game();  // unloads a game still loaded
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Lifetime. Load builds the galaxy (and, for a played game, resets the statistics); the
    // element is the game element, through which the game finds its document's parts, and
    // may be null (tests). Unload frees every object and the world; it does nothing for a
    // game that is not loaded, and may be called twice.
    void Load(Pelvar::Core::Element* element, bool demonstration);
    void Unload();
    bool IsLoaded() const { return loaded; }
    bool IsDemonstration() const { return demonstration; }
    // Loaded, and its game element shows, so the UI library's render pass draws it this
    // frame (a game loaded without an element is drawn by its caller, and answers false).
    bool IsShown() const;
    void MakeCurrent();  // this game and its world become current; nothing when not loaded

    // Frame
    // One step of the time since this game's last update (or its load), at most
    // MAX_TIME_STEP, so a stall or a long menu never throws the world a giant step.
    void Update();
    void Update(float dt);  // one step of the given time (the fixture's and the benchmark's)
    // One object's step of the pass: its update, then its entry in the objects by planet
    // moved to the planet it is now nearest. The pass takes every registered object so, in
    // creation order; a test that updates only objects of its own takes them so too.
    void UpdateObject(GameObject* object, float dt);
    void Render();  // inside the UI library's render pass, between the UI camera's frames
    // The player's actions and, once an update, the key hints for where the settler stands.
    void HandleInput(GameKeys::Action action);
    void UpdateContextHelp();
    void SetMode(Mode mode);
    Mode GetCurrentMode() const { return mode; }
    void FlushRemovedObjects();

    // Read access
    Planet* GetHomePlanet() const { return homePlanet; }
    World* GetWorld() const { return world.get(); }
    struct BySerial
    {
        bool operator()(const GameObject* a, const GameObject* b) const;
    };
    using ObjectSet = std::set<GameObject*, BySerial>;  // in creation order
    const ObjectRegistry& GetObjects() const { return objects; }  // in creation order
    int GetObjectCount() const { return static_cast<int>(objects.size()); }
    float GetFastForwardTime() const { return fastForwardTime; }
    PrairieSettler* GetSettler() const { return settler; }
    ActorSpace* GetSpacetruck() const { return spacetruck; }  // null once destroyed
    House* GetHouse() const { return house; }
    Actor* GetControlledActor() const { return controlledActor; }
    Guide* GetGuide() const { return guide.get(); }
    GameCamera& GetCamera() { return camera; }  // what this game follows and shows
    const GameCamera& GetCamera() const { return camera; }
    const std::vector<LocationTip>& GetLocationTips() const { return locationTips; }

    // The current game; the operations the objects use are GameContext's
    static Game* GetCurrent() { return current; }

private:
    friend class GameContext;  // its operations act on the current game's record

    // What Space, Ctrl or Alt does on foot where the settler stands, decided by that action's
    // own rule. HandleInput carries the plan out and UpdateContextHelp names it, so a hint
    // never promises what its key would not do.
    struct FootAction
    {
        enum Kind : int
        {
            NOTHING,
            USE_CARRIED,     // Space: the carried object's Use
            PULL_OUT_TRUCK,  // Space
            ENTER_TRUCK,     // Space
            VISIT_WIFE,      // Space
            DROP,            // Ctrl: the carried object to the ground
            LOAD,            // Ctrl: the carried object into the spacetruck
            PICK_UP,         // Ctrl
            INTERACT,        // Alt: harvest, butcher
        };
        Kind kind = NOTHING;
        GameObject* object = nullptr;  // what the key acts on; null for nothing
    };
    FootAction PlanUse() const;       // Space
    FootAction PlanPickUp() const;    // Ctrl
    FootAction PlanInteract() const;  // Alt
    void CarryOut(const FootAction& plan);
    bool Steer(GameKeys::Action action);  // the arrows' actions on the controlled actor; false for the others
    void EnterSpacetruck();
    void LeaveSpacetruck();  // by choice: no hop


    template <typename T, typename... Arguments>
    T* Make(Arguments&&... arguments);  // Spawn, into this game

    void BuildGalaxy();
    void BuildHomestead();
    void BuildDemonstration();
    void PutSettlerOut(bool hop);  // out of the spacetruck, at its place
    void UpdateOnFoot(float dt);    // location tips, the guide, the birth sequence
    void HandOnExplored() const;    // the planets the camera has shown, to the score statistics

    static Game* current;

    bool loaded = false;
    bool demonstration = false;
    std::unique_ptr<World> world;  // while loaded
    Pelvar::Core::Element* element = nullptr;  // the game element it was loaded by, while loaded
    Planet* homePlanet = nullptr;  // the world's; null in a demonstration
    ObjectRegistry objects;
    ObjectSet removals;                    // waiting for the flush
    std::map<const Planet*, ObjectSet> objectsByPlanet;
    Mode mode = GAME_MODE_ON_FOOT;
    float modeTime = 0.0f;
    float fastForwardTime = 0.0f;
    double lastUpdateTime = 0.0;  // the clock at this game's last update or its load

    // The objects the game steers and follows; all of them are in the registry, which owns them.
    PrairieSettler* settler = nullptr;  // null in a demonstration
    ActorSpace* spacetruck = nullptr;   // null once destroyed
    House* house = nullptr;
    Actor* controlledActor = nullptr;   // the settler or the spacetruck; null in a demonstration
    std::vector<LocationTip> locationTips;
    GameCamera camera;
    std::unique_ptr<Guide> guide;
    std::unique_ptr<HungerOverlay> hungerOverlay;
    std::unique_ptr<NavigationArrows> navigationArrows;
    Pelvar::Core::Element* childCounter = nullptr;  // the document's; null in a demonstration
    Pelvar::Core::Element* childCounterContents = nullptr;
    // The trading layer's demanders, made through Company::Create and Family::Create and
    // freed at unload after the objects, whose demand points borrow them.
    std::unique_ptr<Company> company;
    std::unique_ptr<Family> family;
};

template <typename T, typename... Arguments>
T* Game::Make(Arguments&&... arguments)
{
    auto object = std::make_unique<T>(std::forward<Arguments>(arguments)...);
    T* made = object.get();
    objects.Adopt(std::move(object));
    return made;
}
