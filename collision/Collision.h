// KIVCollision: triangle geometry made into collision meshes placed in the world, and ray
// queries against lists of them. The library needs no start-up; the pair below exists for
// symmetry with the other libraries and does nothing.
#pragma once

#include "collision/Export.h"

namespace KIV::Collision
{

KIV_COLLISION_API bool Initialise();  // true, always
KIV_COLLISION_API void Shutdown();

}
