// Drawing through the render interface: tree order, winding, clipping, z-index, visibility.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/Decorator.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"

using namespace Pelvar::Testing;

namespace
{

class Render : public PelvarTest
{
};

// Twice the signed area of a triangle in screen coordinates (y down): negative means
// counter-clockwise as seen on screen.
float ScreenArea(const Vertex& a, const Vertex& b, const Vertex& c)
{
    return (b.position.x - a.position.x) * (c.position.y - a.position.y) -
           (b.position.y - a.position.y) * (c.position.x - a.position.x);
}

class DrawingElement : public Element
{
public:
    explicit DrawingElement(const String& tag) : Element(tag) {}
    void OnRender() override
    {
        if (log != nullptr) {
            log->push_back("render " + std::string(GetId().CString()));
        }
    }
    std::vector<std::string>* log = nullptr;
};

}

TEST_F(Render, UsageExample)
{
    ElementDocument* document = Load(
        "<body style='width: 200px'><div id='box' style='height: 50px; background-color: #ff0000'/>"
        "<div style='color: #00ff00'>Hello</div></body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    ASSERT_TRUE(context->Render());
    ASSERT_EQ(render.draws.size(), 2u);
    const DrawCall& box = render.draws[0];
    EXPECT_EQ(box.texture, 0u);
    ASSERT_EQ(box.vertices.size(), 4u);
    EXPECT_EQ(box.vertices[0].position, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(box.vertices[2].position, Vector2f(200.0f, 50.0f));
    EXPECT_EQ(box.vertices[0].colour.red, 255);
    EXPECT_EQ(box.vertices[0].colour.green, 0);
    const DrawCall& text = render.draws[1];
    EXPECT_NE(text.texture, 0u);  // an atlas page made through MakeTexture
    EXPECT_EQ(text.vertices.size(), 5u * 4u);
    EXPECT_EQ(text.vertices[0].colour.green, 255);
    for (const Vertex& vertex : text.vertices) {
        EXPECT_GE(vertex.position.y, 50.0f);
    }
    EXPECT_EQ(render.log.back(), "clip off");
    document->RemoveReference();
}

TEST_F(Render, TrianglesAreCounterClockwiseOnScreen)
{
    ElementDocument* document = Load(
        "<body><div style='height: 20px; background-color: white'/><p>Counter-clockwise, every one.</p></body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    context->Render();
    ASSERT_FALSE(render.draws.empty());
    int triangles = 0;
    for (const DrawCall& call : render.draws) {
        ASSERT_EQ(call.indices.size() % 3, 0u);
        for (std::size_t i = 0; i < call.indices.size(); i += 3) {
            float area = ScreenArea(call.vertices[call.indices[i]], call.vertices[call.indices[i + 1]],
                                    call.vertices[call.indices[i + 2]]);
            EXPECT_LT(area, 0.0f);
            ++triangles;
        }
    }
    EXPECT_GT(triangles, 20);
    document->RemoveReference();
}

TEST_F(Render, GlyphAtlasIsWhiteWithCoverageInAlpha)
{
    ElementDocument* document = Load("<body>W</body>");
    ASSERT_NE(document, nullptr);
    context->Render();
    ASSERT_EQ(render.textures.size(), 1u);
    const TextureRecord& atlas = render.textures[0];
    EXPECT_EQ(atlas.dimensions, Vector2i(512, 512));
    int covered = 0;
    for (std::size_t i = 0; i < atlas.pixels.size(); i += 4) {
        if (atlas.pixels[i + 3] != 0) {
            ++covered;
            EXPECT_EQ(atlas.pixels[i], 255);
            EXPECT_EQ(atlas.pixels[i + 1], 255);
            EXPECT_EQ(atlas.pixels[i + 2], 255);
        }
    }
    EXPECT_GT(covered, 20);
    // New glyphs remake the page; the old texture is freed.
    document->SetInnerPML("Wxyz");
    context->Render();
    EXPECT_EQ(render.textures.size(), 2u);
    EXPECT_TRUE(render.textures[0].freed);
    EXPECT_EQ(render.LiveTextures(), 1);
    document->RemoveReference();
    context->RemoveReference();
    context = nullptr;
    Shutdown();
    EXPECT_EQ(render.LiveTextures(), 0);
}

TEST_F(Render, OverflowClipsChildrenAndClippingEndsOff)
{
    ElementDocument* document = Load(
        "<body><div id='table' style='position: absolute; left: 10px; top: 20px; width: 100px; height: 50px; "
        "overflow: clip'><div style='height: 500px; background-color: white'/></div></body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    context->Render();
    const std::vector<std::string> expected = {"clip on", "clip 10,20 100x50", "draw", "clip off", "clip off"};
    EXPECT_EQ(render.log, expected);
    EXPECT_FALSE(render.clipping);
    document->RemoveReference();
}

TEST_F(Render, TreeOrderZIndexAndVisibility)
{
    std::vector<std::string> log;
    class Instancer : public ElementInstancer
    {
    public:
        Element* MakeElement(const String& tag) override
        {
            DrawingElement* element = new DrawingElement(tag);
            element->log = log;
            return element;
        }
        void FreeElement(Element* element) override { delete element; }
        void FreeInstancer() override { delete this; }
        std::vector<std::string>* log = nullptr;
    };
    Instancer* instancer = new Instancer();
    instancer->log = &log;
    Factory::RegisterElementInstancer("d", instancer);
    instancer->RemoveReference();

    struct Case
    {
        const char* name;
        const char* body;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"tree order, parents before children", "<d id='a'><d id='b'/></d><d id='c'/>",
         {"render a", "render b", "render c"}},
        {"z-index sorts siblings",
         "<d id='a' style='position: relative; z-index: 2'/><d id='b'/><d id='c' style='position: relative; z-index: -1'/>",
         {"render c", "render b", "render a"}},
        {"hidden elements are not drawn, visible children of hidden ones are",
         "<d id='a' style='visibility: hidden'><d id='b'/><d id='c' style='visibility: visible'/></d>", {"render c"}},
        {"display none draws nothing below", "<d id='a' style='display: none'><d id='b'/></d><d id='c'/>",
         {"render c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementDocument* document = Load(std::string("<body>") + c.body + "</body>");
        ASSERT_NE(document, nullptr);
        log.clear();
        context->Render();
        EXPECT_EQ(log, c.order);
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Render, SetPropertyVisibilityAndHiddenDocuments)
{
    ElementDocument* document =
        Load("<body><div id='counter' style='visibility: hidden; height: 10px; background-color: white'/></body>");
    ASSERT_NE(document, nullptr);
    render.Clear();
    context->Render();
    EXPECT_TRUE(render.draws.empty());
    document->GetElementById("counter")->SetProperty("visibility", "visible");
    context->Render();
    EXPECT_EQ(render.draws.size(), 1u);
    render.Clear();
    document->Hide();
    context->Render();
    EXPECT_TRUE(render.draws.empty());
    document->RemoveReference();
}
