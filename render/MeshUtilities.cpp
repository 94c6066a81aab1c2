// Normal and tangent generation over triangle lists.
#include "render/MeshUtilities.h"

#include "core/Log.h"
#include "core/Math.h"

#include <cmath>

namespace KIV::Render::Utilities
{

namespace
{

using KIV::Core::Math;
using KIV::Core::Vector3;

// Sums are kept for at most this many vertices. Later ones share the result of the vertex with the
// same low 16 bits, so vertex 65540 takes what slot 4 gets.
const size_t INDEX_RANGE = 65536;   // what a 16-bit index can name

// Tests the result rather than the input's length, so a vector whose division gives NaN or
// infinity is refused. The output is written even then, which is why callers pass a local and copy
// it on success.
bool Normalised(Vector3<float>& out, const Vector3<float>& v)
{
    Math::Normalise(out, v);
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

// Adds each usable triangle's face vector to the sums of its three corners; the face
// function gives false for a face without a direction.
template <typename Face>
std::vector<Vector3<float>> SumFaces(const std::vector<RawVertex>& vertices, const RawIndexList& list, Face face,
                                     std::vector<bool>& touched)
{
    const size_t slots = vertices.size() < INDEX_RANGE ? vertices.size() : INDEX_RANGE;
    std::vector<Vector3<float>> sums(slots, Vector3<float>(0.0f, 0.0f, 0.0f));
    touched.assign(slots, false);
    const std::vector<uint32_t>& indices = list.GetIndices();
    // Indices are taken in threes whatever the list's primitive type. One or two left over are
    // ignored: with 8 indices the loop stops after the triangle at 3.
    for (size_t first = 0; first + 3 <= indices.size(); first += 3) {
        const uint32_t i0 = indices[first];
        const uint32_t i1 = indices[first + 1];
        const uint32_t i2 = indices[first + 2];
        // Must come before the face call, which reads all three vertices by these indices.
        if (i0 >= slots || i1 >= slots || i2 >= slots) {
            continue;
        }
        Vector3<float> value;
        if (!face(vertices[i0], vertices[i1], vertices[i2], value)) {
            continue;
        }
        for (uint32_t index : {i0, i1, i2}) {
            sums[index] = sums[index] + value;
            touched[index] = true;
        }
    }
    return sums;
}

}

void GenerateNormals(std::vector<RawVertex>& vertices, const RawIndexList& indices)
{
    auto face = [](const RawVertex& v0, const RawVertex& v1, const RawVertex& v2, Vector3<float>& out) {
        Vector3<float> normal;
        // Counter-clockwise corners give a normal towards the viewer: (0,0,0), (1,0,0), (0,1,0)
        // give (0,1,0) x (-1,1,0) = (0,0,1). Normalising before the sum makes large and small
        // faces count equally.
        Math::CrossProduct(normal, v2.position - v0.position, v2.position - v1.position);
        return Normalised(out, normal);
    };
    std::vector<bool> touched;
    const std::vector<Vector3<float>> sums = SumFaces(vertices, indices, face, touched);
    for (size_t v = 0; v < vertices.size(); ++v) {
        const size_t slot = v % INDEX_RANGE;
        Vector3<float> normal;
        // A touched vertex can still fail here, when opposite faces cancel to a zero sum; it then
        // keeps its old normal.
        if (touched[slot] && Normalised(normal, sums[slot])) {
            vertices[v].normal = normal;
        }
    }
}

bool GenerateTangents(std::vector<RawVertex>& vertices, unsigned int set, const RawIndexList& indices)
{
    if (set >= unsigned(RawVertex::NUM_TEXCOORD_SETS)) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Tangents: texture coordinate set %u does not exist", set);
        return false;
    }
    // For each axis the corners become points (position, u, v), and the plane through them gives
    // the change of position along u as -c.y / c.x. With positions (0,0,0), (1,0,0), (0,1,0) and
    // matching u, v, the x axis gives c = (1,-1,0), so 1, and the tangent is (1,0,0). c.x depends
    // on the texture coordinates alone, so a face without texture area is refused at the first
    // axis.
    auto face = [set](const RawVertex& v0, const RawVertex& v1, const RawVertex& v2, Vector3<float>& out) {
        const RawVertex* corners[3] = {&v0, &v1, &v2};
        float tangent[3] = {};
        for (int axis = 0; axis < 3; ++axis) {
            Vector3<float> p[3];
            for (int k = 0; k < 3; ++k) {
                const Vector3<float>& position = corners[k]->position;
                const float along = axis == 0 ? position.x : axis == 1 ? position.y : position.z;
                p[k] = Vector3<float>(along, corners[k]->texcoord[set].x, corners[k]->texcoord[set].y);
            }
            Vector3<float> c;
            Math::CrossProduct(c, p[0] - p[1], p[1] - p[2]);
            // No extent in texture space along this face: the tangent has no direction.
            if (c.x == 0.0f) {
                return false;
            }
            tangent[axis] = -c.y / c.x;
        }
        return Normalised(out, Vector3<float>(tangent[0], tangent[1], tangent[2]));
    };
    std::vector<bool> touched;
    const std::vector<Vector3<float>> sums = SumFaces(vertices, indices, face, touched);
    for (size_t v = 0; v < vertices.size(); ++v) {
        const size_t slot = v % INDEX_RANGE;
        Vector3<float> tangent;
        if (touched[slot] && Normalised(tangent, sums[slot])) {
            vertices[v].tangent = tangent;
        }
    }
    return true;
}

}
