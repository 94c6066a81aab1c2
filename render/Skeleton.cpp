// Skeleton definitions and the joint hierarchies made from them.
#include "render/Skeleton.h"

#include "core/Log.h"

namespace KIV::Render
{

// Each joint is allocated separately and keeps its defaults, including parent -1, until
// InitialiseJoint fills it in. A count of zero or less makes an empty definition.
SkeletonDefinition::SkeletonDefinition(int numJoints)
{
    for (int i = 0; i < numJoints; ++i) {
        joints.push_back(new JointDefinition());
    }
}

SkeletonDefinition::~SkeletonDefinition()
{
    for (JointDefinition* joint : joints) {
        delete joint;
    }
}

// Only the index being set is checked. The parent index is stored as given, even when it lies
// outside the list; the Skeleton constructor judges it when it makes the links.
bool SkeletonDefinition::InitialiseJoint(int index, const KIV::Core::StringBase<char>& name, int parentIndex,
                                         const KIV::Core::Matrix& matrix)
{
    if (index < 0 || index >= int(joints.size())) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Skeleton definition: joint %d set, but there are %d joints", index,
                                int(joints.size()));
        return false;
    }
    JointDefinition& joint = *joints[size_t(index)];
    joint.name = name;
    joint.matrix = matrix;
    joint.parent = parentIndex;
    return true;
}

const SkeletonDefinition::JointDefinition* SkeletonDefinition::GetJoint(int index) const
{
    return index >= 0 && index < int(joints.size()) ? joints[size_t(index)] : nullptr;
}

// Works in two passes: the first copies names and matrices into new joints, the second links them.
// The definition is only read here and no pointer to it is kept.
Skeleton::Skeleton(const SkeletonDefinition* definition)
{
    const int count = definition ? definition->GetNumJoints() : 0;
    for (int i = 0; i < count; ++i) {
        const SkeletonDefinition::JointDefinition* source = definition->GetJoint(i);
        auto joint = std::make_unique<Joint>();
        joint->name = source->name;
        joint->transform.SetPivotMatrix(source->matrix);
        joints.push_back(std::move(joint));
    }
    // Every joint exists before the links are made: a parent may come later in the list.
    for (int i = 0; i < count; ++i) {
        const int parent = definition->GetJoint(i)->parent;
        // Covers both the usual -1 and an index past the end; either way the joint stays a root.
        if (parent < 0 || parent >= count) {
            continue;
        }
        KIV::Core::Transform* child = &joints[size_t(i)]->transform;
        KIV::Core::Transform* above = &joints[size_t(parent)]->transform;
        bool loop = false;
        // Climbs from the proposed parent to its root. Links made so far hold no loop, so the
        // climb ends. If joint 0 names 1 and joint 1 names 0, the first link is made; for joint 1
        // the climb goes 0, then 1, and meets the child. A joint naming itself is caught at the
        // first step.
        for (const KIV::Core::Transform* node = above; node; node = node->GetParentTransform()) {
            if (node == child) {
                loop = true;
                break;
            }
        }
        if (loop) {
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Warning,
                                    "Skeleton: joint %d cannot have joint %d as parent, which would close a loop; "
                                    "left without a parent", i, parent);
            continue;
        }
        above->AttachTransform(child);
    }
}

KIV::Core::Transform* Skeleton::GetJoint(int index)
{
    return index >= 0 && index < int(joints.size()) ? &joints[size_t(index)]->transform : nullptr;
}

KIV::Core::Transform* Skeleton::GetJoint(const KIV::Core::StringBase<char>& name)
{
    for (const std::unique_ptr<Joint>& joint : joints) {
        if (joint->name == name) {
            return &joint->transform;
        }
    }
    return nullptr;
}

const KIV::Core::StringBase<char>& Skeleton::GetJointName(int index) const
{
    // The result is a reference, so the empty name for a bad index must outlive the call.
    static const KIV::Core::StringBase<char> none;
    return index >= 0 && index < int(joints.size()) ? joints[size_t(index)]->name : none;
}

}
