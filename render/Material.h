// Materials: the textures a piece of geometry is drawn with, each under the name of the effect
// sampler it feeds. Raw materials are their serialisable description, turned into a material
// by Material::Initialise.
//
//     Reference<RawMaterial> raw = AdoptReference(new RawMaterial());
//     raw->SetTexture("diffuseSampler", URL("data/textures/bark.tga"));   // loaded by Initialise
//     Reference<Material> material = AdoptReference(new Material());
//     material->Initialise(raw.Get());
//     ...
//     material->Bind(shader->GetEffect());   // null effect: the first texture on unit 0
//
// Materials bind textures, so they are made, bound and released only while the renderer's GL
// context is current. Main thread only.
#pragma once

#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Reference.h"
#include "core/String.h"
#include "core/URL.h"

#include <utility>
#include <vector>

namespace KIV::Render
{

class CgFXEffect;
class RawMaterial;
class Texture;

class KIV_RENDER_API Material : public ReferenceCountable
{
public:
    Material();
    ~Material() override;   // releases every texture set
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Adds a reference to the texture and allocates it; textures are kept in the order set, and
    // the first one set is the one drawn without an effect. A null texture is ignored.
    void SetTexture(const KIV::Core::String& sampler, Texture* texture);
    // Sets the raw material's textures in order: those given by URL are requested as static 2D
    // textures, those given as objects are set as they are. False (logged) when a URL cannot be
    // requested; the other textures are still set.
    bool Initialise(const RawMaterial* raw);
    // With an effect, hands each texture to the effect's sampler of its name (names the effect
    // lacks, or has for other parameters, are skipped); the pass's texture states then bind it.
    // Without one, binds the first texture on unit 0, or with no texture at all disables 2D
    // texturing on unit 0.
    void Bind(CgFXEffect* effect);

    int GetNumTextures() const { return static_cast<int>(textures.size()); }
    const KIV::Core::String& GetSamplerName(int index) const { return textures[index].first; }
    Texture* GetTexture(int index) const { return textures[index].second.Get(); }

private:
    std::vector<std::pair<KIV::Core::String, KIV::Core::Reference<Texture>>> textures;
    Texture* first = nullptr;                                       // not referenced separately
};

class KIV_RENDER_API RawMaterialAttribute : public ReferenceCountable
{
public:
    enum Kind : int
    {
        KIND_NONE = 0,
        KIND_TEXTURE_URL = 2,
        KIND_TEXTURE = 3,
    };

    RawMaterialAttribute();
    ~RawMaterialAttribute() override;   // releases the texture
    RawMaterialAttribute(const RawMaterialAttribute&) = delete;
    RawMaterialAttribute& operator=(const RawMaterialAttribute&) = delete;

    const KIV::Core::String& GetName() const { return name; }
    int GetKind() const { return kind; }
    const float* GetValue() const { return value; }   // four floats
    const KIV::Core::URL& GetTextureURL() const { return textureURL; }
    Texture* GetTexture() const { return texture.Get(); }   // null unless the kind is a texture object

private:
    friend class RawMaterial;
    friend class MaterialTypes;

    KIV::Core::String name;
    int kind = KIND_NONE;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    KIV::Core::URL textureURL;
    KIV::Core::Reference<Texture> texture;
};

class KIV_RENDER_API RawMaterial : public ReferenceCountable
{
public:
    RawMaterial();
    ~RawMaterial() override;   // releases the attributes
    RawMaterial(const RawMaterial&) = delete;
    RawMaterial& operator=(const RawMaterial&) = delete;

    int GetNumAttributes() const { return static_cast<int>(attributes.size()); }
    const RawMaterialAttribute* GetAttribute(int index) const;   // null out of range

    // Each finds the attribute of the name, or appends a new one, and makes it a texture by URL
    // or a texture object (adding a reference, releasing the one it held). True.
    bool SetTexture(const KIV::Core::String& name, const KIV::Core::URL& url);
    bool SetTexture(const KIV::Core::String& name, Texture* texture);

private:
    friend class MaterialTypes;

    RawMaterialAttribute* FindOrAddAttribute(const KIV::Core::String& name);

    std::vector<KIV::Core::Reference<RawMaterialAttribute>> attributes;
};

// Registers the reflected raw material, so that descriptions holding one can be read and
// written through KIVSerial: "RawMaterial" with its "attributes", each a "RawMaterialAttribute"
// of "name", "kind" and "url" (texture objects are not serialised). The library registers
// them as it loads, with the mesh-definition types that hold raw materials; calling again
// changes nothing.
KIV_RENDER_API void RegisterMaterialTypes();

}
