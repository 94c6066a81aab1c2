/*
 * Sizes both arrays at construction, taking a negative count as zero, and deletes itself once
 * unreferenced.
 */
#include "collision/Geometry.h"

namespace KIV::Collision
{

Geometry::Geometry() = default;

Geometry::Geometry(int numVertices, int numIndices)
    : vertices(numVertices > 0 ? numVertices : 0), indices(numIndices > 0 ? numIndices : 0)
{
}

void Geometry::OnReferenceDeactivate()
{
    delete this;
}

}
