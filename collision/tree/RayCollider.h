// Casts a ray against a model's tree. Set up once per query and reused over several models:
// closest hit (the nearest face only), first contact (stop at any face), back-face culling
// and a maximum distance. Without closest hit or first contact every face crossed is
// reported. The model may be placed by a world matrix, which is inverted as a rotation and
// a translation: a scaled placement gives wrong answers.
#pragma once

#include "collision/Export.h"
#include "collision/tree/Model.h"
#include "core/Matrix.h"
#include "core/Vector3.h"

#include <vector>

namespace KIV::Collision::Tree
{

struct HitFace
{
    int faceIndex = -1;     // the triangle's index in the mesh
    float distance = 0.0f;  // from the origin to the hit point
    float u = 0.0f;         // barycentric weight of the triangle's second corner
    float v = 0.0f;         // of its third corner
    // The hit point in the model's space: the corners weighted by 1 - u - v, u and v, summed
    // in corner order, as MeshDefinition::CalculateSurfacePoint gives it.
    KIV::Core::Vector3<float> point;
};

class KIV_COLLISION_API RayCollider
{
public:
    void SetFirstContact(bool enabled) { firstContact = enabled; }
    void SetClosestHit(bool enabled) { closestHit = enabled; }
    void SetCulling(bool enabled) { culling = enabled; }
    void SetMaxDistance(float distance) { maxDistance = distance; }

    // Replaces the hits of the last query; true when a face was hit. The direction need not
    // be unit length; a zero direction hits nothing. Null world means the model's own space.
    bool Collide(const KIV::Core::Vector3<float>& origin, const KIV::Core::Vector3<float>& direction,
                 const Model& model, const KIV::Core::Matrix* world = nullptr);

    const std::vector<HitFace>& GetHits() const { return hits; }

    // Queries test a wide node's eight boxes at once where the processor has AVX2, else as
    // two tests of four; both give the same hits, bit for bit. Off makes every query take the
    // tests of four (the tests compare the two); on goes back to what the processor allows.
    static void UseEightLaneBoxTest(bool enabled);

private:
    bool firstContact = false;
    bool closestHit = false;
    bool culling = true;
    float maxDistance = 3.4028235e38f;
    std::vector<HitFace> hits;
};

}
