/*
 * Runs ImmediateMode on a real GL context and judges it mainly by the colours read back from the
 * window and by the number of vertices GL reports as submitted. The fixture gives each test a
 * black 64 by 64 picture with y pointing down and stops the batcher afterwards; the tests start it
 * themselves with the capacity they need. Drawing is deferred, so pixels are read only after
 * FlushPrimitives, while VertexCounter brackets single calls to show which of them draws. Where
 * the query extension is absent, counting tests are skipped or leave the count out.
 */
#include "render/Batcher.h"

#include "core/Math.h"
#include "core/tests/LogCapture.h"
#include "image/Bitmap.h"
#include "render/GLExtensions.h"
#include "render/TextureStatic.h"
#include "render/tests/RendererTestContext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

using KIV::Core::Colour;
using KIV::Core::Matrix;
using KIV::Core::Vector2;
using KIV::Core::Vector3;
using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// glReadPixels writes straight into this struct, so it must stay four consecutive bytes in RGBA
// order.
struct Pixel
{
    unsigned char r = 0, g = 0, b = 0, a = 0;
};

// Window pixels with y counted from the top, as the projection below draws them.
Pixel ReadPixel(int x, int y)
{
    Pixel p;
    // GL counts rows from the bottom: y = 12 from the top is row 63 - 12 = 51.
    glReadPixels(x, 63 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

using Colour8 = Colour<unsigned char, 255>;

// A quad of two triangles, counter-clockwise on screen.
void AddRectangle(float x, float y, float w, float h, const Colour8& colour)
{
    // Plain triangles share no vertices, so the two corners on the diagonal are sent twice. The
    // counting tests rely on the resulting six vertices a rectangle.
    ImmediateMode::AddVertex(Vector3<float>(x, y, 0.0f), colour);
    ImmediateMode::AddVertex(Vector3<float>(x, y + h, 0.0f), colour);
    ImmediateMode::AddVertex(Vector3<float>(x + w, y + h, 0.0f), colour);
    ImmediateMode::AddVertex(Vector3<float>(x, y, 0.0f), colour);
    ImmediateMode::AddVertex(Vector3<float>(x + w, y + h, 0.0f), colour);
    ImmediateMode::AddVertex(Vector3<float>(x + w, y, 0.0f), colour);
}

// Counts the vertices GL takes in between Begin and End (GL_ARB_pipeline_statistics_query).
class VertexCounter
{
public:
    // Needs a current context, to which the query object then belongs. Making and deleting a query
    // does not depend on the statistics extension; only Begin and End use its target.
    VertexCounter()
    {
        gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
        remove = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
        gen(1, &query);
    }
    ~VertexCounter() { remove(1, &query); }
    static bool IsAvailable() { return SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query"); }
    // GL allows one active query per target, so each Begin needs its End before the next.
    // Beginning again restarts the count from 0.
    void Begin() { begin(GL_VERTICES_SUBMITTED_ARB, query); }
    unsigned int End()
    {
        end(GL_VERTICES_SUBMITTED_ARB);
        unsigned int vertices = 0;
        // Asking for GL_QUERY_RESULT waits until GL has finished counting, so no glFinish is
        // needed before it.
        result(query, GL_QUERY_RESULT, &vertices);
        return vertices;
    }

private:
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC result = nullptr;
    PFNGLDELETEQUERIESPROC remove = nullptr;
    unsigned int query = 0;
};

// A one-texel texture of the colour.
Texture2DStatic* MakeTexture(unsigned char r, unsigned char g, unsigned char b)
{
    // Full alpha, so that blending shows the texel's colour unchanged.
    unsigned char texel[4] = {r, g, b, 255};
    KIV::Image::Bitmap* bitmap = new KIV::Image::Bitmap(Vector2<int>(1, 1), KIV::Image::FORMAT_R8G8B8A8, texel, true, false);
    Texture2DStatic* texture = new Texture2DStatic(bitmap, bitmap);
    // Gives up the reference that came with creating the bitmap. The texture's own first reference
    // passes to the caller, who has to remove it.
    bitmap->RemoveReference();
    EXPECT_TRUE(texture->Allocate());
    return texture;
}

void AddTexturedRectangle(float x, float y, float w, float h)
{
    // White leaves the texture's colour as it is when GL multiplies the two, so the pixel read
    // back is the texel itself.
    const Colour8 white(255, 255, 255, 255);
    using V2 = Vector2<float>;
    ImmediateMode::AddVertex(Vector3<float>(x, y, 0.0f), white, V2(0.0f, 0.0f));
    ImmediateMode::AddVertex(Vector3<float>(x, y + h, 0.0f), white, V2(0.0f, 1.0f));
    ImmediateMode::AddVertex(Vector3<float>(x + w, y + h, 0.0f), white, V2(1.0f, 1.0f));
    ImmediateMode::AddVertex(Vector3<float>(x, y, 0.0f), white, V2(0.0f, 0.0f));
    ImmediateMode::AddVertex(Vector3<float>(x + w, y + h, 0.0f), white, V2(1.0f, 1.0f));
    ImmediateMode::AddVertex(Vector3<float>(x + w, y, 0.0f), white, V2(1.0f, 0.0f));
}

class BatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, as the GL calls below need a current context.
        RequireRenderer();
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is 64 and top 0, which turns y downwards; with the 64 by 64 viewport one unit is
        // one pixel.
        glOrtho(0.0, 64.0, 64.0, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The renderer's start-up turns depth test, culling and alpha test on. With these states
        // off, the result depends on the batcher alone.
        for (GLenum state : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_ALPHA_TEST}) {
            glDisable(state);
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Also runs after a failed assertion, so one test's batcher cannot block the next test's
    // Startup. A batcher already stopped is no problem.
    void TearDown() override { ImmediateMode::Shutdown(); }
};

}

TEST_F(BatcherTest, UsageExample)
{
    ASSERT_TRUE(ImmediateMode::Startup(200));
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
    AddRectangle(8.0f, 8.0f, 16.0f, 16.0f, Colour8(255, 0, 0, 255));
    // A translation moves what follows; half-transparent green blends over black.
    Matrix moved;
    KIV::Core::Math::ConstructTranslationMatrix(moved, Vector3<float>(32.0f, 0.0f, 0.0f));
    // Has to follow BeginPrimitives, which resets the transform. The red rectangle, added before,
    // stays where it is.
    ImmediateMode::SetTransform(moved);
    AddRectangle(8.0f, 8.0f, 16.0f, 16.0f, Colour8(0, 255, 0, 128));
    ImmediateMode::FlushPrimitives();

    const Pixel red = ReadPixel(12, 12);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    // The green rectangle starts at 8 + 32 = 40 and ends at 56, so x = 44 lies inside it.
    const Pixel green = ReadPixel(44, 12);
    EXPECT_EQ(green.r, 0);
    // 255 * 128 / 255 = 128 over black; the tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(green.g, 128, 1);
    const Pixel outside = ReadPixel(4, 40);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
}

TEST_F(BatcherTest, TexturedQuads)
{
    ASSERT_TRUE(ImmediateMode::Startup(200));
    Texture2DStatic* red = MakeTexture(255, 0, 0);
    Texture2DStatic* blue = MakeTexture(0, 0, 255);
    const unsigned int textured = ImmediateMode::COLOURS | ImmediateMode::TEXCOORDS;
    {
        SCOPED_TRACE("each batch draws with the texture it was set with");
        ImmediateMode::SetTexture(red);
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, textured);
        AddTexturedRectangle(0.0f, 0.0f, 16.0f, 16.0f);
        ImmediateMode::SetTexture(blue);  // draws the red quad first
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, textured);
        AddTexturedRectangle(32.0f, 0.0f, 16.0f, 16.0f);
        ImmediateMode::FlushPrimitives();
        // Had both quads been drawn with the texture set last, this pixel would be blue.
        EXPECT_EQ(ReadPixel(8, 8).r, 255);
        EXPECT_EQ(ReadPixel(8, 8).b, 0);
        EXPECT_EQ(ReadPixel(40, 8).b, 255);
        EXPECT_EQ(ReadPixel(40, 8).r, 0);
    }
    {
        SCOPED_TRACE("without texture coordinates the texture is not used");
        ImmediateMode::SetTexture(red);
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        AddRectangle(0.0f, 32.0f, 16.0f, 16.0f, Colour8(0, 255, 0, 255));
        ImmediateMode::FlushPrimitives();
        // If the red texture were still applied, green times red would give black and this would
        // read 0.
        EXPECT_EQ(ReadPixel(8, 40).g, 255);
        EXPECT_EQ(ReadPixel(8, 40).r, 0);
    }
    if (VertexCounter::IsAvailable()) {
        SCOPED_TRACE("setting the same texture again keeps the batch");
        VertexCounter counter;
        // Red is still set from the block above, so the six vertices wait under that texture.
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, textured);
        AddTexturedRectangle(0.0f, 0.0f, 4.0f, 4.0f);
        counter.Begin();
        ImmediateMode::SetTexture(red);
        EXPECT_EQ(counter.End(), 0u);
        counter.Begin();
        // No texture differs from red, so the waiting quad must be drawn before the change.
        ImmediateMode::SetTexture(nullptr);
        EXPECT_EQ(counter.End(), 6u);
    }
    // The batcher held its own references: the textures outlive the caller's release until
    // it lets them go.
    ImmediateMode::SetTexture(blue);
    // One reference is the test's, the other the batcher's. Red is down to the test's own, having
    // been replaced.
    EXPECT_EQ(blue->GetReferenceCount(), 2);
    blue->RemoveReference();
    red->RemoveReference();
    // Lets go of blue, whose last reference is now the batcher's.
    ImmediateMode::Shutdown();
}

TEST_F(BatcherTest, BatchLimits)
{
    if (!VertexCounter::IsAvailable()) {
        GTEST_SKIP() << "GL_ARB_pipeline_statistics_query is not listed";
    }
    struct Case
    {
        const char* name;
        PrimitiveType type;
        int capacity;
        int added;
        // Vertices GL has taken in once the last one is added and before any flush.
        unsigned int drawnBeforeFlush;
    };
    // A batch holds the capacity rounded down to whole primitives: 200 gives 198 for triangles, 7
    // gives 6 for lines and 10 gives 8 for quads. It is drawn when the next vertex arrives, not
    // when it becomes full, which is why 198 vertices alone draw nothing.
    const Case cases[] = {
        {"the 199th triangle vertex draws 198 first", PRIMITIVE_TRIANGLES, 200, 199, 198},
        {"198 triangle vertices wait for the flush", PRIMITIVE_TRIANGLES, 200, 198, 0},
        {"points fill the capacity", PRIMITIVE_POINTS, 5, 6, 5},
        {"lines keep an even count", PRIMITIVE_LINES, 7, 7, 6},
        {"quads keep a multiple of 4", PRIMITIVE_QUADS, 10, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ImmediateMode::Startup(c.capacity));
        VertexCounter counter;
        counter.Begin();
        ImmediateMode::BeginPrimitives(c.type, 0);
        for (int i = 0; i < c.added; ++i) {
            // The positions do not matter here, since GL counts submitted vertices whether or not
            // they are visible.
            ImmediateMode::AddVertex(Vector3<float>(float(i % 60), float(i % 7), 0.0f));
        }
        // Read before the batcher stops, so that only draws caused by AddVertex are counted.
        EXPECT_EQ(counter.End(), c.drawnBeforeFlush);
        // Startup refuses while a batcher is running, so the next capacity needs this one stopped.
        ImmediateMode::Shutdown();
    }
}

TEST_F(BatcherTest, WhenBatchesAreDrawn)
{
    if (!VertexCounter::IsAvailable()) {
        GTEST_SKIP() << "GL_ARB_pipeline_statistics_query is not listed";
    }
    // Far more than the blocks add, so no draw here comes from a full batch. The blocks build on
    // each other: vertices left waiting by one are drawn in the next.
    ASSERT_TRUE(ImmediateMode::Startup(200));
    VertexCounter counter;
    {
        SCOPED_TRACE("the same type and flags keep the pending vertices");
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        AddRectangle(0.0f, 0.0f, 4.0f, 4.0f, Colour8(255, 255, 255, 255));
        counter.Begin();
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        EXPECT_EQ(counter.End(), 0u);
    }
    {
        SCOPED_TRACE("other flags draw them first");
        counter.Begin();
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, 0);
        // The six vertices are the rectangle still waiting from the block above.
        EXPECT_EQ(counter.End(), 6u);
    }
    {
        SCOPED_TRACE("another type draws them first");
        AddRectangle(0.0f, 0.0f, 4.0f, 4.0f, Colour8(255, 255, 255, 255));
        counter.Begin();
        ImmediateMode::BeginPrimitives(PRIMITIVE_LINES, 0);
        EXPECT_EQ(counter.End(), 6u);
    }
    {
        SCOPED_TRACE("a second strip never runs on from the first");
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLE_STRIP, 0);
        for (int i = 0; i < 4; ++i) {
            ImmediateMode::AddVertex(Vector3<float>(float(i), 0.0f, 0.0f));
        }
        counter.Begin();
        // The type and flags are the same, yet the four vertices are drawn: joined to the next
        // strip they would form triangles between the two.
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLE_STRIP, 0);
        EXPECT_EQ(counter.End(), 4u);
    }
    {
        SCOPED_TRACE("an empty flush draws nothing");
        counter.Begin();
        // The strip begun last has received no vertices, so nothing is waiting.
        ImmediateMode::FlushPrimitives();
        EXPECT_EQ(counter.End(), 0u);
    }
}

// Batch after batch through the one buffer: every rectangle must come out where and in the
// colour it was given, whether its batch was full, flushed early or ended inside it.
TEST_F(BatcherTest, ManyBatchesInARow)
{
    struct Case
    {
        const char* name;
        int capacity;
        int flushEvery;  // rectangles between flushes; 0: only full batches draw
    };
    // At six vertices a rectangle, a capacity of 15 holds two and a half, so the third is split
    // between batches. With a flush every 4 rectangles, 24 vertices go out as a full batch of 15
    // and a flushed one of 9.
    const Case cases[] = {
        {"full batches of one rectangle", 6, 0},
        {"batches flushed half full", 12, 1},
        {"batches that end inside a rectangle", 15, 0},
        {"flushes and full batches mixed", 15, 4},
    };
    constexpr int RECTANGLES = 48;  // eight a row, six rows
    const auto colour = [](int i) {
        // Red reaches 47 * 5 = 235 at most, so it never wraps and no two rectangles share a
        // colour. One drawn in another's place therefore shows up.
        return Colour8(static_cast<unsigned char>(i * 5), static_cast<unsigned char>(255 - i * 5),
                       static_cast<unsigned char>((i * 37) % 256), 255);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ImmediateMode::Startup(c.capacity));
        // The cases draw the same picture, so without this clear one could pass on what the case
        // before it left.
        glClear(GL_COLOR_BUFFER_BIT);
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        for (int i = 0; i < RECTANGLES; ++i) {
            // Places rectangles 8 apart and 6 wide: number 13 goes to column 5, row 1, at (40, 8).
            AddRectangle(float(i % 8 * 8), float(i / 8 * 8), 6.0f, 6.0f, colour(i));
            if (c.flushEvery > 0 && (i + 1) % c.flushEvery == 0) {
                ImmediateMode::FlushPrimitives();
                ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
            }
        }
        ImmediateMode::FlushPrimitives();
        for (int i = 0; i < RECTANGLES; ++i) {
            // Three pixels in from the corner is the middle, clear of the edges: number 13 is read
            // at (43, 11).
            const Pixel p = ReadPixel(i % 8 * 8 + 3, i / 8 * 8 + 3);
            const Colour8 expected = colour(i);
            EXPECT_TRUE(p.r == expected.red && p.g == expected.green && p.b == expected.blue)
                << "rectangle " << i << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b);
        }
        ImmediateMode::Shutdown();
    }
}

TEST_F(BatcherTest, TransformIsResetByBeginPrimitives)
{
    ASSERT_TRUE(ImmediateMode::Startup(200));
    Matrix moved;
    KIV::Core::Math::ConstructTranslationMatrix(moved, Vector3<float>(32.0f, 32.0f, 0.0f));
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
    ImmediateMode::SetTransform(moved);
    // Same type and flags, so the batch itself carries on; the transform must go back to identity
    // all the same.
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
    AddRectangle(0.0f, 0.0f, 16.0f, 16.0f, Colour8(0, 0, 255, 255));
    ImmediateMode::FlushPrimitives();
    EXPECT_EQ(ReadPixel(4, 4).b, 255);
    // With the translation still in force, the rectangle would cover 32 to 48 both ways and this
    // pixel would be blue.
    EXPECT_EQ(ReadPixel(36, 36).b, 0);
}

TEST_F(BatcherTest, FloatColours)
{
    struct Case
    {
        const char* name;
        Colour<float, 1> colour;
        Pixel expected;
    };
    // 0.5 * 255 = 127.5 becomes 127 and 0.25 * 255 = 63.75 becomes 63, where rounding would give
    // 128 and 64. Alpha ends up as 1 in both cases, so blending does not alter the colours.
    const Case cases[] = {
        {"channels scale to bytes, truncated", {1.0f, 0.5f, 0.0f, 1.0f}, {255, 127, 0, 255}},
        {"channels outside [0, 1] are clamped", {2.0f, -1.0f, 0.25f, 7.0f}, {255, 0, 63, 255}},
    };
    ASSERT_TRUE(ImmediateMode::Startup(200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        // Two triangles that cover the whole window, so the point read below is inside whichever
        // one it falls in.
        const Vector3<float> corners[] = {{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {0, 0, 0}, {64, 64, 0}, {64, 0, 0}};
        for (const Vector3<float>& corner : corners) {
            ImmediateMode::AddVertex(corner, c.colour);
        }
        ImmediateMode::FlushPrimitives();
        const Pixel p = ReadPixel(20, 30);
        EXPECT_EQ(p.r, c.expected.r);
        EXPECT_EQ(p.g, c.expected.g);
        EXPECT_EQ(p.b, c.expected.b);
    }
}

TEST_F(BatcherTest, VertexRecordsTakeOnlyTheBoundAttributes)
{
    ASSERT_TRUE(ImmediateMode::Startup(200));
    ImmediateModeVertex vertex;
    // Set once for the three records; only the position changes in the loop. The texture
    // coordinates keep their initial value, as the flags leave them out.
    vertex.colour = Colour8(0, 255, 255, 255);
    std::vector<ImmediateModeVertex> vertices;
    for (const Vector3<float>& corner : {Vector3<float>(0, 0, 0), Vector3<float>(0, 32, 0), Vector3<float>(32, 32, 0)}) {
        vertex.position = corner;
        vertices.push_back(vertex);
    }
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
    ImmediateMode::AddVertices(vertices);
    ImmediateMode::FlushPrimitives();
    // The triangle fills the part of the square where y is greater than x, so (4, 24) is well
    // inside.
    const Pixel p = ReadPixel(4, 24);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
}

TEST_F(BatcherTest, StateAfterFlush)
{
    ASSERT_TRUE(ImmediateMode::Startup(200));
    {
        SCOPED_TRACE("an empty flush touches no GL state");
        // Blending on and green are the opposite of what a draw leaves behind, as the next block
        // shows, so a flush that touched the state would be noticed.
        glEnable(GL_BLEND);
        glColor3f(0.0f, 1.0f, 0.0f);
        ImmediateMode::FlushPrimitives();
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        float colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 0.0f);
        // Starts the next block with blending off.
        glDisable(GL_BLEND);
    }
    {
        SCOPED_TRACE("a draw leaves blending off and the colour white");
        ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, ImmediateMode::COLOURS);
        AddRectangle(0.0f, 0.0f, 8.0f, 8.0f, Colour8(10, 20, 30, 255));
        ImmediateMode::FlushPrimitives();
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        float colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // GL leaves the current colour undefined after drawing from a colour array, so white here
        // means the batcher set it after the draw.
        EXPECT_EQ(colour[0], 1.0f);
        EXPECT_EQ(colour[1], 1.0f);
        EXPECT_EQ(colour[2], 1.0f);
        // GL keeps an error until it is read, so this covers the calls before the draw as well.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(BatcherTest, VerticesBeforeTheFirstBeginStayInsideTheBuffer)
{
    if (!VertexCounter::IsAvailable()) {
        GTEST_SKIP() << "GL_ARB_pipeline_statistics_query is not listed";
    }
    // A capacity of 4 leaves room for one whole triangle, so batches hold 3 vertices.
    ASSERT_TRUE(ImmediateMode::Startup(4));
    VertexCounter counter;
    counter.Begin();
    for (int i = 0; i < 10; ++i) {
        ImmediateMode::AddVertex(Vector3<float>(float(i), 0.0f, 0.0f));
    }
    // Triangles by default: batches of 3, never past the 4 elements.
    EXPECT_EQ(counter.End(), 9u);
}

TEST_F(BatcherTest, FullStripDropsTheRest)
{
    // A strip cannot simply be cut into batches, so the vertices after the 5th are dropped instead
    // of starting a new one.
    ASSERT_TRUE(ImmediateMode::Startup(5));
    // Made after Startup, so that only lines logged while adding and flushing are counted.
    LogCapture log;
    // Made even where counting is unavailable, since creating the query alone does not need the
    // extension.
    VertexCounter counter;
    const bool counting = VertexCounter::IsAvailable();
    if (counting) {
        counter.Begin();
    }
    ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLE_STRIP, 0);
    for (int i = 0; i < 8; ++i) {
        ImmediateMode::AddVertex(Vector3<float>(float(i), float(i % 2), 0.0f));
    }
    ImmediateMode::FlushPrimitives();
    if (counting) {
        EXPECT_EQ(counter.End(), 5u);
    }
    // Three vertices are dropped, but the warning comes once for the strip.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_TRUE(log.Contains("full at 5 vertices"));
}

TEST_F(BatcherTest, Failures)
{
    {
        SCOPED_TRACE("a capacity below 1");
        LogCapture log;
        EXPECT_FALSE(ImmediateMode::Startup(0));
        EXPECT_FALSE(ImmediateMode::IsStarted());
        EXPECT_TRUE(log.Contains("at least one vertex"));
    }
    {
        SCOPED_TRACE("a capacity whose buffer would not fit its size");
        LogCapture log;
        // Just past the limit: with a 32-bit int this is 59652324, and 59652324 * 36 = 2147483664,
        // which is 17 above the largest int.
        EXPECT_FALSE(ImmediateMode::Startup(std::numeric_limits<int>::max() / 36 + 1));
        EXPECT_FALSE(ImmediateMode::IsStarted());
        EXPECT_TRUE(log.Contains("do not fit one buffer"));
    }
    {
        SCOPED_TRACE("a second start-up leaves the first batcher running");
        ASSERT_TRUE(ImmediateMode::Startup(200));
        LogCapture log;
        // The capacity is valid, so the refusal can only come from the batcher already running.
        EXPECT_FALSE(ImmediateMode::Startup(4));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
        EXPECT_TRUE(log.Contains("ImmediateMode is already started: Shutdown must come first."));
        // Succeeds only with a started batcher, which shows that the refused call did not stop the
        // first one.
        EXPECT_TRUE(ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, 0));
        // The next block needs a state with no batcher started.
        ImmediateMode::Shutdown();
    }
    {
        SCOPED_TRACE("calls without a started batcher do nothing");
        EXPECT_FALSE(ImmediateMode::BeginPrimitives(PRIMITIVE_TRIANGLES, 2));
        // The calls without a result pass simply by returning.
        ImmediateMode::SetTransform(Matrix());
        ImmediateMode::AddVertex(Vector3<float>(1.0f, 2.0f, 3.0f));
        ImmediateMode::AddVertices({ImmediateModeVertex()});
        EXPECT_FALSE(ImmediateMode::FlushPrimitives());
        // Stopping what was never started must be harmless, as TearDown does so after this test.
        ImmediateMode::Shutdown();
    }
}
