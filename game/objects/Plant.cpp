/*
 * Runs plant parts through growing, following and dying, with the parts linked as a tree. Update
 * drives it: Grow raises growth and calls AddChildren for the rules it crosses, a new child takes
 * its place from the parent's GetAttachPoint, and Follow repeats that until the part is settled.
 * Harvest requests climb to the root, while Kill runs the other way, down through the children.
 * Sizes, grow times and rules are read from the shared PlantSpecies table at each use, so that
 * table must stay filled while plants exist.
 */
#include "game/objects/Plant.h"

#include "game/GameContext.h"
#include "game/objects/Items.h"
#include "game/objects/Seed.h"
#include "game/score/ScoreStatistics.h"
#include "game/sprites/Sprite.h"

#include "core/Assert.h"
#include "core/Colour.h"
#include "core/Math.h"
#include "core/String.h"
#include "core/Vector3.h"

#include <algorithm>
#include <cmath>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

constexpr float FAST_FORWARD = 60.0f;      // growth speed-up while the game's start-up runs
constexpr float NEAR_ATTACH = 0.1f;        // children this close along the parent spread their angles
constexpr int ANGLE_PASSES = 10;

// Takes plain indices because the constructor calls it for the base class, before the plant's own
// species and partType are set and GetPartRecord could work.
const PlantPartType& PartOf(int species, int partType)
{
    KIV_ASSERT(species >= 0 && species < PlantSpecies::COUNT, "Plant: no such species");
    KIV_ASSERT(PlantSpecies::species[species].parts, "Plant: PlantSpecies::Initialise must run before plants exist");
    KIV_ASSERT(partType >= 0 && partType < PlantSpecies::species[species].partCount, "Plant: no such part type");
    return PlantSpecies::species[species].parts[partType];
}

// A child starts at its place on the parent rather than at the origin, the home planet's
// centre: a part killed before its first update then falls from where it grows.
Vector2<float> StartPosition(Plant* parent, float attachPosition)
{
    return parent ? parent->GetAttachPoint(attachPosition) : Vector2<float>(0.0f, 0.0f);
}

}

Plant::Plant(int species, int partType, float scale, Plant* parent, float attachPosition, const Quaternion& rotation)
    : GameObject(StartPosition(parent, attachPosition), PartOf(species, partType).size, PlantSpecies::species[species].objectType),
      species(species), partType(partType), parent(parent), depth(parent ? parent->depth + 1 : 0),
      attachPosition(attachPosition), relativeRotation(rotation), scale(PartOf(species, partType).fixedScale ? 1.0f : scale)
{
    if (!parent) {
        const PlantSpecies& record = GetSpeciesRecord();
        lifetime = Math::RandomRange(record.lifetimeMinimum, record.lifetimeMaximum);
    }
    // A hanging part gets its rotation from AlignToPlanet in Follow instead, so its relative
    // rotation is not applied here.
    if (!GetPartRecord().hangs) {
        SetLocalRotation(GetAccumulatedRotation());
    }
}

Plant::~Plant() = default;

void Plant::Update(float dt)
{
    // The base class gets the real time step; only the growth, ageing and fading below are sped
    // up.
    GameObject::Update(dt);
    if (GameContext::IsFastForwarding()) {
        dt *= FAST_FORWARD;
    }
    if (!IsFree()) {
        return;
    }

    if (dying) {
        deathTimer += dt;
        if (deathTimer > GetSpeciesRecord().deathFade) {
            Remove();
        }
        return;
    }

    // Growth comes before following, so the last Follow before a part settles places it by its
    // final length.
    if (growth < 1.0f) {
        Grow(dt);
    }
    if (!settled) {
        Follow();
    }
    if (!parent) {
        age += dt;
        if (age >= lifetime) {
            Kill(false);
        }
    }
}

// A rule fires in the step where growth passes its threshold: with a threshold of 0.5, a step from
// 0.49 to 0.51 fires it and the next, from 0.51, does not. The range is closed at the top, so a
// threshold of 1 fires when growth is capped at exactly 1. One long step can cross several
// thresholds and fires each of those rules.
void Plant::Grow(float dt)
{
    const PlantSpecies& record = GetSpeciesRecord();
    const float previous = growth;
    growth = std::min(1.0f, growth + dt / GetPartRecord().growTime);
    growth = std::min(growth, GetGrowthLimit());
    // The conditions are tested in this order so that the probability draw is taken
    // only by rules that pass all the others.
    for (int i = 0; i < record.ruleCount; ++i) {
        const PlantGrowthRule& rule = record.rules[i];
        if (rule.parentPart != partType) {
            continue;
        }
        if (!(rule.minimumParentScale <= scale && scale <= rule.maximumParentScale)) {
            continue;
        }
        if (!(previous < rule.growthThreshold && rule.growthThreshold <= growth)) {
            continue;
        }
        // A depth limit of -1 means no limit; the root has depth 0.
        if (rule.minimumDepth != -1 && depth < rule.minimumDepth) {
            continue;
        }
        if (rule.maximumDepth != -1 && depth > rule.maximumDepth) {
            continue;
        }
        if (Math::RandomFraction() > rule.probability) {
            continue;
        }
        AddChildren(i);
    }
}

// Only the direct parent's growth is checked, so settling relies on a part finishing after its
// parent. In the tree table a branch sprouts no earlier than half way through its parent's 30
// seconds and needs 30 of its own, so the parent is done first. A root only sets its rotation
// here; its position is left to others.
void Plant::Follow()
{
    const PlantPartType& part = GetPartRecord();
    if (parent) {
        const bool parentGrown = parent->growth >= 1.0f;
        SetPosition(parent->GetAttachPoint(attachPosition));
        if (part.hangs) {
            AlignToPlanet();
            // The sprite is anchored at its base, so the base is lowered by the current length to
            // keep the top at the attach point. The drop grows with the part, which is why a
            // hanging part also waits for its own full growth before it settles.
            const Vector2<float> drop = Math::Rotate(GetRotation(), Vector2<float>(0.0f, -part.size.y * scale * growth));
            SetPosition(GetPosition() + drop);
            settled = parentGrown && growth >= 1.0f;
        } else {
            settled = parentGrown;
        }
    } else {
        settled = true;
    }
    if (!part.hangs) {
        SetLocalRotation(GetAccumulatedRotation());
    }
}

void Plant::Render()
{
    const PlantPartType& part = GetPartRecord();
    if (!part.sprite) {
        return;
    }
    KIV::Core::Colour<unsigned char, 255> colour = part.colour;
    colour.alpha = GetDrawAlpha();
    // One factor from the width scales both axes, so the drawn height comes from the sprite's
    // proportions. Children attach by size.y, so size must keep the sprite's proportions or they
    // would sprout away from the drawn tip.
    const float size = growth * scale * part.size.x / part.sprite->GetSize().x;
    part.sprite->Draw(GetPosition() + offset, GetLocalRotation(), Vector2<float>(size, size), colour, Sprite::ANCHOR_BASE);
}

unsigned char Plant::GetDrawAlpha() const
{
    if (!dying) {
        return GetPartRecord().colour.alpha;
    }
    // The fade starts from 255 whatever alpha the part has; with a fade of 1.5 seconds, a timer at
    // 0.75 gives about half.
    const float fade = GetSpeciesRecord().deathFade;
    // Clamped, so a timer past the fade never wraps round to opaque.
    return static_cast<unsigned char>(std::clamp(Math::ToInt((fade - deathTimer) / fade * 255.0f), 0, 255));
}

bool Plant::Interact(GameObject* user, std::vector<GameObject*>* products)
{
    if (parent) {
        return parent->Interact(user, products);
    }
    if (!CanInteract(user)) {
        return false;
    }
    Kill(true);

    const PlantSpecies& record = GetSpeciesRecord();
    int yield = 0;
    // A living root is younger than its lifetime, so share lies between 0 and 1. A tree cut at age
    // 120 with a lifetime of 180 has a share of 90 / 150 = 0.6 and yields 5 × 0.6 + 1 = 4 wood;
    // one no older than matureAge yields nothing but is killed all the same.
    if (age > record.matureAge) {
        const float share = (age - record.matureAge) / (lifetime - record.matureAge);
        yield = std::min(record.maximumYield, Math::ToInt(record.maximumYield * share) + 1);
    }
    const Vector2<float> position = GetPosition();
    for (int i = 0; i < yield; ++i) {
        GameObject* item = nullptr;
        if (species == PlantSpecies::CROP) {
            item = GameContext::Spawn<Wheat>(position);
        } else {
            item = GameContext::Spawn<Wood>(position);
        }
        if (products && item) {
            products->push_back(item);
        }
    }
    return true;
}

bool Plant::CanInteract(GameObject* user)
{
    return parent ? parent->CanInteract(user) : !dying;
}

HintContext Plant::GetInteractContext() const
{
    return species == PlantSpecies::CROP ? CONTEXT_WHEAT_PLANT : CONTEXT_TREE;
}

bool Plant::IsFodder() const
{
    return species == PlantSpecies::CROP;
}

bool Plant::Graze(GameObject* cow)
{
    // The harvest is eaten on the spot: its wheat never lies on the ground.
    std::vector<GameObject*> harvest;
    // This kills the plant even when it is too young to yield, in which case the result is false.
    Interact(cow, &harvest);
    for (GameObject* product : harvest) {
        product->Remove();
    }
    return !harvest.empty();
}

void Plant::OnRemoved()
{
    if (parent) {
        parent->RemoveChild(this);
    }
    for (Plant* child : children) {
        child->ClearParent();
    }
}

// Only the root touches the score, so a plant of many parts is counted off once. Children are
// reached through their own virtual Kill, which lets a derived part react in its own way.
void Plant::Kill(bool harvested)
{
    if (!parent) {
        ScoreStatistics::DecrementCurrent(species == PlantSpecies::CROP ? ScoreKey::CROPS : ScoreKey::TREES);
    }
    Wither(harvested);
}

float Plant::GetGrowthLimit() const
{
    return 1.0f;
}

void Plant::Wither(bool harvested)
{
    dying = true;
    // A part in someone's hands stays there: letting go of it switches its physics on.
    if (!GetHolder()) {
        SetPhysics(true);
    }
    for (Plant* child : children) {
        child->Kill(harvested);
    }
}

void Plant::SetOffset(const Vector2<float>& value)
{
    offset = value;
}

// Follows the present links, so it falls to 0 once the parent is cleared, while the depth field
// keeps its value from construction.
int Plant::GetDepth() const
{
    int count = 0;
    for (const Plant* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        ++count;
    }
    return count;
}

void Plant::RemoveChild(Plant* child)
{
    const auto found = std::find(children.begin(), children.end(), child);
    if (found != children.end()) {
        children.erase(found);
    }
}

Quaternion Plant::GetAccumulatedRotation() const
{
    if (!parent) {
        return relativeRotation;
    }
    Quaternion accumulated;
    Math::MultiplyQuaternions(accumulated, parent->GetAccumulatedRotation(), relativeRotation);
    return accumulated;
}

// Rebuilds the whole chain from the root's position and the current growth of each ancestor, not
// from the parent's stored position, so the result does not depend on which part updated first.
// For a root of length 0.8, scale 1 and growth 0.5, fraction 0.95 lies 0.38 from its base.
Vector2<float> Plant::GetAttachPoint(float fraction)
{
    const Vector2<float> base = parent ? parent->GetAttachPoint(attachPosition) : GetPosition();
    const float length = GetPartRecord().size.y * scale * growth;
    return base + Math::Rotate(GetAccumulatedRotation(), Vector2<float>(0.0f, length * fraction));
}

void Plant::AddChildren(int rule)
{
    const PlantSpecies& record = GetSpeciesRecord();
    KIV_ASSERT(rule >= 0 && rule < record.ruleCount, "Plant: no such growth rule");
    if (rule < 0 || rule >= record.ruleCount) {
        return;
    }
    const PlantGrowthRule& r = record.rules[rule];
    // The largest draw gives one too many, hence the cap: for 1 to 3 children, a draw of 32767
    // makes spread 3 and 1 + 3 is cut to 3.
    const int spread = Math::ToInt(static_cast<float>((r.mostChildren - r.fewestChildren + 1) * Math::Rand() / 32767.0));
    const int count = std::min(r.mostChildren, r.fewestChildren + spread);
    const bool seeds = record.parts[r.childPart].isSeed;
    for (int i = 0; i < count; ++i) {
        // Scales multiply down the tree, so each generation shrinks until the rules' parent scale
        // limits stop it.
        const float childScale = Math::RandomRange(r.childScaleMinimum, r.childScaleMaximum) * scale;
        const float attach = Math::RandomRange(r.attachMinimum, r.attachMaximum);
        const float angle = ChooseAngle(rule, attach);
        Quaternion rotation;
        Math::ConstructQuaternion(rotation, 0.0f, 0.0f, angle);
        Plant* child = nullptr;
        if (seeds) {
            child = GameContext::Spawn<Seed>(species, r.childPart, childScale, this, attach, rotation);
        } else {
            child = GameContext::Spawn<Plant>(species, r.childPart, childScale, this, attach, rotation);
        }
        if (child) {
            children.push_back(child);
        }
    }
}

// Too close means within half the rule's range, so a rule with equal limits keeps its first draw.
// The slots are shared by all rules of this part. When the passes run out, the last draw is kept
// even if it is still close.
float Plant::ChooseAngle(int rule, float attach)
{
    const PlantGrowthRule& r = GetSpeciesRecord().rules[rule];
    const float halfRange = (r.angleMaximum - r.angleMinimum) * 0.5f;
    float angle = RandomAngle(rule);
    // Each pass checks the slots only up to the first one the angle keeps clear of, so a
    // new angle is not checked against the slots after it: the spreading is loose.
    bool retry = true;
    for (int pass = 0; pass < ANGLE_PASSES && retry; ++pass) {
        for (const ChildSlot& slot : childSlots) {
            retry = false;
            if (std::fabs(attach - slot.attachPosition) < NEAR_ATTACH) {
                float d = std::fabs(angle - slot.angle);
                // Measures the short way round: 3.0 and -3.0 differ by 6.0, which becomes about
                // 0.28.
                if (d > Math::PI) {
                    d = Math::TWO_PI - d;
                }
                if (d < halfRange) {
                    retry = true;
                    angle = RandomAngle(rule);
                }
            }
            if (!retry) {
                break;
            }
        }
    }
    childSlots.push_back(ChildSlot{angle, attach});
    return angle;
}

float Plant::RandomAngle(int rule)
{
    const PlantGrowthRule& r = GetSpeciesRecord().rules[rule];
    const float angle = Math::RandomRange(r.angleMinimum, r.angleMaximum);
    return Math::Rand() % 2 == 0 ? -angle : angle;
}

bool GetPlantsOnPlanet(std::vector<Plant*>& out, const Planet* planet)
{
    std::vector<GameObject*> objects;
    if (!GameContext::GetObjectsOnPlanet(objects, planet)) {
        return false;
    }
    // Tells only of this call's finds; entries already in the list do not count.
    bool found = false;
    for (GameObject* object : objects) {
        if (auto* plant = dynamic_cast<Plant*>(object)) {
            out.push_back(plant);
            found = true;
        }
    }
    return found;
}
