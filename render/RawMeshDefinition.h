// Raw mesh data as files carry it: parts of vertex records and indices, each naming the
// shader that draws it and the joint it hangs from, and an optional skeleton definition.
// A mesh definition (render/MeshDefinition.h) is built from it; it can also be written as
// Wavefront OBJ text and turned into a collision mesh.
//
//     Reference<RawMeshPartDefinition> part = AdoptReference(new RawMeshPartDefinition(3, PRIMITIVE_TRIANGLES, 3));
//     part->GetIndices().GetIndices() = {0, 1, 2};
//     Reference<RawMeshDefinition> raw = AdoptReference(new RawMeshDefinition());
//     raw->AddMeshPart(part.Get(), -1);   // the definition adds its own reference
//     raw->WriteOBJ(stream);
//
// Indices come from files and are checked against the part's vertex count wherever they
// are used (IsValid); a part that fails the check is written and built nowhere.
#pragma once

#include "render/Export.h"
#include "render/RawMesh.h"
#include "render/ReferenceCountable.h"
#include "render/Skeleton.h"

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/String.h"

#include <vector>

namespace KIV::Collision
{
class MeshDefinition;
}

namespace KIV::Render
{
class RawMaterial;
class Shader;
}

namespace KIV::Render
{

class KIV_RENDER_API RawMeshPartDefinition : public ReferenceCountable
{
public:
    RawMeshPartDefinition();
    // That many default vertices and zero indices.
    RawMeshPartDefinition(int vertexCount, PrimitiveType type, int indexCount);
    ~RawMeshPartDefinition() override;   // releases the material

    RawMeshPartDefinition(const RawMeshPartDefinition&) = delete;
    RawMeshPartDefinition& operator=(const RawMeshPartDefinition&) = delete;

    void SetJointIndex(int index) { jointIndex = index; }
    int GetJointIndex() const { return jointIndex; }
    void SetShader(const KIV::Core::StringBase<char>& name) { shader = name; }
    const KIV::Core::StringBase<char>& GetShaderName() const { return shader; }
    Shader* GetShader() const;   // the registered shader of the part's name; null when none

    std::vector<RawVertex>& GetVertices() { return vertices; }
    const std::vector<RawVertex>& GetVertices() const { return vertices; }
    RawIndexList& GetIndices() { return indices; }
    const RawIndexList& GetIndices() const { return indices; }
    RawMaterial* GetMaterial() const { return material.Get(); }   // never null

    // True when every index names one of the vertices and a triangle list has whole
    // triangles; otherwise false, with the first bad index logged.
    bool IsValid() const;

    // "g _<id>", the vertices as v/vt/vn lines, then one face per three indices with
    // references relative to the vertices just written. False (logged, nothing written) for
    // a part that is not valid.
    bool WriteOBJ(KIV::Core::Stream* stream) const;
    bool AppendOBJ(KIV::Core::StringBase<char>& text) const;   // the same text, appended

private:
    friend class MeshTypes;     // describes the members for serialisation

    int jointIndex = -1;
    KIV::Core::StringBase<char> shader;
    std::vector<RawVertex> vertices;
    RawIndexList indices;
    KIV::Core::Reference<RawMaterial> material;   // made with the part
};

class KIV_RENDER_API RawMeshDefinition : public ReferenceCountable
{
public:
    RawMeshDefinition() = default;
    ~RawMeshDefinition() override;   // releases the parts and the skeleton

    RawMeshDefinition(const RawMeshDefinition&) = delete;
    RawMeshDefinition& operator=(const RawMeshDefinition&) = delete;

    void SetSkeleton(SkeletonDefinition* skeleton);   // references the new, releases the old
    SkeletonDefinition* GetSkeleton() const;          // null when there is none

    // Sets the part's joint index, appends it and adds a reference.
    void AddMeshPart(RawMeshPartDefinition* part, int jointIndex);
    int GetNumMeshParts() const { return int(parts.size()); }
    RawMeshPartDefinition* GetMeshPart(int index) const;   // null outside the parts

    // Every part in order, "\n" between parts. False (logged, nothing written) when a part
    // is not valid.
    bool WriteOBJ(KIV::Core::Stream* stream) const;

    // A new collision mesh over every part's positions (stride 240), owned by the caller
    // (its one reference); null (logged) when a part is not valid or the mesh cannot be built.
    KIV::Collision::MeshDefinition* GenerateCollisionMeshDefinition() const;

private:
    friend class MeshTypes;     // describes the members for serialisation

    // At most one entry: kept as a list so files carry the skeleton as an optional element.
    std::vector<KIV::Core::Reference<SkeletonDefinition>> skeleton;
    std::vector<KIV::Core::Reference<RawMeshPartDefinition>> parts;
};

}
