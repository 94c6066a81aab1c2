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

template <typename T>
void Drop(T*& held)
{
    if (held) {
        held->RemoveReference();
        held = nullptr;
    }
}

}

MeshPartDefinition::~MeshPartDefinition()
{
    Release();
}

void MeshPartDefinition::Release()
{
    Drop(shader);
    Drop(geometry);
    Drop(material);
    Drop(pending);
}

bool MeshPartDefinition::Initialise(RawMeshPartDefinition* raw)
{
    Release();
    jointIndex = -1;
    if (raw == nullptr) {
        Log::Message("kiv.render", Log::Error, "A mesh part definition was given no raw part.");
        return false;
    }
    jointIndex = raw->GetJointIndex();
    Shader* found = raw->GetShader();
    if (found != nullptr && found->IsLoaded()) {
        found->AddReference();
        shader = found;
        if (!Build(raw)) {
            Release();
            return false;
        }
        return true;
    }
    raw->AddReference();
    pending = raw;
    return true;
}

bool MeshPartDefinition::Build(RawMeshPartDefinition* raw)
{
    const std::vector<RawVertex>& vertices = raw->GetVertices();
    if (vertices.empty()) {
        Log::Message("kiv.render", Log::Error, "The mesh part for shader '%s' has no vertices.",
                     raw->GetShaderName().CString());
        return false;
    }
    if (vertices.size() > MAX_PART_VERTICES) {
        Log::Message("kiv.render", Log::Error, "The mesh part for shader '%s' has %zu vertices, more than the %zu a part may have.",
                     raw->GetShaderName().CString(), vertices.size(), MAX_PART_VERTICES);
        return false;
    }
    // The indices come from a file: drawing them unchecked would read past the vertices.
    if (!raw->IsValid()) {
        return false;
    }
    material = new Material();
    if (!material->Initialise(raw->GetMaterial())) {
        return false;
    }
    geometry = new Geometry();
    return shader->ConditionMesh(geometry, vertices, raw->GetIndices());
}

bool MeshPartDefinition::Render(const KIV::Core::Matrix& matrix)
{
    if (shader == nullptr) {
        if (pending == nullptr) {
            return false;   // a part that failed to build
        }
        Shader* found = pending->GetShader();
        if (found == nullptr || !found->IsLoaded()) {
            return true;
        }
        found->AddReference();
        shader = found;
        RawMeshPartDefinition* raw = pending;
        pending = nullptr;
        const bool built = Build(raw);
        raw->RemoveReference();
        if (!built) {
            Release();
            return false;
        }
    }
    shader->Render(geometry, material, matrix);
    return true;
}

MeshDefinition::~MeshDefinition()
{
    Release();
}

void MeshDefinition::Release()
{
    for (MeshPartDefinition* part : parts) {
        part->RemoveReference();
    }
    parts.clear();
    Drop(skeleton);
    Drop(collision);
}

bool MeshDefinition::Initialise(RawMeshDefinition* raw, bool withCollision)
{
    Release();
    if (raw == nullptr) {
        Log::Message("kiv.render", Log::Error, "A mesh definition was given no raw definition.");
        return false;
    }
    skeleton = raw->GetSkeleton();
    if (skeleton) {
        skeleton->AddReference();
    }
    for (int i = 0; i < raw->GetNumMeshParts(); ++i) {
        auto* part = new MeshPartDefinition();
        if (!part->Initialise(raw->GetMeshPart(i))) {
            part->RemoveReference();
            Release();
            return false;
        }
        parts.push_back(part);
    }
    if (withCollision) {
        // Null (logged) when the collision mesh cannot be built; the drawable parts stand.
        collision = raw->GenerateCollisionMeshDefinition();
    }
    return true;
}

bool MeshDefinition::Initialise(MeshPartDefinition* part)
{
    Release();
    if (part == nullptr) {
        return false;
    }
    part->AddReference();
    parts.push_back(part);
    return true;
}

MeshPartDefinition* MeshDefinition::GetPart(int index) const
{
    return index >= 0 && index < int(parts.size()) ? parts[size_t(index)] : nullptr;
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
    RawMeshDefinition* raw = KIV::Serial::SerialiserXML::Read<RawMeshDefinition>(stream);
    if (raw == nullptr) {
        Log::Message("kiv.render", Log::Error, "Unable to read mesh definition '%s'.",
                     stream->GetSourceURL().GetURL().CString());
        return false;
    }
    const bool result = target->Initialise(raw, true);
    raw->RemoveReference();
    if (!result) {
        Log::Message("kiv.render", Log::Error, "Unable to build mesh definition '%s'.",
                     stream->GetSourceURL().GetURL().CString());
    }
    return result;
}

}
