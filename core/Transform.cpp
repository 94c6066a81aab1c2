#include "core/Transform.h"

#include "core/Log.h"
#include "core/Math.h"

#include <algorithm>

namespace KIV::Core
{

Transform::Transform()
{
    Math::ConstructQuaternion(localRotation, 0.0f, 0.0f, 0.0f);
}

Transform::Transform(const Transform& other)
{
    *this = other;
}

Transform& Transform::operator=(const Transform& other)
{
    if (this == &other) {
        return *this;
    }
    if (parent) {
        parent->DetachTransform(this);
    }
    flags = other.flags;
    localTranslation = other.localTranslation;
    localRotation = other.localRotation;
    localScale = other.localScale;
    localMatrix = other.localMatrix;
    pivotMatrix = other.pivotMatrix;
    worldMatrix = other.worldMatrix;
    LocalChanged();
    ++revision;  // the children see the copied matrix until this node is brought up to date
    // The copied world matrix belongs to the source's place in its hierarchy, not to this
    // node's: recompute it, and let the children (kept) see the new placement.
    flags &= ~FLAG_DIRTY;
    PropagateDirtyTransform();
    return *this;
}

Transform::~Transform()
{
    if (parent) {
        parent->DetachTransform(this);
    }
    // Children outliving their parent must not keep pointing at it.
    for (Transform* child : children) {
        child->parent = nullptr;
        child->flags |= FLAG_DIRTY;
    }
}

void Transform::SetLocalTranslation(const Vector3<float>& translation)
{
    localTranslation = translation;
    LocalChanged();
    flags |= FLAG_LOCAL_FROM_PARTS;
    PropagateDirtyTransform();
}

void Transform::SetLocalTranslation(const Vector2<float>& translation)
{
    SetLocalTranslation(Vector3<float>(translation, 0.0f));
}

void Transform::SetLocalRotation(const Quaternion& rotation)
{
    localRotation = rotation;
    LocalChanged();
    flags |= FLAG_LOCAL_FROM_PARTS;
    PropagateDirtyTransform();
}

void Transform::SetLocalScale(const Vector3<float>& scale)
{
    localScale = scale;
    LocalChanged();
    flags |= FLAG_LOCAL_FROM_PARTS;
    PropagateDirtyTransform();
}

void Transform::AddLocalRotation(const Quaternion& rotation)
{
    Math::MultiplyQuaternions(localRotation, rotation, localRotation);
    LocalChanged();
    flags |= FLAG_LOCAL_FROM_PARTS;
    PropagateDirtyTransform();
}

void Transform::SetLocalTransform(const Matrix& matrix)
{
    if (flags & FLAG_PIVOT) {
        Math::MultiplyMatrices(localMatrix, matrix, pivotMatrix);
    } else {
        localMatrix = matrix;
    }
    flags &= ~FLAG_LOCAL_FROM_PARTS;
    LocalChanged();
    PropagateDirtyTransform();
}

void Transform::SetPivotMatrix(const Matrix& pivot)
{
    pivotMatrix = pivot;
    flags |= FLAG_PIVOT;
    LocalChanged();
}

const Matrix& Transform::GetLocalTransform() const
{
    UpdateLocalTransform();
    return localMatrix;
}

const Matrix& Transform::GetWorldTransform() const
{
    UpdateWorldTransform();
    return worldMatrix;
}

void Transform::UpdateLocalTransform() const
{
    if (!(flags & FLAG_LOCAL_FROM_PARTS) || localCurrent) {
        return;
    }
    localCurrent = true;
    localMatrix[3] = 0.0f;
    localMatrix[7] = 0.0f;
    localMatrix[11] = 0.0f;
    localMatrix[15] = 1.0f;
    Math::SetMatrixRotation(localMatrix, localRotation);
    Math::SetMatrixTranslation(localMatrix, localTranslation);
    if (localScale != Vector3<float>(1.0f, 1.0f, 1.0f)) {
        Matrix scaling;
        Math::ConstructScalingMatrix(scaling, localScale);
        Math::MultiplyMatrices(localMatrix, localMatrix, scaling);
    }
    if (flags & FLAG_PIVOT) {
        Math::MultiplyMatrices(localMatrix, localMatrix, pivotMatrix);
    }
}

void Transform::UpdateWorldTransform() const
{
    if (parent) {
        if (flags & FLAG_DIRTY) {
            parent->UpdateWorldTransform();
            flags &= ~FLAG_DIRTY;
            worldCurrent = false;
        }
        // A clean node takes its parent's world matrix as it stands, and has nothing to do
        // when that matrix is the one it was made from.
        if (worldCurrent && parentRevision == parent->revision) {
            return;
        }
        Matrix parentWorld = parent->worldMatrix;
        UpdateLocalTransform();
        Math::MultiplyMatrices(worldMatrix, parentWorld, localMatrix);
        parentRevision = parent->revision;
    } else {
        if (worldCurrent && !(flags & FLAG_DIRTY)) {
            return;
        }
        UpdateLocalTransform();
        flags &= ~FLAG_DIRTY;
        worldMatrix = localMatrix;
    }
    worldCurrent = true;
    ++revision;
}

void Transform::AttachTransform(Transform* child)
{
    if (!child) {
        return;
    }
    // A loop in the hierarchy would make every later update recurse without end.
    for (const Transform* ancestor = this; ancestor; ancestor = ancestor->parent) {
        if (ancestor == child) {
            Log::Message("kiv.core", Log::Error, "Transform: cannot attach a transform below itself.");
            return;
        }
    }
    if (child->parent == this) {
        return;
    }
    if (child->parent) {
        child->parent->DetachTransform(child);
    }
    child->parent = this;
    child->flags |= FLAG_DIRTY;
    children.push_back(child);
}

void Transform::DetachTransform(Transform* child)
{
    if (!child) {
        return;
    }
    // A child of another node leaves that node's list too: with its parent cleared it could
    // never leave it later, and the list would keep a pointer to it after it is destroyed.
    Transform* former = child->parent;
    child->flags |= FLAG_DIRTY;
    child->parent = nullptr;
    Transform* owner = former && former != this ? former : this;
    auto found = std::find(owner->children.begin(), owner->children.end(), child);
    if (found != owner->children.end()) {
        owner->children.erase(found);
    }
}

void Transform::LocalChanged()
{
    localCurrent = false;
    worldCurrent = false;
}

void Transform::PropagateDirtyTransform()
{
    if (flags & FLAG_DIRTY) {
        return;
    }
    flags |= FLAG_DIRTY;
    for (Transform* child : children) {
        child->PropagateDirtyTransform();
    }
}

}
