// A collision mesh: a shared MeshDefinition placed in the world by its own transform, with
// an opaque pointer for its owner. Reference counted; the last release deletes it. Collision
// meshes must not be scaled: queries undo their placement as a rotation and a translation.
#pragma once

#include "collision/Export.h"
#include "collision/MeshDefinition.h"
#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/Transform.h"

namespace KIV::Collision
{

class KIV_COLLISION_API Mesh : public KIV::Core::Transform, public KIV::Core::ReferenceCountable
{
public:
    Mesh();  // identity placement, no definition, no user data
    ~Mesh() override;
    Mesh(const Mesh&) = delete;  // a mesh is shared by reference, never copied
    Mesh& operator=(const Mesh&) = delete;

    // Takes a reference to the definition (dropping the one held before) and keeps the user
    // data; false, changing nothing, for a null definition.
    bool Initialise(MeshDefinition* definition, void* userData);

    MeshDefinition* GetDefinition() const { return definition.Get(); }
    void SetUserData(void* data) { userData = data; }
    void* GetUserData() const { return userData; }

protected:
    void OnReferenceDeactivate() override;  // deletes the mesh

private:
    void* userData = nullptr;
    KIV::Core::Reference<MeshDefinition> definition;
};

}
