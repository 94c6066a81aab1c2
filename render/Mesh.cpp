/*
 * Turns a shared mesh definition into a placed instance and queues its parts for drawing.
 * Initialise makes one part per part definition and hangs it from a skeleton joint or from the
 * mesh, so moving either moves the part. Render walks the parts; each brings its world transform
 * up to date and passes it to its definition, which does the queuing. The mesh holds references to
 * its parts, while the transform tree links them separately, so a part is detached from its parent
 * before the mesh lets go of it.
 */
#include "render/Mesh.h"

#include "render/MeshDefinition.h"
#include "render/Skeleton.h"

#include "core/Reference.h"

namespace KIV::Render
{

MeshPart::~MeshPart() = default;

bool MeshPart::Initialise(MeshPartDefinition* newDefinition)
{
    definition.Reset(newDefinition);
    return true;
}

bool MeshPart::Render()
{
    if (definition == nullptr) {
        return true;
    }
    UpdateWorldTransform();
    return definition->Render(GetWorldTransform());
}

// Left to themselves, the members would be destroyed in reverse order of declaration, the skeleton
// before the parts attached to its joints.
Mesh::~Mesh()
{
    Release();
}

void Mesh::Release()
{
    // Parts first: their transforms hang from the skeleton's joints.
    for (const KIV::Core::Reference<MeshPart>& part : parts) {
        if (KIV::Core::Transform* parent = part->GetParentTransform()) {
            parent->DetachTransform(part.Get());
        }
    }
    parts.clear();
    skeleton.reset();
    definition.Reset();
}

// A null definition still empties the mesh before false is returned. Parts added through
// AddMeshPart are dropped too.
bool Mesh::Initialise(MeshDefinition* newDefinition)
{
    KIV::Core::Reference<MeshDefinition> held(newDefinition);  // before the release: it may be the one held
    Release();
    if (!held) {
        return false;
    }
    definition = std::move(held);
    if (const SkeletonDefinition* skeletonDefinition = definition->GetSkeleton()) {
        skeleton = std::make_unique<Skeleton>(skeletonDefinition);
    }
    const int joints = skeleton ? skeleton->GetNumJoints() : 0;
    for (int i = 0; i < definition->GetNumParts(); ++i) {
        MeshPartDefinition* partDefinition = definition->GetPart(i);
        auto* part = new MeshPart();
        part->Initialise(partDefinition);
        parts.push_back(KIV::Core::AdoptReference(part));   // the mesh keeps the creating reference
        const int joint = partDefinition->GetJointIndex();
        // With three joints, indices 0 to 2 attach to a joint; -1, 3 or any index without a
        // skeleton attaches to the mesh.
        if (joint >= 0 && joint < joints) {
            skeleton->GetJoint(joint)->AttachTransform(part);
        } else {
            AttachTransform(part);
        }
    }
    return true;
}

// Builds before touching the mesh, so a raw definition that fails leaves the mesh as it was.
bool Mesh::Initialise(RawMeshDefinition* raw)
{
    KIV::Core::Reference<MeshDefinition> built = KIV::Core::AdoptReference(new MeshDefinition());
    if (!built->Initialise(raw, false)) {
        return false;
    }
    return Initialise(built.Get());
}

void Mesh::AddMeshPart(MeshPart* part)
{
    if (part == nullptr) {
        return;
    }
    parts.emplace_back(part);
    AttachTransform(part);
}

MeshPart* Mesh::GetMeshPart(int index) const
{
    return index >= 0 && index < int(parts.size()) ? parts[size_t(index)].Get() : nullptr;
}

void Mesh::Render()
{
    // The index advances only past a part that is kept. If part 1 of three fails, part 2 moves
    // down to index 1 and is rendered next.
    for (size_t i = 0; i < parts.size();) {
        MeshPart* part = parts[i].Get();
        if (part->Render()) {
            ++i;
            continue;
        }
        if (KIV::Core::Transform* parent = part->GetParentTransform()) {
            // Detached first, since the erase may drop the last reference to the part.
            parent->DetachTransform(part);
        }
        parts.erase(parts.begin() + std::ptrdiff_t(i));
    }
}

}
