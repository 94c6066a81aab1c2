// Materials and their raw descriptions.
#include "render/Material.h"

#include "render/Effect.h"
#include "render/GLExtensions.h"
#include "render/Texture.h"
#include "render/TextureStatic.h"

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Reference.h"
#include "core/TypeClass.h"
#include "core/TypeContainer.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

namespace KIV::Render
{

using KIV::Core::Log;
using KIV::Core::String;

namespace
{

// Textures reach an effect's sampler through the texture's own Bind, which hands its GL name
// to whatever sampler it is given.
class EffectSampler : public TextureSampler
{
public:
    // Keeps a plain pointer to the effect's parameter, which must outlive the sampler; Bind makes
    // one on the stack for each texture.
    explicit EffectSampler(FxParameter* parameter) : parameter(parameter) {}

    // The unit is ignored: the parameter takes just the texture's GL name.
    void SetupSampler(unsigned int, unsigned int texture) override { parameter->SetupSampler(texture); }

private:
    FxParameter* parameter;
};

}

Material::Material() = default;

Material::~Material() = default;

// Appends without looking for the sampler name: a second texture under one name does not replace
// the first, and Bind hands both to the sampler in the order set.
void Material::SetTexture(const String& sampler, Texture* texture)
{
    if (texture == nullptr) {
        Log::Message("kiv.render", Log::Warning, "Material was given no texture for sampler '%s'.", sampler.CString());
        return;
    }
    textures.emplace_back(sampler, KIV::Core::Reference<Texture>(texture));
    texture->Allocate();
    // A plain pointer is enough, because the entry just added to textures holds the reference and
    // entries stay until the material is destroyed.
    if (first == nullptr) {
        first = texture;
    }
}

// Adds to the textures already set rather than replacing them, so a second call appends the
// description's textures again.
bool Material::Initialise(const RawMaterial* raw)
{
    if (raw == nullptr) {
        return false;
    }
    bool result = true;
    for (int i = 0; i < raw->GetNumAttributes(); ++i) {
        const RawMaterialAttribute* attribute = raw->GetAttribute(i);
        switch (attribute->GetKind()) {
        case RawMaterialAttribute::KIND_TEXTURE_URL: {
            // Adopts the reference that GetResource hands over; SetTexture takes the material's
            // own, and this one is dropped at the end of the case.
            KIV::Core::Reference<Texture2DStatic> texture = KIV::Core::AdoptReference(
                KIV::System::ResourceManager::GetResource<Texture2DStatic>(attribute->GetTextureURL()));
            if (!texture) {
                // Without this the material would silently draw untextured.
                Log::Message("kiv.render", Log::Error, "Material was unable to open texture '%s' for sampler '%s'.",
                             attribute->GetTextureURL().GetURL().CString(), attribute->GetName().CString());
                result = false;
                // Leaves the switch, not the loop, so the remaining attributes are still set
                // although the result is now false.
                break;
            }
            SetTexture(attribute->GetName(), texture.Get());
            break;
        }
        case RawMaterialAttribute::KIND_TEXTURE:
            // The kind is serialised but the texture object is not, so a description read from a
            // file can have this kind and a null texture. SetTexture then warns and skips it, and
            // the result stays true.
            SetTexture(attribute->GetName(), attribute->GetTexture());
            break;
        default:
            break;
        }
    }
    return result;
}

void Material::Bind(CgFXEffect* effect)
{
    if (effect != nullptr) {
        for (auto& entry : textures) {
            FxParameter* parameter = effect->GetParameter(entry.first.CString());
            // A parameter of that name that is not a sampler cannot take a texture either.
            if (parameter == nullptr || parameter->GetType() != FxParameterType::Sampler) {
                continue;
            }
            // Lives only for the Bind call below, which passes the texture's GL name through it to
            // the parameter.
            EffectSampler sampler(parameter);
            entry.second->Bind(&sampler);
        }
        return;
    }
    if (first != nullptr) {
        first->Bind();
        return;
    }
    // The entry point is null where GL lacks multitexturing; there is then a single unit, and the
    // disable below reaches it without a selection.
    if (glActiveTextureARB) {
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // Without this, a texture left enabled by an earlier material would show on geometry that has
    // none.
    glDisable(GL_TEXTURE_2D);
}

RawMaterialAttribute::RawMaterialAttribute() = default;

RawMaterialAttribute::~RawMaterialAttribute() = default;

RawMaterial::RawMaterial() = default;

RawMaterial::~RawMaterial() = default;

const RawMaterialAttribute* RawMaterial::GetAttribute(int index) const
{
    if (index < 0 || index >= GetNumAttributes()) {
        return nullptr;
    }
    return attributes[static_cast<size_t>(index)].Get();
}

bool RawMaterial::SetTexture(const String& name, const KIV::Core::URL& url)
{
    RawMaterialAttribute* attribute = FindOrAddAttribute(name);
    // Drops a texture object set earlier, so that GetTexture returns null once the kind is a URL.
    attribute->texture.Reset();
    attribute->kind = RawMaterialAttribute::KIND_TEXTURE_URL;
    attribute->textureURL = url;
    return true;
}

bool RawMaterial::SetTexture(const String& name, Texture* texture)
{
    RawMaterialAttribute* attribute = FindOrAddAttribute(name);
    // A URL set earlier stays in the attribute, but Material::Initialise chooses by kind and no
    // longer reads it.
    attribute->kind = RawMaterialAttribute::KIND_TEXTURE;
    attribute->texture.Reset(texture);  // safe when the same texture is set again
    return true;
}

// Keeps names unique, so setting a name again changes its attribute in place and keeps its
// position. The result stays valid when the vector grows, since the vector moves references, not
// the attributes themselves.
RawMaterialAttribute* RawMaterial::FindOrAddAttribute(const String& name)
{
    for (const KIV::Core::Reference<RawMaterialAttribute>& attribute : attributes) {
        if (attribute->name == name) {
            return attribute.Get();
        }
    }
    attributes.push_back(KIV::Core::AdoptReference(new RawMaterialAttribute()));
    attributes.back()->name = name;
    return attributes.back().Get();
}

// Holds the type descriptions the serialiser works from. It is a friend of both raw classes
// because it takes the addresses of their private members. The members are built before the
// constructor's body runs, so the vector type is described by the time "attributes" is added.
class MaterialTypes
{
public:
    MaterialTypes()
    {
        attribute.AddMember("name", &RawMaterialAttribute::name);
        attribute.AddMember("kind", &RawMaterialAttribute::kind);
        attribute.AddMember("url", &RawMaterialAttribute::textureURL);
        material.AddMember("attributes", &RawMaterial::attributes);
        // The instancers let a reader create the objects from the type names it finds.
        KIV::Core::Factory::RegisterType("RawMaterialAttribute",
                                         new KIV::Core::InstancerGeneric<RawMaterialAttribute>());
        KIV::Core::Factory::RegisterType("RawMaterial", new KIV::Core::InstancerGeneric<RawMaterial>());
    }

    KIV::Core::TypeClass<RawMaterialAttribute> attribute{String("RawMaterialAttribute")};
    KIV::Core::TypeContainer<std::vector<KIV::Core::Reference<RawMaterialAttribute>>> attributeVector{
        String("RawMaterialAttributeVector")};
    KIV::Core::TypeClass<RawMaterial> material{String("RawMaterial")};
};

void RegisterMaterialTypes()
{
    // A function-local static is constructed on the first call only, which is why repeated calls
    // register nothing twice.
    static MaterialTypes types;
}

}
