/*
 * Finds a triangle's corners by following its three indices into the vertex array. Counts come at
 * construction and arrays later, so Model::Build calls IsValid before GetTriangle, which checks
 * nothing itself.
 */
#include "collision/tree/MeshInterface.h"

namespace KIV::Collision::Tree
{

MeshInterface::MeshInterface(int triangleCount, int vertexCount)
    : triangleCount(triangleCount < 0 ? 0 : triangleCount), vertexCount(vertexCount < 0 ? 0 : vertexCount)
{
}

void MeshInterface::SetPointers(const unsigned int* newIndices, const KIV::Core::Vector3<float>* newVertices)
{
    indices = newIndices;
    vertices = newVertices;
}

bool MeshInterface::IsValid() const
{
    if (triangleCount > 0 && (!indices || !vertices)) {
        return false;
    }
    // Widened first: from 715,827,883 triangles on, the product exceeds a 32-bit int.
    long long indexCount = 3LL * triangleCount;
    for (long long i = 0; i < indexCount; ++i) {
        // The constructor's clamp keeps a negative count from becoming a huge limit here.
        if (indices[i] >= static_cast<unsigned int>(vertexCount)) {
            return false;
        }
    }
    return true;
}

void MeshInterface::GetTriangle(int triangle, KIV::Core::Vector3<float>& v0, KIV::Core::Vector3<float>& v1,
                                KIV::Core::Vector3<float>& v2) const
{
    // Triangle 2 starts at index 6.
    const unsigned int* corner = indices + 3LL * triangle;
    v0 = vertices[corner[0]];
    v1 = vertices[corner[1]];
    v2 = vertices[corner[2]];
}

}
