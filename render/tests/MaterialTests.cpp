// Materials binding their textures to effects and for fixed-function drawing, built by hand
// and from raw descriptions.
#include "render/Material.h"

#include "render/Effect.h"
#include "render/GLExtensions.h"
#include "render/Texture.h"
#include "render/TextureLoader.h"
#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TemporaryFolder.h"
#include "serial/SerialiserXML.h"
#include "system/ResourceManager.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <fstream>
#include <string>

using namespace KIV::Render;
using KIV::Core::String;
using KIV::Core::URL;
using KIV::Core::Testing::LogCapture;

namespace
{

const char* const effectText =
    "float4 tint = {1, 1, 1, 1};\n"
    "texture diffuse;\n"
    "sampler2D diffuseSampler = sampler_state { Texture = <diffuse>; MinFilter = Linear; };\n"
    "sampler2D detailSampler = sampler_state { MinFilter = Nearest; };\n"
    "technique Main { pass { Texture2DEnable[0] = true; Texture2D[0] = (diffuseSampler); } }\n";

// The effect runtime for one test, unless the renderer already runs it.
class Runtime
{
public:
    Runtime() : owned(GetEffectContext() == nullptr)
    {
        if (owned) {
            StartupEffects();
        }
    }
    ~Runtime()
    {
        if (owned) {
            ShutdownEffects();
        }
    }

private:
    bool owned;
};

// Loads the effect into a stack object; the test keeps the one reference.
bool LoadEffect(CgFXEffect& effect, const std::string& text)
{
    KIV::Core::StreamMemory stream(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    CgFXEffectLoader loader;
    return loader.LoadResource(&effect, &stream);
}

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A 2 by 1 uncompressed 24-bit TGA, bottom row first.
std::string WriteImage(const std::string& name)
{
    const unsigned char file[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0, 0, 255, 0, 255, 0};
    // One folder for the test program, removed with the files in it when the program ends.
    static const KIV::Core::Testing::TemporaryFolder folder("kiv-material");
    const std::string path = folder.Path(name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof(file));
    return path;
}

}

TEST(Material, UsageExample)
{
    RequireRenderer();
    Texture2D* bark = new Texture2D();
    RawMaterial* raw = new RawMaterial();
    EXPECT_TRUE(raw->SetTexture("diffuseSampler", bark));
    bark->RemoveReference();   // the raw material holds it now

    Material* material = new Material();
    EXPECT_TRUE(material->Initialise(raw));
    raw->RemoveReference();
    ASSERT_EQ(material->GetNumTextures(), 1);
    EXPECT_EQ(material->GetSamplerName(0), String("diffuseSampler"));
    EXPECT_TRUE(bark->IsAllocated());

    // Fixed-function drawing: the texture on unit 0, enabled.
    material->Bind(nullptr);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), bark->GetHandle());
    glDisable(GL_TEXTURE_2D);
    material->RemoveReference();
}

TEST(Material, BindHandsTexturesToTheEffectsSamplers)
{
    RequireRenderer();
    Runtime runtime;
    CgFXEffect effect;
    ASSERT_TRUE(LoadEffect(effect, effectText));

    Texture2D* diffuse = new Texture2D();
    Texture2D* detail = new Texture2D();
    Texture2D* unused = new Texture2D();
    Material material;
    material.SetTexture("diffuseSampler", diffuse);
    material.SetTexture("missingSampler", unused);   // not in the effect
    material.SetTexture("tint", unused);             // in the effect, but not a sampler
    material.SetTexture("detailSampler", detail);

    glBindTexture(GL_TEXTURE_2D, 0);
    LogCapture log;
    material.Bind(&effect);
    EXPECT_EQ(effect.GetParameter("diffuseSampler")->GetTexture(), diffuse->GetHandle());
    EXPECT_EQ(effect.GetParameter("detailSampler")->GetTexture(), detail->GetHandle());
    EXPECT_EQ(GetEffectContext()->GetError(), FX_NO_ERROR);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);   // handed over, not bound yet

    // The pass's texture state binds what the sampler was given.
    FxPass* pass = effect.GetTechnique()->GetPasses()[0].get();
    EXPECT_TRUE(pass->SetState());
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), diffuse->GetHandle());
    pass->ResetState();
    glDisable(GL_TEXTURE_2D);

    for (Texture2D* texture : {diffuse, detail, unused}) {
        texture->RemoveReference();
    }
}

// The effect's sampler states are written into the texture object itself; drawn without the
// effect afterwards, the texture must come back with its own filters.
TEST(Material, TextureSettingsReturnAfterAnEffect)
{
    RequireRenderer();
    Runtime runtime;
    CgFXEffect effect;
    ASSERT_TRUE(LoadEffect(effect, effectText));
    Texture2D* diffuse = new Texture2D();
    diffuse->SetMinificationFilter(Texture::FILTER_NEAREST);
    diffuse->SetMipmapFilter(Texture::FILTER_NONE);
    Material material;
    material.SetTexture("diffuseSampler", diffuse);
    const auto minification = [&] {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    };

    material.Bind(nullptr);
    EXPECT_EQ(minification(), GL_NEAREST);
    material.Bind(&effect);
    FxPass* pass = effect.GetTechnique()->GetPasses()[0].get();
    ASSERT_TRUE(pass->SetState());
    EXPECT_EQ(minification(), GL_LINEAR);   // the sampler's MinFilter
    pass->ResetState();
    material.Bind(nullptr);
    EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), diffuse->GetHandle());
    EXPECT_EQ(minification(), GL_NEAREST);
    glDisable(GL_TEXTURE_2D);
    diffuse->RemoveReference();
}

TEST(Material, BindWithoutAnEffect)
{
    RequireRenderer();
    struct Case
    {
        const char* name;
        int textures;
    };
    const Case cases[] = {
        {"two textures: the first set is bound", 2},
        {"no texture: unit 0 with 2D texturing off", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material material;
        Texture2D* textures[2] = {new Texture2D(), new Texture2D()};
        for (int i = 0; i < c.textures; ++i) {
            material.SetTexture(i == 0 ? "first" : "second", textures[i]);
        }
        // Left over from earlier drawing: another unit selected, 2D texturing on there and on 0.
        KIV::Render::glActiveTextureARB(GL_TEXTURE0_ARB);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, textures[1]->GetHandle());
        KIV::Render::glActiveTextureARB(GL_TEXTURE1_ARB);

        material.Bind(nullptr);
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        if (c.textures > 0) {
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
            EXPECT_EQ(GLuint(Integer(GL_TEXTURE_BINDING_2D)), textures[0]->GetHandle());
        } else {
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        }
        glDisable(GL_TEXTURE_2D);
        for (Texture2D* texture : textures) {
            texture->RemoveReference();
        }
    }
}

TEST(Material, InitialiseFromRawMaterial)
{
    RequireRenderer();
    RegisterTextureLoaders();
    RegisterMaterialTypes();
    const std::string path = WriteImage("bark.tga");

    // The kinds a stored description can hold: 2 by URL, and 1, which no material knows.
    const std::string xml = "<RawMaterial><attributes>"
                            "<RawMaterialAttribute><name>diffuseSampler</name><kind>2</kind><url>" +
                            path +
                            "</url></RawMaterialAttribute>"
                            "<RawMaterialAttribute><name>colour</name><kind>1</kind></RawMaterialAttribute>"
                            "</attributes></RawMaterial>";
    auto* stream = new KIV::Core::StreamMemory(reinterpret_cast<const unsigned char*>(xml.data()),
                                               static_cast<unsigned>(xml.size()));
    RawMaterial* raw = KIV::Serial::SerialiserXML::Read<RawMaterial>(stream);
    stream->RemoveReference();
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->GetNumAttributes(), 2);
    EXPECT_EQ(raw->GetAttribute(0)->GetKind(), RawMaterialAttribute::KIND_TEXTURE_URL);
    EXPECT_EQ(raw->GetAttribute(2), nullptr);

    Texture2D* object = new Texture2D();
    EXPECT_TRUE(raw->SetTexture("detailSampler", object));   // kind 3, appended
    EXPECT_EQ(object->GetReferenceCount(), 2);

    Material material;
    EXPECT_TRUE(material.Initialise(raw));
    ASSERT_EQ(material.GetNumTextures(), 2);   // kind 1 skipped
    EXPECT_EQ(material.GetSamplerName(0), String("diffuseSampler"));
    EXPECT_EQ(material.GetSamplerName(1), String("detailSampler"));
    EXPECT_EQ(material.GetTexture(1), object);

    // Loaded through the resource manager: the same texture a second request gets.
    Texture2DStatic* loaded = KIV::System::ResourceManager::GetResource<Texture2DStatic>(URL(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(material.GetTexture(0), loaded);
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(loaded->GetDimensions(), KIV::Core::Vector2<int>(2, 1));
    EXPECT_EQ(loaded->GetReferenceCount(), 2);   // the material's and this request's
    loaded->RemoveReference();

    EXPECT_EQ(object->GetReferenceCount(), 3);   // the test's, the raw material's, the material's
    raw->RemoveReference();
    EXPECT_EQ(object->GetReferenceCount(), 2);
    object->RemoveReference();
}

TEST(Material, ReferenceCounts)
{
    RequireRenderer();
    Texture2D* first = new Texture2D();
    Texture2D* second = new Texture2D();
    {
        RawMaterial raw;
        raw.SetTexture("a", first);
        raw.SetTexture("a", first);    // the same again: still one reference for the attribute
        EXPECT_EQ(first->GetReferenceCount(), 2);
        raw.SetTexture("a", second);   // replaces it
        EXPECT_EQ(raw.GetNumAttributes(), 1);
        EXPECT_EQ(first->GetReferenceCount(), 1);
        EXPECT_EQ(second->GetReferenceCount(), 2);
        raw.SetTexture("a", URL("bark.tga"));   // by URL now: the object goes
        EXPECT_EQ(raw.GetAttribute(0)->GetKind(), RawMaterialAttribute::KIND_TEXTURE_URL);
        EXPECT_EQ(raw.GetAttribute(0)->GetTexture(), nullptr);
        EXPECT_EQ(second->GetReferenceCount(), 1);
        raw.SetTexture("b", second);
        EXPECT_EQ(second->GetReferenceCount(), 2);
    }
    EXPECT_EQ(second->GetReferenceCount(), 1);
    {
        Material material;
        material.SetTexture("a", first);
        material.SetTexture("b", first);   // one reference per entry
        EXPECT_EQ(first->GetReferenceCount(), 3);
    }
    EXPECT_EQ(first->GetReferenceCount(), 1);
    first->RemoveReference();
    second->RemoveReference();
}

TEST(Material, Failures)
{
    RequireRenderer();
    RegisterTextureLoaders();
    Texture2D* kept = new Texture2D();
    RawMaterial* raw = new RawMaterial();
    raw->SetTexture("missing", URL("nowhere://bark.tga"));   // no protocol opens it
    raw->SetTexture("kept", kept);
    kept->RemoveReference();

    Material material;
    LogCapture log;
    EXPECT_FALSE(material.Initialise(raw));
    EXPECT_TRUE(log.Contains("Material was unable to open texture 'nowhere://bark.tga' for sampler 'missing'."));
    ASSERT_EQ(material.GetNumTextures(), 1);   // the rest are still set
    EXPECT_EQ(material.GetTexture(0), kept);

    material.SetTexture("none", nullptr);
    EXPECT_EQ(material.GetNumTextures(), 1);
    EXPECT_TRUE(log.Contains("Material was given no texture for sampler 'none'."));
    EXPECT_FALSE(material.Initialise(nullptr));
    raw->RemoveReference();
}
