// Shaders: an effect (or none, for fixed-function drawing) coupled with a render layer and with
// directives naming the vertex arrays each pass of the effect's chosen technique needs.
//
//     Reference<Shader> shader = Reference<Shader>::Adopt(new Shader());
//     shader->InitialiseCgFX(URL("data/fx/grass.cgfx"),
//                            "technique Main { pass { float3 POSITION, float2 TEXCOORD0 } }", "");
//     RegisterShader(shader.Get());   // the registry takes its own reference
//
// Directive text: technique blocks "technique <name> { pass { <items> } ... }", each pass a
// comma-separated list of "<float|int>[2-4] <ATTRIBUTE>" items (an omitted count is 1). Without
// a technique block the whole text is the technique; without a pass block, one pass.
//
// Shader lists are XML read through KIVSerial:
//     <ShaderList><shaders>
//         <Shader><name>sky</name><effect>data/fx/sky.cgfx</effect>
//                 <directives>float3 POSITION</directives><layer>background</layer></Shader>
//     </shaders></ShaderList>
// A shader with an effect takes the effect file's name as its own. Main thread only.
#pragma once

#include "render/Buffer.h"
#include "render/Export.h"
#include "render/Geometry.h"
#include "render/RawMesh.h"
#include "render/ReferenceCountable.h"

#include "core/Matrix.h"
#include "core/Reference.h"
#include "core/StreamListener.h"
#include "core/String.h"
#include "core/URL.h"
#include "system/Resource.h"

#include <string>
#include <vector>

namespace KIV::Render
{

class CgFXEffect;
class Layer;
class Material;

class KIV_RENDER_API Shader : public ReferenceCountable, public KIV::System::ResourceListener
{
public:
    Shader();
    ~Shader() override;

    // From the serialised members: with an effect URL, InitialiseCgFX; otherwise the plain form.
    bool Initialise();
    // Without an effect: the directives are parsed now; the result is the parse's.
    bool Initialise(const KIV::Core::String& name, const KIV::Core::String& directives,
                    const KIV::Core::String& layerName);
    // Requests the effect; the directives are parsed when it has loaded, for its chosen
    // technique. False (logged) when the effect cannot be requested.
    bool InitialiseCgFX(const KIV::Core::URL& file, const KIV::Core::String& directives,
                        const KIV::Core::String& layerName);

    bool IsLoaded() const;  // true without an effect; else whether the effect has loaded
    const KIV::Core::String& GetName() const { return name; }
    CgFXEffect* GetEffect() const { return effect.Get(); }
    Layer* GetLayer() const { return layer.Get(); }

    const std::vector<ArrayDirective>& GetArrayDirectives() const { return arrayDirectives; }
    int GetNumPasses() const { return static_cast<int>(passMasks.size()); }
    unsigned int GetVertexBindings(int pass) const;  // the pass's ArrayType bits; 0 past the last

    bool ConditionMesh(Geometry* geometry, const std::vector<RawVertex>& vertices, const RawIndexList& indices);
    void Render(Geometry* geometry, Material* material, const KIV::Core::Matrix& transform);

    void OnResourceLoad(KIV::System::Resource* resource, bool success) override;

private:
    friend class ShaderTypes;

    void ResolveLayer();
    bool ParseDirectives(const CgFXEffect* loaded);

    // Serialised
    KIV::Core::String name;
    KIV::Core::URL effectURL;
    KIV::Core::String directiveText;
    KIV::Core::String layerName;

    std::vector<ArrayDirective> arrayDirectives;
    std::vector<unsigned int> passMasks;
    KIV::Core::Reference<CgFXEffect> effect;
    KIV::Core::Reference<Layer> layer;
    bool notified = false;
};

// What a shader-list file describes; each entry holds one reference, released with the list.
class KIV_RENDER_API ShaderList
{
public:
    ShaderList() = default;
    ~ShaderList();
    ShaderList(const ShaderList&) = delete;
    ShaderList& operator=(const ShaderList&) = delete;

    std::vector<KIV::Core::Reference<Shader>> shaders;
};

// Loads a shader list when its stream opens later; releases the stream on any error.
class KIV_RENDER_API ShaderStreamListener : public KIV::Core::StreamListener
{
public:
    void OnStreamOpen(KIV::Core::Stream* stream) override;
    void OnStreamError(KIV::Core::Stream* stream, KIV::Core::Stream::StreamError error) override;
};

// Parses directive text for the wanted technique (empty: the first block). A technique whose
// name equals the wanted one is preferred; otherwise the first whose name begins with it.
// Appends to directives (each attribute once) and masks (one per pass); false, with a logged
// line naming the shader, when the text does not parse, leaving what was parsed so far.
KIV_RENDER_API bool ParseShaderDirectives(const std::string& shaderName, const std::string& text,
                                          const std::string& wantedTechnique,
                                          std::vector<ArrayDirective>& directives, std::vector<unsigned int>& masks);

// The registry of shaders by name, each holding one reference.
KIV_RENDER_API Shader* RegisterShader(Shader* shader);  // null (not registered) when the name is taken
KIV_RENDER_API bool RegisterShader(const KIV::Core::URL& list);  // a shader-list file, now or when it opens
// Reads a shader list and registers the shaders that initialise; releases the stream. False
// when the list could not be read.
KIV_RENDER_API bool LoadShader(KIV::Core::Stream* stream);
KIV_RENDER_API Shader* GetShader(const KIV::Core::String& name);  // null when none has the name
KIV_RENDER_API void ShutdownShaders();  // releases every registered shader

}
