// Plants and seeds on the headless game: the species tables filled by the game fixture
// (without sprites, so nothing draws), a demonstration loaded for its one grassland planet
// of radius 2 at the origin, and a step that updates only the test's own objects, each by
// the game's own step of its update pass (so they enter the game's objects by planet, which
// plants search, as in play), in the registry's order, then deletes what left. The scene's
// own objects stand still, so the generator's values go to the test's objects alone: a test
// seeds it and expects what the values of that seed make, worked out by hand.
//
//     TEST_F(PlantTest, ...) { Plant* root = MakeRoot(PlantSpecies::TREE, 0.0f); Step(15.0f); ... }
#pragma once

#include "game/objects/GameObject.h"
#include "game/objects/Plant.h"
#include "game/objects/PlantSpecies.h"
#include "game/objects/Seed.h"
#include "game/tests/GameWorldFixture.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace RELPRSTTesting
{

class PlantFixture : public GameWorldFixture
{
protected:
    void SetUp() override
    {
        GameWorldFixture::SetUp();  // which fills the species tables
        LoadGame(true);
        home = World::GetPlanet(0);
        MarkBaseline();
    }

    // A played game in place of the demonstration: the galaxy, its home planet's objects and
    // a second of start-up fast-forward. The game's own pass updates it (Frame, Run).
    void LoadPlayedGame()
    {
        game.reset();
        LoadGame(false);
        home = game->GetHomePlanet();
        MarkBaseline();
    }

    // From now on Step updates only objects made after this call.
    void MarkBaseline()
    {
        const auto& objects = game->GetObjects();
        baseline = objects.empty() ? 0 : (*objects.rbegin())->GetSerial();
    }

    // One update of the test's objects by the game's pass's own step: in creation order, new
    // objects in the same pass, then the flush.
    void Step(float dt)
    {
        for (GameObject* object : game->GetObjects()) {
            if (object->GetSerial() > baseline) {
                game->UpdateObject(object, dt);
            }
        }
        game->FlushRemovedObjects();
    }

    void StepFor(float seconds, float dt = FRAME)
    {
        for (int frames = static_cast<int>(seconds / dt + 0.5f); frames > 0; --frames) {
            Step(dt);
        }
    }

    // Steps frame by frame until the condition holds, at most the given time; the time taken.
    float StepUntil(const std::function<bool()>& done, float limit)
    {
        float elapsed = 0.0f;
        while (!done() && elapsed < limit) {
            Step(FRAME);
            elapsed += FRAME;
        }
        return elapsed;
    }

    // By serial, which a deleted object's address, reused, would not give.
    bool IsRegistered(std::uint64_t serial) const
    {
        for (const GameObject* registered : game->GetObjects()) {
            if (registered->GetSerial() == serial) {
                return true;
            }
        }
        return false;
    }

    // The test's objects made after the given serial, in creation order.
    template <typename T>
    std::vector<T*> MadeAfter(std::uint64_t serial) const
    {
        std::vector<T*> found;
        for (GameObject* object : game->GetObjects()) {
            if (object->GetSerial() > serial) {
                if (auto* typed = dynamic_cast<T*>(object)) {
                    found.push_back(typed);
                }
            }
        }
        return found;
    }

    std::uint64_t LastSerial() const
    {
        const auto& objects = game->GetObjects();
        return objects.empty() ? 0 : (*objects.rbegin())->GetSerial();
    }

    // A root of part 0 standing on the planet at the angle, turned upright there.
    Plant* MakeRoot(int species, float angle, float scale = 1.0f)
    {
        auto* root = Game::Spawn<Plant>(species, 0, scale, nullptr, 0.0f, AboutZ(angle));
        root->PlaceOnPlanet(home, angle);
        return root;
    }

    // Seeds whose next values are known, worked out once by hand from the generator's rule
    // (state = state x 214013 + 2531011, the value is bits 16 to 30 of the new state).
    static constexpr unsigned FIRST_DRAW_0 = 20057;      // 0, 7834, 4845
    static constexpr unsigned FIRST_DRAW_32767 = 30091;  // 32767, 17856, 12981

    static KIV::Core::Quaternion AboutZ(float angle)
    {
        return KIV::Core::Math::RotationAboutZ(angle);
    }

    static KIV::Core::Vector2<float> Rotate(float angle, const KIV::Core::Vector2<float>& v)
    {
        return KIV::Core::Math::Rotate(KIV::Core::Math::RotationAboutZ(angle), v);
    }

    static void ExpectNear(const KIV::Core::Vector2<float>& actual, const KIV::Core::Vector2<float>& expected,
                           float tolerance = 1e-5f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
    }

    static void ExpectRotation(const KIV::Core::Quaternion& actual, float angle)
    {
        const KIV::Core::Quaternion expected = AboutZ(angle);
        // q and -q are the same turn.
        const float sign = actual.w * expected.w + actual.z * expected.z < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(actual.z * sign, expected.z, 1e-5f);
        EXPECT_NEAR(actual.w * sign, expected.w, 1e-5f);
        EXPECT_NEAR(actual.x, 0.0f, 1e-6f);
        EXPECT_NEAR(actual.y, 0.0f, 1e-6f);
    }

    Planet* home = nullptr;
    std::uint64_t baseline = 0;
};

}
