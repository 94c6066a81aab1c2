// The vertex arrays and index arrays of one drawable. Shaders build a geometry from raw mesh
// data with the arrays their passes need (GenerateVertexArrays, GenerateIndexArray), bind
// the arrays of a pass (Bind) and draw it under a model matrix (Render). Needs a current GL
// context for everything but the plain slot bookkeeping.
#pragma once

#include "render/Buffer.h"
#include "render/Export.h"
#include "render/RawMesh.h"
#include "render/ReferenceCountable.h"

#include "core/Matrix.h"
#include "core/Reference.h"

#include <vector>

namespace KIV::Render
{

// The attribute names of shader directives; each resolves to a vertex-array slot.
enum VertexAttribute : unsigned int
{
    VERTEX_POSITION = 0,
    VERTEX_NORMAL = 1,
    VERTEX_TANGENT = 2,          // shares the slot of texture unit 6
    VERTEX_BINORMAL = 3,         // shares the slot of texture unit 7
    VERTEX_COLOUR0 = 4,
    VERTEX_COLOUR1 = 5,
    VERTEX_TEXCOORD0 = 6,        // sets 0 to 7: 6 to 13
    VERTEX_TEXCOORD7 = 13,
    VERTEX_BLEND_WEIGHTS = 14,
    VERTEX_BLEND_INDICES = 15,
    VERTEX_ATTRIBUTE_COUNT = 16,
};

// "POSITION", "NORMAL", ... "BLEND_INDICES", by VertexAttribute.
KIV_RENDER_API const char* GetVertexAttributeName(VertexAttribute attribute);
// The attribute of that exact (case-sensitive) name; false when no attribute has it.
KIV_RENDER_API bool FindVertexAttribute(const char* name, VertexAttribute& out);

// One vertex array a shader pass needs.
struct ArrayDirective
{
    VertexAttribute attribute = VERTEX_POSITION;
    DataType type = DATA_FLOAT;
    int components = 3;
};

class KIV_RENDER_API Geometry : public ReferenceCountable
{
public:
    Geometry() = default;
    ~Geometry() override;   // releases every array

    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    // Adds a reference to the array and releases the one the slot held.
    void AddVertexArray(ArrayType type, VertexArray* array);
    void AddIndexArray(IndexArray* array);   // adds a reference; appended

    // One interleaved stream buffer with an array per directive, filled from the records:
    // float arrays copy the field, other types take it converted (colours to bytes scaled
    // to 0-255). Blend weights and indices make no array. False (logged) for a directive
    // with a component count outside 1-4, or when the buffer cannot be locked.
    bool GenerateVertexArrays(const std::vector<ArrayDirective>& directives, const std::vector<RawVertex>& vertices);
    // A static 16-bit index array of the list's primitive type: each index keeps its low 16
    // bits. False (logged) when the array cannot be locked.
    bool GenerateIndexArray(const RawIndexList& list);

    void Bind(unsigned int mask);                    // the arrays of the set bits that hold one
    void Render(const KIV::Core::Matrix& matrix);    // every index array under matrix x model-view

    VertexArray* GetVertexArray(ArrayType type) const;   // null for an empty or unknown slot
    int GetNumIndexArrays() const { return int(indexArrays.size()); }
    IndexArray* GetIndexArray(int index) const;

    static ArrayType ResolveVertexAttributeArray(VertexAttribute attribute);

private:
    KIV::Core::Reference<VertexArray> vertexArrays[ARRAY_COUNT];
    std::vector<KIV::Core::Reference<IndexArray>> indexArrays;
};

}
