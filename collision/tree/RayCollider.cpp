#include "collision/tree/RayCollider.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>  // Required for: widening the grid steps of a wide node, lane masks
#include <immintrin.h>  // Required for: the eight-lane box test on machines with AVX2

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
// A visit leaves at most seven lanes waiting and goes on into one, on a walk no deeper than
// the binary tree (at most 48 levels plus log2 of the triangle count, below 32).
const int STACK_SIZE = 7 * (48 + 32) + 1;

struct Ray
{
    float origin[3];
    float inverse[3];
    bool negative[3];  // the ray enters each slab through its upper face
    bool parallel[3];  // a zero direction component: the slab is inside or out for the whole ray
    // Where in a wide node the steps of the faces the ray enters and leaves through lie, on
    // each axis: a wide node's bounds are read from there without a branch on the direction.
    int enterSteps[3];
    int leaveSteps[3];
};

// The lane's eight steps of the face at the given offset in the wide node.
inline const unsigned char* Steps(const Model::WideNode& node, int offset)
{
    return reinterpret_cast<const unsigned char*>(&node) + offset;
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

// For every x86-64 machine: the eight boxes as two tests of four.
namespace Baseline
{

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
        if constexpr (ParallelAxes) {
            if (ray.parallel[a]) {
                Float4 lower = Decode(node, a, node.lower[a] + first);
                Float4 upper = Decode(node, a, node.upper[a] + first);
                outside |= (ray.origin[a] < lower) | (ray.origin[a] > upper);
                continue;
            }
        }
        Float4 enter = Decode(node, a, Steps(node, ray.enterSteps[a]) + first);
        Float4 leave = Decode(node, a, Steps(node, ray.leaveSteps[a]) + first);
        Float4 t0 = (enter - ray.origin[a]) * ray.inverse[a];
        Float4 t1 = (leave - ray.origin[a]) * ray.inverse[a];
        near = t0 > near ? t0 : near;
        far = t1 < far ? t1 : far;
    }
    far *= EXIT_WIDENING;  // as EnterBox widens it
    entries = near;
    return (near <= far) & ~outside;
}

template <bool ParallelAxes>
inline unsigned EnterLanes(const Ray& ray, const Model::WideNode& node, float limit, float (&entries)[Model::WIDTH])
{
    Float4 halves[2];
    Int4 low = EnterBoxes<ParallelAxes>(ray, node, 0, limit, halves[0]);
    Int4 high = EnterBoxes<ParallelAxes>(ray, node, 4, limit, halves[1]);
    __builtin_memcpy(entries, halves, sizeof(entries));
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(low))) |
           static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(high))) << 4;
}

#define KIV_RAY_WALK_TARGET
#include "collision/tree/RayWalk.h"
#undef KIV_RAY_WALK_TARGET

}

// For machines with AVX2 (nearly every x86-64 processor since 2015): the eight boxes in one
// test, the baseline's sums lane by lane (products and sums apart, as everywhere here: the
// build keeps them from being fused).
namespace AVX2
{

#define KIV_RAY_WALK_TARGET __attribute__((target("avx2")))

// Eight bounds on an axis from their grid steps, as WideNode::Decode decodes one.
KIV_RAY_WALK_TARGET inline __m256 Decode(__m256 origin, __m256 scale, const unsigned char* steps)
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps));
    return _mm256_add_ps(origin, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale));
}

template <bool ParallelAxes>
KIV_RAY_WALK_TARGET inline unsigned EnterLanes(const Ray& ray, const Model::WideNode& node, float limit,
                                               float (&entries)[Model::WIDTH])
{
    __m256 near = _mm256_setzero_ps();
    __m256 far = _mm256_set1_ps(limit);
    __m256i children = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(node.child));
    __m256 outside = _mm256_castsi256_ps(_mm256_cmpeq_epi32(children, _mm256_set1_epi32(Model::NO_CHILD)));
    for (int a = 0; a < 3; ++a) {
        const __m256 origin = _mm256_set1_ps(node.origin[a]);
        const __m256 scale = _mm256_set1_ps(node.scale[a]);
        const __m256 from = _mm256_set1_ps(ray.origin[a]);
        if constexpr (ParallelAxes) {
            if (ray.parallel[a]) {
                const __m256 lower = Decode(origin, scale, node.lower[a]);
                const __m256 upper = Decode(origin, scale, node.upper[a]);
                outside = _mm256_or_ps(outside, _mm256_or_ps(_mm256_cmp_ps(from, lower, _CMP_LT_OQ),
                                                             _mm256_cmp_ps(from, upper, _CMP_GT_OQ)));
                continue;
            }
        }
        const __m256 enter = Decode(origin, scale, Steps(node, ray.enterSteps[a]));
        const __m256 leave = Decode(origin, scale, Steps(node, ray.leaveSteps[a]));
        const __m256 inverse = _mm256_set1_ps(ray.inverse[a]);
        // The maximum and minimum keep the bound as it was where the other side is a NaN, as
        // the baseline's selects do.
        near = _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(enter, from), inverse), near);
        far = _mm256_min_ps(_mm256_mul_ps(_mm256_sub_ps(leave, from), inverse), far);
    }
    far = _mm256_mul_ps(far, _mm256_set1_ps(EXIT_WIDENING));
    _mm256_storeu_ps(entries, near);
    return static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_andnot_ps(outside, _mm256_cmp_ps(near, far, _CMP_LE_OQ))));
}

#include "collision/tree/RayWalk.h"
#undef KIV_RAY_WALK_TARGET

}

bool HasAVX2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

std::atomic<bool> eightLanes{true};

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
        const int lower = static_cast<int>(offsetof(Model::WideNode, lower)) + a * Model::WIDTH;
        const int upper = static_cast<int>(offsetof(Model::WideNode, upper)) + a * Model::WIDTH;
        query.ray.enterSteps[a] = query.ray.negative[a] ? upper : lower;
        query.ray.leaveSteps[a] = query.ray.negative[a] ? lower : upper;
        parallel = parallel || query.ray.parallel[a];
    }
    if (eightLanes.load(std::memory_order_relaxed) && HasAVX2()) {
        parallel ? AVX2::Traverse<true>(query, model, hits) : AVX2::Traverse<false>(query, model, hits);
    } else {
        parallel ? Baseline::Traverse<true>(query, model, hits) : Baseline::Traverse<false>(query, model, hits);
    }
    return !hits.empty();
}

void RayCollider::UseEightLaneBoxTest(bool enabled)
{
    eightLanes.store(enabled, std::memory_order_relaxed);
}

}
