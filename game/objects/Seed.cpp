/*
 * Moves a seed through ripening, lying loose, resting and sinking, and at the end puts new plants
 * of its species in its place. Update lets the Plant base grow first, then drives one stage
 * variable and one timer shared by the timed stages, which each start from zero. Kill can release
 * a ripening seed early into the same sequence. When the sinking time is over, the seed is removed
 * and PlantRoots spawns the new plants and counts them in the score statistics.
 */
#include "game/objects/Seed.h"

#include "game/GameContext.h"
#include "game/score/ScoreStatistics.h"
#include "game/world/Planet.h"

#include "core/Math.h"
#include "core/String.h"
#include "core/Vector3.h"

#include <algorithm>
#include <utility>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float FAST_FORWARD = 60.0f;

}

Seed::Seed(int species, int partType, float scale, Plant* parent, float attachPosition, const Quaternion& rotation)
    : Plant(species, partType, scale, parent, attachPosition, rotation)
{
    if (!parent) {
        stage = STAGE_LOOSE;
        SetPhysics(true);
    }
}

Seed::~Seed() = default;

void Seed::Update(float dt)
{
    Plant::Update(dt);
    // The base has already had the unscaled dt; the factor applies to the stage timer, so a step
    // of 0.05 s counts as 3 s.
    if (GameContext::IsFastForwarding()) {
        dt *= FAST_FORWARD;
    }
    // While the seed is not free its stage and timer stand still, and it is only kept aligned.
    if (!IsFree()) {
        AlignToPlanet();
        return;
    }

    // The stages follow one another within one update: a seed that lands passes from loose
    // to resting at once, and the sinking offset is taken before the timer moves on.
    const PlantSpecies& record = GetSpeciesRecord();
    if (stage == STAGE_RIPENING) {
        stageTimer += dt;
        if (stageTimer > record.ripenTime) {
            stageTimer = 0.0f;
            SetPhysics(true);
            SetCarryable(true);
            stage = STAGE_LOOSE;
        }
    }
    if (stage == STAGE_LOOSE) {
        AlignToPlanet();
        if (IsOnGround()) {
            stage = STAGE_RESTING;
            stageTimer = 0.0f;
        }
    }
    if (stage == STAGE_RESTING) {
        // Losing the ground discards the rest so far: after landing again the seed needs the full
        // restTime.
        if (!IsOnGround()) {
            stage = STAGE_LOOSE;
            stageTimer = 0.0f;
        } else {
            stageTimer += dt;
            if (stageTimer > record.restTime) {
                SetCarryable(false);
                stage = STAGE_SINKING;
                stageTimer = 0.0f;
            }
        }
    }
    if (stage == STAGE_SINKING) {
        // The offset runs down the seed's own axis, from zero to one seed height: with sinkTime 2,
        // timer 0.5 and height 0.4 it is -0.1.
        SetOffset(Math::Rotate(GetRotation(), Vector2<float>(0.0f, -(stageTimer / record.sinkTime) * GetSize().y)));
        stageTimer += dt;
        if (stageTimer > record.sinkTime) {
            // PlantRoots comes last and still reads this seed's position, rotation and planet, so
            // the object must outlive Remove.
            Remove();  // which also takes it out of its parent's children
            ClearParent();
            PlantRoots();
        }
    }
}

bool Seed::Interact(GameObject*, std::vector<GameObject*>*)
{
    return false;
}

bool Seed::CanInteract(GameObject*)
{
    return false;
}

void Seed::Kill(bool harvested)
{
    if (harvested) {
        Wither(true);
        SetCarryable(false);
        return;
    }
    // The same release as at the end of ripening; in later stages an unharvested kill changes
    // nothing.
    if (stage == STAGE_RIPENING) {
        stageTimer = 0.0f;
        SetPhysics(true);
        SetCarryable(true);
        stage = STAGE_LOOSE;
    }
}

float Seed::GetGrowthLimit() const
{
    return GetParent() ? GetPartRecord().attachedGrowthLimit : 1.0f;
}

std::optional<Tip> Seed::GetPickUpTip() const
{
    return TIP_PLANTING_SEEDS;
}

HintContext Seed::GetCarriedContext() const
{
    return CONTEXT_CARRYING_SEED;
}

HintContext Seed::GetPickUpContext(bool) const
{
    return CONTEXT_SEED;
}

void Seed::PlantRoots()
{
    const PlantSpecies& record = GetSpeciesRecord();
    // Both bounds are included: 2 and 4 give a remainder of 0 to 2, so 2 to 4 tries. The maximum
    // must not be below the minimum, as one less makes the divisor zero.
    const int count = record.rootsMinimum + Math::Rand() % (record.rootsMaximum - record.rootsMinimum + 1);
    const float spread = record.rootSpread;
    const Vector2<float> position = GetPosition();
    Planet* planet = GetNearestPlanet();

    // A quarter turn from the seed's up gives the line along the ground; its sign does not matter,
    // since offsets fall on both sides.
    Vector2<float> direction(0.0f, 1.0f);
    if (spread != 0.0f) {
        Quaternion along;
        Math::MultiplyQuaternions(along, GetRotation(), Math::RotationAboutZ(Math::HALF_PI));
        direction = Math::Rotate(along, Vector2<float>(0.0f, 1.0f));
    }

    const KIV::Core::String key(GetSpecies() == PlantSpecies::CROP ? ScoreKey::CROPS : ScoreKey::TREES);
    for (int i = 0; i < count; ++i) {
        Vector2<float> point = position;
        Quaternion rotation = GetRotation();
        // A seed sinks only after resting on the ground, so it always has a planet; without
        // one the root stays at the seed rather than on a surface that is not there.
        if (spread != 0.0f && planet) {
            // Spread 3 with a fraction of 0.25 gives 1.5, within -3 to 3. The shifted point leaves
            // the curved ground, so its angle is used to bring it back to the surface.
            const float along = static_cast<float>(spread - Math::RandomFraction() * 2.0 * spread);
            const float angle = planet->GetAngleOfPoint(position + direction * along);
            point = planet->GetSurfacePosition(angle);
            rotation = Math::RotationAboutZ(angle);
        }

        // The plant of the species nearest the root point decides, by its distance from the
        // seed itself; seeds and this seed never stand in the way.
        std::vector<Plant*> plants;
        GetPlantsOnPlanet(plants, planet);
        std::vector<std::pair<float, Plant*>> keyed;
        keyed.reserve(plants.size());
        for (Plant* plant : plants) {
            keyed.emplace_back(Math::SquaredMagnitude(plant->GetPosition() - point), plant);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        bool crowded = false;
        for (const auto& entry : keyed) {
            Plant* plant = entry.second;
            if (plant == this || plant->GetSpecies() != GetSpecies() || dynamic_cast<Seed*>(plant)) {
                continue;
            }
            // Both sides are squared: a rootSpacing of 4 keeps plants 2 units apart.
            crowded = Math::SquaredMagnitude(plant->GetPosition() - position) < record.rootSpacing;
            break;
        }
        // A crowded root is dropped without another try, so a seed may plant fewer than count,
        // even none.
        if (crowded) {
            continue;
        }

        Plant* root = GameContext::Spawn<Plant>(GetSpecies(), 0, 1.0f, nullptr, 0.0f, rotation);
        if (!root) {
            return;
        }
        root->SetPosition(point);
        ScoreStatistics::Add(key, 1, true);
    }
}
