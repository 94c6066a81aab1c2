// Meshes: placed instances of a mesh definition. A mesh is a transform with one part per
// defined part, each part's transform attached to the joint of the mesh's skeleton it names
// or to the mesh itself; rendering queues the parts on their shaders' layers.
//
//     Mesh* mesh = new Mesh();
//     mesh->Initialise(definition);          // holds its own reference to the definition
//     mesh->SetPosition(Vector3<float>(0, 0, -5));
//     mesh->Render();                        // drawn when the camera's frame ends
//
// Everything but the transforms is shared with the definition. Main thread only.
#pragma once

#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Reference.h"
#include "core/Transform.h"

#include <memory>
#include <vector>

namespace KIV::Render
{

class MeshDefinition;
class MeshPartDefinition;
class RawMeshDefinition;
class Skeleton;

class KIV_RENDER_API MeshPart : public ReferenceCountable, public KIV::Core::Transform
{
public:
    MeshPart() = default;
    ~MeshPart() override;   // releases the definition

    MeshPart(const MeshPart&) = delete;
    MeshPart& operator=(const MeshPart&) = delete;

    bool Initialise(MeshPartDefinition* definition);   // releases the old one, holds the new; true
    MeshPartDefinition* GetDefinition() const { return definition.Get(); }

    // Queues the part under its world transform; true without a definition. False when the
    // definition fails to build.
    bool Render();

private:
    KIV::Core::Reference<MeshPartDefinition> definition;
};

class KIV_RENDER_API Mesh : public ReferenceCountable, public KIV::Core::Transform
{
public:
    Mesh() = default;
    ~Mesh() override;   // releases the parts, the skeleton and the definition

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // One part per part definition; a skeleton when the definition has one. False for null.
    bool Initialise(MeshDefinition* definition);
    // Through a new definition without a collision mesh; false when the definition fails.
    bool Initialise(RawMeshDefinition* raw);

    void AddMeshPart(MeshPart* part);   // adds a reference and attaches the part to the mesh
    int GetNumMeshParts() const { return int(parts.size()); }
    MeshPart* GetMeshPart(int index) const;   // null outside the parts
    Skeleton* GetSkeleton() const { return skeleton.get(); }
    MeshDefinition* GetDefinition() const { return definition.Get(); }

    // Renders each part; a part that fails is released and removed.
    void Render();

private:
    void Release();

    std::vector<KIV::Core::Reference<MeshPart>> parts;
    std::unique_ptr<Skeleton> skeleton;  // owned
    KIV::Core::Reference<MeshDefinition> definition;
};

}
