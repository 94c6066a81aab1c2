/*
 * Checks how layers queue draws and in what order they are flushed. A layer groups its entries by
 * shader and then by geometry, while the registry sorts the layers by their order number and holds
 * a reference to each. Flushing the layers, which the end of a camera's frame also does, draws the
 * entries and empties the queues. The ordering tests use null or made-up pointers and need no
 * drawing; the last two tests draw for real and read pixels back. The registry is shared by the
 * process, so tests that touch it clear it at both ends.
 */
#include "render/Layer.h"

#include "core/tests/LogCapture.h"
#include "render/Batcher.h"
#include "render/Camera.h"
#include "render/Geometry.h"
#include "render/Shader.h"
#include "render/Renderer.h"
#include "render/tests/RendererTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using KIV::Core::Matrix;
using KIV::Core::String;
using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// Stand-ins for queued objects: the ordering only compares them, never calls them.
template <class T>
T* Fake(std::uintptr_t id)
{
    // Multiples of 16 keep the ids apart and let a test divide its way back: id 2 becomes address
    // 32. A layer holding such pointers has to be emptied with Clear, because a flush would try to
    // draw them.
    return reinterpret_cast<T*>(id * 16);
}

// A layer that says when it goes.
class TrackedLayer : public LayerGeneric
{
public:
    // The flag belongs to the test and has to outlive the layer. CleanRegistry is declared ahead
    // of the flags and so is destroyed after them, which is why the tests using this class shut
    // the registry down themselves before they end.
    TrackedLayer(const char* name, unsigned int order, bool* deleted) : LayerGeneric(name, order), deleted(deleted) {}
    ~TrackedLayer() override { *deleted = true; }
    bool* deleted;
};

// Lists the registry in flush order as "name/order", such as "low/64", so one comparison checks
// both which layers are there and how they are sorted.
std::vector<std::string> OrderedNames()
{
    std::vector<std::string> names;
    for (const Layer* layer : GetOrderedLayers()) {
        names.push_back(std::string(layer->GetName().CString()) + "/" + std::to_string(layer->GetOrder()));
    }
    return names;
}

// Every test starts and ends with an empty registry.
struct CleanRegistry
{
    // Being a destructor's work, the clean-up also runs when an ASSERT leaves the test early.
    // ShutdownLayers is often called here on a registry that is already empty.
    CleanRegistry() { ShutdownLayers(); }
    ~CleanRegistry() { ShutdownLayers(); }
};

}

TEST(Layer, UsageExample)
{
    CleanRegistry clean;
    StartupLayers();
    Layer* overlay = new LayerGeneric("overlay", 200);
    EXPECT_EQ(RegisterLayer(overlay), overlay);
    overlay->RemoveReference();  // the registry holds the layer now
    EXPECT_EQ(GetLayer("overlay"), overlay);
    EXPECT_EQ(GetLayer("missing"), nullptr);
    ASSERT_NE(GetDefaultLayer(), nullptr);
    EXPECT_EQ(GetDefaultLayer()->GetName(), String("default"));
    EXPECT_EQ(GetDefaultLayer()->GetOrder(), 128);

    // Entries gather during a frame; the end of the frame draws and empties every layer.
    overlay->AddGeometry(nullptr, nullptr, nullptr, Matrix());
    // Null shader and geometry still take up an entry, so queueing and emptying can be checked
    // with nothing to draw.
    EXPECT_EQ(overlay->GetEntries().size(), 1u);
    FlushLayers();
    EXPECT_TRUE(overlay->GetEntries().empty());
}

// An entry with a known shader and geometry goes in front of its equals, one with a known shader
// but new geometry goes to the end of that shader's group, and one with a new shader goes to the
// end of the queue. Adding A/1, B/1, A/2 therefore gives A/1, A/2, B/1.
TEST(Layer, EntriesGroupByShaderThenGeometry)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> added;     // (shader, geometry)
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        {"shaders A, B, A queue as A, A, B", {{1, 1}, {2, 1}, {1, 2}}, {{1, 1}, {1, 2}, {2, 1}}},
        {"geometries G1, G2, G1: the newer G1 first", {{1, 1}, {1, 2}, {1, 1}}, {{1, 1}, {1, 1}, {1, 2}}},
        {"a new geometry goes to the end of its shader's group", {{1, 1}, {2, 1}, {1, 3}}, {{1, 1}, {1, 3}, {2, 1}}},
        {"shaders keep the order they first came in", {{3, 1}, {1, 1}, {2, 1}, {1, 1}}, {{3, 1}, {1, 1}, {1, 1}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerGeneric layer("test", 1);
        for (size_t i = 0; i < c.added.size(); ++i) {
            Matrix transform;
            transform[12] = float(i);  // tells the entries apart
            layer.AddGeometry(Fake<Shader>(c.added[i].first), Fake<Geometry>(c.added[i].second), nullptr, transform);
        }
        std::vector<std::pair<int, int>> queued;
        for (const GeometryContext& entry : layer.GetEntries()) {
            // Undoes the multiplication in Fake, so a failure prints small ids instead of
            // addresses.
            queued.emplace_back(int(reinterpret_cast<std::uintptr_t>(entry.shader) / 16),
                int(reinterpret_cast<std::uintptr_t>(entry.geometry) / 16));
        }
        EXPECT_EQ(queued, c.expected);
        // Drops the made-up pointers without drawing them, before the layer is destroyed.
        layer.Clear();
    }
    // The newest of equal entries stands first.
    LayerGeneric layer("test", 1);
    Matrix first;
    first[12] = 1.0f;
    Matrix second;
    second[12] = 2.0f;
    // Shader and geometry are the same for both entries, so only the transforms tell which was
    // added last.
    layer.AddGeometry(Fake<Shader>(1), Fake<Geometry>(1), nullptr, first);
    layer.AddGeometry(Fake<Shader>(1), Fake<Geometry>(1), nullptr, second);
    EXPECT_EQ(layer.GetEntries()[0].transform, second);
    layer.Clear();
}

TEST(Layer, LayersFlushInAscendingOrder)
{
    CleanRegistry clean;
    Layer* first = new LayerGeneric("first", 128);
    Layer* low = new LayerGeneric("low", 64);
    Layer* second = new LayerGeneric("second", 128);
    // The pointers stay usable after RemoveReference because the registry keeps its own reference
    // until CleanRegistry goes.
    for (Layer* layer : {first, low, second}) {
        RegisterLayer(layer);
        layer->RemoveReference();
    }
    // Among equal orders the one registered last comes first.
    EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"low/64", "second/128", "first/128"}));
    for (Layer* layer : {first, low, second}) {
        layer->AddGeometry(nullptr, nullptr, nullptr, Matrix());
    }
    FlushLayers();
    for (Layer* layer : {first, low, second}) {
        EXPECT_TRUE(layer->GetEntries().empty());
    }
}

TEST(Layer, DuplicateNameReleasesTheOldLayer)
{
    CleanRegistry clean;
    StartupLayers();
    Layer* original = GetDefaultLayer();
    ASSERT_NE(original, nullptr);
    bool replacementDeleted = false;
    Layer* replacement = new TrackedLayer("default", 10, &replacementDeleted);
    // Set up after StartupLayers, so the count of one line below covers the registration alone.
    LogCapture log;
    // A taken name is not refused: the newcomer replaces the holder, with a warning. The registry
    // gives up its reference to original here, so that pointer is not used again.
    EXPECT_EQ(RegisterLayer(replacement), replacement);
    replacement->RemoveReference();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_EQ(log.lines[0].channel, "kiv.render");
    EXPECT_EQ(log.lines[0].text, "Releasing duplicate layer 'default'.\n");
    // The old layer has left the sorted list as well as the name lookup; otherwise "default/128"
    // would follow.
    EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"default/10"}));
    EXPECT_EQ(GetLayer("default"), replacement);
    // The default layer follows the name instead of pointing at the released layer.
    EXPECT_EQ(GetDefaultLayer(), replacement);
    EXPECT_FALSE(replacementDeleted);

    // The same layer under its own name again: one entry still, and it lives on.
    RegisterLayer(replacement);
    EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"default/10"}));
    // At this point the registry holds the only reference. Releasing the old entry before securing
    // the new one would delete the very layer being registered.
    EXPECT_FALSE(replacementDeleted);
    // Called by hand so that the deletion can be observed while the flag still exists.
    ShutdownLayers();
    EXPECT_TRUE(replacementDeleted);
    EXPECT_EQ(GetDefaultLayer(), nullptr);
}

TEST(Layer, ShutdownReleasesEveryLayer)
{
    CleanRegistry clean;
    bool aDeleted = false;
    bool bDeleted = false;
    Layer* a = new TrackedLayer("a", 1, &aDeleted);
    Layer* b = new TrackedLayer("b", 2, &bDeleted);
    RegisterLayer(a);
    // The two-argument form files the layer under the given name, whatever the layer calls itself.
    RegisterLayer("another name", b);
    a->RemoveReference();
    b->RemoveReference();
    EXPECT_EQ(GetLayer("another name"), b);
    // Goes through Shutdown rather than ShutdownLayers, to show that this call lets go of the
    // layers too. The test has given up its own references, so the registry's are the last ones
    // and both layers must be deleted.
    Shutdown();
    EXPECT_TRUE(aDeleted);
    EXPECT_TRUE(bDeleted);
    EXPECT_TRUE(GetOrderedLayers().empty());
    EXPECT_EQ(GetLayer("a"), nullptr);
}

// Both forms hand null back and add nothing, so no null pointer reaches the loops over the sorted
// layers.
TEST(Layer, NullLayerIsNotRegistered)
{
    CleanRegistry clean;
    EXPECT_EQ(RegisterLayer(nullptr), nullptr);
    EXPECT_EQ(RegisterLayer("name", nullptr), nullptr);
    EXPECT_TRUE(GetOrderedLayers().empty());
}

// Immediate-mode vertices wait in a batch until something flushes it. Flushing a layer has to draw
// that batch even when the layer has no entries of its own, which the two reads of the same pixel
// show.
TEST(Layer, FlushingAnEmptyLayerStillDrawsTheBatch)
{
    RequireRenderer();
    CleanRegistry clean;
    if (!ImmediateMode::IsStarted()) {
        ASSERT_TRUE(ImmediateMode::Startup(200));
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // Made after RequireRenderer, because the camera takes its viewport from the bound window.
    Camera ui(Camera::PROJECTION_ORTHOGRAPHIC);
    ui.BeginFrame();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const KIV::Core::Colour<unsigned char, 255> green(0, 255, 0, 255);
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
    // The camera's y runs downwards, so these corners cover the top-left half of the window.
    // glReadPixels counts from the bottom: row 58 of 64 is about 5 from the top, and (5, 58) falls
    // inside the triangle.
    ImmediateMode::AddVertex(KIV::Core::Vector3<float>(0, 0, 0), green);
    ImmediateMode::AddVertex(KIV::Core::Vector3<float>(0, 64, 0), green);
    ImmediateMode::AddVertex(KIV::Core::Vector3<float>(64, 0, 0), green);
    unsigned char pixel[4] = {};
    glReadPixels(5, 58, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 0) << "still batched";

    // This layer is not registered; Flush is called on it directly, so the batch is drawn before
    // EndFrame gets a chance to do it.
    LayerGeneric empty("empty", 1);
    empty.Flush();
    glReadPixels(5, 58, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    ui.EndFrame();
    ImmediateMode::Shutdown();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Layer, LayersDrawTheirGeometryInOrder)
{
    RequireRenderer();
    CleanRegistry clean;
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    Layer* low = new LayerGeneric("low", 1);
    Layer* high = new LayerGeneric("high", 2);
    // Registered in the reverse of their order numbers, so drawing in registration order would
    // give the wrong colour on top.
    RegisterLayer(high);
    RegisterLayer(low);
    Shader* shader = new Shader();
    // The declared attributes decide which arrays ConditionMesh builds, so the shader is
    // initialised before any triangle is made.
    ASSERT_TRUE(shader->Initialise("flat", "float3 POSITION, float4 COLOUR0", ""));
    // One triangle over the top-left of the window, in red and in green.
    auto makeTriangle = [&](const KIV::Core::Colour<float, 1>& colour) {
        std::vector<RawVertex> vertices(3);
        vertices[1].position = KIV::Core::Vector3<float>(0, 64, 0);
        vertices[2].position = KIV::Core::Vector3<float>(64, 0, 0);
        for (RawVertex& v : vertices) {
            v.colour0 = colour;
        }
        RawIndexList indices(PRIMITIVE_TRIANGLES);
        indices.GetIndices() = {0, 1, 2};
        Geometry* geometry = new Geometry();
        EXPECT_TRUE(shader->ConditionMesh(geometry, vertices, indices));
        return geometry;
    };
    Geometry* red = makeTriangle(KIV::Core::Colour<float, 1>(1, 0, 0, 1));
    Geometry* green = makeTriangle(KIV::Core::Colour<float, 1>(0, 1, 0, 1));

    Camera ui(Camera::PROJECTION_ORTHOGRAPHIC);
    // The triangles cover the same pixels with the depth test off, so whichever is drawn last
    // shows. Red is queued first in both cases; in the second it must still end on top, which
    // proves that the layer's order decides and not the order of adding.
    struct Case
    {
        const char* name;
        Layer* redLayer;
        Layer* greenLayer;
        bool greenOnTop;
    } cases[] = {{"green in the later layer", low, high, true}, {"red in the later layer", high, low, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.BeginFrame();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        c.redLayer->AddGeometry(shader, red, nullptr, Matrix());
        c.greenLayer->AddGeometry(shader, green, nullptr, Matrix());
        unsigned char pixel[4] = {};
        glReadPixels(5, 58, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0] + pixel[1], 0) << "nothing drawn before the flush";
        // Ending the frame flushes the registered layers; nothing here calls FlushLayers.
        ui.EndFrame();
        glReadPixels(5, 58, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[1] == 255, c.greenOnTop);
        EXPECT_EQ(pixel[0] == 255, !c.greenOnTop);
    }
    EXPECT_EQ(GetVertexArrayBindings(), 1u | 8u);  // the shader's pass mask: position and colour
    // Drawing leaves the shader's arrays selected, so the mask is cleared for whatever draws next.
    SetVertexArrayBindings(0);
    red->RemoveReference();
    green->RemoveReference();
    shader->RemoveReference();
    // Only the test's references go here; the registry keeps both layers until CleanRegistry shuts
    // it down.
    low->RemoveReference();
    high->RemoveReference();
}
