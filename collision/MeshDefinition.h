// The shared shape of collision meshes: one merged triangle set with its AABB tree. Made
// with one reference, initialised once, then referenced by every Mesh placing it; the last
// release deletes it, with its tree, and releases its geometry.
#pragma once

#include "collision/Export.h"
#include "collision/Geometry.h"
#include "collision/RawGeometry.h"
#include "core/Reference.h"
#include "core/ReferenceCountable.h"
#include "core/Vector3.h"

#include <memory>

namespace KIV::Collision
{

namespace Tree
{
class MeshInterface;
class Model;
}

class KIV_COLLISION_API MeshDefinition : public KIV::Core::ReferenceCountable
{
public:
    MeshDefinition();
    ~MeshDefinition() override;
    MeshDefinition(const MeshDefinition&) = delete;
    MeshDefinition& operator=(const MeshDefinition&) = delete;

    // Merges the parts (indices offset past the vertices of earlier parts) and builds the
    // tree. Parts come from mesh files: counts, strides and every index are checked, and a
    // bad part fails the whole definition with a log line.
    bool Initialise(const RawGeometry* parts, int count);
    // Builds the tree over the geometry and takes a reference to it; false for indices that
    // do not make whole triangles of its vertices, or when already initialised.
    bool Initialise(Geometry* geometry);

    const Tree::Model* GetModel() const { return model.get(); }  // null until initialised
    const Geometry* GetGeometry() const { return geometry.Get(); }

    // out = w0 V0 + w1 V1 + w2 V2 over the triangle's corners, in mesh space; false for a
    // triangle the geometry does not have.
    bool CalculateSurfacePoint(KIV::Core::Vector3<float>& out, int triangle, float w0, float w1, float w2) const;

protected:
    void OnReferenceDeactivate() override;  // deletes the definition

private:
    KIV::Core::Reference<Geometry> geometry;
    std::unique_ptr<Tree::Model> model;
    std::unique_ptr<Tree::MeshInterface> meshInterface;
};

}
