// Raw mesh parts and definitions: index checks, OBJ text and collision meshes.
#include "render/RawMeshDefinition.h"

#include "collision/MeshDefinition.h"
#include "collision/RawGeometry.h"
#include "render/Material.h"
#include "render/Shader.h"
#include "core/CLocale.h"
#include "core/Log.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace KIV::Render
{

namespace
{

// Declared apart from its body to carry the attribute, which lets the compiler check the arguments
// from the third on against the format.
void AppendFormat(KIV::Core::StringBase<char>& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one formatted line of at most 255 characters; a longer one is cut there and a failed
// format adds nothing. The lines written below fit: the widest float takes 47 characters under %f,
// so a "vn" line of three needs at most 147.
void AppendFormat(KIV::Core::StringBase<char>& text, const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = KIV::Core::CLocale::FormatV(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (length > 0) {
        text.Append(line, unsigned(length) < sizeof(line) ? unsigned(length) : unsigned(sizeof(line) - 1));
    }
}

// A null stream fails without a log entry; a short write is logged, and what did get written stays
// in the stream.
bool WriteAll(KIV::Core::Stream* stream, const KIV::Core::StringBase<char>& text)
{
    if (!stream) {
        return false;
    }
    if (stream->Write(text) != text.Length()) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error, "Mesh: the OBJ text could not be written whole");
        return false;
    }
    return true;
}

}

RawMeshPartDefinition::RawMeshPartDefinition() : material(KIV::Core::AdoptReference(new RawMaterial()))
{
}

// A negative count gives an empty array, since converting it straight to size_t would ask for a
// huge one. New indices are all 0, so they are valid only if the part has at least one vertex.
RawMeshPartDefinition::RawMeshPartDefinition(int vertexCount, PrimitiveType type, int indexCount)
    : vertices(vertexCount > 0 ? size_t(vertexCount) : 0), indices(type, indexCount),
      material(KIV::Core::AdoptReference(new RawMaterial()))
{
}

RawMeshPartDefinition::~RawMeshPartDefinition() = default;

// The lookup is repeated at each call, so a shader registered after the part was read is still
// found. The name is qualified because a plain GetShader would mean this method.
Shader* RawMeshPartDefinition::GetShader() const
{
    return KIV::Render::GetShader(shader);
}

// Guards the OBJ and collision paths, which rely on each index naming a vertex. An empty index
// list passes, with or without vertices.
bool RawMeshPartDefinition::IsValid() const
{
    const std::vector<uint32_t>& list = indices.GetIndices();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] >= vertices.size()) {
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                    "Mesh part: index %u at position %zu names no vertex; the part has %zu",
                                    list[i], i, vertices.size());
            return false;
        }
    }
    // The type is read from files as a plain unsigned int, so it may lie outside the enumeration.
    // The unsigned comparison also catches negative values.
    if (unsigned(indices.GetPrimitiveType()) > unsigned(PRIMITIVE_QUAD_STRIP)) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error, "Mesh part: primitive type %u is unknown",
                                unsigned(indices.GetPrimitiveType()));
        return false;
    }
    if (indices.GetPrimitiveType() == PRIMITIVE_TRIANGLES && list.size() % 3 != 0) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Mesh part: %zu indices do not make whole triangles", list.size());
        return false;
    }
    return true;
}

// Checks first, so an invalid part adds nothing to the text.
bool RawMeshPartDefinition::AppendOBJ(KIV::Core::StringBase<char>& text) const
{
    if (!IsValid()) {
        return false;
    }
    // The part's address is unique among the parts alive, and written in full.
    AppendFormat(text, "g _%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    text.Append('\n');
    for (const RawVertex& vertex : vertices) {
        AppendFormat(text, "v %f %f %f\n", double(vertex.position.x), double(vertex.position.y),
                     double(vertex.position.z));
        AppendFormat(text, "vt %f %f\n", double(vertex.texcoord[0].x), double(vertex.texcoord[0].y));
        AppendFormat(text, "vn %f %f %f\n", double(vertex.normal.x), double(vertex.normal.y), double(vertex.normal.z));
    }
    text.Append('\n');
    const std::vector<uint32_t>& list = indices.GetIndices();
    // Faces use OBJ's negative indices, which count back from the latest vertex: with 4 vertices,
    // index 0 becomes -4 and index 3 becomes -1. Parts can therefore follow one another in one
    // file without a running offset. The count is signed so that the subtraction can go below
    // zero.
    const long long count = static_cast<long long>(vertices.size());
    for (size_t first = 0; first + 3 <= list.size(); first += 3) {
        const long long a = static_cast<long long>(list[first]) - count;
        const long long b = static_cast<long long>(list[first + 1]) - count;
        const long long c = static_cast<long long>(list[first + 2]) - count;
        // One number serves position, texture coordinate and normal because the loop above writes
        // exactly one of each per vertex.
        AppendFormat(text, "f %lld/%lld/%lld %lld/%lld/%lld %lld/%lld/%lld\n", a, a, a, b, b, b, c, c, c);
    }
    return true;
}

// The text is complete before the stream is touched, so an invalid part leaves the stream as it
// was.
bool RawMeshPartDefinition::WriteOBJ(KIV::Core::Stream* stream) const
{
    KIV::Core::StringBase<char> text;
    return AppendOBJ(text) && WriteAll(stream, text);
}

// The parts go first, then the skeleton.
RawMeshDefinition::~RawMeshDefinition() = default;

// The vector serves as an optional value, emptied before each set so that it holds one skeleton or
// none. Null removes the current one.
void RawMeshDefinition::SetSkeleton(SkeletonDefinition* definition)
{
    KIV::Core::Reference<SkeletonDefinition> kept(definition);  // first: it may be the one held
    skeleton.clear();
    if (kept) {
        skeleton.push_back(std::move(kept));
    }
}

SkeletonDefinition* RawMeshDefinition::GetSkeleton() const
{
    return skeleton.empty() ? nullptr : skeleton.front().Get();
}

// The joint index is stored in the part, not in the list entry: a part added twice, under joints 1
// and 2, hangs from joint 2 in both places. A null part is ignored.
void RawMeshDefinition::AddMeshPart(RawMeshPartDefinition* part, int jointIndex)
{
    if (!part) {
        return;
    }
    part->SetJointIndex(jointIndex);
    parts.emplace_back(part);
}

RawMeshPartDefinition* RawMeshDefinition::GetMeshPart(int index) const
{
    return index >= 0 && index < int(parts.size()) ? parts[size_t(index)].Get() : nullptr;
}

// All parts go into one text before anything is written, so one invalid part means no output at
// all.
bool RawMeshDefinition::WriteOBJ(KIV::Core::Stream* stream) const
{
    KIV::Core::StringBase<char> text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text.Append('\n');
        }
        if (!parts[i]->AppendOBJ(text)) {
            return false;
        }
    }
    return WriteAll(stream, text);
}

// One invalid part gives null for the whole mesh, not a mesh without that part. The caller takes
// over the reference to the returned definition.
KIV::Collision::MeshDefinition* RawMeshDefinition::GenerateCollisionMeshDefinition() const
{
    std::vector<KIV::Collision::RawGeometry> records;
    for (const KIV::Core::Reference<RawMeshPartDefinition>& part : parts) {
        if (!part->IsValid()) {
            return nullptr;
        }
        KIV::Collision::RawGeometry record;
        // The record points into the part's own arrays, so they must not be resized before
        // Initialise has read them. Positions lie one stride apart: that of vertex 2 starts at
        // byte 480.
        record.vertices = part->GetVertices().data();
        record.vertexCount = int(part->GetVertices().size());
        record.vertexStride = int(sizeof(RawVertex));
        record.indices = part->GetIndices().GetIndices().data();
        record.indexCount = int(part->GetIndices().GetIndices().size());
        records.push_back(record);
    }
    // Held by a reference so that the failing return below frees it; Release then hands it out
    // without dropping it.
    KIV::Core::Reference<KIV::Collision::MeshDefinition> definition =
        KIV::Core::AdoptReference(new KIV::Collision::MeshDefinition());
    if (!definition->Initialise(records.data(), int(records.size()))) {
        return nullptr;
    }
    return definition.Release();
}

}
