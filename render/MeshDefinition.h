// Mesh definitions: the drawable parts of a model (geometry conditioned for a shader, a
// material, the joint the part hangs from) and its skeleton, built from raw mesh data and
// shared by every mesh placed from it (render/Mesh.h). Loaded as resources from mesh XML
// (render/MeshTypes.cpp), a definition also carries a collision mesh.
//
//     Reference<MeshDefinition> definition =
//         AdoptReference(ResourceManager::GetResource<MeshDefinition>(URL("data/rock.xml")));
//     Mesh* rock = new Mesh();
//     rock->Initialise(definition.Get());   // the mesh holds its own
//
// A part whose shader is not registered (or its effect not loaded) yet keeps its raw data and
// builds itself at its first render once the shader is there. Main thread only; building and
// drawing need the renderer's GL context.
#pragma once

#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Matrix.h"
#include "core/Reference.h"
#include "system/Resource.h"
#include "system/ResourceLoader.h"

#include <vector>

namespace KIV::Collision
{
class MeshDefinition;
}

namespace KIV::Render
{

class Geometry;
class Material;
class RawMeshDefinition;
class RawMeshPartDefinition;
class Shader;
class SkeletonDefinition;

class KIV_RENDER_API MeshPartDefinition : public ReferenceCountable
{
public:
    MeshPartDefinition();
    ~MeshPartDefinition() override;   // releases everything held

    MeshPartDefinition(const MeshPartDefinition&) = delete;
    MeshPartDefinition& operator=(const MeshPartDefinition&) = delete;

    // Builds the part now when its shader is registered and loaded; otherwise keeps the raw
    // part for later and succeeds. False (logged) for a part without vertices, with indices
    // outside its vertices, or whose material or geometry cannot be built.
    bool Initialise(RawMeshPartDefinition* raw);
    int GetJointIndex() const { return jointIndex; }

    // Queues the part on its shader's layer under the matrix. A pending part builds itself
    // first when its shader has appeared, and draws nothing (true) while it has not; false
    // when building fails.
    bool Render(const KIV::Core::Matrix& matrix);

    bool IsPending() const { return pending != nullptr; }
    Shader* GetShader() const { return shader.Get(); }
    Geometry* GetGeometry() const { return geometry.Get(); }
    Material* GetMaterial() const { return material.Get(); }

private:
    void Release();
    bool Build(RawMeshPartDefinition* raw);

    int jointIndex = -1;
    KIV::Core::Reference<Shader> shader;
    KIV::Core::Reference<Geometry> geometry;
    KIV::Core::Reference<Material> material;
    KIV::Core::Reference<RawMeshPartDefinition> pending;  // kept until the shader is there
};

class KIV_RENDER_API MeshDefinition : public KIV::System::Resource
{
public:
    MeshDefinition();
    ~MeshDefinition() override;   // releases everything held

    MeshDefinition(const MeshDefinition&) = delete;
    MeshDefinition& operator=(const MeshDefinition&) = delete;

    // One part definition per raw part, and the collision mesh when asked for. False when a
    // part fails, leaving the definition empty.
    bool Initialise(RawMeshDefinition* raw, bool withCollision);
    bool Initialise(MeshPartDefinition* part);   // holds that one part; false for null

    SkeletonDefinition* GetSkeleton() const { return skeleton.Get(); }
    int GetNumParts() const { return int(parts.size()); }
    MeshPartDefinition* GetPart(int index) const;   // null outside the parts
    KIV::Collision::MeshDefinition* GetCollisionMeshDefinition() const { return collision.Get(); }

private:
    void Release();

    KIV::Core::Reference<SkeletonDefinition> skeleton;              // may be null
    std::vector<KIV::Core::Reference<MeshPartDefinition>> parts;
    KIV::Core::Reference<KIV::Collision::MeshDefinition> collision;  // may be null
};

// Reads mesh XML (a RawMeshDefinition through KIVSerial) into a MeshDefinition with its
// collision mesh. Accepts any stream: mesh files have no signature.
class KIV_RENDER_API MeshDefinitionLoader : public KIV::System::ResourceLoader
{
public:
    MeshDefinitionLoader();
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;
};

}
