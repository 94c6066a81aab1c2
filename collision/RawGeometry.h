// One part of a caller's triangle geometry as MeshDefinition::Initialise reads it. The record
// only points at the caller's data, which must stay valid for the call.
#pragma once

namespace KIV::Collision
{

struct RawGeometry
{
    const void* vertices = nullptr;      // the first vertex record; each begins with its position as 3 floats
    int vertexCount = 0;
    int vertexStride = 12;               // bytes from one record to the next; 12 is packed positions
    const unsigned int* indices = nullptr;  // 3 per triangle, local to this part
    int indexCount = 0;
};

}
