/*
 * Builds the shared, drawable form of a mesh from its raw description. The loader reads the
 * description from XML and hands it to MeshDefinition, which makes one part definition per raw
 * part and, when asked, a collision mesh. A part whose shader is loaded is built at once;
 * otherwise it keeps the raw part and is built by the first Render that finds the shader loaded. A
 * part's state shows in two references: shader set means built, pending set means waiting, and
 * neither means it failed or was never given a raw part.
 */
#include "render/MeshDefinition.h"

#include "render/Geometry.h"
#include "render/Material.h"
#include "render/RawMeshDefinition.h"
#include "render/Shader.h"
#include "render/Skeleton.h"

#include "collision/MeshDefinition.h"
#include "core/Log.h"
#include "serial/SerialiserXML.h"

namespace KIV::Render
{

using KIV::Core::Log;

namespace
{

// Index arrays are 16 bits wide: a vertex past this could not be reached by its index.
const size_t MAX_PART_VERTICES = 65536;

}

MeshPartDefinition::MeshPartDefinition() = default;

MeshPartDefinition::~MeshPartDefinition()
{
    Release();
}

void MeshPartDefinition::Release()
{
    shader.Reset();
    geometry.Reset();
    material.Reset();
    pending.Reset();
}

// True means built or waiting, so a fault in the vertices, indices or material of a waiting part
// shows only later, when Render returns false.
bool MeshPartDefinition::Initialise(RawMeshPartDefinition* raw)
{
    Release();
    jointIndex = -1;
    if (raw == nullptr) {
        Log::Message("kiv.render", Log::Error, "A mesh part definition was given no raw part.");
        return false;
    }
    // Taken before any building, because Mesh::Initialise attaches the part to its joint even
    // while it waits for the shader.
    jointIndex = raw->GetJointIndex();
    Shader* found = raw->GetShader();
    if (found != nullptr && found->IsLoaded()) {
        // Must be set before Build, which calls the shader to fill the geometry.
        shader.Reset(found);
        if (!Build(raw)) {
            Release();
            return false;
        }
        return true;
    }
    pending.Reset(raw);
    return true;
}

// Needs shader to be set. On failure it may leave a material or geometry behind, so both callers
// follow a false result with Release.
bool MeshPartDefinition::Build(RawMeshPartDefinition* raw)
{
    const std::vector<RawVertex>& vertices = raw->GetVertices();
    if (vertices.empty()) {
        Log::Message("kiv.render", Log::Error, "The mesh part for shader '%s' has no vertices.",
                     raw->GetShaderName().CString());
        return false;
    }
    // Exactly 65536 vertices pass, since 16-bit indices run from 0 to 65535; 65537 are refused.
    if (vertices.size() > MAX_PART_VERTICES) {
        Log::Message("kiv.render", Log::Error, "The mesh part for shader '%s' has %zu vertices, more than the %zu a part may have.",
                     raw->GetShaderName().CString(), vertices.size(), MAX_PART_VERTICES);
        return false;
    }
    // The indices come from a file: drawing them unchecked would read past the vertices.
    if (!raw->IsValid()) {
        return false;
    }
    material = KIV::Core::AdoptReference(new Material());
    // One texture that cannot be requested by URL fails the whole part.
    if (!material->Initialise(raw->GetMaterial())) {
        return false;
    }
    geometry = KIV::Core::AdoptReference(new Geometry());
    return shader->ConditionMesh(geometry.Get(), vertices, raw->GetIndices());
}

bool MeshPartDefinition::Render(const KIV::Core::Matrix& matrix)
{
    if (shader == nullptr) {
        if (pending == nullptr) {
            return false;   // a part that failed to build
        }
        Shader* found = pending->GetShader();
        if (found == nullptr || !found->IsLoaded()) {
            // Nothing is drawn yet, but false would make Mesh::Render remove the part before its
            // shader arrives.
            return true;
        }
        shader.Reset(found);
        // This local reference keeps the raw part alive through Build; afterwards the built
        // geometry and material serve instead and it is let go.
        KIV::Core::Reference<RawMeshPartDefinition> raw = std::move(pending);
        const bool built = Build(raw.Get());
        raw.Reset();
        if (!built) {
            // Clears the shader as well, so later calls, including those from other meshes sharing
            // this definition, end at the false above instead of drawing a half-built part.
            Release();
            return false;
        }
    }
    shader->Render(geometry.Get(), material.Get(), matrix);
    return true;
}

MeshDefinition::MeshDefinition() = default;

MeshDefinition::~MeshDefinition()
{
    Release();
}

void MeshDefinition::Release()
{
    parts.clear();
    skeleton.Reset();
    collision.Reset();
}

// All or nothing for the parts: if one fails, those already made are released too and the
// definition is left empty. Parts still waiting for a shader count as successes.
bool MeshDefinition::Initialise(RawMeshDefinition* raw, bool withCollision)
{
    Release();
    if (raw == nullptr) {
        Log::Message("kiv.render", Log::Error, "A mesh definition was given no raw definition.");
        return false;
    }
    skeleton.Reset(raw->GetSkeleton());
    for (int i = 0; i < raw->GetNumMeshParts(); ++i) {
        KIV::Core::Reference<MeshPartDefinition> part = KIV::Core::AdoptReference(new MeshPartDefinition());
        if (!part->Initialise(raw->GetMeshPart(i))) {
            part.Reset();
            Release();
            return false;
        }
        parts.push_back(std::move(part));
    }
    if (withCollision) {
        // Null (logged) when the collision mesh cannot be built; the drawable parts stand.
        collision = KIV::Core::AdoptReference(raw->GenerateCollisionMeshDefinition());
    }
    return true;
}

// Makes a definition of a single part, without skeleton or collision mesh. Null empties the
// definition and returns false.
bool MeshDefinition::Initialise(MeshPartDefinition* part)
{
    // Held before the release: the part may be one of those this definition holds.
    KIV::Core::Reference<MeshPartDefinition> held(part);
    Release();
    if (!held) {
        return false;
    }
    parts.push_back(std::move(held));
    return true;
}

MeshPartDefinition* MeshDefinition::GetPart(int index) const
{
    return index >= 0 && index < int(parts.size()) ? parts[size_t(index)].Get() : nullptr;
}

MeshDefinitionLoader::MeshDefinitionLoader() : ResourceLoader(nullptr, 0)
{
}

bool MeshDefinitionLoader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    auto* target = dynamic_cast<MeshDefinition*>(resource);
    if (target == nullptr || stream == nullptr) {
        Log::Message("kiv.render", Log::Error, "The mesh definition loader was given no mesh definition to load.");
        return false;
    }
    // The description read is owned here and released on return; parts still waiting for their
    // shader hold their own references to their raw parts.
    KIV::Core::Reference<RawMeshDefinition> raw =
        KIV::Core::AdoptReference(KIV::Serial::SerialiserXML::Read<RawMeshDefinition>(stream));
    if (!raw) {
        Log::Message("kiv.render", Log::Error, "Unable to read mesh definition '%s'.",
                     stream->GetSourceURL().GetURL().CString());
        return false;
    }
    const bool result = target->Initialise(raw.Get(), true);
    if (!result) {
        Log::Message("kiv.render", Log::Error, "Unable to build mesh definition '%s'.",
                     stream->GetSourceURL().GetURL().CString());
    }
    return result;
}

}
