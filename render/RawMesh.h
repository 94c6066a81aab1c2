// The serialisable form of mesh data: 240-byte vertex records and index lists. Geometry is
// built from them for a shader (render/Geometry.h), collision meshes read the records in
// place (the position is the first 12 bytes of each), and mesh definitions carry them.
#pragma once

#include "render/Buffer.h"

#include "core/Colour.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KIV::Render
{

struct KIV_RENDER_API RawVertex
{
    static const int NUM_TEXCOORD_SETS = 8;

    KIV::Core::Vector3<float> position{0.0f, 0.0f, 0.0f};
    KIV::Core::Vector3<float> normal{0.0f, 0.0f, 1.0f};
    KIV::Core::Vector3<float> tangent{1.0f, 0.0f, 0.0f};
    KIV::Core::Vector3<float> binormal{0.0f, 1.0f, 0.0f};   // normal x tangent of the defaults
    KIV::Core::Colour<float, 1> colour0{1.0f, 1.0f, 1.0f, 1.0f};
    KIV::Core::Colour<float, 1> colour1{1.0f, 1.0f, 1.0f, 1.0f};
    KIV::Core::Vector4<float> texcoord[NUM_TEXCOORD_SETS] = {};
    KIV::Core::Vector4<float> blendWeights{0.0f, 0.0f, 0.0f, 0.0f};
    KIV::Core::Vector4<int> blendIndices{0, 0, 0, 0};
};

// The record is the collision library's stride and the layout files were written with.
static_assert(sizeof(RawVertex) == 240, "a raw vertex is 240 bytes");
static_assert(offsetof(RawVertex, position) == 0, "the position leads the record");
static_assert(offsetof(RawVertex, colour0) == 48 && offsetof(RawVertex, texcoord) == 80 &&
                  offsetof(RawVertex, blendIndices) == 224,
              "raw vertex fields in file order");

class KIV_RENDER_API RawIndexList
{
public:
    RawIndexList() = default;
    explicit RawIndexList(PrimitiveType type) : primitiveType(type) {}
    RawIndexList(PrimitiveType type, int count) : primitiveType(type), indices(count > 0 ? size_t(count) : 0, 0u) {}

    void SetPrimitiveType(PrimitiveType type) { primitiveType = type; }
    PrimitiveType GetPrimitiveType() const { return primitiveType; }

    std::vector<uint32_t>& GetIndices() { return indices; }
    const std::vector<uint32_t>& GetIndices() const { return indices; }

private:
    friend class MeshTypes;     // describes the members for serialisation

    PrimitiveType primitiveType = PRIMITIVE_TRIANGLES;
    std::vector<uint32_t> indices;
};

}
