// Merged triangle geometry in a mesh's own space: positions and 32-bit triangle indices.
// Reference counted; the last release deletes it.
#pragma once

#include "collision/Export.h"
#include "core/ReferenceCountable.h"
#include "core/Vector3.h"

#include <vector>

namespace KIV::Collision
{

class KIV_COLLISION_API Geometry : public KIV::Core::ReferenceCountable
{
public:
    Geometry();
    Geometry(int numVertices, int numIndices);  // zero vertices and zero indices of those counts
    Geometry(const Geometry&) = delete;          // a copy would share no count and double-release
    Geometry& operator=(const Geometry&) = delete;

    int GetNumVertices() const { return static_cast<int>(vertices.size()); }
    int GetNumIndices() const { return static_cast<int>(indices.size()); }
    KIV::Core::Vector3<float>* GetVertices() { return vertices.data(); }
    const KIV::Core::Vector3<float>* GetVertices() const { return vertices.data(); }
    unsigned int* GetIndices() { return indices.data(); }
    const unsigned int* GetIndices() const { return indices.data(); }

protected:
    void OnReferenceDeactivate() override;  // deletes the geometry

private:
    std::vector<KIV::Core::Vector3<float>> vertices;
    std::vector<unsigned int> indices;
};

}
