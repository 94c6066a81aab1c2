// Vertex normals and tangents computed from the triangles of raw mesh data. Each takes
// three consecutive indices as a triangle; an index names the vertex whose number has the
// same low 16 bits, as 16-bit index arrays will draw it.
//
// The data usually comes from files: a triangle with an index past the vertices is passed
// over, as are triangles whose normal or tangent has no direction (degenerate faces), and a
// vertex that no usable triangle touches keeps what it had.
#pragma once

#include "render/Export.h"
#include "render/RawMesh.h"

#include <vector>

namespace KIV::Render::Utilities
{

// normal = normalised sum of normalise((p2 - p0) x (p2 - p1)) over the triangles using it.
KIV_RENDER_API void GenerateNormals(std::vector<RawVertex>& vertices, const RawIndexList& indices);

// tangent = normalised sum of the face tangents along texture coordinate set number set
// (0-7); binormals are left alone. False (logged) for a set outside 0-7.
KIV_RENDER_API bool GenerateTangents(std::vector<RawVertex>& vertices, unsigned int set,
                                     const RawIndexList& indices);

}
