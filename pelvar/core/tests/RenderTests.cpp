// Drawing through the render interface: tree order, winding, clipping, z-index, visibility,
// and what an unchanged frame repeats against what a change makes it draw anew.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/Decorator.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>

// Every allocation of the test program, the library's included, is counted while a test
// asks for it: an unchanged frame must allocate nothing.
namespace
{

// Renders small documents and compares the calls that reach the render interface with the expected
// ones. Most tests read the fixture's recording interface, cleared before the frame of interest,
// and turn its draws into text with Describe. Elements with the tag d come from instancers
// registered here, so that a test can log their drawing or run a hook in the middle of a frame.
// The last test swaps in an interface that records nothing and uses the replaced global operator
// new, which counts while this flag is set, to show that repeated frames allocate nothing.
std::atomic<bool> countingAllocations{false};
// Atomic like the flag, because operator new may be called from any thread. The test sets it to
// zero before it raises the flag.
std::atomic<int> allocations{0};

}

// Replaces the global operator for the whole program. The standard array form calls this one, so
// arrays are counted as well.
void* operator new(std::size_t size)
{
    if (countingAllocations) {
        ++allocations;
    }
    // malloc(0) may return null, which would look like a failure here, so a request for nothing
    // asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The non-throwing form too (std::stable_sort's buffer comes from it): left to the run-time's
// own, a sanitizer's, it would hand out memory that the delete below gives to free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations) {
        ++allocations;
    }
    // Reports failure by returning null, as callers of this form expect, where the form above
    // throws.
    return std::malloc(size == 0 ? 1 : size);
}

// The pair of the operator new above; GCC, seeing free() inlined where new was called,
// cannot tell that this new is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    // Every block from the two forms above comes from malloc, so free() is its match. Releases are
    // not counted.
    std::free(memory);
}

// Compilers may call this form when they know the size. free() does not need it, but the form must
// be replaced along with the other so that both release the same way.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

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
    // For (0,0), (0,10), (10,0), which goes down, then up to the right, and back, this gives 0 * 0
    // - 10 * 10 = -100: counter-clockwise, with an area of 50.
    return (b.position.x - a.position.x) * (c.position.y - a.position.y) -
           (b.position.y - a.position.y) * (c.position.x - a.position.x);
}

// An element whose drawing can be watched and interfered with. OnRender first writes to the log
// and then runs the hook, so the entry is there even if the hook changes the document. It draws
// nothing itself; the background in the tests' styles is drawn by the library before OnRender is
// called.
class DrawingElement : public Element
{
public:
    explicit DrawingElement(const String& tag) : Element(tag) {}
    void OnRender() override
    {
        if (log != nullptr) {
            log->push_back("render " + std::string(GetId().CString()));
        }
        // Calling an empty std::function throws, so an element without a hook has to be skipped
        // here.
        if (onRender) {
            onRender(this);
        }
    }
    // Borrowed: the vector has to outlive the elements that point to it.
    std::vector<std::string>* log = nullptr;
    std::function<void(DrawingElement*)> onRender;
};

// One line per draw: glyphs (with their count) or a solid quad (with its colour and
// corners), and the translation.
std::string Describe(const std::vector<DrawCall>& draws)
{
    std::ostringstream text;
    for (const DrawCall& call : draws) {
        // Texture 0 means an untextured draw. Text comes with an atlas page and four vertices per
        // glyph, so 12 vertices print as "glyphs 3".
        if (call.texture != 0) {
            text << "glyphs " << call.vertices.size() / 4;
        } else if (call.vertices.size() == 4) {
            // Vertices 0 and 2 are opposite corners of the quad, which is enough to give its
            // rectangle. The colour is read from the first corner alone.
            const Vertex& corner = call.vertices[0];
            // The casts make the stream print the channels as numbers and not as characters.
            text << "rgb(" << int(corner.colour.red) << "," << int(corner.colour.green) << ","
                 << int(corner.colour.blue) << ") " << corner.position.x << "," << corner.position.y << " to "
                 << call.vertices[2].position.x << "," << call.vertices[2].position.y;
        } else {
            text << "solid " << call.vertices.size();
        }
        // The translation is kept apart from the corners, so a scrolled box shows the same corners
        // with another "moved" part.
        text << " moved " << call.translation.x << "," << call.translation.y << "\n";
    }
    return text.str();
}

// Makes DrawingElements for a tag it is registered under. It must be created with new, because
// FreeInstancer deletes it. Tests drop their own reference right after registering it, and the
// factory's hold keeps it alive from then on.
class DrawingInstancer : public ElementInstancer
{
public:
    Element* MakeElement(const String& tag) override { return new DrawingElement(tag); }
    void FreeElement(Element* element) override { delete element; }
    void FreeInstancer() override { delete this; }
};

// Takes the frame as a host would, without keeping any of it (the recording interface
// allocates for every call it records).
class ReadingRenderInterface : public RenderInterface
{
public:
    void DrawGeometry(Vertex* vertices, int, int* indices, int numIndices, TextureHandle, const Vector2f&) override
    {
        // Follows every index into the vertices, as a host drawing the frame would, so the data is
        // really read and not just counted.
        for (int i = 0; i < numIndices; ++i) {
            sum += vertices[indices[i]].position.x;
        }
        ++draws;
    }
    void EnableClipping(bool) override {}
    void SetClipRegion(int, int, int, int) override {}
    bool MakeTexture(TextureHandle& texture, const unsigned char*, const Vector2i&) override
    {
        // Counts up before handing out, so the first handle is 1 and none equals 0, which stands
        // for no texture.
        texture = ++textures;
        return true;
    }

    float sum = 0.0f;
    int draws = 0;
    TextureHandle textures = 0;
};

// Fixture for counting allocations. It replaces the recording interface after the base class has
// set everything up, so what that interface allocates for its records does not end up in the
// count.
class UnchangedFrame : public PelvarTest
{
protected:
    void SetUp() override
    {
        PelvarTest::SetUp();
        SetRenderInterface(&reading);  // kept to the end: the library frees its textures through it
    }

    // A member and not a local of the test, since the library goes on using it after the test body
    // has ended.
    ReadingRenderInterface reading;
};

}

TEST_F(Render, UsageExample)
{
    ElementDocument* document = Load(
        "<body style='width: 200px'><div id='box' style='height: 50px; background-color: #ff0000'/>"
        "<div style='color: #00ff00'>Hello</div></body>");
    ASSERT_NE(document, nullptr);
    // Drops whatever was recorded up to here, so the counts below belong to one frame.
    render.Clear();
    ASSERT_TRUE(context->Render());
    // One draw for the red box and one for the whole word: the glyphs of "Hello" share a page and
    // go out together.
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
        // The box above is 50 high, so no part of a glyph may lie higher than that.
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
            // The y axis points down, so a negative value is what counter-clockwise looks like on
            // screen.
            EXPECT_LT(area, 0.0f);
            ++triangles;
        }
    }
    // Guards against a loop that checked next to nothing. The text has 27 visible characters,
    // which at two triangles each come well above 20.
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
    EXPECT_EQ(atlas.dimensions.x, atlas.dimensions.y);
    int covered = 0;
    // Four bytes per pixel with alpha last. Pixels with alpha 0 are skipped, so their colour is
    // not tested.
    for (std::size_t i = 0; i < atlas.pixels.size(); i += 4) {
        if (atlas.pixels[i + 3] != 0) {
            ++covered;
            EXPECT_EQ(atlas.pixels[i], 255);
            EXPECT_EQ(atlas.pixels[i + 1], 255);
            EXPECT_EQ(atlas.pixels[i + 2], 255);
        }
    }
    // Makes sure that the W left a real shape in the atlas; an empty page would pass the loop
    // above.
    EXPECT_GT(covered, 20);
    // New glyphs remake the page; the old texture is freed.
    document->SetInnerPML("Wxyz");
    context->Render();
    // The recording keeps the entry of a freed texture, so the count goes up to 2 while one of
    // them is live.
    EXPECT_EQ(render.textures.size(), 2u);
    EXPECT_TRUE(render.textures[0].freed);
    EXPECT_EQ(render.LiveTextures(), 1);
    document->RemoveReference();
    context->RemoveReference();
    // The reference was given up in the line above, so the fixture must not keep the pointer.
    // Shutting down inside the test allows the check that the last page is freed as well.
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
    // The table has no background, so the single draw is the child's, between the clip calls for
    // the table's 100x50 box. The child's 500 does not enlarge the region. The last "clip off"
    // closes the frame, whatever was clipped before.
    const std::vector<std::string> expected = {"clip on", "clip 10,20 100x50", "draw", "clip off", "clip off"};
    EXPECT_EQ(render.log, expected);
    EXPECT_FALSE(render.clipping);
    document->RemoveReference();
}

TEST_F(Render, TreeOrderZIndexAndVisibility)
{
    // Declared before the instancer and the documents, because each d element made below keeps a
    // pointer to it.
    std::vector<std::string> log;
    class Instancer : public ElementInstancer
    {
    public:
        Element* MakeElement(const String& tag) override
        {
            DrawingElement* element = new DrawingElement(tag);
            // Inside this method the name log means the instancer's pointer and not the vector of
            // the test around it.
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
    // Siblings are drawn from the lowest z-index to the highest, with b, which sets none, between
    // -1 and 2. Hidden is inherited, so b disappears along with a, but a child can set itself
    // visible again. Under display none nothing comes back.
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
        // Loading and the row before may have left entries; just the next frame counts.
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
    // No Clear is needed before this frame: the one before drew nothing, so the single draw
    // recorded must come from here.
    context->Render();
    EXPECT_EQ(render.draws.size(), 1u);
    render.Clear();
    document->Hide();
    context->Render();
    EXPECT_TRUE(render.draws.empty());
    document->RemoveReference();
}

TEST_F(Render, ChangesAfterADrawnFrameAreDrawn)
{
    struct Case
    {
        const char* name;
        const char* body;
        std::function<void(ElementDocument*, Context*)> change;
        const char* before;
        const char* after;
    };
    // Each row gives one change and the draws before and after it. The hover row moves the mouse
    // to 5,5, inside the div of height 10. In the scroll row the corners stay at 0,0 to 1024,500
    // and just the translation goes to -30. Boxes without a width take the context's 1024, which
    // is why resizing it to 640 shows in the last row.
    const Case cases[] = {
        {"text set from code", "<body><div id='e'>ab</div></body>",
         [](ElementDocument* document, Context*) {
             static_cast<ElementText*>(document->GetElementById("e")->GetChild(0))->SetText("abc");
         },
         "glyphs 2 moved 0,0\n", "glyphs 3 moved 0,0\n"},
        {"property set from code", "<body><div id='e' style='height: 10px; background-color: #ff0000'/></body>",
         [](ElementDocument* document, Context*) {
             document->GetElementById("e")->SetProperty("background-color", "#00ff00");
         },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n", "rgb(0,255,0) 0,0 to 1024,10 moved 0,0\n"},
        {"class set from code",
         "<pml><head><style>div { height: 10px; background-color: #ff0000; } .on { background-color: #0000ff; }"
         "</style></head><body><div id='e'/></body></pml>",
         [](ElementDocument* document, Context*) { document->GetElementById("e")->SetClass("on", true); },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n", "rgb(0,0,255) 0,0 to 1024,10 moved 0,0\n"},
        {"hover",
         "<pml><head><style>div { height: 10px; background-color: #ff0000; } div:hover { background-color: #0000ff; }"
         "</style></head><body><div/></body></pml>",
         [](ElementDocument*, Context* context) { context->ProcessMouseMove(5, 5, 0); },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n", "rgb(0,0,255) 0,0 to 1024,10 moved 0,0\n"},
        {"a child added from code", "<body><div style='height: 10px; background-color: #ff0000'/></body>",
         [](ElementDocument* document, Context*) {
             Element* child = document->CreateElement("div");
             child->SetAttribute("style", "height: 5px; background-color: #00ff00");
             document->AppendChild(child);
             // Gives back the reference from CreateElement; the document holds its own after
             // AppendChild.
             child->RemoveReference();
         },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n",
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\nrgb(0,255,0) 0,10 to 1024,15 moved 0,0\n"},
        {"a scrolled box moves its content",
         "<body><div id='e' style='height: 50px; overflow: scroll'>"
         "<div style='height: 500px; background-color: #ff0000'/></div></body>",
         [](ElementDocument* document, Context*) { document->GetElementById("e")->SetScrollTop(30.0f); },
         "rgb(255,0,0) 0,0 to 1024,500 moved 0,0\n", "rgb(255,0,0) 0,0 to 1024,500 moved 0,-30\n"},
        {"the context resized", "<body><div style='height: 10px; background-color: #ff0000'/></body>",
         [](ElementDocument*, Context* context) { context->SetDimensions(Vector2i(640, 480)); },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n", "rgb(255,0,0) 0,0 to 640,10 moved 0,0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementDocument* document = Load(c.body);
        ASSERT_NE(document, nullptr);
        // The first frame builds the draws and the second may repeat them. Both must look the
        // same, and the change then meets a frame that could be repeated wrongly.
        for (int frame = 0; frame < 2; ++frame) {
            render.Clear();
            context->Render();
            EXPECT_EQ(Describe(render.draws), c.before) << "frame " << frame;
        }
        c.change(document, context);
        render.Clear();
        context->Render();
        EXPECT_EQ(Describe(render.draws), c.after);
        document->Close();
        document->RemoveReference();
        // Undoes the row that resizes the context; a row added after it would otherwise get boxes
        // 640 wide.
        context->SetDimensions(Vector2i(1024, 768));
    }
}

TEST_F(Render, HooksThatChangeTheDocumentWhileItIsDrawn)
{
    DrawingInstancer* instancer = new DrawingInstancer();
    Factory::RegisterElementInstancer("d", instancer);
    instancer->RemoveReference();

    struct Case
    {
        const char* name;
        std::function<void(DrawingElement*, Context*)> hook;
        const char* during;  // the frame in which the hook runs
        const char* after;   // the next frame
    };
    // In the first two rows a is already drawn when its hook runs, and b must not follow, since
    // the hook has removed it or laid it out anew. The next frame shows the new state. In the
    // third the nested frame is drawn with the new scroll offset, while the outer one carries on
    // with the offset it started with.
    const Case cases[] = {
        {"removing a sibling ends the frame",
         [](DrawingElement* self, Context*) {
             Element* next = self->GetElementById("b");
             next->GetParentNode()->RemoveChild(next);
         },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n", "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n"},
        {"laying the document out again ends the frame",
         [](DrawingElement* self, Context*) {
             self->GetElementById("b")->SetProperty("background-color", "#0000ff");
             self->GetOwnerDocument()->UpdateLayout();
         },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n",
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\nrgb(0,0,255) 0,10 to 1024,20 moved 0,0\n"},
        {"scrolling and drawing again from inside the frame",
         [](DrawingElement* self, Context* context) {
             // The content is 20 high in a box of 15, so 5 is as far as it can scroll.
             self->GetParentNode()->SetScrollTop(5.0f);
             context->Render();
         },
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,0\n"
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,-5\n"  // the nested frame, scrolled
         "rgb(0,255,0) 0,10 to 1024,20 moved 0,-5\n"
         "rgb(0,255,0) 0,10 to 1024,20 moved 0,0\n",  // then the rest of the outer one as it began
         "rgb(255,0,0) 0,0 to 1024,10 moved 0,-5\nrgb(0,255,0) 0,10 to 1024,20 moved 0,-5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementDocument* document =
            Load("<body><div style='height: 15px; overflow: scroll'>"
                 "<d id='a' style='height: 10px; background-color: #ff0000'/>"
                 "<div id='b' style='height: 10px; background-color: #00ff00'/></div></body>");
        ASSERT_NE(document, nullptr);
        // Drawn before the hook is set, so the hook runs in a frame for which an earlier one is at
        // hand.
        context->Render();  // the frame the next one may repeat
        DrawingElement* a = static_cast<DrawingElement*>(document->GetElementById("a"));
        int calls = 0;
        a->onRender = [&](DrawingElement* self) {
            // Runs the hook once. The count goes up before the hook starts, so the nested Render,
            // which comes back to this element, does not start another one without end. The frame
            // after it is left undisturbed too.
            if (calls++ == 0) {
                c.hook(self, context);
            }
        };
        render.Clear();
        context->Render();
        EXPECT_EQ(Describe(render.draws), c.during);
        // A frame that a hook has cut short inside the clipped box still has to end with clipping
        // off.
        EXPECT_FALSE(render.clipping);
        render.Clear();
        context->Render();
        EXPECT_EQ(Describe(render.draws), c.after);
        // The lambda refers to calls, a local of this round, so it is taken off before that goes
        // out of scope.
        a->onRender = nullptr;
        document->Close();
        document->RemoveReference();
    }
}

TEST_F(UnchangedFrame, AllocatesNothing)
{
    DrawingInstancer* instancer = new DrawingInstancer();
    Factory::RegisterElementInstancer("d", instancer);
    instancer->RemoveReference();

    struct Case
    {
        const char* name;
        std::vector<std::string> documents;
    };
    // Each row covers another source of per-frame work: text and hover rules, clipping and
    // scrolling, an element with its own OnRender, and the sorting of documents, which are loaded
    // out of z-index order on purpose.
    const Case cases[] = {
        {"a menu of buttons",
         {"<pml><head><style>button { height: 40px; background-color: #303050; } button:hover { color: #ff0000; }"
          "</style></head><body><div>Title</div><button>New game</button><button>Exit</button></body></pml>"}},
        {"a scrolled, clipped list of text",
         {"<body><div id='list' style='height: 100px; overflow: scroll'><div>one</div><div>two</div>"
          "<div>three</div><div>four</div><div>five</div><div>six</div><div>seven</div></div></body>"}},
        {"an element with its own OnRender",
         {"<body><d style='height: 10px; background-color: #ff0000'>hook</d></body>"}},
        {"documents stacked by z-index",
         {"<body style='z-index: 2; position: absolute'>top</body>",
          "<body style='z-index: 1; position: absolute'>middle</body>", "<body>bottom</body>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reading.draws = 0;
        std::vector<ElementDocument*> documents;
        for (const std::string& pml : c.documents) {
            documents.push_back(Load(pml));
            ASSERT_NE(documents.back(), nullptr);
        }
        // Just one row has an element with this id; the others go on unscrolled.
        if (Element* list = documents[0]->GetElementById("list")) {
            list->SetScrollTop(20.0f);
        }
        // The pointer is placed before the warm-up frames, so any change of hover state is over
        // before counting starts.
        context->ProcessMouseMove(10, 10, 0);
        for (int frame = 0; frame < 2; ++frame) {  // glyphs, atlas pages and lists made once
            context->Update();
            context->Render();
        }
        // Holds the draws of the two warm-up frames together, so one frame is half of it. With 8
        // drawn, a frame has 4 and the three counted ones must add 12.
        int drawn = reading.draws;
        allocations = 0;
        // Raised around these frames alone, because loading documents and building test messages
        // allocate as well. Update is inside too, so it must not allocate either when nothing has
        // changed.
        countingAllocations = true;
        for (int frame = 0; frame < 3; ++frame) {
            context->Update();
            context->Render();
        }
        countingAllocations = false;
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(reading.draws - drawn, 3 * (drawn / 2)) << "every frame draws what the first drew";
        // Without this a row that draws nothing would pass: no allocations, and 0 equal to 3 * 0.
        EXPECT_GT(drawn, 0);
        // The documents of a row stay open together until here, since the last row needs all three
        // in the context at once.
        for (ElementDocument* document : documents) {
            document->Close();
            document->RemoveReference();
        }
    }
}
