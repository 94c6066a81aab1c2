// The fence post: upright where it was built, without physics, never carried.
#include "game/objects/Fence.h"

#include "core/String.h"

Fence::Fence(const KIV::Core::Vector2<float>& position)
    : GameObject(position, KIV::Core::Vector2<float>(0.125f, 0.5f), TYPE_FENCE)
{
    AlignToPlanet();
    SetSprite(KIV::Core::String("fence"));
}

Fence::~Fence() = default;
