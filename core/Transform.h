// A node of a placement hierarchy: the base of every placed object (game objects, planets,
// cameras, lights, meshes and joints, collision meshes, audio sources). Each node has a local
// placement, given as translation, rotation and scale or directly as a matrix, an optional
// pivot matrix applied after it, and a world matrix (parent's world x local) computed only
// when asked for. Setters mark the node and its subtree dirty; nothing is recomputed earlier.
// Both matrices are kept until what they are made from changes: the parts, the pivot, the
// given matrix or the parent's world matrix, so asking again for an unchanged placement
// costs a few comparisons.
//
// The hierarchy owns nothing: parents and children are borrowed pointers. A node destroyed
// while attached leaves its parent's child list, and its children become roots. One thread
// uses a hierarchy at a time.
#pragma once

#include "core/Export.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

namespace KIV::Core
{

class KIV_CORE_API Transform
{
public:
    enum Flag : unsigned int
    {
        FLAG_LOCAL_FROM_PARTS = 1,  // the local matrix is built from translation, rotation and scale
        FLAG_DIRTY = 2,             // the world matrix is out of date
        FLAG_PIVOT = 4,             // a pivot matrix is set
    };

    Transform();                                 // a dirty root at the origin, identity everywhere
    Transform(const Transform& other);           // copies the placement, not the hierarchy
    Transform& operator=(const Transform& other);  // detaches the target; it keeps its children
    virtual ~Transform();

    // Local placement; each setter marks the subtree dirty
    void SetLocalTranslation(const Vector3<float>& translation);
    void SetLocalTranslation(const Vector2<float>& translation);  // z = 0
    void SetLocalRotation(const Quaternion& rotation);
    void SetLocalScale(const Vector3<float>& scale);
    void AddLocalRotation(const Quaternion& rotation);  // rotation = rotation given x current
    void SetLocalTransform(const Matrix& matrix);       // a matrix given directly (times the pivot when set)
    void SetPivotMatrix(const Matrix& pivot);           // applies from the next local update; marks nothing dirty

    const Vector3<float>& GetLocalTranslation() const { return localTranslation; }
    const Quaternion& GetLocalRotation() const { return localRotation; }
    const Vector3<float>& GetLocalScale() const { return localScale; }
    const Matrix& GetPivotMatrix() const { return pivotMatrix; }
    unsigned int GetFlags() const { return flags; }

    // Matrices, brought up to date first
    const Matrix& GetLocalTransform() const;
    const Matrix& GetWorldTransform() const;
    void UpdateLocalTransform() const;  // rebuilds from the parts when they give the placement
    // Brings this node and, when it is dirty, its dirty ancestors up to date. A clean node
    // uses its parent's world matrix as it stands.
    void UpdateWorldTransform() const;

    // Hierarchy
    Transform* GetParentTransform() { return parent; }
    const Transform* GetParentTransform() const { return parent; }
    // Moves the child here from any former parent; attaching a present child again does
    // nothing, and a node is never attached below itself. Marks only the child dirty.
    void AttachTransform(Transform* child);
    // Marks the child dirty and makes it a root, whichever node it was attached to.
    void DetachTransform(Transform* child);

private:
    void PropagateDirtyTransform();  // stops at nodes that are already dirty
    void LocalChanged();             // the kept matrices no longer follow from the placement

    mutable unsigned int flags = FLAG_LOCAL_FROM_PARTS | FLAG_DIRTY;
    std::vector<Transform*> children;
    Transform* parent = nullptr;
    Vector3<float> localTranslation;
    Quaternion localRotation;
    Vector3<float> localScale = Vector3<float>(1.0f, 1.0f, 1.0f);
    mutable Matrix localMatrix;
    Matrix pivotMatrix;
    mutable Matrix worldMatrix;
    mutable bool localCurrent = false;         // localMatrix holds what the parts give
    mutable bool worldCurrent = false;         // worldMatrix holds this local matrix's product
    mutable std::uint64_t revision = 0;        // counts the writes of worldMatrix
    mutable std::uint64_t parentRevision = 0;  // the parent's revision worldMatrix was made from
};

}
