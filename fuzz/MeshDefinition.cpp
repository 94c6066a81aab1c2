// Mesh definition files as the resource manager loads them: the XML read by the mesh
// definition loader into raw mesh data and a definition built from it, with its collision
// mesh and skeleton. No shader is registered, so the drawable parts wait for one and no GL
// context is needed.
#include "fuzz/FuzzSupport.h"

#include "render/MeshDefinition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static KIV::Render::MeshDefinitionLoader loader;
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    KIV::Render::MeshDefinition* definition = new KIV::Render::MeshDefinition();
    loader.LoadResource(definition, stream);
    definition->RemoveReference();
    stream->RemoveReference();
    return 0;
}
