// An axis-aligned bounding-box tree over a mesh, one triangle per leaf, boxes kept as plain
// floats. Splits follow the surface-area heuristic over centroids binned on each axis, each
// side weighed by the packets of four its triangles fill, falling back to halving at the
// median where that heuristic finds no split. The
// triangles' corners are copied into leaf order ("remapped"), so that a query finds the hit
// triangle's corners beside its test and need not read the mesh again; each triangle keeps
// its index in the mesh, which is what queries report. Rays walk an eight-wide view of the
// same tree: each of its nodes holds the boxes of up to eight descendants of a binary node,
// found by opening the largest inner one until there are eight, so that one visit tests
// eight boxes (at once with AVX2, else four at a time). A subtree of up to four triangles is
// not opened: it is one lane leading to a packet of its triangles, side by side, tested at
// once. The wide nodes keep their boxes on a byte grid over the node's own box, each rounded
// outward, so that a node is two cache lines: a ray enters every box it entered before, and a
// little more.
#pragma once

#include "collision/Export.h"
#include "collision/tree/MeshInterface.h"
#include "core/Vector3.h"

#include <cstddef>
#include <new>
#include <vector>

namespace KIV::Collision::Tree
{

// Storage on 64-byte lines, so that reading a wide node reads two whole lines.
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

class KIV_COLLISION_API Model
{
public:
    struct Node
    {
        float lower[3] = {0.0f, 0.0f, 0.0f};
        float upper[3] = {0.0f, 0.0f, 0.0f};
        int first = 0;      // inner node: index of the first of its two children, side by side
        int triangle = -1;  // leaf: slot in the leaf-ordered triangles; -1 for an inner node
    };

    static constexpr int NO_CHILD = -2147483647 - 1;

    static constexpr int WIDTH = 8;  // lanes of a wide node

    // Eight boxes side by side, one lane each, with what each lane leads to: a wide node
    // (>= 0), as ~index a packet of triangles, or NO_CHILD for an unused lane. A box's bound
    // is origin + step * scale on each axis, the step a byte: lower bounds rounded down and
    // upper bounds up, so each box holds the lane's subtree. An axis whose bounds are not
    // all finite has a NaN origin and scale: its bounds are NaN and let every ray through.
    struct alignas(64) WideNode
    {
        float origin[3] = {0.0f, 0.0f, 0.0f};
        float scale[3] = {0.0f, 0.0f, 0.0f};
        unsigned char lower[3][WIDTH] = {};
        unsigned char upper[3][WIDTH] = {};
        int child[WIDTH] = {NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD, NO_CHILD};

        float GetLower(int axis, int lane) const { return Decode(axis, lower[axis][lane]); }
        float GetUpper(int axis, int lane) const { return Decode(axis, upper[axis][lane]); }
        // The rays' collider computes the same sum, four lanes at a time.
        float Decode(int axis, unsigned char step) const { return origin[axis] + static_cast<float>(step) * scale[axis]; }
    };
    static_assert(sizeof(WideNode) == 128, "a wide node is two cache lines");

    // Up to four triangles of consecutive leaf slots, side by side as the triangle records
    // hold them, one lane each. An unused lane has three equal corners, which no ray hits.
    struct alignas(64) TrianglePacket
    {
        float v0[3][4] = {};
        float v1[3][4] = {};
        float v2[3][4] = {};
        int index[4] = {};  // each triangle's index in the mesh
        int first = 0;  // the leaf slot of lane 0
        int count = 0;  // lanes in use
    };
    static constexpr int PACKET_SIZE = 4;

    struct Triangle
    {
        KIV::Core::Vector3<float> v0;  // the corners as the mesh gives them
        KIV::Core::Vector3<float> v1;
        KIV::Core::Vector3<float> v2;
        int index = 0;                 // the triangle's index in the mesh
    };

    // Builds the tree over the mesh's current arrays; false (and an empty model) when the
    // mesh has arrays missing or indices beyond its vertices. A mesh without triangles gives
    // an empty tree that no ray hits. The model keeps a pointer to the mesh interface.
    bool Build(const MeshInterface& mesh);

    const MeshInterface* GetMeshInterface() const { return mesh; }
    int GetNumNodes() const { return static_cast<int>(nodes.size()); }
    int GetNumTriangles() const { return static_cast<int>(triangles.size()); }
    const Node* GetNodes() const { return nodes.data(); }  // the root is node 0
    const Triangle* GetTriangles() const { return triangles.data(); }
    // The root is wide node 0; none when the tree has at most four triangles (its root is
    // then packet 0) or none.
    int GetNumWideNodes() const { return static_cast<int>(wideNodes.size()); }
    const WideNode* GetWideNodes() const { return wideNodes.data(); }
    int GetNumPackets() const { return static_cast<int>(packets.size()); }
    const TrianglePacket* GetPackets() const { return packets.data(); }

private:
    const MeshInterface* mesh = nullptr;
    std::vector<Node> nodes;
    std::vector<WideNode, LineAllocator<WideNode>> wideNodes;
    std::vector<TrianglePacket, LineAllocator<TrianglePacket>> packets;
    std::vector<Triangle> triangles;
};

}
