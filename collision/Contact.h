// The answer of a ray query: the mesh hit and the hit point in that mesh's own space.
#pragma once

#include "core/Vector3.h"

namespace KIV::Collision
{

class Mesh;

struct Contact
{
    Mesh* mesh = nullptr;
    KIV::Core::Vector3<float> point;
};

}
