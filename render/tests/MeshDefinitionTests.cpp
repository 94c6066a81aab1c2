// Mesh definitions read from mesh XML through the loader and drawn for real, parts that wait
// for their shader, and the files and raw data that must fail.
#include "render/MeshDefinition.h"

#include "core/tests/LogCapture.h"
#include "render/Camera.h"
#include "render/Geometry.h"
#include "render/Layer.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/RawMeshDefinition.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/TextureLoader.h"
#include "render/tests/RendererTestContext.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace KIV::Render;
using KIV::Core::Testing::LogCapture;

namespace
{

// Mesh XML goes to a temporary file, comes back through the resource manager as a MeshDefinition,
// and is given to a Mesh whose drawing is checked by reading single pixels. Other tests skip the
// file and build raw definitions in memory, to reach parts that are pending, handed back to their
// own holder, or broken. The shaders and layers are shared beyond one test, so a test that sets
// them up shuts them down at its end, shaders before layers. The mesh loader is the exception: it
// is registered once and stays.
void RegisterMeshLoader()
{
    static bool registered = false;
    if (!registered) {
        KIV::System::ResourceManager::RegisterLoader<MeshDefinition>(new MeshDefinitionLoader());
        registered = true;
    }
}

std::string WriteTemporary(const std::string& name, const std::string& text)
{
    // The process id keeps two test programs running at the same time from overwriting each
    // other's files.
    const std::string path = testing::TempDir() + "kiv-mesh-" + std::to_string(getpid()) + "-" + name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is handed out. Deleting the file is up to the caller.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The definition a mesh file of this text loads as, through the resource manager.
MeshDefinition* LoadFromFile(const std::string& name, const std::string& text)
{
    const std::string path = WriteTemporary(name, text);
    MeshDefinition* definition =
        KIV::System::ResourceManager::GetResource<MeshDefinition>(KIV::Core::URL(path.c_str()));
    // The file goes as soon as the request returns, so the load must have finished by then. The
    // caller gets a reference to release, but for bad text the pointer may be null.
    std::remove(path.c_str());
    return definition;
}

// Four bytes in the order that GL_RGBA with GL_UNSIGNED_BYTE delivers, so glReadPixels can write
// straight into the struct.
struct Pixel
{
    unsigned char r, g, b, a;
};

// Draws the mesh alone over black in a 64 by 64 orthographic view, without culling, depth or
// lighting; the pixel at (x, y) is read back.
Pixel DrawAndRead(Mesh* mesh, int x, int y)
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    Camera ui(Camera::PROJECTION_ORTHOGRAPHIC);
    ui.BeginFrame();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    mesh->Render();
    ui.EndFrame();
    Pixel pixel{};
    // GL counts rows from the bottom while the view's y runs down from the top: y = 58 reads the
    // row with 5 rows above it, since 63 - 58 = 5.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

// One triangle over the top-left of a 64 by 64 orthographic view, drawn by shader "flat".
const char* const TRIANGLE_XML = R"(<RawMeshDefinition>
  <parts><RawMeshPartDefinition>
    <joint_index>-1</joint_index><shader>flat</shader>
    <vertices>
      <RawVertex><position>0.000000, 0.000000, 0.000000</position></RawVertex>
      <RawVertex><position>0.000000, 64.000000, 0.000000</position></RawVertex>
      <RawVertex><position>64.000000, 0.000000, 0.000000</position></RawVertex>
    </vertices>
    <indices><primitive_type>4</primitive_type>
      <values><unsigned int>0</unsigned int><unsigned int>1</unsigned int><unsigned int>2</unsigned int></values>
    </indices>
  </RawMeshPartDefinition></parts>
</RawMeshDefinition>
)";

// Declared at the top of a test, this also cleans up when an ASSERT leaves the test early, because
// the destructor still runs.
struct FlatShader
{
    FlatShader()
    {
        StartupLayers();
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(RegisterDirectiveShader("flat", "float3 POSITION, float4 COLOUR0"));
    }
    ~FlatShader()
    {
        ShutdownShaders();
        ShutdownLayers();
    }
};

// The caller owns the one reference and drops it after handing the part on. Vertex 0 keeps the
// position it was constructed with; the tests using this part check no pixels.
RawMeshPartDefinition* Triangle(const char* shader)
{
    auto* part = new RawMeshPartDefinition(3, PRIMITIVE_TRIANGLES, 3);
    part->GetVertices()[1].position = KIV::Core::Vector3<float>(0, 64, 0);
    part->GetVertices()[2].position = KIV::Core::Vector3<float>(64, 0, 0);
    part->GetIndices().GetIndices() = {0, 1, 2};
    part->SetShader(shader);
    return part;
}

}

TEST(MeshDefinition, UsageExample)
{
    RequireRenderer();
    RegisterMeshLoader();
    FlatShader flat;
    MeshDefinition* definition = LoadFromFile("triangle.xml", TRIANGLE_XML);
    ASSERT_NE(definition, nullptr);
    ASSERT_TRUE(definition->IsLoaded());
    ASSERT_EQ(definition->GetNumParts(), 1);
    // The shader was registered before the load, so the part could be built at once.
    EXPECT_FALSE(definition->GetPart(0)->IsPending());
    // The XML does not mention a collision mesh, yet a loaded definition has one; definitions
    // initialised with false as the second argument have none.
    EXPECT_NE(definition->GetCollisionMeshDefinition(), nullptr);
    EXPECT_EQ(definition->GetSkeleton(), nullptr);

    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(definition));
    definition->RemoveReference();   // the mesh holds its own
    // The part's material has no texture: binding it turns 2D texturing off for the draw.
    glEnable(GL_TEXTURE_2D);
    // The triangle covers points where x + y is below 64, measured from the top left. This pixel's
    // centre is at (5.5, 5.5), sum 11, so it is inside; (60, 4) has its centre at (60.5, 59.5),
    // sum 120, and keeps the clear colour.
    const Pixel inside = DrawAndRead(mesh, 5, 58);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(inside.r + inside.g + inside.b, 3 * 255) << "the default vertex colour is white";
    const Pixel outside = DrawAndRead(mesh, 60, 4);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    EXPECT_EQ(mesh->GetNumMeshParts(), 1);
    // The array bindings are reset while the mesh is still alive, before its last reference and
    // possibly its vertex data go.
    SetVertexArrayBindings(0);
    mesh->RemoveReference();
}

TEST(MeshDefinition, PartTexturedFromItsFile)
{
    RequireRenderer();
    RegisterMeshLoader();
    RegisterTextureLoaders();
    StartupLayers();
    // The shader takes texture coordinates though the XML gives none. With a single texel it does
    // not matter which coordinate the vertices end up with.
    ASSERT_TRUE(RegisterDirectiveShader("textured", "float3 POSITION, float2 TEXCOORD0"));

    // One blue texel (TGA rows are blue, green, red), over the whole triangle.
    const unsigned char tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 255, 0, 0};
    // The size has to be passed: the first byte is zero, so a string made from the pointer alone
    // would be empty.
    const std::string image = WriteTemporary("blue.tga", std::string(reinterpret_cast<const char*>(tga), sizeof(tga)));
    std::string xml = TRIANGLE_XML;
    // 21 is the length of the text found: 8 for the opening tag, 4 for the name and 9 for the
    // closing tag.
    xml.replace(xml.find("<shader>flat</shader>"), 21, "<shader>textured</shader>");
    // The 10 characters of the closing tag are put back first, so the material lands after the
    // indices but still inside the part.
    xml.replace(xml.find("</indices>"), 10,
                "</indices>\n    <material><attributes><RawMaterialAttribute><name>diffuseSampler</name>"
                "<kind>2</kind><url>" + image + "</url></RawMaterialAttribute></attributes></material>");
    MeshDefinition* definition = LoadFromFile("textured.xml", xml);
    ASSERT_NE(definition, nullptr);
    ASSERT_TRUE(definition->IsLoaded());
    ASSERT_EQ(definition->GetNumParts(), 1);
    Material* material = definition->GetPart(0)->GetMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetNumTextures(), 1);
    EXPECT_EQ(material->GetSamplerName(0), "diffuseSampler");

    Mesh* mesh = new Mesh();
    ASSERT_TRUE(mesh->Initialise(definition));
    definition->RemoveReference();
    const Pixel inside = DrawAndRead(mesh, 5, 58);
    // An untextured triangle would be white and give 255 here, and a missing one would leave blue
    // at 0, so the three channels together show that the texture was drawn.
    EXPECT_EQ(inside.r, 0);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.b, 255) << "the white vertices take the texture's blue";
    glDisable(GL_TEXTURE_2D);
    SetVertexArrayBindings(0);
    mesh->RemoveReference();
    std::remove(image.c_str());
    ShutdownShaders();
    ShutdownLayers();
}

TEST(MeshDefinition, PartWaitsForItsShader)
{
    RequireRenderer();
    StartupLayers();
    RawMeshDefinition* raw = new RawMeshDefinition();
    RawMeshPartDefinition* part = Triangle("later");
    raw->AddMeshPart(part, -1);
    part->RemoveReference();
    MeshDefinition* definition = new MeshDefinition();
    // Passing false asks for no collision mesh, which is checked below.
    ASSERT_TRUE(definition->Initialise(raw, false));
    raw->RemoveReference();
    MeshPartDefinition* pending = definition->GetPart(0);
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(pending->IsPending());
    EXPECT_EQ(definition->GetCollisionMeshDefinition(), nullptr);

    Layer* layer = GetDefaultLayer();
    ASSERT_NE(layer, nullptr);
    layer->Clear();
    // True means that nothing failed, not that something was drawn: a part still waiting for its
    // shader reports success and stays pending.
    EXPECT_TRUE(pending->Render(KIV::Core::Matrix()));
    EXPECT_TRUE(pending->IsPending());
    EXPECT_EQ(pending->GetGeometry(), nullptr);

    ASSERT_TRUE(RegisterDirectiveShader("later", "float3 POSITION"));
    // Rendering looks for the shader again. Now that it exists, the geometry and material are
    // built within this call, with no second Initialise.
    EXPECT_TRUE(pending->Render(KIV::Core::Matrix()));
    EXPECT_FALSE(pending->IsPending());
    ASSERT_NE(GetShader("later"), nullptr);
    EXPECT_EQ(pending->GetShader(), GetShader("later"));
    ASSERT_NE(pending->GetGeometry(), nullptr);
    EXPECT_NE(pending->GetGeometry()->GetVertexArray(ARRAY_POSITION), nullptr);
    EXPECT_NE(pending->GetMaterial(), nullptr);
    // The layer is emptied before the definition goes, so nothing the render left there can
    // outlast the part.
    layer->Clear();
    definition->RemoveReference();
    ShutdownShaders();
    ShutdownLayers();
}

TEST(MeshDefinition, InitialisedWithAPartItHoldsKeepsThatPart)
{
    RequireRenderer();
    StartupLayers();
    RawMeshDefinition* raw = new RawMeshDefinition();
    RawMeshPartDefinition* rawPart = Triangle("later");  // no such shader: the part keeps its raw part
    raw->AddMeshPart(rawPart, -1);
    MeshDefinition* definition = new MeshDefinition();
    ASSERT_TRUE(definition->Initialise(raw, false));
    raw->RemoveReference();
    MeshPartDefinition* part = definition->GetPart(0);
    ASSERT_NE(part, nullptr);
    const int held = rawPart->GetReferenceCount();  // ours and the pending part's

    // The definition holds the only reference on the part it is given again.
    EXPECT_TRUE(definition->Initialise(part));
    ASSERT_EQ(definition->GetNumParts(), 1);
    EXPECT_EQ(definition->GetPart(0), part);
    EXPECT_TRUE(part->IsPending());
    // Had the part been freed on the way, it would have dropped its raw part and the count would
    // be one lower.
    EXPECT_EQ(rawPart->GetReferenceCount(), held) << "the part was freed while it was being kept";

    definition->RemoveReference();
    // Releasing the definition frees its part, which lets go of the raw part: from 2 references to
    // 1, the test's own.
    EXPECT_EQ(rawPart->GetReferenceCount(), held - 1);
    rawPart->RemoveReference();
    ShutdownLayers();
}

TEST(MeshDefinition, BadPartsFailTheDefinition)
{
    RequireRenderer();
    FlatShader flat;
    // Three vertices allow the indices 0 to 2, so 3 is one too far. Two indices cannot make up a
    // triangle, which takes three.
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<uint32_t> indices;
        const char* logged;
    } cases[] = {
        {"no vertices", 0, {}, "has no vertices"},
        {"an index past the vertices", 3, {0, 1, 3}, "index"},
        {"a broken triangle", 3, {0, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index count of 0 does not matter, as the whole list is replaced on the next line.
        auto* part = new RawMeshPartDefinition(c.vertices, PRIMITIVE_TRIANGLES, 0);
        part->GetIndices().GetIndices() = c.indices;
        part->SetShader("flat");
        RawMeshDefinition* raw = new RawMeshDefinition();
        // The good part comes first, so the definition has already met a valid part when the bad
        // one fails, and must not keep it.
        RawMeshPartDefinition* good = Triangle("flat");
        raw->AddMeshPart(good, -1);
        good->RemoveReference();
        raw->AddMeshPart(part, -1);
        part->RemoveReference();
        MeshDefinition* definition = new MeshDefinition();
        LogCapture log;
        EXPECT_FALSE(definition->Initialise(raw, true));
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(log.lines.empty());
        EXPECT_EQ(definition->GetNumParts(), 0) << "nothing is kept of a failed definition";
        EXPECT_EQ(definition->GetCollisionMeshDefinition(), nullptr);
        // A mesh given the same raw data directly has to refuse it as well.
        Mesh mesh;
        EXPECT_FALSE(mesh.Initialise(raw));
        raw->RemoveReference();
        definition->RemoveReference();
    }
}

TEST(MeshDefinition, BadFilesFailToLoad)
{
    RequireRenderer();
    RegisterMeshLoader();
    FlatShader flat;
    std::string outOfRange = TRIANGLE_XML;
    // The text found is 16 characters long, as is its replacement. It turns the last index from 2
    // into 9, with only three vertices to point at.
    outOfRange.replace(outOfRange.find("<unsigned int>2<"), 16, "<unsigned int>9<");
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
    } cases[] = {
        {"not XML", "this is no mesh", "Unable to read mesh definition"},
        {"another type", "<ShaderList><shaders/></ShaderList>", "Unable to read mesh definition"},
        {"an index past the vertices", outOfRange, "Unable to build mesh definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        MeshDefinition* definition = LoadFromFile("bad.xml", c.text);
        // Both outcomes count as failure: no definition at all, or one that is not loaded and has
        // no parts.
        if (definition) {
            EXPECT_FALSE(definition->IsLoaded());
            EXPECT_EQ(definition->GetNumParts(), 0);
            definition->RemoveReference();
        }
        EXPECT_TRUE(log.Contains(c.logged));
    }
}
