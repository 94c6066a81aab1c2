#include "collision/tree/RayCollider.h"

#include <cmath>
#include <emmintrin.h>  // Required for: widening the grid steps of a wide node, lane masks
#include <utility>

namespace KIV::Collision::Tree
{

namespace
{

using KIV::Core::Vector3;

// Slab exits are widened by a few rounding steps so that a ray grazing a box's face, whose
// triangle the exact test hits, is not lost to rounding in the box test.
const float EXIT_WIDENING = 1.0000008f;
// A box counts as entered within a limit (the maximum distance, or a closest hit found so
// far) widened by a margin: a triangle's test may put it nearer than the entry into its box,
// by more than a few steps where faces lie in one plane, all hit at about the same distance
// (25 steps seen on a flat mesh), and the nearest of them must not be pruned for it. A box
// inside the margin only costs a visit.
const float LIMIT_MARGIN = 1.0001f;
// A visit pushes at most eight and takes one, on a walk no deeper than the binary tree (at
// most 48 levels plus log2 of the triangle count, below 32).
const int STACK_SIZE = 7 * (48 + 32) + 1;

struct Ray
{
    float origin[3];
    float inverse[3];
    bool negative[3];  // the ray enters each slab through its upper face
    bool parallel[3];  // a zero direction component: the slab is inside or out for the whole ray
};

// The ray's entry parameter into the box, or false when it misses it within [0, limit]. Rays
// with no zero direction component, nearly all of them, take the form without the branches.
template <bool ParallelAxes>
inline bool EnterBox(const Ray& ray, const Model::Node& node, float limit, float& entry)
{
    float near = 0.0f;
    float far = limit;
    for (int a = 0; a < 3; ++a) {
        if constexpr (ParallelAxes) {
            if (ray.parallel[a]) {
                if (ray.origin[a] < node.lower[a] || ray.origin[a] > node.upper[a]) {
                    return false;
                }
                continue;
            }
        }
        float enter = ray.negative[a] ? node.upper[a] : node.lower[a];
        float leave = ray.negative[a] ? node.lower[a] : node.upper[a];
        float t0 = (enter - ray.origin[a]) * ray.inverse[a];
        float t1 = (leave - ray.origin[a]) * ray.inverse[a];
        // Written so that a NaN (a NaN corner in the mesh) leaves the bound as it was.
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
    }
    // Widening the nearest exit widens each exit: the rounded product keeps the order of
    // what it multiplies.
    far *= EXIT_WIDENING;
    entry = near;
    return near <= far;
}

struct Query
{
    Ray ray;
    Vector3<float> origin;
    Vector3<float> direction;
    float length = 0.0f;  // of the direction
    float limit = 0.0f;   // the maximum distance, in multiples of the direction
    bool culling = true;
    bool firstContact = false;
    bool pruning = false;  // closest hit only: a hit bounds the rest of the search
};

// Four lanes, one per box of a wide node. GCC's vector types: the compiler picks the
// machine's instructions, and the arithmetic is the scalar test's, lane by lane.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// Four of a wide node's bounds on an axis, decoded from their grid steps as WideNode::Decode
// decodes one. The bytes are widened by unpacking: a plain vector conversion from bytes
// compiles to one scalar conversion a lane.
inline Float4 Decode(const Model::WideNode& node, int axis, const unsigned char* steps)
{
    int packed;
    __builtin_memcpy(&packed, steps, sizeof(packed));
    const __m128i zero = _mm_setzero_si128();
    __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
    return node.origin[axis] + Float4(_mm_cvtepi32_ps(words)) * node.scale[axis];
}

// EnterBox on four boxes of a wide node from the lane first: a lane is all ones where the ray
// enters its box within [0, limit], and entries holds each entry parameter. The boxes hold the exact ones,
// and each step of the test only grows with the box, so no ray that enters an exact box
// misses its decoded one.
template <bool ParallelAxes>
inline Int4 EnterBoxes(const Ray& ray, const Model::WideNode& node, int first, float limit, Float4& entries)
{
    Float4 near = {0.0f, 0.0f, 0.0f, 0.0f};
    Float4 far = {limit, limit, limit, limit};
    Int4 children;
    __builtin_memcpy(&children, node.child + first, sizeof(children));
    Int4 outside = children == Model::NO_CHILD;
    for (int a = 0; a < 3; ++a) {
        Float4 lower = Decode(node, a, node.lower[a] + first);
        Float4 upper = Decode(node, a, node.upper[a] + first);
        if constexpr (ParallelAxes) {
            if (ray.parallel[a]) {
                outside |= (ray.origin[a] < lower) | (ray.origin[a] > upper);
                continue;
            }
        }
        Float4 enter = ray.negative[a] ? upper : lower;
        Float4 leave = ray.negative[a] ? lower : upper;
        Float4 t0 = (enter - ray.origin[a]) * ray.inverse[a];
        Float4 t1 = (leave - ray.origin[a]) * ray.inverse[a];
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
    }
    far *= EXIT_WIDENING;  // as EnterBox widens it
    entries = near;
    return (near <= far) & ~outside;
}

// IntersectTriangle on the four lanes of a packet, each lane's arithmetic in the scalar
// test's order, so each lane gives the scalar test's bits: a lane is all ones where the ray
// hits its triangle, with t, u and v there.
__attribute__((always_inline)) inline Int4 IntersectPacket(const Query& query, const Model::TrianglePacket& packet, Float4& t, Float4& u, Float4& v)
{
    // The edges are the differences the scalar test is given, made here from the corners.
    Float4 v0[3], e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
        Float4 v1, v2;
        __builtin_memcpy(&v0[a], packet.v0[a], sizeof(Float4));
        __builtin_memcpy(&v1, packet.v1[a], sizeof(Float4));
        __builtin_memcpy(&v2, packet.v2[a], sizeof(Float4));
        e1[a] = v1 - v0[a];
        e2[a] = v2 - v0[a];
    }
    const Vector3<float>& d = query.direction;
    const Vector3<float>& o = query.origin;
    // p = direction x edge2
    Float4 px = d.y * e2[2] - d.z * e2[1];
    Float4 py = d.z * e2[0] - d.x * e2[2];
    Float4 pz = d.x * e2[1] - d.y * e2[0];
    Float4 determinant = e1[0] * px + e1[1] * py + e1[2] * pz;
    Int4 hit = query.culling ? (determinant > 0.0f) : (determinant != 0.0f);
    Float4 inverse = 1.0f / determinant;
    // s = origin - v0
    Float4 sx = o.x - v0[0];
    Float4 sy = o.y - v0[1];
    Float4 sz = o.z - v0[2];
    Float4 uu = (sx * px + sy * py + sz * pz) * inverse;
    hit &= (uu >= 0.0f) & (uu <= 1.0f);
    // q = s x edge1
    Float4 qx = sy * e1[2] - sz * e1[1];
    Float4 qy = sz * e1[0] - sx * e1[2];
    Float4 qz = sx * e1[1] - sy * e1[0];
    Float4 vv = (d.x * qx + d.y * qy + d.z * qz) * inverse;
    hit &= (vv >= 0.0f) & (uu + vv <= 1.0f);
    Float4 tt = (e2[0] * qx + e2[1] * qy + e2[2] * qz) * inverse;
    hit &= (tt >= 0.0f) & (tt <= query.limit);
    t = tt;
    u = uu;
    v = vv;
    return hit;
}

// The point of a lane's triangle at the weights u and v.
inline Vector3<float> SurfacePoint(const Model::TrianglePacket& packet, int lane, float u, float v)
{
    float w0 = 1.0f - u - v;
    float p[3];
    for (int a = 0; a < 3; ++a) {
        p[a] = w0 * packet.v0[a][lane] + u * packet.v1[a][lane] + v * packet.v2[a][lane];
    }
    return Vector3<float>(p[0], p[1], p[2]);
}

// Starts the load of what a lane leads to.
inline void Prefetch(const Model::WideNode* nodes, const Model::TrianglePacket* packets, int child)
{
    if (child >= 0) {
        __builtin_prefetch(&nodes[child]);
        __builtin_prefetch(reinterpret_cast<const char*>(&nodes[child]) + 64);
        return;
    }
    const char* line = reinterpret_cast<const char*>(&packets[~child]);
    __builtin_prefetch(line);
    __builtin_prefetch(line + 64);
    __builtin_prefetch(line + 128);
}

// Puts the larger key first.
inline void SortDown(unsigned long long& a, unsigned long long& b)
{
    unsigned long long high = a > b ? a : b;
    b = a > b ? b : a;
    a = high;
}

template <bool ParallelAxes>
void Traverse(const Query& query, const Model& model, std::vector<HitFace>& hits)
{
    const Model::WideNode* nodes = model.GetWideNodes();
    const Model::TrianglePacket* packets = model.GetPackets();
    HitFace best;
    float bestT = query.limit;
    bool found = false;
    const Model::TrianglePacket* bestPacket = nullptr;  // where the best hit's corners are
    int bestLane = 0;

    float entry = 0.0f;
    if (!EnterBox<ParallelAxes>(query.ray, model.GetNodes()[0], query.limit * LIMIT_MARGIN, entry)) {
        return;
    }
    // What is left to visit, each with the ray's entry into its box: a wide node or, as
    // ~index, a packet of triangles. Two arrays, not one of pairs: a pair written as two words and read
    // back at once as one misses store forwarding, and the entry pushed last is read back
    // straight away.
    int stack[STACK_SIZE];
    float entries[STACK_SIZE];
    int depth = 0;
    stack[depth] = model.GetNumWideNodes() > 0 ? 0 : ~0;
    entries[depth++] = entry;
    while (depth > 0) {
        --depth;
        // A hit found since this was pushed may leave its whole box out of reach.
        if (query.pruning && entries[depth] > bestT * LIMIT_MARGIN) {
            continue;
        }
        int visit = stack[depth];
        if (visit < 0) {
            const Model::TrianglePacket& packet = packets[~visit];
            Float4 t, u, v;
            Int4 hit = IntersectPacket(query, packet, t, u, v);
            for (int lane = 0; lane < Model::PACKET_SIZE; ++lane) {
                if (!hit[lane]) {
                    continue;
                }
                int index = packet.index[lane];
                if (query.pruning) {
                    // Equal distances (a shared edge) go to the lower index, as a loop over the
                    // mesh in order would choose, so the answer does not depend on the tree.
                    if (!found || t[lane] < bestT || (t[lane] == bestT && index < best.faceIndex)) {
                        best = HitFace{index, t[lane], u[lane], v[lane], {}};
                        bestT = t[lane];
                        bestPacket = &packet;
                        bestLane = lane;
                        found = true;
                    }
                    continue;
                }
                hits.push_back(HitFace{index, t[lane] * query.length, u[lane], v[lane],
                                       SurfacePoint(packet, lane, u[lane], v[lane])});
                if (query.firstContact) {
                    return;
                }
            }
            continue;
        }

        const Model::WideNode& node = nodes[visit];
        float limit = (query.pruning ? bestT : query.limit) * LIMIT_MARGIN;
        Float4 laneEntries[2];
        Int4 entered[2];
        entered[0] = EnterBoxes<ParallelAxes>(query.ray, node, 0, limit, laneEntries[0]);
        entered[1] = EnterBoxes<ParallelAxes>(query.ray, node, 4, limit, laneEntries[1]);
        // The nearest lane entered is pushed last, so it is taken next and a hit under it can
        // prune the others; those go on in lane order, which a full sort does not repay.
        int nearest = -1;
        float nearestEntry = 0.0f;
        for (int half = 0; half < 2; ++half) {
            // Most visits enter few lanes: a half with none entered is passed at once.
            if (_mm_movemask_ps(reinterpret_cast<__m128>(entered[half])) == 0) {
                continue;
            }
            for (int l = 0; l < 4; ++l) {
                if (!entered[half][l]) {
                    continue;
                }
                int lane = 4 * half + l;
                int push = lane;
                float pushEntry = laneEntries[half][l];
                if (nearest < 0 || pushEntry < nearestEntry) {
                    std::swap(push, nearest);
                    std::swap(pushEntry, nearestEntry);
                }
                if (push >= 0) {
                    Prefetch(nodes, packets, node.child[push]);
                    stack[depth] = node.child[push];
                    entries[depth++] = pushEntry;
                }
            }
        }
        if (nearest >= 0) {
            Prefetch(nodes, packets, node.child[nearest]);
            stack[depth] = node.child[nearest];
            entries[depth++] = nearestEntry;
        }
    }
    if (found) {
        best.distance = bestT * query.length;
        best.point = SurfacePoint(*bestPacket, bestLane, best.u, best.v);
        hits.push_back(best);
    }
}

// The matrix's rotation, transposed, applied to the vector: Math::InverseRotateVector's
// sums in its order, here where the query can inline them.
inline Vector3<float> InverseRotate(const KIV::Core::Matrix& m, const Vector3<float>& v)
{
    return Vector3<float>(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                          m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

}

bool RayCollider::Collide(const Vector3<float>& worldOrigin, const Vector3<float>& worldDirection, const Model& model,
                          const KIV::Core::Matrix* world)
{
    hits.clear();
    if (model.GetNumNodes() == 0) {
        return false;
    }

    Vector3<float> origin = worldOrigin;
    Vector3<float> direction = worldDirection;
    if (world) {
        // Into model space: the transposed rotation undoes the turn once the translation is off.
        const KIV::Core::Matrix& m = *world;
        origin = InverseRotate(m, worldOrigin - Vector3<float>(m[12], m[13], m[14]));
        direction = InverseRotate(m, worldDirection);
    }
    float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    float length = squared == 0.0f ? 0.0f : std::sqrt(squared);  // as Math::Magnitude gives it
    if (!(length > 0.0f)) {
        return false;
    }
    Query query;
    query.origin = origin;
    query.direction = direction;
    query.length = length;
    query.limit = maxDistance / length;
    query.culling = culling;
    query.firstContact = firstContact;
    query.pruning = closestHit && !firstContact;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    bool parallel = false;
    for (int a = 0; a < 3; ++a) {
        query.ray.origin[a] = o[a];
        query.ray.parallel[a] = d[a] == 0.0f;
        query.ray.inverse[a] = query.ray.parallel[a] ? 0.0f : 1.0f / d[a];
        query.ray.negative[a] = query.ray.inverse[a] < 0.0f;
        parallel = parallel || query.ray.parallel[a];
    }
    if (parallel) {
        Traverse<true>(query, model, hits);
    } else {
        Traverse<false>(query, model, hits);
    }
    return !hits.empty();
}

}
