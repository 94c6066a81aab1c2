// Images: <img> shows a texture the render interface loads, sized by the image unless set.
#include "pelvar/core/tests/TestHost.h"

using namespace Pelvar::Testing;

namespace
{

class Image : public PelvarTest
{
};

}

TEST_F(Image, UsageExample)
{
    // The image is looked up beside the document and drawn as one textured quad.
    render.images["menus/logo.tga"] = Vector2i(64, 32);
    // The src is written without a folder, but the host knows only menus/logo.tga. The image is
    // found only if the path is joined to the folder of the document.
    files.Add("menus/main.pml", "<body><img id='logo' src='logo.tga'/></body>");
    ElementDocument* document = context->LoadDocument("menus/main.pml");
    ASSERT_NE(document, nullptr);
    // LoadDocument leaves the document unshown, so it must be shown before Render can draw it.
    document->Show();
    render.Clear();
    context->Render();
    EXPECT_EQ(BoxText(document->GetElementById("logo")), "0,0 64x32");
    ASSERT_EQ(render.draws.size(), 1u);
    const DrawCall& quad = render.draws[0];
    EXPECT_EQ(quad.texture, 1u);
    ASSERT_EQ(quad.vertices.size(), 4u);
    // Vertex 2 is the corner opposite the origin. Its position is the image size and its texture
    // coordinates are 1,1, so the quad shows the whole image once.
    EXPECT_EQ(quad.vertices[2].position.x, 64.0f);
    EXPECT_EQ(quad.vertices[2].position.y, 32.0f);
    EXPECT_EQ(quad.vertices[2].texCoord.x, 1.0f);
    EXPECT_EQ(quad.vertices[2].texCoord.y, 1.0f);
    document->Close();
    document->RemoveReference();
    // The textures are counted only after one more Update following the close.
    context->Update();
    EXPECT_EQ(render.LiveTextures(), 0);  // freed with the element
}

TEST_F(Image, Sizes)
{
    render.images["a.tga"] = Vector2i(40, 20);
    struct Case
    {
        const char* name;
        const char* body;  // inside <body style="width: 500px">
        const char* box;
    };
    // The image is twice as wide as it is high. A width of 80 alone therefore gives a height of
    // 40, and a height of 10 alone gives a width of 20. The inline image starts at 11 because the
    // letter before it takes that room.
    const Case cases[] = {
        {"the natural size", "<img id='x' src='a.tga'/>", "0,0 40x20"},
        {"a width keeps the proportions", "<img id='x' src='a.tga' style='width: 80px'/>", "0,0 80x40"},
        {"a height keeps the proportions", "<img id='x' src='a.tga' style='height: 10px'/>", "0,0 20x10"},
        {"both set stretch it", "<img id='x' src='a.tga' style='width: 10px; height: 30px'/>", "0,0 10x30"},
        {"inline after text", "<span>A</span><img id='x' src='a.tga'/>", "11,0 40x20"},
        {"a block image", "<img id='x' src='a.tga' style='display: block'/>", "0,0 40x20"},
        {"in a table cell", "<table><tr><td><img id='x' src='a.tga'/></td></tr></table>", "0,0 40x20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is far wider than the image, so a block image that filled its container would
        // show up as 500 wide instead of 40.
        ElementDocument* document = Load(std::string("<body style='width: 500px'>") + c.body + "</body>");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(BoxText(document->GetElementById("x")), c.box);
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(Image, ChangingTheSourceLoadsAgain)
{
    render.images["a.tga"] = Vector2i(40, 20);
    render.images["b.tga"] = Vector2i(8, 8);
    ElementDocument* document = Load("<body><img id='x' src='a.tga'/></body>");
    ASSERT_NE(document, nullptr);
    Element* image = document->GetElementById("x");
    image->SetAttribute("src", "b.tga");
    // The new size reaches the box through layout, so the layout is brought up to date before the
    // box is read.
    document->UpdateLayout();
    EXPECT_EQ(BoxText(image), "0,0 8x8");
    // One live texture means that the old image was released when the new one replaced it.
    EXPECT_EQ(render.LiveTextures(), 1);
    document->RemoveReference();
}

TEST_F(Image, Failures)
{
    {
        SCOPED_TRACE("a missing image keeps no room and logs once");
        ElementDocument* document = Load("<body><img id='x' src='missing.tga'/></body>");
        ASSERT_NE(document, nullptr);
        context->Render();
        context->Render();
        EXPECT_EQ(BoxText(document->GetElementById("x")), "0,0 0x0");
        EXPECT_TRUE(system.Logged("image 'missing.tga' not loaded"));
        // Two frames were drawn but the host was asked once, so a failed load is remembered
        // instead of being tried again in each frame.
        EXPECT_EQ(render.loads.size(), 1u);
        document->Close();
        document->RemoveReference();
    }
    {
        SCOPED_TRACE("an untrusted document may show only plain relative paths");
        // The host could supply this image, so an empty load list proves that the path was refused
        // before the render interface was asked. A load that fails would be listed too, as the
        // block above shows, so this also covers ../up.tga.
        render.images["/etc/secret.tga"] = Vector2i(4, 4);
        render.loads.clear();
        ElementDocument* document = context->LoadDocumentFromMemory(
            "<body><img id='x' src='/etc/secret.tga'/><img src='../up.tga'/></body>", Context::LOAD_NO_EVENT_ATTRIBUTES);
        ASSERT_NE(document, nullptr);
        document->Show();
        // Layout needs the image sizes, so by now both images have had their occasion to ask for a
        // texture.
        document->UpdateLayout();
        EXPECT_TRUE(render.loads.empty());
        EXPECT_TRUE(system.Logged("untrusted document may not show '/etc/secret.tga'"));
        EXPECT_TRUE(system.Logged("untrusted document may not show '../up.tga'"));
        document->RemoveReference();
    }
}
