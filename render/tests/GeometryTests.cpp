// Geometry built from raw vertex records and index lists for the arrays a shader names, then
// drawn for real into the test window.
#include "render/Geometry.h"

#include "core/tests/LogCapture.h"
#include "render/GLExtensions.h"
#include "render/tests/RendererTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// Reads one element back as floats. The element size is in bytes, so 12 bytes give three values;
// this suits float arrays only, as a four-byte colour would come out as a single meaningless
// float.
std::vector<float> Floats(VertexArray* array, int index)
{
    std::vector<float> values(size_t(array->GetElementSize() / 4));
    array->GetElement(index, reinterpret_cast<unsigned char*>(values.data()));
    return values;
}

// Three records shared by the tests. The first texture coordinate carries the vertex number and
// the others differ from one another, so a wrong element or a shifted component shows. The values
// are exact in binary, which lets the tests compare floats with ==.
std::vector<RawVertex> Triangle()
{
    std::vector<RawVertex> vertices(3);
    vertices[0].position = {-0.5f, -0.5f, 0.0f};
    vertices[1].position = {0.5f, -0.5f, 0.0f};
    vertices[2].position = {0.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        vertices[size_t(i)].texcoord[0] = {float(i), 0.5f, 0.25f, 0.125f};
        vertices[size_t(i)].colour0 = {1.0f, 0.5f, 0.0f, 1.0f};
    }
    return vertices;
}

}

TEST(Geometry, UsageExample)
{
    RequireRenderer();
    const std::vector<ArrayDirective> directives = {
        {VERTEX_POSITION, DATA_FLOAT, 3},
        {VERTEX_TEXCOORD0, DATA_FLOAT, 2},
    };
    RawIndexList indices(PRIMITIVE_TRIANGLES);
    indices.GetIndices() = {0, 1, 2};

    Geometry* geometry = new Geometry();
    ASSERT_TRUE(geometry->GenerateVertexArrays(directives, Triangle()));
    ASSERT_TRUE(geometry->GenerateIndexArray(indices));
    VertexArray* position = geometry->GetVertexArray(ARRAY_POSITION);
    VertexArray* texcoord = geometry->GetVertexArray(ARRAY_TEXCOORD0);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(texcoord, nullptr);
    EXPECT_EQ(position->GetBuffer(), texcoord->GetBuffer());   // one interleaved buffer
    // Position takes 3 * 4 = 12 bytes and the texture coordinate 2 * 4 = 8, so one vertex spans 20
    // bytes, although the raw record holds many more fields.
    EXPECT_EQ(position->GetStride(), 20);
    EXPECT_EQ(Floats(position, 1), (std::vector<float>{0.5f, -0.5f, 0.0f}));
    EXPECT_EQ(Floats(texcoord, 2), (std::vector<float>{2.0f, 0.5f}));
    ASSERT_EQ(geometry->GetNumIndexArrays(), 1);
    EXPECT_EQ(geometry->GetIndexArray(0)->GetNumElements(), 3);
    EXPECT_EQ(geometry->GetIndexArray(0)->GetPrimitiveType(), PRIMITIVE_TRIANGLES);

    // Drawn into the window: the triangle covers the middle, not the corner.
    glViewport(0, 0, 64, 64);
    // With both matrices at identity, positions are clip coordinates running from -1 to 1 across
    // the window. The matrices that were there are pushed and popped again below, so that later
    // tests keep theirs.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The three bits cover what the next lines change: the enables, the clear colour and the
    // current colour. glPopAttrib puts them back.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the position array is bound for this draw, so the triangle takes the current colour.
    // White makes the red channel read 255 where it was drawn.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Both calls take a mask with one bit per array slot. The texture coordinates exist but are
    // left out, and the mask goes back to 0 after the draw so that no array stays selected for
    // later drawing.
    geometry->Bind(1u << ARRAY_POSITION);
    SetVertexArrayBindings(1u << ARRAY_POSITION);
    KIV::Core::Matrix shift;
    shift[12] = 0.25f;   // moved right by an eighth of the window
    geometry->Render(shift);
    SetVertexArrayBindings(0);
    unsigned char middle[4] = {};
    unsigned char corner[4] = {};
    // Shifted by 8 pixels, the triangle has its base at y 16 from x 24 to 56 and its apex at (40,
    // 48), so (40, 30) lies inside and (2, 2) outside. glReadPixels counts y from the bottom.
    glReadPixels(40, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Geometry is reference counted: this gives up the reference the test got from new.
    geometry->RemoveReference();
}

TEST(Geometry, ArraysFromTheRecordFields)
{
    RequireRenderer();
    std::vector<RawVertex> vertices = Triangle();
    // Only vertex 1 is changed and only element 1 is read back. Its fields hold different values,
    // so an array filled from the wrong field is noticed, and colour0 goes outside 0 to 1 to test
    // the clamping.
    vertices[1].normal = {0.0f, 1.0f, 0.0f};
    vertices[1].tangent = {0.0f, 0.0f, 1.0f};
    vertices[1].binormal = {1.0f, 0.0f, 0.0f};
    vertices[1].colour0 = {2.0f, 0.5f, -1.0f, 1.0f};
    vertices[1].colour1 = {0.25f, 0.75f, 1.0f, 0.0f};
    vertices[1].texcoord[3] = {7.0f, 8.0f, 9.0f, 10.0f};

    struct Case
    {
        const char* what;
        ArrayDirective directive;
        ArrayType slot;
        int elementSize;
        std::vector<float> floats;            // element 1 as floats, when the type is float
        std::vector<unsigned char> bytes;     // element 1 as bytes, when the type is byte
    };
    // For the byte colour, 2.0 clamps to 1 and gives 255, 0.5 * 255 = 127.5 rounds to 128, and
    // -1.0 clamps to 0. The normal is asked for as one int yet comes out as three floats, so that
    // directive's type and count have no effect.
    const Case cases[] = {
        {"position, 2 components", {VERTEX_POSITION, DATA_FLOAT, 2}, ARRAY_POSITION, 8, {0.5f, -0.5f}, {}},
        {"position, 4 components: w is 1", {VERTEX_POSITION, DATA_FLOAT, 4}, ARRAY_POSITION, 16,
         {0.5f, -0.5f, 0.0f, 1.0f}, {}},
        {"normal: always 3 floats", {VERTEX_NORMAL, DATA_INT, 1}, ARRAY_NORMAL, 12, {0.0f, 1.0f, 0.0f}, {}},
        {"tangent in unit 6's slot", {VERTEX_TANGENT, DATA_FLOAT, 3}, ArrayType(ARRAY_TEXCOORD0 + 6), 12,
         {0.0f, 0.0f, 1.0f}, {}},
        {"binormal in unit 7's slot", {VERTEX_BINORMAL, DATA_FLOAT, 3}, ARRAY_TEXCOORD7, 12, {1.0f, 0.0f, 0.0f}, {}},
        {"float colour", {VERTEX_COLOUR1, DATA_FLOAT, 4}, ARRAY_SECONDARY_COLOUR, 16, {0.25f, 0.75f, 1.0f, 0.0f}, {}},
        {"byte colour, clamped and scaled", {VERTEX_COLOUR0, DATA_BYTE, 4}, ARRAY_COLOUR, 4, {},
         {255, 128, 0, 255}},
        {"texture set 3", {VertexAttribute(VERTEX_TEXCOORD0 + 3), DATA_FLOAT, 3}, ArrayType(ARRAY_TEXCOORD0 + 3), 12,
         {7.0f, 8.0f, 9.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry* geometry = new Geometry();
        ASSERT_TRUE(geometry->GenerateVertexArrays({c.directive}, vertices));
        VertexArray* array = geometry->GetVertexArray(c.slot);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetElementSize(), c.elementSize);
        EXPECT_EQ(array->GetNumElements(), 3);
        // An empty float list selects the byte comparison, so a new case must fill exactly one of
        // the two lists.
        if (!c.floats.empty()) {
            EXPECT_EQ(Floats(array, 1), c.floats);
        } else {
            std::vector<unsigned char> bytes(size_t(array->GetElementSize()));
            array->GetElement(1, bytes.data());
            EXPECT_EQ(bytes, c.bytes);
        }
        geometry->RemoveReference();
    }

    // Blend weights and indices make no array.
    Geometry* geometry = new Geometry();
    // The directives are accepted, not refused, even though nothing is built for them. The loop
    // looks through all slots so that an array put in an unexpected one is found too.
    ASSERT_TRUE(geometry->GenerateVertexArrays({{VERTEX_BLEND_WEIGHTS, DATA_FLOAT, 4}, {VERTEX_BLEND_INDICES, DATA_INT, 4}},
                                               vertices));
    for (unsigned int slot = 0; slot < ARRAY_COUNT; ++slot) {
        EXPECT_EQ(geometry->GetVertexArray(ArrayType(slot)), nullptr) << slot;
    }
    geometry->RemoveReference();
}

// An index above 65535 is neither refused nor clamped but wraps: 65536 becomes 0 and 70000 becomes
// 4464. One index array can therefore address at most 65536 vertices. The geometry has no vertex
// arrays here, so indices are not checked against a vertex count.
TEST(Geometry, IndicesKeepTheirLow16Bits)
{
    RequireRenderer();
    RawIndexList list(PRIMITIVE_TRIANGLE_STRIP);
    list.GetIndices() = {0, 65535, 65536, 70000};
    Geometry* geometry = new Geometry();
    ASSERT_TRUE(geometry->GenerateIndexArray(list));
    IndexArray* array = geometry->GetIndexArray(0);
    ASSERT_EQ(array->GetNumElements(), 4);
    EXPECT_EQ(array->GetElementSize(), 2);
    EXPECT_EQ(array->GetPrimitiveType(), PRIMITIVE_TRIANGLE_STRIP);
    ASSERT_TRUE(array->Lock(1));
    const unsigned short expected[] = {0, 65535, 0, 70000 - 65536};
    for (int i = 0; i < 4; ++i) {
        // None of the expected values is 1, so a read that writes nothing fails.
        unsigned short value = 1;
        array->GetElement(i, reinterpret_cast<unsigned char*>(&value));
        EXPECT_EQ(value, expected[i]) << i;
    }
    array->Unlock();
    geometry->RemoveReference();
}

TEST(Geometry, SlotsAndAttributes)
{
    struct Case
    {
        const char* name;
        VertexAttribute attribute;
        ArrayType slot;
    };
    // Texture set 0 is slot 5, so sets 6 and 7 are slots 11 and 12, which tangent and binormal use
    // as well. BINORMAL and TEXCOORD7 both resolve to 12, and since a slot holds one array, a
    // geometry can't keep both.
    const Case cases[] = {
        {"POSITION", VERTEX_POSITION, ARRAY_POSITION},
        {"NORMAL", VERTEX_NORMAL, ARRAY_NORMAL},
        {"TANGENT", VERTEX_TANGENT, ArrayType(11)},
        {"BINORMAL", VERTEX_BINORMAL, ArrayType(12)},
        {"COLOUR0", VERTEX_COLOUR0, ARRAY_COLOUR},
        {"COLOUR1", VERTEX_COLOUR1, ARRAY_SECONDARY_COLOUR},
        {"TEXCOORD0", VERTEX_TEXCOORD0, ArrayType(5)},
        {"TEXCOORD7", VERTEX_TEXCOORD7, ArrayType(12)},
        {"BLEND_WEIGHTS", VERTEX_BLEND_WEIGHTS, ARRAY_BLEND_WEIGHTS},
        {"BLEND_INDICES", VERTEX_BLEND_INDICES, ArrayType(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Geometry::ResolveVertexAttributeArray(c.attribute), c.slot);
        EXPECT_STREQ(GetVertexAttributeName(c.attribute), c.name);
        // Starts at a value that is no attribute, so a lookup that reports success without storing
        // a result is caught.
        VertexAttribute found = VERTEX_ATTRIBUTE_COUNT;
        EXPECT_TRUE(FindVertexAttribute(c.name, found));
        EXPECT_EQ(found, c.attribute);
    }
    VertexAttribute found = VERTEX_POSITION;
    EXPECT_FALSE(FindVertexAttribute("position", found));   // names are case-sensitive
    EXPECT_FALSE(FindVertexAttribute("COLOR0", found));
    EXPECT_FALSE(FindVertexAttribute(nullptr, found));

    // Slots hold one reference each; a new array replaces and releases the old one.
    Geometry* geometry = new Geometry();
    // The array takes its own reference to the buffer, so the one from new is dropped at once and
    // the buffer lives as long as its array.
    VertexArray* first = new VertexArray(new ConsecutiveBuffer(nullptr, 7), ARRAY_NORMAL, DATA_FLOAT, 3, 1);
    first->GetBuffer()->RemoveReference();
    VertexArray* second = new VertexArray(new ConsecutiveBuffer(nullptr, 7), ARRAY_NORMAL, DATA_FLOAT, 3, 1);
    second->GetBuffer()->RemoveReference();
    geometry->AddVertexArray(ARRAY_NORMAL, first);
    // One reference is the test's and one the geometry's. Replacing the array takes the count back
    // to 1, and the test's own reference is what keeps first valid for that check.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    geometry->AddVertexArray(ARRAY_NORMAL, second);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_EQ(geometry->GetVertexArray(ARRAY_NORMAL), second);
    // ARRAY_COUNT is one past the last slot; asking for it gives null.
    EXPECT_EQ(geometry->GetVertexArray(ARRAY_COUNT), nullptr);
    first->RemoveReference();
    second->RemoveReference();
    geometry->RemoveReference();
}

TEST(Geometry, BadComponentCountIsRefused)
{
    LogCapture log;
    Geometry* geometry = new Geometry();
    // Component counts run from 1 to 4. One count is tried beyond each end, and each refusal logs
    // one line, hence the two lines below.
    EXPECT_FALSE(geometry->GenerateVertexArrays({{VERTEX_POSITION, DATA_FLOAT, 5}}, Triangle()));
    EXPECT_FALSE(geometry->GenerateVertexArrays({{VERTEX_TEXCOORD0, DATA_FLOAT, 0}}, Triangle()));
    // Asserted rather than expected because the next lines index into the list.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].channel, "kiv.render");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Error);
    EXPECT_TRUE(log.Contains("Geometry: POSITION array with 5 components refused"));
    EXPECT_EQ(geometry->GetVertexArray(ARRAY_POSITION), nullptr);
    geometry->RemoveReference();
}
