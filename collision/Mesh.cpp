#include "collision/Mesh.h"

#include "core/Log.h"

namespace KIV::Collision
{

Mesh::Mesh() = default;

Mesh::~Mesh() = default;

bool Mesh::Initialise(MeshDefinition* newDefinition, void* newUserData)
{
    if (!newDefinition) {
        KIV::Core::Log::Message("kiv.collision", KIV::Core::Log::Error, "Collision: a mesh needs a definition.");
        return false;
    }
    // Reset takes the new reference before it releases the old: re-initialising with the
    // definition the mesh already holds does not let it reach zero in between.
    definition.Reset(newDefinition);
    userData = newUserData;
    return true;
}

void Mesh::OnReferenceDeactivate()
{
    delete this;
}

}
