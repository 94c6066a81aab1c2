/*
 * Checks the layout, locking and bounds checks of vertex and index buffers. The first four tests
 * ask for no renderer; the last three do, and two of those work on GL buffer objects. Vertex
 * arrays share one reference-counted buffer: they join it first, Allocate then creates the
 * storage, and element access goes through an array to its place in the buffer. A lock that
 * succeeds is paired with an Unlock, and a test gives back the references it holds.
 */
#include "render/Buffer.h"

#include "core/tests/LogCapture.h"
#include "render/ExtensionRegistry.h"
#include "render/GLExtensions.h"
#include "render/Renderer.h"
#include "render/tests/RendererTestContext.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include <gtest/gtest.h>

#include <cstring>

using KIV::Core::Testing::LogCapture;
using namespace KIV::Render;

namespace
{

// The using-declaration republishes the inherited function in a public section, so a test can call
// it as Indices::CalculateRequiredIndices without making an index source.
class Indices : public IndexSource
{
public:
    using IndexSource::CalculateRequiredIndices;
};


}

TEST(Buffer, UsageExample)
{
    // Particle quads: an interleaved buffer, filled element by element.
    InterleavedBuffer* buffer = new InterleavedBuffer(4, 3 | 4);
    VertexArray* position = buffer->AddVertexArray(ARRAY_POSITION, DATA_FLOAT, 3);
    VertexArray* normal = buffer->AddVertexArray(ARRAY_NORMAL, DATA_FLOAT, 3);
    VertexArray* colour = buffer->AddVertexArray(ARRAY_COLOUR, DATA_BYTE, 4);
    VertexArray* texcoord = buffer->AddVertexArray(ARRAY_TEXCOORD0, DATA_FLOAT, 2);
    buffer->RemoveReference();  // the arrays hold it
    buffer->Allocate();
    ASSERT_TRUE(position->Lock(2));
    const float corner[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(position->SetElement(3, reinterpret_cast<const unsigned char*>(corner)));
    position->Unlock();

    // Three floats take 12 bytes, four colour bytes 4 and two floats 8, so the offsets run 0, 12,
    // 24, 28 and one vertex spans 36 bytes.
    EXPECT_EQ(buffer->GetStride(), 36);
    EXPECT_EQ(position->GetBaseOffset(), 0);
    EXPECT_EQ(normal->GetBaseOffset(), 12);
    EXPECT_EQ(colour->GetBaseOffset(), 24);
    EXPECT_EQ(texcoord->GetBaseOffset(), 28);
    EXPECT_EQ(buffer->GetUsage(), 7);
    float back[3] = {};
    EXPECT_TRUE(position->GetElement(3, reinterpret_cast<unsigned char*>(back)));
    EXPECT_EQ(std::memcmp(back, corner, sizeof corner), 0);
    unsigned char zeros[4] = {9, 9, 9, 9};
    EXPECT_TRUE(colour->GetElement(0, zeros));  // new buffers are zero-filled
    EXPECT_EQ(zeros[0] + zeros[1] + zeros[2] + zeros[3], 0);

    for (VertexArray* array : {position, normal, colour, texcoord}) {
        array->RemoveReference();
    }
}

TEST(Buffer, Layouts)
{
    {
        SCOPED_TRACE("byte3 colour takes 4 bytes interleaved");
        InterleavedBuffer* buffer = new InterleavedBuffer(2, 7);
        VertexArray* colour = buffer->AddVertexArray(ARRAY_COLOUR, DATA_BYTE, 3);
        EXPECT_EQ(buffer->GetStride(), 4);
        EXPECT_EQ(colour->GetElementSize(), 3);
        buffer->RemoveReference();
        colour->RemoveReference();
    }
    {
        SCOPED_TRACE("consecutive vertex arrays start at multiples of 4, index arrays exactly");
        VertexArray* first = nullptr;
        ConsecutiveBuffer* vertices = new ConsecutiveBuffer(nullptr, 7);
        first = new VertexArray(vertices, ARRAY_COLOUR, DATA_BYTE, 3, 3);  // 9 bytes
        VertexArray* second = new VertexArray(vertices, ARRAY_POSITION, DATA_FLOAT, 3, 1);
        // Arrays made by hand are also added by hand, before Allocate; the order of adding gives
        // the order in memory.
        vertices->AddArray(first);
        vertices->AddArray(second);
        vertices->Allocate();
        // The 9 bytes of the first array are rounded up to 12, and the second adds three floats,
        // 12 bytes more, for 24 in all.
        EXPECT_EQ(second->GetBaseOffset(), 12);
        EXPECT_EQ(vertices->GetBufferSize(), 24);
        vertices->RemoveReference();
        first->RemoveReference();
        second->RemoveReference();

        IndexArray* indices = new IndexArray(3, PRIMITIVE_TRIANGLES, DATA_SHORT, 3);
        EXPECT_EQ(indices->GetBuffer()->GetBufferSize(), 6);
        EXPECT_EQ(indices->GetIndexType(), unsigned(GL_UNSIGNED_SHORT));
        EXPECT_EQ(indices->GetBuffer()->GetUsage(), 3);
        indices->RemoveReference();
    }
}

TEST(Buffer, PrimitiveTables)
{
    struct Case
    {
        PrimitiveType type;
        int primitives;
        int indices;
    } cases[] = {
        {PRIMITIVE_LINE_STRIP, 3, 4}, {PRIMITIVE_TRIANGLE_FAN, 3, 5}, {PRIMITIVE_QUAD_STRIP, 2, 6},
        {PRIMITIVE_TRIANGLES, 2, 6}, {PrimitiveType(9), 3, 0},
    };
    // n primitives need n + 1 indices as a line strip, n + 2 as a triangle fan, 2n + 2 as a quad
    // strip and 3n as triangles; the unknown type 9 needs 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(Indices::CalculateRequiredIndices(c.type, c.primitives), c.indices);
    }
    // These values pass through unchanged, so the enum has to keep GL's numbering for them.
    for (unsigned int mode : {0u, 3u, 5u, 8u}) {
        EXPECT_EQ(IndexSource::ConvertGLPrimitiveType(mode), PrimitiveType(mode));
    }
    // 4 is GL_TRIANGLES itself; 9 and 100 have no match and fall back to triangles.
    for (unsigned int mode : {4u, 9u, 100u}) {
        EXPECT_EQ(IndexSource::ConvertGLPrimitiveType(mode), PRIMITIVE_TRIANGLES);
    }
}

TEST(Buffer, CheckedAccess)
{
    LogCapture log;
    InterleavedBuffer* buffer = new InterleavedBuffer(2, 7);
    VertexArray* position = buffer->AddVertexArray(ARRAY_POSITION, DATA_FLOAT, 3);
    buffer->RemoveReference();
    buffer->Allocate();
    unsigned char bytes[12] = {};
    EXPECT_FALSE(position->SetElement(2, bytes));
    EXPECT_TRUE(log.Contains("Array element 2 is outside the array of 2."));
    // The buffer has 2 * 12 = 24 bytes, and this write would end at 32.
    EXPECT_FALSE(buffer->Write(20, bytes, 12));
    EXPECT_TRUE(log.Contains("Buffer write of 12 bytes at 20 is outside the buffer"));
    EXPECT_FALSE(buffer->Read(-1, bytes, 1));
    position->RemoveReference();

    // Index arrays hold 16 or 32-bit indices only.
    IndexArray* floats = new IndexArray(3, PRIMITIVE_TRIANGLES, DATA_FLOAT, 3);
    EXPECT_EQ(floats->GetNumElements(), 0);
    EXPECT_TRUE(log.Contains("data type 3 is neither"));
    floats->Render();  // draws nothing
    floats->RemoveReference();
}

TEST(Buffer, StaticBufferObject)
{
    RequireRenderer();
    LogCapture log;
    // Made with usage 0, the index array gets a GL buffer object, and its storage is there without
    // an Allocate call.
    IndexArray* indices = new IndexArray(0, PRIMITIVE_TRIANGLES, DATA_INT, 3);
    ASSERT_NE(indices->GetBuffer()->GetBufferObject(), 0u);
    EXPECT_EQ(indices->GetBuffer()->GetUsage(), 0);
    ASSERT_TRUE(indices->Lock(2));
    // A value above 65535: cut down to 16 bits it would read back as 4464.
    const unsigned int big = 70000;  // fits only 32-bit indices
    EXPECT_TRUE(indices->SetElement(1, reinterpret_cast<const unsigned char*>(&big)));
    EXPECT_TRUE(indices->Unlock());
    // The mapping is gone after the unlock: writing through it is refused, not a crash.
    EXPECT_EQ(indices->GetBuffer()->GetLockedData(), nullptr);
    EXPECT_FALSE(indices->SetElement(0, reinterpret_cast<const unsigned char*>(&big)));

    ASSERT_TRUE(indices->Lock(1));
    unsigned int back = 0;
    EXPECT_TRUE(indices->GetElement(1, reinterpret_cast<unsigned char*>(&back)));
    EXPECT_EQ(back, big);
    indices->Unlock();

    // Emptied so that the message looked for can only come from the lock that follows.
    log.lines.clear();
    EXPECT_FALSE(indices->Lock(0));
    EXPECT_TRUE(log.Contains("A buffer lock attempt failed!"));
    indices->RemoveReference();
}

TEST(Buffer, DynamicBufferObjectUploadsOnUnlock)
{
    RequireRenderer();
    InterleavedBuffer* buffer = new InterleavedBuffer(2, 6);
    VertexArray* position = buffer->AddVertexArray(ARRAY_POSITION, DATA_FLOAT, 3);
    buffer->RemoveReference();
    buffer->Allocate();
    ASSERT_NE(buffer->GetBufferObject(), 0u);
    ASSERT_TRUE(position->Lock(2));
    const float value[3] = {4.0f, 5.0f, 6.0f};
    position->SetElement(1, reinterpret_cast<const unsigned char*>(value));
    position->Unlock();
    float uploaded[6] = {};
    // glGetBufferSubDataARB reads from the buffer bound to the target, so the bind has to come
    // first. The values show that Unlock has sent the data on to GL.
    buffer->Bind();
    KIV::Render::glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof uploaded, uploaded);
    EXPECT_EQ(uploaded[3], 4.0f);
    EXPECT_EQ(uploaded[5], 6.0f);
    EXPECT_EQ(position->GetAddress(), nullptr);  // an offset inside the buffer object
    position->RemoveReference();
}

TEST(Buffer, VertexArrayBindings)
{
    RequireRenderer();
    SetVertexArrayBindings(0);
    // Bit 0 stands for positions, bit 2 for normals and bit 6 for the texture coordinates of unit
    // 1.
    SetVertexArrayBindings(1 | 4 | (1u << 6));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // GL keeps the state of GL_TEXTURE_COORD_ARRAY per client texture unit, so unit 1 is selected
    // before asking.
    KIV::Render::glClientActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    SetVertexArrayBindings(2);  // the weight bit is only recorded on Mesa
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The value passed is the whole wanted set: what the earlier call enabled and this one leaves
    // out is switched off.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(GetVertexArrayBindings(), 2u);
    SetVertexArrayBindings(0);
}
