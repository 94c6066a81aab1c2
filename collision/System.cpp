#include "collision/System.h"

#include "collision/Mesh.h"
#include "collision/tree/RayCollider.h"

#include <algorithm>

namespace KIV::Collision
{

void System::AddMesh(Mesh* mesh)
{
    meshes.push_back(mesh);
}

void System::RemoveMesh(Mesh* mesh)
{
    auto found = std::find(meshes.begin(), meshes.end(), mesh);
    if (found != meshes.end()) {
        meshes.erase(found);
    }
}

bool System::CollideRay(Contact& contact, const KIV::Core::Vector3<float>& origin,
                        const KIV::Core::Vector3<float>& direction) const
{
    // One collider per thread, kept: its hit list keeps its room from query to query. The
    // library is loaded with the program, so its thread storage is reached directly.
    __attribute__((tls_model("initial-exec"))) thread_local Tree::RayCollider collider;
    collider.SetFirstContact(false);
    collider.SetClosestHit(true);
    collider.SetCulling(true);
    collider.SetMaxDistance(3.4028235e38f);

    for (Mesh* mesh : meshes) {
        if (!mesh) {
            continue;
        }
        const KIV::Core::Matrix& world = mesh->GetWorldTransform();  // brought up to date
        const MeshDefinition* definition = mesh->GetDefinition();
        if (!definition || !definition->GetModel()) {
            continue;
        }
        if (!collider.Collide(origin, direction, *definition->GetModel(), &world)) {
            continue;
        }
        // The collider weighs the hit triangle's corners as the definition's surface point
        // does, from its own copy beside the triangle's test rather than the mesh's arrays.
        contact.mesh = mesh;
        contact.point = collider.GetHits().front().point;
        return true;
    }
    return false;
}

}
