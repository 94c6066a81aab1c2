// The tree's view of a triangle mesh: a triangle count, a vertex count and borrowed index
// and vertex arrays, packed (three 32-bit indices per triangle, three floats per vertex).
// The arrays stay the owner's and must outlive every model built over them.
#pragma once

#include "collision/Export.h"
#include "core/Vector3.h"

namespace KIV::Collision::Tree
{

class KIV_COLLISION_API MeshInterface
{
public:
    MeshInterface(int triangleCount, int vertexCount);

    void SetPointers(const unsigned int* indices, const KIV::Core::Vector3<float>* vertices);

    int GetNumTriangles() const { return triangleCount; }
    int GetNumVertices() const { return vertexCount; }
    const unsigned int* GetIndices() const { return indices; }
    const KIV::Core::Vector3<float>* GetVertices() const { return vertices; }

    // True when the arrays are set (or nothing is counted) and every index names a vertex.
    bool IsValid() const;

    void GetTriangle(int triangle, KIV::Core::Vector3<float>& v0, KIV::Core::Vector3<float>& v1,
                     KIV::Core::Vector3<float>& v2) const;

private:
    int triangleCount = 0;
    int vertexCount = 0;
    const unsigned int* indices = nullptr;
    const KIV::Core::Vector3<float>* vertices = nullptr;
};

}
