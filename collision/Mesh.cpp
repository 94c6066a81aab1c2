#include "collision/Mesh.h"

#include "core/Log.h"

namespace KIV::Collision
{

Mesh::Mesh() = default;

Mesh::~Mesh()
{
    Release();
}

bool Mesh::Initialise(MeshDefinition* newDefinition, void* newUserData)
{
    if (!newDefinition) {
        KIV::Core::Log::Message("kiv.collision", KIV::Core::Log::Error, "Collision: a mesh needs a definition.");
        return false;
    }
    // Referenced before the old one is released: re-initialising with the definition the mesh
    // already holds must not let it reach zero in between.
    newDefinition->AddReference();
    Release();
    definition = newDefinition;
    userData = newUserData;
    return true;
}

void Mesh::Release()
{
    if (definition) {
        definition->RemoveReference();
        definition = nullptr;
    }
}

void Mesh::OnReferenceDeactivate()
{
    delete this;
}

}
