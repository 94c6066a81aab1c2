// Skeletons: the shared definition of a joint hierarchy (names, matrices, parent indices)
// and the placed joints a mesh makes from it, each a transform that mesh parts attach to.
//
//     SkeletonDefinition* definition = new SkeletonDefinition(2);
//     definition->InitialiseJoint(0, "hip", -1, hipMatrix);
//     definition->InitialiseJoint(1, "knee", 0, kneeMatrix);
//     Skeleton* skeleton = new Skeleton(definition);     // joint 1 attached to joint 0
//
// Parent indices come from mesh files: one outside the list leaves the joint a root, and one
// that would close a loop is refused with a warning, since a loop never finishes updating.
#pragma once

#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Matrix.h"
#include "core/String.h"
#include "core/Transform.h"

#include <memory>
#include <vector>

namespace KIV::Render
{

class KIV_RENDER_API SkeletonDefinition : public ReferenceCountable
{
public:
    // The joint's matrix becomes the pivot matrix of the joint's transform in each skeleton;
    // kept as a plain matrix here, so a definition reads and writes as data.
    struct KIV_RENDER_API JointDefinition
    {
        KIV::Core::StringBase<char> name;
        KIV::Core::Matrix matrix;
        int parent = -1;                  // negative: no parent
    };

    SkeletonDefinition() = default;
    explicit SkeletonDefinition(int numJoints);   // that many unnamed root joints
    ~SkeletonDefinition() override;               // deletes the joint definitions

    SkeletonDefinition(const SkeletonDefinition&) = delete;
    SkeletonDefinition& operator=(const SkeletonDefinition&) = delete;

    // False (logged) for an index outside the joints.
    bool InitialiseJoint(int index, const KIV::Core::StringBase<char>& name, int parentIndex,
                         const KIV::Core::Matrix& matrix);
    int GetNumJoints() const { return int(joints.size()); }
    const JointDefinition* GetJoint(int index) const;   // null outside the joints

private:
    friend class MeshTypes;     // describes the joints for serialisation

    std::vector<JointDefinition*> joints;   // owned
};

class KIV_RENDER_API Skeleton : public ReferenceCountable
{
public:
    explicit Skeleton(const SkeletonDefinition* definition);   // null: no joints
    ~Skeleton() override = default;

    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    int GetNumJoints() const { return int(joints.size()); }
    KIV::Core::Transform* GetJoint(int index);                               // null outside the joints
    KIV::Core::Transform* GetJoint(const KIV::Core::StringBase<char>& name); // the first of that name, or null
    const KIV::Core::StringBase<char>& GetJointName(int index) const;

private:
    struct Joint
    {
        KIV::Core::StringBase<char> name;
        KIV::Core::Transform transform;
    };

    // Each joint has a fixed address: transforms link to one another by pointer.
    std::vector<std::unique_ptr<Joint>> joints;
};

}
