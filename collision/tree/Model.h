// An axis-aligned bounding-box tree over a mesh, one triangle per leaf, boxes kept as plain
// floats (not quantized). Splits follow the surface-area heuristic over binned centroids,
// falling back to halving at the median where that heuristic finds no split. The triangles
// are copied into leaf order ("remapped") with their edges precomputed for the ray test;
// each keeps its index in the mesh, which is what queries report.
#pragma once

#include "collision/Export.h"
#include "collision/tree/MeshInterface.h"
#include "core/Vector3.h"

#include <cstddef>
#include <new>
#include <vector>

namespace KIV::Collision::Tree
{

class KIV_COLLISION_API Model
{
public:
    struct alignas(32) Node
    {
        float lower[3] = {0.0f, 0.0f, 0.0f};
        float upper[3] = {0.0f, 0.0f, 0.0f};
        int first = 0;      // inner node: index of the first of its two children, side by side
        int triangle = -1;  // leaf: slot in the leaf-ordered triangles; -1 for an inner node
    };

    struct Triangle
    {
        KIV::Core::Vector3<float> v0;
        KIV::Core::Vector3<float> edge1;  // v1 - v0
        KIV::Core::Vector3<float> edge2;  // v2 - v0
        int index = 0;                    // the triangle's index in the mesh
    };

    // Builds the tree over the mesh's current arrays; false (and an empty model) when the
    // mesh has arrays missing or indices beyond its vertices. A mesh without triangles gives
    // an empty tree that no ray hits. The model keeps a pointer to the mesh interface.
    bool Build(const MeshInterface& mesh);

    const MeshInterface* GetMeshInterface() const { return mesh; }
    int GetNumNodes() const { return nodes.empty() ? 0 : static_cast<int>(nodes.size()) - 1; }
    int GetNumTriangles() const { return static_cast<int>(triangles.size()); }
    const Node* GetNodes() const { return nodes.empty() ? nullptr : nodes.data() + 1; }  // the root is node 0
    const Triangle* GetTriangles() const { return triangles.data(); }

private:
    // Storage on 64-byte lines. The root sits in the second slot, after one unused node, so
    // that every pair of children shares one line and a step down the tree reads one line.
    template <typename T>
    struct LineAllocator
    {
        using value_type = T;
        LineAllocator() = default;
        template <typename U>
        LineAllocator(const LineAllocator<U>&) {}
        T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(64))); }
        void deallocate(T* pointer, std::size_t) { ::operator delete(pointer, std::align_val_t(64)); }
        bool operator==(const LineAllocator&) const { return true; }
    };

    const MeshInterface* mesh = nullptr;
    std::vector<Node, LineAllocator<Node>> nodes;
    std::vector<Triangle> triangles;
};

}
