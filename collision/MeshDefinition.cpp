/*
 * Turns triangle data into one geometry with a tree over it. Given parts, it checks them all
 * before allocating, copies their positions and shifted indices into a new geometry, and passes
 * that to the geometry overload, which builds the tree. A definition counts as initialised once
 * model is set; a failed call leaves it unset, so another may follow. Surface points are read from
 * the same merged arrays, which the definition's reference keeps alive.
 */
#include "collision/MeshDefinition.h"

#include "collision/tree/MeshInterface.h"
#include "collision/tree/Model.h"
#include "core/Log.h"

#include <climits>  // Required for: INT_MAX, the largest merged count
#include <cstring>  // Required for: memcpy, reading positions from unaligned records

namespace KIV::Collision
{

using KIV::Core::Log;
using KIV::Core::Vector3;

// The packed case copies a whole part in one block, which needs the vectors to lie 12 bytes apart
// without padding.
static_assert(sizeof(Vector3<float>) == 12, "packed positions are copied as blocks of three floats");

namespace
{

const char* CHANNEL = "kiv.collision";

bool CheckPart(const RawGeometry& part, int index)
{
    // Comes first: a count of -3 would pass the whole-triangle test, since -3 % 3 is 0.
    if (part.vertexCount < 0 || part.indexCount < 0) {
        Log::Message(CHANNEL, Log::Error, "Collision: part %d has a negative count.", index);
        return false;
    }
    if (part.indexCount % 3 != 0) {
        Log::Message(CHANNEL, Log::Error, "Collision: part %d has %d indices, not whole triangles.", index,
                     part.indexCount);
        return false;
    }
    // Refuses zero and negative strides as well.
    if (part.vertexStride < 12) {
        Log::Message(CHANNEL, Log::Error, "Collision: part %d has a vertex stride of %d bytes, below a position's 12.",
                     index, part.vertexStride);
        return false;
    }
    // A null pointer is allowed where its count is 0; such a part adds nothing.
    if ((part.vertexCount > 0 && !part.vertices) || (part.indexCount > 0 && !part.indices)) {
        Log::Message(CHANNEL, Log::Error, "Collision: part %d has no data for its counts.", index);
        return false;
    }
    // With 3 vertices the largest index let through is 2; with none, any index fails. This has to
    // precede the merge, where adding the offset could wrap a huge index back into range.
    for (int i = 0; i < part.indexCount; ++i) {
        if (part.indices[i] >= static_cast<unsigned int>(part.vertexCount)) {
            Log::Message(CHANNEL, Log::Error, "Collision: part %d has the index %u beyond its %d vertices.", index,
                         part.indices[i], part.vertexCount);
            return false;
        }
    }
    return true;
}

}

MeshDefinition::MeshDefinition() = default;

// Defined here because unique_ptr needs the complete tree types to delete them. The geometry is
// declared first and so released last, after the tree built over its arrays.
MeshDefinition::~MeshDefinition() = default;

bool MeshDefinition::Initialise(const RawGeometry* parts, int count)
{
    if (model) {
        Log::Message(CHANNEL, Log::Error, "Collision: a mesh definition is initialised only once.");
        return false;
    }
    if (count < 0 || (count > 0 && !parts)) {
        Log::Message(CHANNEL, Log::Error, "Collision: no parts to build a mesh definition from.");
        return false;
    }
    // Summed in 64 bits: two parts of 1,500,000,000 vertices each pass CheckPart, but their sum
    // overflows an int.
    long long vertexTotal = 0;
    long long indexTotal = 0;
    for (int p = 0; p < count; ++p) {
        if (!CheckPart(parts[p], p)) {
            return false;
        }
        vertexTotal += parts[p].vertexCount;
        indexTotal += parts[p].indexCount;
    }
    if (vertexTotal > INT_MAX || indexTotal > INT_MAX) {
        Log::Message(CHANNEL, Log::Error, "Collision: the parts hold more vertices or indices than a mesh can.");
        return false;
    }

    // On success the definition takes a reference of its own; on failure this one frees it.
    const KIV::Core::Reference<Geometry> merged =
        KIV::Core::AdoptReference(new Geometry(static_cast<int>(vertexTotal), static_cast<int>(indexTotal)));
    Vector3<float>* vertexOut = merged->GetVertices();
    unsigned int* indexOut = merged->GetIndices();
    unsigned int offset = 0;
    for (int p = 0; p < count; ++p) {
        const RawGeometry& part = parts[p];
        const unsigned char* record = static_cast<const unsigned char*>(part.vertices);
        if (part.vertexStride == 12) {
            // An empty part may have a null pointer, which memcpy must not be given even for 0
            // bytes.
            if (part.vertexCount > 0) {
                std::memcpy(vertexOut, record, static_cast<size_t>(part.vertexCount) * 12);
            }
        } else {
            for (int v = 0; v < part.vertexCount; ++v) {
                // Widened before multiplying: record 10,000,000 at a stride of 240 starts at byte
                // 2,400,000,000, past an int.
                std::memcpy(&vertexOut[v], record + static_cast<size_t>(v) * part.vertexStride, 12);
            }
        }
        for (int i = 0; i < part.indexCount; ++i) {
            // Behind a part of 8 vertices, local index 2 becomes 10.
            indexOut[i] = part.indices[i] + offset;
        }
        vertexOut += part.vertexCount;
        indexOut += part.indexCount;
        offset += static_cast<unsigned int>(part.vertexCount);
    }

    return Initialise(merged.Get());
}

bool MeshDefinition::Initialise(Geometry* newGeometry)
{
    if (model) {
        Log::Message(CHANNEL, Log::Error, "Collision: a mesh definition is initialised only once.");
        return false;
    }
    if (!newGeometry) {
        Log::Message(CHANNEL, Log::Error, "Collision: no geometry to build a mesh definition from.");
        return false;
    }
    if (newGeometry->GetNumIndices() % 3 != 0) {
        Log::Message(CHANNEL, Log::Error, "Collision: the geometry has %d indices, not whole triangles.",
                     newGeometry->GetNumIndices());
        return false;
    }

    meshInterface = std::make_unique<Tree::MeshInterface>(newGeometry->GetNumIndices() / 3,
                                                          newGeometry->GetNumVertices());
    meshInterface->SetPointers(newGeometry->GetIndices(), newGeometry->GetVertices());
    model = std::make_unique<Tree::Model>();
    // Geometry given directly has not been through CheckPart, so its bad indices are refused here.
    if (!model->Build(*meshInterface)) {
        Log::Message(CHANNEL, Log::Error, "Collision: the geometry has indices beyond its %d vertices.",
                     newGeometry->GetNumVertices());
        model.reset();
        meshInterface.reset();
        return false;
    }
    // Taken last, so a failed call leaves the caller's count as it was.
    geometry.Reset(newGeometry);
    return true;
}

bool MeshDefinition::CalculateSurfacePoint(Vector3<float>& out, int triangle, float w0, float w1, float w2) const
{
    if (!geometry || triangle < 0 || triangle >= geometry->GetNumIndices() / 3) {
        Log::Message(CHANNEL, Log::Error, "Collision: the mesh definition has no triangle %d.", triangle);
        return false;
    }
    const unsigned int* corner = geometry->GetIndices() + 3 * triangle;
    const Vector3<float>* v = geometry->GetVertices();
    const Vector3<float>& a = v[corner[0]];
    const Vector3<float>& b = v[corner[1]];
    const Vector3<float>& c = v[corner[2]];
    // The weights are used as given: weights of 0 or more that sum to 1 give a point on the
    // triangle.
    out = Vector3<float>(w0 * a.x + w1 * b.x + w2 * c.x, w0 * a.y + w1 * b.y + w2 * c.y, w0 * a.z + w1 * b.z + w2 * c.z);
    return true;
}

void MeshDefinition::OnReferenceDeactivate()
{
    delete this;
}

}
