// Geometry: array slots, and arrays built from raw vertex records and index lists.
#include "render/Geometry.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "render/GLExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace KIV::Render
{

namespace
{

// Turns raw mesh records into GL arrays and draws them. GenerateVertexArrays checks the
// directives, plans one copy for each that has a field, converts the fields into a shared
// interleaved buffer and only then fills the slots; GenerateIndexArray appends one array per index
// list. Bind picks slots by bit mask and Render draws the index arrays with whatever is bound, so
// Bind comes first. This table is indexed by VertexAttribute and has to keep the enum's order.
const char* const attributeNames[VERTEX_ATTRIBUTE_COUNT] = {
    "POSITION", "NORMAL", "TANGENT", "BINORMAL", "COLOUR0", "COLOUR1",
    "TEXCOORD0", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TEXCOORD4", "TEXCOORD5", "TEXCOORD6", "TEXCOORD7",
    "BLEND_WEIGHTS", "BLEND_INDICES",
};

// A planned copy: which array, from which float field of the record, how many floats the
// field has, and whether the values are colours.
struct Fill
{
    KIV::Core::Reference<VertexArray> array;  // the reference the buffer handed out
    // In bytes from the start of a RawVertex.
    size_t offset = 0;
    int fieldFloats = 0;
    bool colour = false;
    bool homogeneous = false;   // a fourth position component is 1
    DataType type = DATA_FLOAT;
    // Components written to the array, which may be more or fewer than fieldFloats; Convert fills
    // in or drops the difference.
    int components = 0;
};

template <typename T>
T Clamped(double value)
{
    const double low = double(std::numeric_limits<T>::min());
    const double high = double(std::numeric_limits<T>::max());
    if (!(value >= low)) {
        return std::numeric_limits<T>::min();   // NaN too
    }
    // The upper limit is tested before the cast, because a value outside T's range would not
    // survive it.
    return value >= high ? std::numeric_limits<T>::max() : T(std::lround(value));
}

// One element's bytes from the record's field, in the array's component type.
void Convert(const Fill& fill, const float* field, DataType type, int components, unsigned char* out)
{
    for (int c = 0; c < components; ++c) {
        // Components the field lacks become 0, except a position's fourth: (2, 3, 4) written with
        // four components becomes (2, 3, 4, 1).
        float value = c < fill.fieldFloats ? field[c] : (fill.homogeneous && c == 3 ? 1.0f : 0.0f);
        switch (type) {
        case DATA_FLOAT:
            std::memcpy(out + 4 * c, &value, 4);
            break;
        case DATA_BYTE: {
            // Colours are scaled before rounding: 0.5 gives 127.5, which lround takes to 128.
            // Values above 1 end at 255 and negative ones at 0.
            const unsigned char b = Clamped<unsigned char>(fill.colour ? double(value) * 255.0 : double(value));
            out[c] = b;
            break;
        }
        case DATA_SHORT: {
            const short s = Clamped<short>(value);
            std::memcpy(out + 2 * c, &s, 2);
            break;
        }
        case DATA_INT: {
            const int i = Clamped<int>(value);
            std::memcpy(out + 4 * c, &i, 4);
            break;
        }
        }
    }
}

}

const char* GetVertexAttributeName(VertexAttribute attribute)
{
    // Gives an empty text and not null for an unknown attribute, so the result can go straight
    // into a %s of a log message.
    return attribute < VERTEX_ATTRIBUTE_COUNT ? attributeNames[attribute] : "";
}

bool FindVertexAttribute(const char* name, VertexAttribute& out)
{
    // A null name skips the loop and gives false. Without a match, out keeps its old value.
    for (unsigned int i = 0; name && i < VERTEX_ATTRIBUTE_COUNT; ++i) {
        if (std::strcmp(name, attributeNames[i]) == 0) {
            out = VertexAttribute(i);
            return true;
        }
    }
    return false;
}

Geometry::~Geometry() = default;

void Geometry::AddVertexArray(ArrayType type, VertexArray* array)
{
    // This also refuses ARRAY_COUNT, which ResolveVertexAttributeArray gives for an attribute that
    // names no array.
    if (unsigned(type) >= ARRAY_COUNT) {
        return;
    }
    vertexArrays[type].Reset(array);
}

void Geometry::AddIndexArray(IndexArray* array)
{
    if (array) {
        indexArrays.emplace_back(array);
    }
}

// Because tangents and binormals use the slots of texture units 6 and 7, a geometry cannot hold
// them beside TEXCOORD6 or TEXCOORD7: the array added last keeps the slot.
ArrayType Geometry::ResolveVertexAttributeArray(VertexAttribute attribute)
{
    switch (attribute) {
    case VERTEX_POSITION:
        return ARRAY_POSITION;
    case VERTEX_NORMAL:
        return ARRAY_NORMAL;
    case VERTEX_TANGENT:
        return ArrayType(ARRAY_TEXCOORD0 + 6);
    case VERTEX_BINORMAL:
        return ArrayType(ARRAY_TEXCOORD0 + 7);
    case VERTEX_COLOUR0:
        return ARRAY_COLOUR;
    case VERTEX_COLOUR1:
        return ARRAY_SECONDARY_COLOUR;
    case VERTEX_BLEND_WEIGHTS:
        return ARRAY_BLEND_WEIGHTS;
    case VERTEX_BLEND_INDICES:
        return ARRAY_BLEND_INDICES;
    default:
        if (attribute >= VERTEX_TEXCOORD0 && attribute <= VERTEX_TEXCOORD7) {
            return ArrayType(ARRAY_TEXCOORD0 + (attribute - VERTEX_TEXCOORD0));
        }
        return ARRAY_COUNT;   // names no array
    }
}

bool Geometry::GenerateVertexArrays(const std::vector<ArrayDirective>& directives,
                                    const std::vector<RawVertex>& vertices)
{
    // Every directive is checked before anything is built, so a refusal leaves the geometry as it
    // was. The limit of 4 also bounds the element buffer used for the copy below.
    for (const ArrayDirective& directive : directives) {
        if (directive.components < 1 || directive.components > 4) {
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                    "Geometry: %s array with %d components refused",
                                    GetVertexAttributeName(directive.attribute), directive.components);
            return false;
        }
    }

    const int count = int(vertices.size());
    KIV::Core::Reference<InterleavedBuffer> buffer = KIV::Core::AdoptReference(new InterleavedBuffer(count, 1 | 4));
    std::vector<Fill> fills;
    for (const ArrayDirective& directive : directives) {
        const ArrayType slot = ResolveVertexAttributeArray(directive.attribute);
        Fill fill;
        // Only the colour cases take the directive's type; the other arrays stay float whatever
        // the directive asks for.
        DataType type = DATA_FLOAT;
        int components = directive.components;
        switch (directive.attribute) {
        case VERTEX_POSITION:
            fill.offset = offsetof(RawVertex, position);
            fill.fieldFloats = 3;
            fill.homogeneous = true;
            break;
        case VERTEX_NORMAL:
        case VERTEX_TANGENT:
        case VERTEX_BINORMAL:
            fill.offset = directive.attribute == VERTEX_NORMAL    ? offsetof(RawVertex, normal)
                          : directive.attribute == VERTEX_TANGENT ? offsetof(RawVertex, tangent)
                                                                  : offsetof(RawVertex, binormal);
            fill.fieldFloats = 3;
            // Overrides the directive's count: these directions are written with exactly three
            // components.
            components = 3;
            break;
        case VERTEX_COLOUR0:
        case VERTEX_COLOUR1:
            fill.offset = directive.attribute == VERTEX_COLOUR0 ? offsetof(RawVertex, colour0)
                                                                : offsetof(RawVertex, colour1);
            fill.fieldFloats = 4;
            fill.colour = true;
            type = directive.type;
            break;
        default:
            if (directive.attribute >= VERTEX_TEXCOORD0 && directive.attribute <= VERTEX_TEXCOORD7) {
                // The sets lie one after another in the record, so VERTEX_TEXCOORD2 (8) starts 8 -
                // 6 = 2 sets after texcoord.
                fill.offset = offsetof(RawVertex, texcoord) +
                              sizeof(RawVertex::texcoord[0]) * (directive.attribute - VERTEX_TEXCOORD0);
                fill.fieldFloats = 4;
                break;
            }
            continue;   // blend weights and indices have no array of their own here
        }
        fill.type = type;
        fill.components = components;
        fill.array = KIV::Core::AdoptReference(buffer->AddVertexArray(slot, type, components));
        fills.push_back(fill);
    }
    // Allocation waits until the last array is declared, since the size of an interleaved record
    // depends on all of them.
    buffer->Allocate();

    bool locked = buffer->Lock(2);
    if (locked) {
        // Sixteen bytes hold the largest element, four components of 4 bytes. The buffer is
        // reused, as Convert rewrites every component of the element before it is stored.
        std::vector<unsigned char> element(16);
        for (const Fill& fill : fills) {
            VertexArray* array = fill.array.Get();
            for (int i = 0; i < count; ++i) {
                const float* field = reinterpret_cast<const float*>(
                    reinterpret_cast<const unsigned char*>(&vertices[size_t(i)]) + fill.offset);
                Convert(fill, field, fill.type, fill.components, element.data());
                array->SetElement(i, element.data());
            }
        }
        buffer->Unlock();
    }
    // Slots change only after the data is in, so a failed lock leaves the previous arrays in
    // place.
    if (locked) {
        for (const Fill& fill : fills) {
            AddVertexArray(fill.array->GetArrayType(), fill.array.Get());
        }
    }
    return locked;  // the fills' references go, then the buffer's: the arrays kept hold it
}

bool Geometry::GenerateIndexArray(const RawIndexList& list)
{
    const std::vector<uint32_t>& indices = list.GetIndices();
    KIV::Core::Reference<IndexArray> array =
        KIV::Core::AdoptReference(new IndexArray(0, list.GetPrimitiveType(), DATA_SHORT, int(indices.size())));
    // On failure the local reference lets the new array go and nothing is appended.
    if (!array->Lock(2)) {
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i) {
        // Index 65537 would be stored as 1, so a list draws as given only while its indices stay
        // at or below 65535.
        const uint16_t low = uint16_t(indices[i] & 0xFFFFu);
        array->SetElement(int(i), reinterpret_cast<const unsigned char*>(&low));
    }
    array->Unlock();
    indexArrays.push_back(std::move(array));
    return true;
}

void Geometry::Bind(unsigned int mask)
{
    for (unsigned int slot = 0; slot < ARRAY_COUNT; ++slot) {
        // A mask of 5 binds slots 0 and 2, if they are filled. Bits beyond the last slot are
        // ignored.
        if ((mask & (1u << slot)) && vertexArrays[slot]) {
            vertexArrays[slot]->Bind();
        }
    }
}

void Geometry::Render(const KIV::Core::Matrix& matrix)
{
    // The renderer keeps the model-view matrix selected between its own uses of the others.
    glPushMatrix();
    // glMultMatrixf multiplies on the right, so vertices pass through this matrix first and then
    // through the one already on the stack. The push and pop keep one drawable's transform from
    // reaching the next.
    glMultMatrixf(matrix.Data());
    for (const KIV::Core::Reference<IndexArray>& array : indexArrays) {
        array->Render();
    }
    glPopMatrix();
}

VertexArray* Geometry::GetVertexArray(ArrayType type) const
{
    return unsigned(type) < ARRAY_COUNT ? vertexArrays[type].Get() : nullptr;
}

IndexArray* Geometry::GetIndexArray(int index) const
{
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    return index >= 0 && index < int(indexArrays.size()) ? indexArrays[size_t(index)].Get() : nullptr;
}

}
