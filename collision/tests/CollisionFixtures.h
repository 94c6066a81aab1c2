// Small real shapes for the collision tests: a unit cube, a square floor and a lone triangle,
// all wound counter-clockwise seen from outside (their front faces).
#pragma once

#include "collision/MeshDefinition.h"
#include "core/Vector3.h"

#include <vector>

namespace KIV::Collision::Testing
{

using Vector3f = KIV::Core::Vector3<float>;

struct Shape
{
    std::vector<Vector3f> vertices;
    std::vector<unsigned int> indices;

    RawGeometry Raw() const
    {
        RawGeometry raw;
        raw.vertices = vertices.data();
        raw.vertexCount = static_cast<int>(vertices.size());
        raw.vertexStride = 12;
        raw.indices = indices.data();
        raw.indexCount = static_cast<int>(indices.size());
        return raw;
    }
};

// The cube from (-1, -1, -1) to (1, 1, 1), two triangles a face.
inline Shape Cube()
{
    Shape s;
    s.vertices = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    s.indices = {
        4, 5, 6, 4, 6, 7,  // top, z = 1
        0, 2, 1, 0, 3, 2,  // bottom, z = -1
        0, 1, 5, 0, 5, 4,  // y = -1
        3, 7, 6, 3, 6, 2,  // y = 1
        0, 4, 7, 0, 7, 3,  // x = -1
        1, 2, 6, 1, 6, 5,  // x = 1
    };
    return s;
}

// The floor z = 0 from (-10, -10) to (10, 10), facing up.
inline Shape Floor()
{
    Shape s;
    s.vertices = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    s.indices = {0, 1, 2, 0, 2, 3};
    return s;
}

inline Shape Triangle()
{
    Shape s;
    s.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.indices = {0, 1, 2};
    return s;
}

// A new definition of the shape with one reference, or null when it fails to build.
inline MeshDefinition* Define(const Shape& shape)
{
    MeshDefinition* definition = new MeshDefinition();
    RawGeometry raw = shape.Raw();
    if (!definition->Initialise(&raw, 1)) {
        definition->RemoveReference();
        return nullptr;
    }
    return definition;
}

}
