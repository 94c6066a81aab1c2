#include "game/Game.h"

#include "game/Application.h"
#include "game/objects/ActorSpace.h"
#include "game/objects/Child.h"
#include "game/objects/Cow.h"
#include "game/objects/Demand.h"
#include "game/objects/Fence.h"
#include "game/objects/GameObject.h"
#include "game/objects/House.h"
#include "game/objects/Items.h"
#include "game/objects/PrairieSettler.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreServer.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/Guide.h"
#include "game/ui/HungerOverlay.h"
#include "game/ui/NavigationArrows.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "pelvar/core/Element.h"
#include "system/OSLayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

Game* Game::current = nullptr;

bool Game::BySerial::operator()(const GameObject* a, const GameObject* b) const
{
    return a->GetSerial() < b->GetSerial();
}

namespace
{

float Radians(float degrees)
{
    return degrees * Math::PI / 180.0f;
}

Pelvar::Core::Element* FindElement(Pelvar::Core::Element* element, const char* id)
{
    return element ? element->GetElementById(Pelvar::Core::String(id)) : nullptr;
}

}

Game::Game()
    : guide(std::make_unique<Guide>()), hungerOverlay(std::make_unique<HungerOverlay>()),
      navigationArrows(std::make_unique<NavigationArrows>())
{
}

Game::~Game()
{
    Unload();
}

void Game::MakeCurrent()
{
    // A game not loaded has no world, and would leave the world objects a current game
    // that its destructor never clears.
    if (!loaded) {
        return;
    }
    current = this;
    World::SetCurrent(world.get());
}

bool Game::IsShown() const
{
    return loaded && element && element->IsVisible();
}

void Game::Load(Pelvar::Core::Element* element, bool demonstrationGame)
{
    if (loaded) {
        return;
    }
    loaded = true;
    demonstration = demonstrationGame;
    this->element = element;
    current = this;
    if (!demonstration) {
        ScoreStatistics::Reset();
        // The guide reads the tip history here, before the introduction asks to show.
        guide->SetElements(FindElement(element, "tooltip"), FindElement(element, "context_help"),
                           FindElement(element, "to_do"));
        guide->ShowTip(TIP_INTRODUCTION);
        childCounter = FindElement(element, "child_counter");
        childCounterContents = FindElement(element, "child_counter_contents");
        camera.SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    }
    world = World::Create();
    if (demonstration) {
        BuildDemonstration();
    } else {
        BuildGalaxy();
        BuildHomestead();
        navigationArrows->SetTruck(spacetruck);
    }
    lastUpdateTime = KIV::System::OSLayer::GetElapsedTime();
}

void Game::BuildGalaxy()
{
    fastForwardTime = 1.0f;
    homePlanet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    World::CreatePlanet(Planet::TYPE_MOON, Vector2<float>(0.0f, 0.0f), 6.0f, 7.0f, 0.8f, 1.1f, 1.0f);

    // A random walk away from home: each step turns a little from the last and is a fifth
    // longer, so the planets string out along a wandering path 15 to 31 units apart.
    Vector2<float> position(0.0f, 0.0f);
    Vector3<float> step(0.0f, -15.0f, 0.0f);
    for (int i = 0; i < 5; ++i) {
        const float turn = 2.0f * static_cast<float>(Math::Rand()) / 32767.0f - 1.0f;
        Quaternion rotation;
        Math::ConstructQuaternion(rotation, 0.0f, 0.0f, turn);
        const Vector3<float> previous = step;
        Math::RotateVector(step, rotation, previous);
        position = Vector2<float>(position.x + step.x, position.y + step.y);

        const int type = Math::Rand() % 2 == 0 ? Planet::TYPE_GRASS : Planet::TYPE_TUNDRA;
        const Planet* planet = World::CreatePlanetAt(type, position, 1.5f, 3.5f, 1.0f);
        const float f = ((planet ? planet->GetRadius() : 1.5f) - 1.5f) * 0.5f;
        if (Math::Rand() % 2 == 0) {
            World::CreatePlanet(Planet::TYPE_MOON, position, 5.5f + f, 6.5f + f, 0.65f + f / 3.0f, 1.0f + f / 3.0f, 1.0f);
        }
        step = Vector3<float>(step.x * 1.2f, step.y * 1.2f, step.z * 1.2f);
    }
}

void Game::BuildHomestead()
{
    const Vector2<float> origin(0.0f, 0.0f);
    const Quaternion upright(0.0f, 0.0f, 0.0f, 1.0f);

    settler = Make<PrairieSettler>(origin, Vector2<float>(0.3f, 0.3f), 0.7f, GameObject::TYPE_SETTLER);
    settler->PlaceOnPlanet(homePlanet, Radians(5.0f));

    spacetruck =
        Make<ActorSpace>(origin, Vector2<float>(0.25f, 0.8f), Vector3<float>(0.0f, ActorSpace::THRUST, 0.0f), true);
    spacetruck->PlaceOnPlanet(homePlanet, Radians(190.0f));
    spacetruck->AlignToPlanet();
    locationTips.push_back({TIP_SPACETRUCK, Radians(190.0f)});

    house = Make<House>(origin, Vector2<float>(1.0f, 1.0f));
    house->PlaceOnPlanet(homePlanet, Radians(170.0f));
    locationTips.push_back({TIP_HOME, Radians(170.0f)});
    controlledActor = settler;

    // Each cow draws its own size, a fifth of its scale at random.
    const struct
    {
        bool male;
        float angle;
    } cows[] = {{true, 315.0f}, {false, 320.0f}, {false, 290.0f}};
    for (const auto& cow : cows) {
        const float scale = 0.8f + 0.2f * static_cast<float>(Math::Rand()) / 32767.0f;
        Make<Cow>(origin, cow.male, scale)->PlaceOnPlanet(homePlanet, Radians(cow.angle));
    }
    locationTips.push_back({TIP_COWS, Radians(320.0f)});

    for (const float angle : {325.0f, 270.0f}) {
        Fence* fence = Make<Fence>(origin);
        fence->PlaceOnPlanet(homePlanet, Radians(angle));
        fence->AlignToPlanet();
    }
    locationTips.push_back({TIP_FENCES, Radians(270.0f)});

    for (const float angle : {275.0f, 278.0f, 285.0f, 262.0f, 260.0f, 257.0f, 253.0f, 249.0f}) {
        Make<Wheat>(origin)->PlaceOnPlanet(homePlanet, Radians(angle));
    }
    locationTips.push_back({TIP_CARRYING, Radians(250.0f)});

    for (const float angle : {233.0f, 210.0f, 145.0f}) {
        Make<Seed>(PlantSpecies::TREE, 1, 1.0f, nullptr, 0.0f, upright)->PlaceOnPlanet(homePlanet, Radians(angle));
    }
    locationTips.push_back({TIP_TREES, Radians(145.0f)});
    locationTips.push_back({TIP_TREES, Radians(220.0f)});

    for (int angle = 60; angle <= 132; angle += 8) {
        Make<Seed>(PlantSpecies::CROP, 3, 1.0f, nullptr, 0.0f, upright)
            ->PlaceOnPlanet(homePlanet, Radians(static_cast<float>(angle)));
    }
    locationTips.push_back({TIP_WHEAT_PLANTS, Radians(60.0f)});
    locationTips.push_back({TIP_WHEAT_PLANTS, Radians(150.0f)});
}

void Game::BuildDemonstration()
{
    fastForwardTime = 0.0f;
    Planet* planet = World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    const Quaternion upright(0.0f, 0.0f, 0.0f, 1.0f);

    // A still scene: nothing here is ever updated, so the house shows a random stage of its
    // building and the spacetruck stands where it was put.
    house = Make<House>(Vector2<float>(0.1f, 0.4f), Vector2<float>(1.0f, 1.0f));
    for (int n = Math::Rand() % 9; n > 0; --n) {
        house->AddWood();
    }
    house->PlaceOnPlanet(planet, Radians(350.0f));

    spacetruck = Make<ActorSpace>(Vector2<float>(0.0f, 0.0f), Vector2<float>(0.25f, 0.8f),
                                  Vector3<float>(0.0f, ActorSpace::THRUST, 0.0f), false);
    spacetruck->PlaceOnPlanet(planet, Radians(5.0f));
    spacetruck->AlignToPlanet();

    Make<Seed>(PlantSpecies::TREE, 1, 1.0f, nullptr, 0.0f, upright)->PlaceOnPlanet(planet, Radians(320.0f));
}

void Game::Unload()
{
    if (!loaded) {
        return;
    }
    // A played game loads before the menus' backdrop goes: the game that is current when
    // another unloads stays current, with its world.
    Game* previous = current != this ? current : nullptr;
    MakeCurrent();
    camera.SetTarget(nullptr);
    if (!demonstration) {
        ScoreStatistics::StopClock();
        ScoreServer::SubmitScore(nullptr);  // its fields are built now, before any object goes
    }

    // Newest first, so whatever an object made is gone before its maker; carried objects
    // outlive their carrier safely, since a transform lets go of its children when it dies.
    // One at a time: the removal list, ordered by serial, would flush oldest first. What
    // destructors queue goes in the same flush, and what they make is taken next.
    while (!objects.empty()) {
        removals.insert(*objects.rbegin());
        FlushRemovedObjects();
    }
    company.reset();
    family.reset();

    // The statistics keep planets by address: a later world's planet may get one of these.
    if (world) {
        for (const std::unique_ptr<Planet>& planet : world->GetPlanets()) {
            ScoreStatistics::ForgetExplored(planet.get());
        }
    }
    World::Destroy(std::move(world));
    element = nullptr;
    homePlanet = nullptr;
    settler = nullptr;
    spacetruck = nullptr;
    house = nullptr;
    controlledActor = nullptr;
    childCounter = nullptr;
    childCounterContents = nullptr;
    navigationArrows->SetTruck(nullptr);
    current = nullptr;
    locationTips.clear();
    objectsByPlanet.clear();
    removals.clear();
    loaded = false;
    if (previous) {
        previous->MakeCurrent();
    }
}

void Game::Update()
{
    const double now = KIV::System::OSLayer::GetElapsedTime();
    const double step = std::clamp(now - lastUpdateTime, 0.0, MAX_TIME_STEP);
    lastUpdateTime = now;
    Update(static_cast<float>(step));
}

void Game::Update(float dt)
{
    if (!loaded) {
        return;
    }
    MakeCurrent();
    if (fastForwardTime > 0.0f) {
        fastForwardTime -= dt;
    }
    World::Update(dt);
    camera.Update(dt);
    hungerOverlay->AddTime(dt);

    const bool running = !Application::IsPaused() && !demonstration;
    if (running) {
        UpdateOnFoot(dt);
        // Objects made during the pass join the registry at once; with serial order they
        // come after every older object, so they are updated in this same pass.
        for (GameObject* object : objects) {
            UpdateObject(object, dt);
        }
    }
    FlushRemovedObjects();
    // The hints describe the world as the next key finds it: after this update's moves, with
    // the objects made in it on their planets.
    if (running) {
        UpdateContextHelp();
    }
}

void Game::UpdateObject(GameObject* object, float dt)
{
    const Planet* before = object->GetNearestPlanet();
    object->Update(dt);
    const Planet* after = object->GetNearestPlanet();
    if (before == after) {
        return;
    }
    if (auto found = objectsByPlanet.find(before); found != objectsByPlanet.end()) {
        found->second.erase(object);
    }
    if (after) {
        objectsByPlanet[after].insert(object);
    }
}

void Game::UpdateOnFoot(float dt)
{
    if (mode == GAME_MODE_ON_FOOT && settler && homePlanet && settler->GetNearestPlanet() == homePlanet) {
        // A plain difference: a tip just past 0 degrees is not offered just before 360.
        const float angle = homePlanet->GetAngleOfPoint(settler->GetPosition());
        for (const LocationTip& tip : locationTips) {
            if (std::fabs(angle - tip.angle) < TIP_RANGE) {
                ShowTip(tip.tip);
            }
        }
    }
    guide->Update(dt);

    modeTime += dt;
    if (mode == GAME_MODE_VISITING_WIFE && modeTime > BIRTH_TIME && house) {
        // The size is drawn before the sex.
        const float scale = 0.8f + 0.2f * static_cast<float>(Math::Rand()) / 32767.0f;
        const bool boy = Math::Rand() % 2 == 0;
        Child* child = Make<Child>(house->GetDoorPosition(), boy, scale);
        child->AddVelocity(house->GetChildLaunchVelocity());
        ShowTip(TIP_CHILD_BORN);
        SetMode(GAME_MODE_CHILD_BORN);
    } else if (mode == GAME_MODE_CHILD_BORN && modeTime > BIRTH_TIME) {
        SetMode(GAME_MODE_ON_FOOT);
        if (controlledActor) {
            controlledActor->StopHorizontal();
            controlledActor->StopVertical();
        }
        controlledActor = settler;
        if (settler) {
            settler->SetVisible(true);
        }
    }
}

void Game::FlushRemovedObjects()
{
    while (!removals.empty()) {
        GameObject* object = *removals.begin();
        // Every set orders by the object's serial, so the object leaves them all before it
        // is deleted; a destructor may queue more objects, which this loop deletes too.
        removals.erase(removals.begin());
        std::unique_ptr<GameObject> owned = objects.Release(object);
        if (auto found = objectsByPlanet.find(object->GetNearestPlanet()); found != objectsByPlanet.end()) {
            found->second.erase(object);
        }
        // Nothing follows an object that is gone (the spacetruck's wreck, once it has faded).
        if (camera.GetTarget() == object) {
            camera.SetTarget(nullptr);
        }
        owned.reset();
    }
}

void Game::Render()
{
    if (!loaded) {
        return;
    }
    MakeCurrent();
    if (!demonstration) {
        // In death the target stays, so the zoom-out that began with it goes on.
        if (mode == GAME_MODE_ON_FOOT) {
            camera.SetTarget(settler);
        } else if (mode == GAME_MODE_IN_SPACETRUCK && spacetruck) {
            camera.SetTarget(spacetruck);
        } else if (mode == GAME_MODE_VISITING_WIFE || mode == GAME_MODE_CHILD_BORN) {
            camera.SetTarget(house);
        }
    }
    camera.BeginWorld();

    // The world's quads and strips are wound both ways; the UI draws with culling on.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glColor4ub(255, 255, 255, 255);

    World::UpdateVisibility(camera.GetVisibleCircle());
    HandOnExplored();
    World::RenderBack();
    // A carried object is drawn by its carrier, and the controlled actor after everything.
    const GameObject* last = demonstration ? nullptr : controlledActor;
    for (int layer = GameObject::LAYER_COUNT - 1; layer >= 0; --layer) {
        for (GameObject* object : objects) {
            if (object->GetType() == layer && object != last && !object->GetHolder() && object->IsVisible()) {
                object->Render();
            }
        }
    }
    if (controlledActor && !demonstration && controlledActor->IsVisible()) {
        controlledActor->Render();
    }
    World::RenderFront();
    camera.EndWorld();

    glDisable(GL_ALPHA_TEST);
    if (culling) {
        glEnable(GL_CULL_FACE);
    }
    if (!demonstration) {
        if (mode == GAME_MODE_IN_SPACETRUCK) {
            navigationArrows->Render(camera);
        }
        hungerOverlay->Render();
    }
}

void Game::HandOnExplored() const
{
    if (!world) {
        return;
    }
    // Every frame: the statistics keep a set, so a planet handed on again changes nothing.
    for (const std::unique_ptr<Planet>& planet : world->GetPlanets()) {
        if (planet->IsExplored()) {
            ScoreStatistics::MarkExplored(planet.get());
        }
    }
}

void Game::SetMode(Mode next)
{
    if (next == mode) {
        return;
    }
    if (mode == GAME_MODE_IN_SPACETRUCK) {
        ScoreStatistics::Add(ScoreKey::SPACETRUCK_TIME, Math::ToInt(modeTime), false);
    }
    mode = next;
    modeTime = 0.0f;
}

bool GameContext::HasCurrent()
{
    return Game::current != nullptr;
}

void GameContext::Adopt(std::unique_ptr<GameObject> object)
{
    Game::current->objects.Adopt(std::move(object));
}

void GameContext::RemoveObject(GameObject* object)
{
    if (Game::current && object && Game::current->objects.count(object)) {
        Game::current->removals.insert(object);
    }
}

bool GameContext::GetObjectsOnPlanet(std::vector<GameObject*>& out, const Planet* planet)
{
    if (!Game::current) {
        return false;
    }
    const auto found = Game::current->objectsByPlanet.find(planet);
    if (found == Game::current->objectsByPlanet.end() || found->second.empty()) {
        return false;
    }
    out.insert(out.end(), found->second.begin(), found->second.end());
    return true;
}

bool GameContext::GetObjectsNear(std::vector<GameObject*>& out, const Planet* planet, const Vector2<float>& point)
{
    std::vector<GameObject*> found;
    if (!GetObjectsOnPlanet(found, planet)) {
        return false;
    }
    // A stable sort over the serial order breaks equal distances by age.
    std::vector<std::pair<float, GameObject*>> keyed;
    keyed.reserve(found.size());
    for (GameObject* object : found) {
        keyed.emplace_back(Math::SquaredMagnitude(object->GetPosition() - point), object);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed) {
        out.push_back(entry.second);
    }
    return true;
}

GameContext::Mode GameContext::GetMode()
{
    return Game::current ? Game::current->mode : GAME_MODE_ON_FOOT;
}

bool GameContext::IsFastForwarding()
{
    return Game::current && Game::current->fastForwardTime > 0.0f;
}

void GameContext::ShowTip(Tip tip)
{
    if (Game::current) {
        Game::current->guide->ShowTip(tip);
    }
}

void GameContext::SetStatus(StatusLine line)
{
    if (Game::current) {
        Game::current->guide->SetStatus(line);
    }
}

void GameContext::SetHungerLevel(float level)
{
    if (Game::current) {
        Game::current->hungerOverlay->SetIntensity(level);
    }
}

Company* GameContext::SetCompany(std::unique_ptr<Company> company)
{
    KIV_ASSERT(Game::current || !company, "Game: a company is made with no current game to own it");
    if (!Game::current) {
        return nullptr;
    }
    Game::current->company = std::move(company);
    return Game::current->company.get();
}

Company* GameContext::GetCompany()
{
    return Game::current ? Game::current->company.get() : nullptr;
}

Family* GameContext::SetFamily(std::unique_ptr<Family> family)
{
    KIV_ASSERT(Game::current || !family, "Game: a family is made with no current game to own it");
    if (!Game::current) {
        return nullptr;
    }
    Game::current->family = std::move(family);
    return Game::current->family.get();
}

Family* GameContext::GetFamily()
{
    return Game::current ? Game::current->family.get() : nullptr;
}

void Game::PutSettlerOut(bool hop)
{
    if (!settler || !spacetruck) {
        return;
    }
    settler->SetLocalTranslation(spacetruck->GetLocalTranslation());
    if (hop) {
        settler->Hop();
    }
    settler->SetVisible(true);
}

void GameContext::KillSettler()
{
    Game* game = Game::current;
    if (!game || !game->settler) {
        return;
    }
    if (game->mode == GAME_MODE_IN_SPACETRUCK) {
        game->PutSettlerOut(true);
    }
    game->settler->StopHorizontal();
    game->settler->StopVertical();
    game->SetMode(GAME_MODE_DEAD);
    game->camera.StartZoomOut();
}

void GameContext::EjectSettler()
{
    Game* game = Game::current;
    if (!game || game->mode != GAME_MODE_IN_SPACETRUCK) {
        return;
    }
    game->PutSettlerOut(true);
    game->SetMode(GAME_MODE_ON_FOOT);
    game->controlledActor = game->settler;
}

void GameContext::OnSpacetruckDestroyed()
{
    Game* game = Game::current;
    if (!game || !game->spacetruck) {
        return;
    }
    while (GameObject* cargo = game->spacetruck->Drop()) {
        cargo->Hop();
    }
    if (game->mode == GAME_MODE_IN_SPACETRUCK) {
        game->PutSettlerOut(true);
        game->SetMode(GAME_MODE_ON_FOOT);
        game->controlledActor = game->settler;
    }
    // The wreck stays in the registry for its fade; nothing may follow or steer it now.
    if (game->controlledActor == game->spacetruck) {
        game->controlledActor = game->settler;
    }
    if (game->camera.GetTarget() == game->spacetruck) {
        game->camera.SetTarget(game->settler);
    }
    game->navigationArrows->SetTruck(nullptr);
    game->spacetruck = nullptr;
}

void GameContext::UpdateChildCounter()
{
    Game* game = Game::current;
    if (!game || !game->childCounter || !game->childCounterContents) {
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%d", ScoreStatistics::GetCurrent(ScoreKey::GROWN_CHILD));
    game->childCounterContents->SetInnerPML(Pelvar::Core::String(text));
    game->childCounter->SetProperty(Pelvar::Core::String("visibility"), Pelvar::Core::String("visible"));
}
