// The running game on the headless fixture: the registry and its order, the objects-by-planet
// index and the nearness query, the time step, deferred deletion, pause and demonstration,
// the time kept in the spacetruck, and two games alive at once. Objects of the tests' own
// report their updates and deletions to a log.
#include "game/Game.h"

#include "game/Application.h"
#include "game/objects/GameObject.h"
#include "game/objects/PrairieSettler.h"
#include "game/score/ScoreStatistics.h"
#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using KIV::Core::Math;
using KIV::Core::Vector2;

namespace
{

using Log = std::vector<std::string>;

// An object that writes "update <name>" and "delete <name>" to the log, and runs the test's
// hooks in its update (before its physics) and in its destructor.
class Probe : public GameObject
{
public:
    Probe(Log& log, const std::string& name, const Vector2<float>& position = Vector2<float>(0.0f, 3.0f))
        : GameObject(position, Vector2<float>(0.3f, 0.3f), TYPE_ITEM), log(log), name(name)
    {
    }
    ~Probe() override
    {
        log.push_back("delete " + name);
        if (onDelete) {
            onDelete();
        }
    }
    void Update(float dt) override
    {
        log.push_back("update " + name);
        if (onUpdate) {
            onUpdate();
        }
        GameObject::Update(dt);
    }

    std::function<void()> onUpdate;
    std::function<void()> onDelete;

private:
    Log& log;
    std::string name;
};

// Hops whenever it stands on the ground, so each landing draws from the generator.
class Hopper : public GameObject
{
public:
    explicit Hopper(const Vector2<float>& position) : GameObject(position, Vector2<float>(0.3f, 0.3f), TYPE_ITEM)
    {
        SetPhysics(true);
    }
    void Update(float dt) override
    {
        GameObject::Update(dt);
        if (IsOnGround()) {
            Hop();
            ++hops;
        }
    }
    int hops = 0;
};

// Where the allocator hands freed blocks back last in, first out (glibc does), the next
// allocations of T come at falling addresses, so pointer order and creation order disagree.
template <typename T>
void PrepareFallingAddresses(int count)
{
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(::operator new(sizeof(T)));
    }
    std::sort(blocks.begin(), blocks.end());
    for (void* block : blocks) {
        ::operator delete(block);
    }
}

// The entries of the list that are among the test's objects, in the list's order; the
// games's own objects on the same planet are left out.
std::vector<GameObject*> Only(const std::vector<GameObject*>& list, const std::vector<GameObject*>& mine)
{
    std::vector<GameObject*> out;
    for (GameObject* object : list) {
        if (std::find(mine.begin(), mine.end(), object) != mine.end()) {
            out.push_back(object);
        }
    }
    return out;
}

bool Contains(const Log& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

class GameTest : public RELPRSTTesting::GameWorldFixture
{
protected:
    Log log;  // outlives the game, whose objects write to it as they go
};

}

TEST_F(GameTest, UsageExample)
{
    LoadGame(false);
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_FALSE(game->IsDemonstration());
    EXPECT_EQ(Game::GetCurrent(), game.get());
    EXPECT_EQ(World::GetCurrent(), game->GetWorld());
    Planet* home = game->GetHomePlanet();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetPosition(), Vector2<float>(0.0f, 0.0f));
    EXPECT_EQ(game->GetFastForwardTime(), 1.0f);
    EXPECT_EQ(game->GetCurrentMode(), Game::GAME_MODE_ON_FOOT);

    // An object made while the game is current belongs to it: it falls onto the home
    // planet and is found there.
    const int before = game->GetObjectCount();
    auto* crate = Game::Spawn<Probe>(log, "crate", Vector2<float>(0.0f, 2.8f));
    crate->SetPhysics(true);
    EXPECT_EQ(game->GetObjectCount(), before + 1);
    Run(3.0);
    EXPECT_TRUE(crate->IsOnGround());
    EXPECT_EQ(crate->GetNearestPlanet(), home);
    std::vector<GameObject*> found;
    ASSERT_TRUE(Game::GetObjectsOnPlanet(found, home));
    EXPECT_EQ(Only(found, {crate}).size(), 1u);

    // Removed, it is deleted at the end of the next update.
    crate->Remove();
    EXPECT_FALSE(Contains(log, "delete crate"));
    Frame();
    EXPECT_TRUE(Contains(log, "delete crate"));
    EXPECT_TRUE(std::none_of(game->GetObjects().begin(), game->GetObjects().end(),
                             [crate](const GameObject* object) { return object == crate; }));

    game->Unload();
    EXPECT_FALSE(game->IsLoaded());
    EXPECT_EQ(Game::GetCurrent(), nullptr);
    EXPECT_EQ(World::GetCurrent(), nullptr);
}

TEST_F(GameTest, RegistryKeepsCreationOrder)
{
    LoadGame(false);
    PrepareFallingAddresses<GameObject>(5);
    std::vector<GameObject*> made;
    for (int i = 0; i < 5; ++i) {
        made.push_back(Game::Spawn<GameObject>(Vector2<float>(0.0f, 3.0f), Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM));
    }
    const std::vector<GameObject*> registry(game->GetObjects().begin(), game->GetObjects().end());
    EXPECT_EQ(Only(registry, made), made);
    for (size_t i = 1; i < made.size(); ++i) {
        EXPECT_LT(made[i - 1]->GetSerial(), made[i]->GetSerial());
    }
    EXPECT_EQ(std::count(game->GetObjects().begin(), game->GetObjects().end(), made[2]), 1);
}

TEST_F(GameTest, SpawnWithoutACurrentGameIsAnAssertion)
{
    // Nothing could own the object: nothing is made, so nothing leaks, and the caller hears
    // null after the assertion.
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<Game>&)> prepare;
    };
    const Case cases[] = {
        {"no game was ever loaded", [](std::unique_ptr<Game>&) {}},
        {"a game never loaded is made current", [](std::unique_ptr<Game>& other) {
             other = std::make_unique<Game>();
             other->MakeCurrent();
         }},
        {"the last game has unloaded", [](std::unique_ptr<Game>& other) {
             other = std::make_unique<Game>();
             other->Load(nullptr, true);
             other->Unload();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Game> other;
        c.prepare(other);
        ASSERT_EQ(Game::GetCurrent(), nullptr);
        log.clear();
        KIV::Core::Testing::LogCapture capture;
        EXPECT_EQ(Game::Spawn<Probe>(log, "orphan"), nullptr);
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Assert);
        EXPECT_TRUE(capture.Contains("no current game")) << capture.lines[0].text;
        EXPECT_TRUE(log.empty());  // no Probe was ever constructed
    }

    // Once a game is current, the same call gives it the object, which goes with the game.
    LoadGame(true);
    Probe* probe = Game::Spawn<Probe>(log, "owned");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(game->GetObjects().count(probe), 1u);
    EXPECT_EQ(*game->GetObjects().rbegin(), probe);
    game.reset();
    EXPECT_EQ(log, Log{"delete owned"});
}

TEST_F(GameTest, SeededRunRepeatsExactly)
{
    // Six objects hop about the home planet for four seconds, drawing from the generator in
    // the registry's order; the second run's objects sit at other addresses in another order.
    auto run = [this](bool fallingAddresses) {
        Math::SeedRandom(SEED);
        LoadGame(false);
        const Planet* home = game->GetHomePlanet();
        if (fallingAddresses) {
            PrepareFallingAddresses<Hopper>(6);
        }
        std::vector<Hopper*> hoppers;
        for (int i = 0; i < 6; ++i) {
            hoppers.push_back(Game::Spawn<Hopper>(home->GetSurfacePosition(static_cast<float>(i)) * 1.15f));
        }
        Run(4.0);
        std::vector<float> trace;
        int hops = 0;
        for (Hopper* hopper : hoppers) {
            trace.push_back(hopper->GetPosition().x);
            trace.push_back(hopper->GetPosition().y);
            hops += hopper->hops;
        }
        trace.push_back(static_cast<float>(Math::Rand()));  // the generator's state after the run
        EXPECT_GT(hops, 20);
        game.reset();
        return trace;
    };
    const std::vector<float> first = run(false);
    const std::vector<float> second = run(true);
    EXPECT_EQ(first, second);
}

TEST_F(GameTest, ObjectsOnAndNearAPlanet)
{
    LoadGame(false);
    Planet* home = game->GetHomePlanet();
    Planet* moon = nullptr;
    for (int i = 0; i < World::GetPlanetCount() && !moon; ++i) {
        moon = World::GetPlanet(i)->GetType() == Planet::TYPE_MOON ? World::GetPlanet(i) : nullptr;
    }
    ASSERT_NE(moon, nullptr);

    auto make = [](float x, float y) {
        return Game::Spawn<GameObject>(Vector2<float>(x, y), Vector2<float>(0.3f, 0.3f), GameObject::TYPE_ITEM);
    };
    GameObject* a = make(1.0f, 3.0f);
    PrepareFallingAddresses<GameObject>(1);
    GameObject* b = make(-1.0f, 3.0f);  // as far from (0, 3) as a
    GameObject* c = make(0.0f, 3.5f);
    GameObject* d = make(0.0f, 4.2f);
    const std::vector<GameObject*> mine = {a, b, c, d};

    // Only an update puts an object under its nearest planet.
    std::vector<GameObject*> found;
    EXPECT_TRUE(Only(found, mine).empty());
    Game::GetObjectsOnPlanet(found, home);
    EXPECT_TRUE(Only(found, mine).empty());
    Frame();

    found.assign(1, nullptr);  // the queries append
    ASSERT_TRUE(Game::GetObjectsOnPlanet(found, home));
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(Only(found, mine), mine);

    // Squared distances to (0, 3): c 0.25, a and b 1 (the older first), d 1.44.
    found.clear();
    ASSERT_TRUE(Game::GetObjectsNear(found, home, Vector2<float>(0.0f, 3.0f)));
    EXPECT_EQ(Only(found, mine), (std::vector<GameObject*>{c, a, b, d}));

    found.clear();
    EXPECT_FALSE(Game::GetObjectsOnPlanet(found, moon));
    EXPECT_FALSE(Game::GetObjectsNear(found, moon, Vector2<float>(0.0f, 0.0f)));
    EXPECT_FALSE(Game::GetObjectsOnPlanet(found, nullptr));
    EXPECT_TRUE(found.empty());

    // An object that comes near another planet moves under it; a deleted one leaves it.
    const Vector2<float> over = moon->GetPosition() + Vector2<float>(0.0f, moon->GetRadius() + 1.0f);
    a->SetPosition(over);
    Frame();
    ASSERT_TRUE(Game::GetObjectsOnPlanet(found, moon));
    EXPECT_EQ(found, std::vector<GameObject*>{a});
    found.clear();
    Game::GetObjectsOnPlanet(found, home);
    EXPECT_EQ(Only(found, mine), (std::vector<GameObject*>{b, c, d}));
    a->Remove();
    Frame();
    found.clear();
    EXPECT_FALSE(Game::GetObjectsOnPlanet(found, moon));
}

TEST_F(GameTest, TimeStepCountsFromTheLoadAndIsClamped)
{
    // An earlier game last updated at 100.1; this one loads at 1000. Fast-forward starts at
    // 1 second and loses each step, so it shows the steps taken.
    SetClock(100.0);
    LoadGame(false);
    Frame(0.1);
    game.reset();
    SetClock(1000.0);
    LoadGame(false);

    struct Case
    {
        const char* name;
        double advance;
        float fastForward;
    };
    const Case cases[] = {
        {"the first step counts from the load", 0.1, 0.9f},
        {"an ordinary step", 0.05, 0.85f},
        {"a stall is cut to a quarter second", 30.0, 0.6f},
        {"a clock going back is no step", -5.0, 0.6f},
        {"a quarter second exactly", 0.25, 0.35f},
        {"half a second is cut too", 0.5, 0.1f},
        {"fast-forward runs on below 0", 0.2, -0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(c.advance);
        EXPECT_NEAR(game->GetFastForwardTime(), c.fastForward, 1e-5f);
    }
    EXPECT_FALSE(Game::IsFastForwarding());
}

TEST_F(GameTest, ObjectsRemovedDuringAnUpdateGoAtItsEnd)
{
    LoadGame(false);
    auto* a = Game::Spawn<Probe>(log, "a");
    auto* b = Game::Spawn<Probe>(log, "b");
    Game::Spawn<Probe>(log, "c");
    a->onUpdate = [b] {
        b->Remove();
        b->Remove();
        Game::RemoveObject(b);
    };
    const int count = game->GetObjectCount();
    Frame();
    EXPECT_EQ(log, (Log{"update a", "update b", "update c", "delete b"}));
    EXPECT_EQ(game->GetObjectCount(), count - 1);
    std::vector<GameObject*> found;
    Game::GetObjectsOnPlanet(found, game->GetHomePlanet());
    EXPECT_EQ(std::count(found.begin(), found.end(), b), 0);

    a->onUpdate = nullptr;
    log.clear();
    Frame();
    EXPECT_EQ(log, (Log{"update a", "update c"}));
}

TEST_F(GameTest, DestructorsMayRemoveMoreDuringTheFlush)
{
    LoadGame(false);
    auto* a = Game::Spawn<Probe>(log, "a");
    auto* b = Game::Spawn<Probe>(log, "b");
    auto* c = Game::Spawn<Probe>(log, "c");
    Game::Spawn<Probe>(log, "d");
    auto* e = Game::Spawn<Probe>(log, "e");
    auto* f = Game::Spawn<Probe>(log, "f");
    a->onDelete = [b] { b->Remove(); };
    b->onDelete = [c] { c->Remove(); };
    e->onDelete = [f] { f->Remove(); };  // already on the list
    const int count = game->GetObjectCount();
    a->Remove();
    e->Remove();
    f->Remove();
    Frame();
    const Log deleted(log.begin() + 6, log.end());
    EXPECT_EQ(deleted.size(), 5u);
    for (const char* line : {"delete a", "delete b", "delete c", "delete e", "delete f"}) {
        EXPECT_EQ(std::count(deleted.begin(), deleted.end(), line), 1) << line;
    }
    EXPECT_EQ(game->GetObjectCount(), count - 5);
}

TEST_F(GameTest, UnloadDeletesEveryObjectNewestFirst)
{
    LoadGame(false);
    Game* running = game.get();
    World* world = game->GetWorld();
    int foundTheGame = 0;
    auto* a = Game::Spawn<Probe>(log, "a");
    auto* b = Game::Spawn<Probe>(log, "b");
    auto* c = Game::Spawn<Probe>(log, "c");
    for (Probe* probe : {a, b, c}) {
        probe->onDelete = [&] { foundTheGame += Game::GetCurrent() == running && World::GetCurrent() == world; };
    }
    b->onDelete = [&, a] {
        foundTheGame += Game::GetCurrent() == running && World::GetCurrent() == world;
        a->Remove();  // already going
    };
    c->onDelete = [&] {
        foundTheGame += Game::GetCurrent() == running;
        Game::Spawn<Probe>(log, "left behind");  // made while the game still stands: it goes too
    };
    Frame();
    log.clear();
    game->Unload();
    EXPECT_EQ(log, (Log{"delete c", "delete left behind", "delete b", "delete a"}));
    EXPECT_EQ(foundTheGame, 3);
    EXPECT_EQ(game->GetObjectCount(), 0);
    EXPECT_EQ(Game::GetCurrent(), nullptr);
    EXPECT_EQ(World::GetCurrent(), nullptr);
    EXPECT_EQ(game->GetWorld(), nullptr);
}

TEST_F(GameTest, PauseAndDemonstrationHoldObjectsStill)
{
    struct Case
    {
        const char* name;
        bool demonstration;
        bool paused;
        bool objectsMove;
    };
    const Case cases[] = {
        {"a played game", false, false, true},
        {"a played game, paused", false, true, false},
        {"a demonstration", true, false, false},
        {"a demonstration, paused", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadGame(c.demonstration);
        Application::SetPaused(c.paused);
        const float fastForward = game->GetFastForwardTime();
        auto* faller = Game::Spawn<Probe>(log, "faller", Vector2<float>(0.0f, 3.0f));
        faller->SetPhysics(true);
        Game::Spawn<Probe>(log, "gone")->Remove();
        log.clear();
        Frame();

        EXPECT_EQ(faller->GetPosition() != Vector2<float>(0.0f, 3.0f), c.objectsMove);
        EXPECT_EQ(Contains(log, "update faller"), c.objectsMove);
        std::vector<GameObject*> found;
        Game::GetObjectsOnPlanet(found, World::GetPlanet(0));
        EXPECT_EQ(std::count(found.begin(), found.end(), faller), c.objectsMove ? 1 : 0);
        EXPECT_TRUE(Contains(log, "delete gone"));  // removals are flushed all the same
        // Fast-forward runs down in every played game: it is game time, not object time.
        EXPECT_NEAR(game->GetFastForwardTime(), c.demonstration ? 0.0f : fastForward - FRAME, 1e-6f);
        game.reset();
        Application::SetPaused(false);
    }
}

TEST_F(GameTest, SpacetruckTimeAddsWholeSecondsOfEachStay)
{
    LoadGame(false);
    const KIV::Core::StringBase<char> key("spacetruck_time");
    struct Stay
    {
        const char* name;
        double seconds;      // in the truck, in frames of 1/60 s
        bool enteredAgain;   // halfway through, the truck's mode is set once more
        Game::Mode leaveTo;
        int total;
    };
    const Stay stays[] = {
        {"a stay under a second adds 0", 0.5, false, Game::GAME_MODE_ON_FOOT, 0},
        {"2.5 s add 2", 2.5, false, Game::GAME_MODE_ON_FOOT, 2},
        {"the same mode again is no change: 1.2 s add 1", 1.2, true, Game::GAME_MODE_ON_FOOT, 3},
        {"dying in the truck ends the stay", 1.5, false, Game::GAME_MODE_DEAD, 4},
    };
    for (const Stay& stay : stays) {
        SCOPED_TRACE(stay.name);
        game->SetMode(Game::GAME_MODE_ON_FOOT);
        Run(1.0);  // time on foot counts for nothing
        game->SetMode(Game::GAME_MODE_IN_SPACETRUCK);
        EXPECT_EQ(Game::GetMode(), Game::GAME_MODE_IN_SPACETRUCK);
        if (stay.enteredAgain) {
            Run(stay.seconds / 2.0);
            game->SetMode(Game::GAME_MODE_IN_SPACETRUCK);
            Run(stay.seconds / 2.0);
        } else {
            Run(stay.seconds);
        }
        game->SetMode(stay.leaveTo);
        EXPECT_EQ(game->GetCurrentMode(), stay.leaveTo);
        EXPECT_EQ(ScoreStatistics::GetTotal(key), stay.total);
        EXPECT_EQ(ScoreStatistics::GetCurrent(key), 0);  // not a count of things
    }
    const std::string fields = ScoreStatistics::BuildQueryString().CString();
    EXPECT_NE(fields.find("spacetruck_time=4"), std::string::npos) << fields;
}

TEST_F(GameTest, TwoGamesAliveAtOnceKeepTheirOwnWorlds)
{
    // The menus' backdrop still runs when a played game loads; either may go first.
    for (bool demonstrationFirst : {true, false}) {
        SCOPED_TRACE(demonstrationFirst ? "the backdrop unloads first" : "the played game unloads first");
        log.clear();
        auto backdrop = std::make_unique<Game>();
        backdrop->Load(nullptr, true);
        const int scenery = backdrop->GetObjectCount();
        Game::Spawn<Probe>(log, "backdrop's");
        LoadGame(false);
        Game::Spawn<Probe>(log, "played");
        const int playedPlanets = World::GetPlanetCount();
        ASSERT_GT(playedPlanets, 1);

        if (demonstrationFirst) {
            backdrop->Unload();
            EXPECT_EQ(log, Log{"delete backdrop's"});
            // The game that was current stays current, with its world.
            EXPECT_EQ(Game::GetCurrent(), game.get());
            EXPECT_EQ(World::GetCurrent(), game->GetWorld());
            EXPECT_EQ(World::GetPlanetCount(), playedPlanets);
            Frame();
            EXPECT_EQ(log, (Log{"delete backdrop's", "update played"}));
        } else {
            game->Unload();
            EXPECT_EQ(log, Log{"delete played"});
            backdrop->MakeCurrent();
            EXPECT_EQ(World::GetPlanetCount(), 1);
            EXPECT_EQ(backdrop->GetObjectCount(), scenery + 1);
            backdrop->Update(FRAME);
            EXPECT_EQ(backdrop->GetObjectCount(), scenery + 1);
        }
        backdrop.reset();
        game.reset();
        EXPECT_EQ(std::count(log.begin(), log.end(), "delete played"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "delete backdrop's"), 1);
    }
}

TEST_F(GameTest, TwoGamesAliveAtOnceKeepTheirOwnCameras)
{
    // The settler of the played game starves while the backdrop still runs: only the played
    // game's camera pulls back, at its own pace, however many games update meanwhile.
    auto backdrop = std::make_unique<Game>();
    backdrop->Load(nullptr, true);
    LoadGame(false);
    backdrop->GetCamera().SetRotation(KIV::Core::Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
    game->GetCamera().SetTarget(game->GetSettler());
    Game::KillSettler();
    for (int second = 0; second < 10; ++second) {
        backdrop->Update(1.0f);
        game->Update(1.0f);
    }
    EXPECT_NEAR(game->GetCamera().GetZoomOutDistance(), 1.0f, 1e-4f);  // ten seconds: one unit
    EXPECT_EQ(game->GetCamera().GetTarget(), game->GetSettler());
    EXPECT_EQ(backdrop->GetCamera().GetZoomOutDistance(), 0.0f);
    EXPECT_EQ(backdrop->GetCamera().GetTarget(), nullptr);

    // The backdrop going leaves the played game's camera as it was; the played game going
    // stops its camera following anything.
    backdrop.reset();
    EXPECT_EQ(game->GetCamera().GetTarget(), game->GetSettler());
    EXPECT_EQ(game->GetCamera().GetRotation().z, 0.0f);
    game->Unload();
    EXPECT_EQ(game->GetCamera().GetTarget(), nullptr);
}

TEST_F(GameTest, AGameNeverLoadedDoesNothing)
{
    LoadGame(false);
    Game::Spawn<Probe>(log, "mine");
    World* world = game->GetWorld();
    const int planets = World::GetPlanetCount();
    {
        Game never;
        never.MakeCurrent();  // it has no world to offer
        never.Update();
        never.Update(0.1f);
        never.Render();  // returns before any drawing
        never.HandleInput(GameKeys::ACTION_LEFT);
        never.FlushRemovedObjects();
        never.Unload();
        never.Unload();
        EXPECT_FALSE(never.IsLoaded());
        EXPECT_EQ(never.GetWorld(), nullptr);
    }  // its destructor unloads nothing either
    EXPECT_EQ(Game::GetCurrent(), game.get());
    EXPECT_EQ(World::GetCurrent(), world);
    EXPECT_EQ(World::GetPlanetCount(), planets);
    EXPECT_TRUE(log.empty());

    game->Unload();
    game->Unload();  // twice is harmless
    EXPECT_EQ(log, Log{"delete mine"});
}
