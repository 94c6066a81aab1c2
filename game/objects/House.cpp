// The house: its three parts and how wood builds them, settling on the planet, the chimney's
// smoke, the door and a newborn's launch.
#include "game/objects/House.h"

#include "game/GameContext.h"
#include "game/sprites/Sprite.h"
#include "game/sprites/SpriteLibrary.h"

#include "core/Log.h"
#include "core/Math.h"
#include "core/String.h"
#include "core/Vector3.h"

#include <string>

using KIV::Core::Math;
using KIV::Core::Quaternion;
using KIV::Core::Vector2;
using KIV::Core::Vector3;

namespace
{

// Wood drives the building: AddWood raises the delivered count and the target of the first part
// still short, Update moves each part's progress up to its target, and GetPartOffset turns that
// progress into a place when Render draws. NeedsWood goes by deliveries and IsComplete by
// progress, so the two change at different moments. The parts are pushed once, in PartIndex order,
// and delivery order, drawing order and GetPart all rely on that order.
const char* const PART_SPRITES[] = {"house_base", "house_chimney", "house_deck"};
const Vector2<float> SINK(0.0f, -House::SINK_DEPTH);
const Vector2<float> CHIMNEY_TOP(0.32f, 1.25f);
const Vector2<float> DOOR(0.0f, 0.5f);
// Counted per VELOCITY_STEP, like the velocity of an object: 0.015 along x comes to 0.9 units a
// second.
const Vector2<float> LAUNCH_VELOCITY(0.015f, 0.0075f);
const KIV::Core::Colour<unsigned char, 255> WHITE(255, 255, 255, 255);

House::HousePart MakePart(const char* sprite, const Vector2<float>& size, const Vector2<float>& from, const Vector2<float>& to,
                          float progress, int needed, int delivered)
{
    House::HousePart part;
    part.sprite = SpriteLibrary::Get(KIV::Core::String(sprite));
    if (part.sprite) {
        const Vector2<float> texels = part.sprite->GetSize();
        // Scales the picture to the part's size whatever its resolution: a width of 0.445 from 89
        // texels gives 0.005. Without a sprite the scale stays 1.
        part.scale = Vector2<float>(size.x / texels.x, size.y / texels.y);
    }
    part.from = from;
    part.to = to;
    part.progress = progress;
    // With the target equal to the progress the part is at rest until AddWood raises the target.
    part.target = progress;
    part.needed = needed;
    part.delivered = delivered;
    return part;
}

}

House::House(const Vector2<float>& position, const Vector2<float>& size) : GameObject(position, size, TYPE_HOUSE)
{
    SetPhysics(true);
    // Supplied 10 of 10 at progress 1, so the base takes no wood, does not slide and is drawn at
    // once.
    parts.push_back(MakePart(PART_SPRITES[PART_BASE], size, Vector2<float>(0.0f, 0.0f), Vector2<float>(0.0f, 0.0f), 1.0f, 10, 10));
    parts.push_back(MakePart(PART_SPRITES[PART_CHIMNEY], Vector2<float>(0.1611f, 0.6444f), Vector2<float>(0.1f, 0.32f),
                             Vector2<float>(0.27734375f, 0.759765625f), 0.0f, 2, 0));
    parts.push_back(MakePart(PART_SPRITES[PART_DECK], Vector2<float>(0.445f, 0.445f), Vector2<float>(0.445f, -0.22f),
                             Vector2<float>(0.445f, 0.0f), 0.0f, 3, 0));
    // A missing picture costs its part's drawing, never a crash.
    std::string missing;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].sprite) {
            missing += missing.empty() ? PART_SPRITES[i] : std::string(", ") + PART_SPRITES[i];
        }
    }
    if (!missing.empty()) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "House: no sprite for %s; those parts are not drawn.", missing.c_str());
    }

    // Half a puff a second living 7.5 seconds. The rate stays 0 until SetIntensity, so an
    // unfinished house does not smoke.
    smoke.Initialise(0.5f, 7.5f);
    smoke.SetSizes(0.02f, 0.15f);
    smoke.SetSpeedRange(0.1f, 0.1f);
    smoke.SetSpread(0.01f);
    smoke.SetColours(ParticleSystem::Colour(128, 128, 128, 255), ParticleSystem::Colour(152, 152, 152, 255),
                     ParticleSystem::Colour(128, 128, 128, 0), 4.0f);
    smoke.SetAngleSpread(0.4f);
    // Has to follow SetSpeedRange, which puts the speed back to its slow end; here both ends are
    // 0.1.
    smoke.SetSpeed(1.0f);
}

House::~House() = default;

void House::Update(float dt)
{
    GameObject::Update(dt);

    // Settling happens once: with physics off the house never touches the ground again.
    if (IsOnGround() && HasPhysics()) {
        SetPhysics(false);
        AlignToPlanet();
        // Read after AlignToPlanet, so that sinking and smoke both follow the upright direction.
        const Quaternion rotation = GetRotation();
        SetPosition(GetPosition() + Math::Rotate(rotation, SINK));
        smoke.SetOrientation(rotation);
        // The position is fetched again because the house has just sunk; CHIMNEY_TOP counts from
        // the sunken origin.
        smoke.SetPosition(GetPosition() + Math::Rotate(rotation, CHIMNEY_TOP));
    }

    for (HousePart& part : parts) {
        if (part.progress < part.target) {
            // The chimney needs 2 pieces and gains 1/6 a second, so one piece (target 0.5) takes
            // three seconds; two brought together take six. The last step may pass the target
            // slightly.
            part.progress += dt / (SECONDS_PER_WOOD * static_cast<float>(part.needed));
            // The tip appears once: targets end at 1, so after completion no part is below its
            // target and this branch is not entered again.
            if (IsComplete()) {
                GameContext::ShowTip(TIP_HOME_COMPLETE);
            }
        }
    }

    if (IsComplete()) {
        smoke.SetIntensity(1.0f);
    }
    smoke.Update(dt);
}

void House::Render()
{
    smoke.Render();
    // Last to first, so the base covers the bottom of the chimney and the back of the deck.
    for (int i = static_cast<int>(parts.size()) - 1; i >= 0; --i) {
        const HousePart& part = parts[static_cast<size_t>(i)];
        // A part without wood stays hidden; the chimney appears with its first piece, still at its
        // starting offset.
        if (part.delivered > 0 && part.sprite) {
            part.sprite->Draw(GetPosition() + GetPartOffset(i), GetRotation(), part.scale, WHITE, Sprite::ANCHOR_BASE);
        }
    }
}

bool House::NeedsWood() const
{
    for (const HousePart& part : parts) {
        // Counts pieces handed over, not progress, so the answer turns false while the last part
        // is still sliding.
        if (part.delivered < part.needed) {
            return true;
        }
    }
    return false;
}

void House::AddWood()
{
    for (HousePart& part : parts) {
        if (part.delivered < part.needed) {
            ++part.delivered;
            // The deck's three deliveries give 1/3, 2/3 and exactly 1, which IsComplete needs to
            // be reachable.
            part.target = static_cast<float>(part.delivered) / static_cast<float>(part.needed);
            return;
        }
    }
}

bool House::IsComplete() const
{
    for (const HousePart& part : parts) {
        if (part.progress < 1.0f) {
            return false;
        }
    }
    return true;
}

Vector2<float> House::GetDoorPosition()
{
    return GetPosition() + Math::Rotate(GetRotation(), DOOR);
}

Vector2<float> House::GetChildLaunchVelocity()
{
    const float u = static_cast<float>(Math::RandomFraction());
    Quaternion turn;
    // A draw of 0 turns by +22.5 degrees, 0.5 not at all, and a draw near 1 by almost -22.5.
    Math::ConstructQuaternion(turn, 0.0f, 0.0f, 0.3926991f - u * 0.7853982f);
    Quaternion rotation;
    Math::MultiplyQuaternions(rotation, GetRotation(), turn);
    return Math::Rotate(rotation, LAUNCH_VELOCITY);
}

// Worked out from the progress when drawn, not kept from the last update: a house that is
// never updated (the menus' backdrop) draws its supplied parts where they start, not hidden
// behind the base at its origin.
Vector2<float> House::GetPartOffset(int index) const
{
    const HousePart& part = parts[static_cast<size_t>(index)];
    // At progress 0.5 the chimney is halfway, at about (0.189, 0.540), before the turn into world
    // axes.
    return Math::Rotate(GetRotation(), part.from * (1.0f - part.progress) + part.to * part.progress);
}
