#include "game/Game.h"

#include "game/GameCamera.h"
#include "game/objects/GameObject.h"
#include "game/score/ScoreStatistics.h"
#include "game/ui/EventManager.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"
#include "system/OSLayer.h"

#include <GL/gl.h>

#include <algorithm>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

Game* Game::current = nullptr;

bool Game::BySerial::operator()(const GameObject* a, const GameObject* b) const
{
    return a->GetSerial() < b->GetSerial();
}

Game::Game() = default;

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
    World::SetCurrent(world);
}

void Game::Load(Pelvar::Core::Element*, bool demonstrationGame)
{
    if (loaded) {
        return;
    }
    loaded = true;
    demonstration = demonstrationGame;
    current = this;
    if (!demonstration) {
        ScoreStatistics::Reset();
        GameCamera::SetRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    }
    world = World::Create();
    if (demonstration) {
        BuildDemonstration();
    } else {
        BuildGalaxy();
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
    // TODO(issue 19, issue 20): the settler, spacetruck, house, cows, fences, wheat, seeds
    // and location tips on the home planet.
}

void Game::BuildDemonstration()
{
    fastForwardTime = 0.0f;
    World::CreatePlanetAt(Planet::TYPE_GRASS, Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    // TODO(issue 19, issue 20): the house, the spacetruck and the tree seed of the backdrop.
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
    GameCamera::SetTarget(nullptr);
    if (!demonstration) {
        ScoreStatistics::StopClock();
        // TODO(issue 21): submit the score, its fields built here before any object goes.
    }

    // Newest first, so whatever an object made is gone before its maker; carried objects
    // outlive their carrier safely, since a transform lets go of its children when it dies.
    // One at a time: the removal list, ordered by serial, would flush oldest first. What
    // destructors queue goes in the same flush, and what they make is taken next.
    while (!objects.empty()) {
        removals.insert(*objects.rbegin());
        FlushRemovedObjects();
    }

    World::Destroy();
    world = nullptr;
    homePlanet = nullptr;
    current = nullptr;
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
    GameCamera::Update(dt);

    if (!EventManager::paused && !demonstration) {
        modeTime += dt;
        // Objects made during the pass join the registry at once; with serial order they
        // come after every older object, so they are updated in this same pass.
        for (GameObject* object : objects) {
            const Planet* before = object->GetNearestPlanet();
            object->Update(dt);
            const Planet* after = object->GetNearestPlanet();
            if (before == after) {
                continue;
            }
            if (auto found = objectsByPlanet.find(before); found != objectsByPlanet.end()) {
                found->second.erase(object);
            }
            if (after) {
                objectsByPlanet[after].insert(object);
            }
        }
    }
    FlushRemovedObjects();
}

void Game::FlushRemovedObjects()
{
    while (!removals.empty()) {
        GameObject* object = *removals.begin();
        // Every set orders by the object's serial, so the object leaves them all before it
        // is deleted; a destructor may queue more objects, which this loop deletes too.
        removals.erase(removals.begin());
        objects.erase(object);
        if (auto found = objectsByPlanet.find(object->GetNearestPlanet()); found != objectsByPlanet.end()) {
            found->second.erase(object);
        }
        delete object;
    }
}

void Game::Render()
{
    if (!loaded) {
        return;
    }
    MakeCurrent();
    // TODO(issue 19, issue 20): the camera follows the settler, the spacetruck or the house
    // by mode.
    GameCamera::BeginWorld();

    // The world's quads and strips are wound both ways; the UI draws with culling on.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glColor4ub(255, 255, 255, 255);

    World::UpdateVisibility();
    World::RenderBack();
    for (int layer = GameObject::LAYER_COUNT - 1; layer >= 0; --layer) {
        for (GameObject* object : objects) {
            if (object->GetType() == layer && !object->GetHolder() && object->IsVisible()) {
                object->Render();
            }
        }
    }
    World::RenderFront();
    GameCamera::EndWorld();

    glDisable(GL_ALPHA_TEST);
    if (culling) {
        glEnable(GL_CULL_FACE);
    }
}

void Game::HandleInput(int)
{
}

void Game::SetMode(Mode next)
{
    if (next == mode) {
        return;
    }
    if (mode == GAME_MODE_IN_SPACETRUCK) {
        ScoreStatistics::Add(KIV::Core::StringBase<char>("spacetruck_time"), Math::ToInt(modeTime), false);
    }
    mode = next;
    modeTime = 0.0f;
}

void Game::AddObject(GameObject* object)
{
    if (current && object) {
        current->objects.insert(object);
    }
}

void Game::RemoveObject(GameObject* object)
{
    if (current && object && current->objects.count(object)) {
        current->removals.insert(object);
    }
}

bool Game::GetObjectsOnPlanet(std::vector<GameObject*>& out, const Planet* planet)
{
    if (!current) {
        return false;
    }
    const auto found = current->objectsByPlanet.find(planet);
    if (found == current->objectsByPlanet.end() || found->second.empty()) {
        return false;
    }
    out.insert(out.end(), found->second.begin(), found->second.end());
    return true;
}

bool Game::GetObjectsNear(std::vector<GameObject*>& out, const Planet* planet, const Vector2<float>& point)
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

Game::Mode Game::GetMode()
{
    return current ? current->mode : GAME_MODE_ON_FOOT;
}

bool Game::IsFastForwarding()
{
    return current && current->fastForwardTime > 0.0f;
}

// TODO(issue 19): the guide's tips and status line.
void Game::ShowTip(int)
{
}

void Game::SetStatus(int)
{
}

// TODO(issue 20): the hunger overlay, the spacetruck and the child counter.
void Game::SetHungerLevel(float)
{
}

void Game::KillSettler()
{
}

void Game::EjectSettler()
{
}

void Game::OnSpacetruckDestroyed()
{
}

void Game::UpdateChildCounter()
{
}
