// A list of collision meshes to query rays against. The list neither owns nor references its
// meshes: remove a mesh from every system before its last release. A mesh may be listed more
// than once.
#pragma once

#include "collision/Contact.h"
#include "collision/Export.h"
#include "core/Vector3.h"

#include <vector>

namespace KIV::Collision
{

class Mesh;

class KIV_COLLISION_API System
{
public:
    void AddMesh(Mesh* mesh);     // appends
    void RemoveMesh(Mesh* mesh);  // the first entry of that mesh; nothing when it is not listed

    // The first listed mesh the ray hits, with its closest front-facing hit point, at any
    // distance; the direction need not be unit length. The list order decides between meshes,
    // not the distance. On a miss the contact is left as it was.
    bool CollideRay(Contact& contact, const KIV::Core::Vector3<float>& origin,
                    const KIV::Core::Vector3<float>& direction) const;

private:
    std::vector<Mesh*> meshes;
};

}
