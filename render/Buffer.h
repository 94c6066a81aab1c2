// Vertex and index data: a GL buffer object when GL_ARB_vertex_buffer_object is listed (static
// ones mapped while locked, stream and dynamic ones written in a client copy that is uploaded
// whole on a write unlock), or plain client memory otherwise, behind one interface. Arrays are
// typed views into a buffer; the buffer is laid out by its arrays when it is allocated.
//
// Usage bits: 0-1 choose static (0), stream (1), dynamic (2) or client memory only (3); bit 2
// marks vertex data, clear means index data. Client-memory buffers need no GL context, so
// their layout can be used anywhere.
//
// Element access (Read, Write, Array::SetElement/GetElement) is checked: outside the buffer,
// or with no data to reach (a static buffer object that is not locked), it logs and fails.
#pragma once

#include "render/Export.h"
#include "render/ReferenceCountable.h"

#include "core/Reference.h"

#include <vector>

namespace KIV::Render
{

enum ArrayType : unsigned int
{
    ARRAY_POSITION = 0,
    ARRAY_BLEND_WEIGHTS = 1,
    ARRAY_NORMAL = 2,
    ARRAY_COLOUR = 3,
    ARRAY_SECONDARY_COLOUR = 4,
    ARRAY_TEXCOORD0 = 5,  // units 0 to 7: 5 to 12
    ARRAY_TEXCOORD7 = 12,
    ARRAY_BLEND_INDICES = 20,
    ARRAY_COUNT = 29,     // bits of the binding mask
};

enum DataType : unsigned int
{
    DATA_BYTE = 0,   // unsigned
    DATA_SHORT = 1,
    DATA_INT = 2,
    DATA_FLOAT = 3,
};

enum PrimitiveType : unsigned int
{
    PRIMITIVE_POINTS = 0,
    PRIMITIVE_LINES = 1,
    PRIMITIVE_LINE_LOOP = 2,
    PRIMITIVE_LINE_STRIP = 3,
    PRIMITIVE_TRIANGLES = 4,
    PRIMITIVE_TRIANGLE_STRIP = 5,
    PRIMITIVE_TRIANGLE_FAN = 6,
    PRIMITIVE_QUADS = 7,
    PRIMITIVE_QUAD_STRIP = 8,
};

class Array;

class KIV_RENDER_API Buffer : public ReferenceCountable
{
public:
    ~Buffer() override;  // deletes the buffer object, frees memory allocated here

    // Lays the arrays out and makes the storage (zero-filled). Once only.
    void Allocate();
    void Bind();                        // glBindBufferARB unless this buffer is bound already
    bool Lock(int access);              // 1 read, 2 write, 3 both; false (logged) when nothing was mapped
    bool Unlock();                      // unmaps, or uploads the client copy after a write lock
    int GetLockAccess() const;
    unsigned char* GetLockedData();     // null while a static buffer object is not locked
    const unsigned char* GetLockedData() const;
    int GetUsage() const;               // the usage bits, rebuilt from the GL usage and target

    // Copies between the data and the caller's bytes; false (logged) outside the buffer or
    // without data.
    bool Read(int offset, unsigned char* out, int size) const;
    bool Write(int offset, const unsigned char* in, int size);

    virtual int GetBufferSize() const = 0;
    unsigned int GetBufferObject() const { return name; }

protected:
    explicit Buffer(unsigned int usage);
    virtual void AllocateChildren(unsigned char* base) = 0;
    unsigned int GetDataType() const { return target; }
    bool IsVertexData() const;

private:
    unsigned int name = 0;        // 0: no buffer object
    int access = 0;
    unsigned int target = 0;
    unsigned int glUsage = 0;     // 0 for client memory
    unsigned char* data = nullptr;
    bool ownsData = false;
    bool allocated = false;
};

// One or more arrays laid one after another.
class KIV_RENDER_API ConsecutiveBuffer : public Buffer
{
public:
    ConsecutiveBuffer(Array* array, unsigned int usage);  // the array is not referenced
    void AddArray(Array* array);                           // before Allocate
    int GetBufferSize() const override;

protected:
    void AllocateChildren(unsigned char* base) override;

private:
    std::vector<Array*> arrays;
};

class VertexArray;

// Vertex arrays sharing one stride; every element padded to a multiple of 4 bytes.
class KIV_RENDER_API InterleavedBuffer : public Buffer
{
public:
    InterleavedBuffer(int count, int usage);
    // A new array on this buffer, holding a reference on it; the caller owns the returned
    // reference. Arrays are added before Allocate.
    VertexArray* AddVertexArray(ArrayType type, DataType dataType, int components);
    int GetNumElements() const { return count; }
    int GetStride() const { return stride; }
    int GetBufferSize() const override;

protected:
    void AllocateChildren(unsigned char* base) override;

private:
    std::vector<VertexArray*> arrays;
    int count = 0;
    int stride = 0;
};

class KIV_RENDER_API Array : public ReferenceCountable
{
public:
    Array(Buffer* buffer, int count);        // adds a reference to the buffer
    Array(unsigned int usage, int count);    // makes its own consecutive buffer
    ~Array() override;                       // releases the buffer

    int GetNumElements() const { return count; }
    int GetElementSize() const { return elementSize; }
    int GetBaseOffset() const { return baseOffset; }
    int GetStride() const { return stride; }
    const void* GetAddress() const { return address; }
    Buffer* GetBuffer() const { return buffer.Get(); }
    bool Lock(int access) { return buffer->Lock(access); }
    bool Unlock() { return buffer->Unlock(); }
    int GetLockAccess() const { return buffer->GetLockAccess(); }

    // One element's bytes; false (logged) for an index outside the array or without data.
    bool SetElement(int index, const unsigned char* bytes);
    bool GetElement(int index, unsigned char* out) const;
    void SetData(void* address, int offset, int stride);  // called by the buffer's layout

protected:
    void SetElementSize(int size) { elementSize = size; }

private:
    void* address = nullptr;
    int baseOffset = 0;
    int stride = 0;
    int count = 0;
    int elementSize = 0;
    KIV::Core::Reference<Buffer> buffer;
};

class KIV_RENDER_API VertexArray : public Array
{
public:
    VertexArray(Buffer* buffer, ArrayType type, DataType dataType, int components, int count);
    void Bind();  // binds the buffer and sets the array pointer of its slot
    ArrayType GetArrayType() const { return type; }
    int GetComponents() const { return components; }

private:
    ArrayType type;
    unsigned int glType = 0;
    int components = 0;
};

class KIV_RENDER_API IndexSource
{
public:
    virtual ~IndexSource();
    static unsigned int ConvertRenderPrimitiveType(PrimitiveType type);
    static PrimitiveType ConvertGLPrimitiveType(unsigned int mode);  // 0-3, 5-8 as they are; else triangles

protected:
    static int CalculateRequiredIndices(PrimitiveType type, int primitives);  // 0 for an unknown type
};

// Indices of 16 bits (DATA_SHORT) or 32 bits (DATA_INT); any other type is no index type and
// gives an array of no elements, with an error logged.
class KIV_RENDER_API IndexArray : public Array, public IndexSource
{
public:
    IndexArray(unsigned int usage, PrimitiveType type, DataType dataType, int count);
    void Render();
    PrimitiveType GetPrimitiveType() const { return type; }
    unsigned int GetIndexType() const { return glType; }

private:
    unsigned int glType = 0;
    PrimitiveType type;
};

// Switches the client array states whose bits differ from the last mask: bit 0 vertex, 1
// weights (only where GL_ARB_vertex_blend is listed), 2 normal and lighting with it, 3 colour,
// 4 secondary colour, 5-12 texture coordinates of units 0-7. Other bits are only recorded.
KIV_RENDER_API void SetVertexArrayBindings(unsigned int mask);
KIV_RENDER_API unsigned int GetVertexArrayBindings();

}
