// The settler's home on the home planet: a base standing from the start, and a chimney and a
// deck built from the wood the settler brings. Each delivery slides its part further into
// place over three seconds; the chimney is supplied first (two pieces), then the deck (three).
// Once everything stands the chimney smokes and the guide congratulates. The house falls onto
// the planet when it is made, settles there once (upright, sunk into the ground) and then no
// longer moves. The running game asks it whether it is complete and where a child comes out.
#pragma once

#include "game/objects/GameObject.h"
#include "game/objects/ParticleSystem.h"

#include <vector>

class House : public GameObject
{
public:
    // One of the three pictures the house is drawn from.
    struct HousePart
    {
        Sprite* sprite = nullptr;  // the library's; null when it has none
        KIV::Core::Vector2<float> scale = KIV::Core::Vector2<float>(1.0f, 1.0f);  // part size / sprite size
        KIV::Core::Vector2<float> from = KIV::Core::Vector2<float>(0.0f, 0.0f);   // offset before it is built
        KIV::Core::Vector2<float> to = KIV::Core::Vector2<float>(0.0f, 0.0f);     // offset once built
        float progress = 0.0f;  // 0 to 1 (and a little beyond): how far it has slid
        float target = 0.0f;    // delivered / needed; progress follows it
        int needed = 0;
        int delivered = 0;      // drawn only once this is above 0
    };
    enum PartIndex : int
    {
        PART_BASE = 0,
        PART_CHIMNEY = 1,
        PART_DECK = 2,
    };

    static constexpr float SECONDS_PER_WOOD = 3.0f;
    static constexpr float SINK_DEPTH = 0.2f;

    House(const KIV::Core::Vector2<float>& position, const KIV::Core::Vector2<float>& size);
    ~House() override;

    void Update(float dt) override;
    void Render() override;

    bool NeedsWood() const;  // some part still lacks wood
    void AddWood();          // to the first part that lacks it; nothing once all are supplied
    bool IsComplete() const;  // every part has slid all the way
    KIV::Core::Vector2<float> GetDoorPosition();
    // The first impulse of a newborn child: up and out of the door, turned up to 22.5 degrees
    // either way at random.
    KIV::Core::Vector2<float> GetChildLaunchVelocity();

    const HousePart& GetPart(int index) const { return parts[index]; }
    // Where the part stands now, from the house's position, in world axes.
    KIV::Core::Vector2<float> GetPartOffset(int index) const;
    const ParticleSystem& GetSmoke() const { return smoke; }

private:
    std::vector<HousePart> parts;
    ParticleSystem smoke;  // from the top of the chimney
};
