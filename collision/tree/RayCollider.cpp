#include "collision/tree/RayCollider.h"

#include "collision/tree/RayTriangle.h"
#include "core/Math.h"

#include <cmath>

namespace KIV::Collision::Tree
{

namespace
{

using KIV::Core::Math;
using KIV::Core::Vector3;

// Slab exits are widened by a few rounding steps so that a ray grazing a box's face, whose
// triangle the exact test hits, is not lost to rounding in the box test.
const float EXIT_WIDENING = 1.0000008f;
const int STACK_SIZE = 128;

struct Ray
{
    float origin[3];
    float inverse[3];
    bool parallel[3];  // a zero direction component: the slab is inside or out for the whole ray
};

// The ray's entry parameter into the box, or false when it misses it within [0, limit].
bool EnterBox(const Ray& ray, const Model::Node& node, float limit, float& entry)
{
    float near = 0.0f;
    float far = limit;
    for (int a = 0; a < 3; ++a) {
        if (ray.parallel[a]) {
            if (ray.origin[a] < node.lower[a] || ray.origin[a] > node.upper[a]) {
                return false;
            }
            continue;
        }
        float t0 = (node.lower[a] - ray.origin[a]) * ray.inverse[a];
        float t1 = (node.upper[a] - ray.origin[a]) * ray.inverse[a];
        if (t0 > t1) {
            float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        near = t0 > near ? t0 : near;
        t1 *= EXIT_WIDENING;
        far = t1 < far ? t1 : far;
        if (near > far) {
            return false;
        }
    }
    entry = near;
    return true;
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
        Vector3<float> translation;
        Math::GetMatrixTranslation(translation, *world);
        Math::InverseRotateVector(origin, *world, worldOrigin - translation);
        Math::InverseRotateVector(direction, *world, worldDirection);
    }
    float length = Math::Magnitude(direction);
    if (!(length > 0.0f)) {
        return false;
    }
    float limit = maxDistance / length;  // in multiples of the direction

    Ray ray;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int a = 0; a < 3; ++a) {
        ray.origin[a] = o[a];
        ray.parallel[a] = d[a] == 0.0f;
        ray.inverse[a] = ray.parallel[a] ? 0.0f : 1.0f / d[a];
    }

    const Model::Node* nodes = model.GetNodes();
    const Model::Triangle* triangles = model.GetTriangles();
    bool pruning = closestHit && !firstContact;
    HitFace best;
    float bestT = limit;
    bool found = false;

    float entry = 0.0f;
    if (!EnterBox(ray, nodes[0], limit, entry)) {
        return false;
    }
    int stack[STACK_SIZE];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const Model::Node& node = nodes[stack[--depth]];
        if (node.triangle >= 0) {
            const Model::Triangle& triangle = triangles[node.triangle];
            float t, u, v;
            if (!IntersectTriangle(origin, direction, triangle.v0, triangle.edge1, triangle.edge2, culling, t, u, v) ||
                t > limit) {
                continue;
            }
            if (pruning) {
                // Equal distances (a shared edge) go to the lower index, as a loop over the
                // mesh in order would choose, so the answer does not depend on the tree.
                if (!found || t < bestT || (t == bestT && triangle.index < best.faceIndex)) {
                    best = HitFace{triangle.index, t, u, v};
                    bestT = t;
                    found = true;
                }
                continue;
            }
            hits.push_back(HitFace{triangle.index, t * length, u, v});
            if (firstContact) {
                return true;
            }
            continue;
        }

        float bound = pruning ? bestT : limit;
        float entryA = 0.0f;
        float entryB = 0.0f;
        bool hitA = EnterBox(ray, nodes[node.first], bound, entryA);
        bool hitB = EnterBox(ray, nodes[node.first + 1], bound, entryB);
        // Nearer child last, so it is taken first and the closest hit prunes the other.
        if (hitA && hitB) {
            bool aFirst = entryA <= entryB;
            stack[depth++] = aFirst ? node.first + 1 : node.first;
            stack[depth++] = aFirst ? node.first : node.first + 1;
        } else if (hitA) {
            stack[depth++] = node.first;
        } else if (hitB) {
            stack[depth++] = node.first + 1;
        }
    }
    if (found) {
        best.distance = bestT * length;
        hits.push_back(best);
    }
    return !hits.empty();
}

}
