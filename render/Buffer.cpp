// Buffers, arrays and the client array states.
#include "render/Buffer.h"

#include "core/Log.h"
#include "render/ExtensionRegistry.h"
#include "render/GLExtensions.h"
#include "render/Renderer.h"
#include "render/RendererState.h"

#include <cstring>

namespace KIV::Render
{

namespace
{

// Keeps vertex and index data in GL buffer objects where the extension exists, and in client
// memory otherwise. An array describes a slice of a buffer; Allocate sizes the whole from its
// arrays and gives each one its address, offset and stride. After that, elements are written
// between Lock and Unlock, and Bind or Render passes the arrays to GL. The renderer state mirrors
// the bound buffer and the enabled client arrays to skip repeated GL calls, so code that changes
// either directly in GL leaves that record out of step.
bool HasBufferObjects()
{
    GLExtensionRegistry* registry = GetExtensionRegistry();
    return registry && glGenBuffersARB && registry->QueryExtension("GL_ARB_vertex_buffer_object");
}

// Adding 3 and clearing the low two bits gives the next multiple of 4: 5 becomes 8, while 8 stays
// 8.
int RoundUp4(int bytes)
{
    return (bytes + 3) & ~3;
}

int TypeSize(DataType type)
{
    switch (type) {
    case DATA_BYTE: return 1;
    case DATA_SHORT: return 2;
    case DATA_INT: return 4;
    case DATA_FLOAT: return 4;
    }
    return 0;
}

// Bytes are unsigned but shorts and ints are signed, as suits vertex attributes; index arrays
// choose their own unsigned types.
unsigned int GLType(DataType type)
{
    switch (type) {
    case DATA_BYTE: return GL_UNSIGNED_BYTE;
    case DATA_SHORT: return GL_SHORT;
    case DATA_INT: return GL_INT;
    case DATA_FLOAT: return GL_FLOAT;
    }
    return 0;
}

}

// Bit 4 selects vertex data over index data, and the low two bits select static (0), stream (1),
// dynamic (2) or plain client memory (3). Usage 6 is thus a dynamic vertex buffer.
Buffer::Buffer(unsigned int usage)
{
    target = (usage & 4) ? GL_ARRAY_BUFFER_ARB : GL_ELEMENT_ARRAY_BUFFER_ARB;
    static const unsigned int usages[] = {GL_STATIC_DRAW_ARB, GL_STREAM_DRAW_ARB, GL_DYNAMIC_DRAW_ARB, 0};
    glUsage = usages[usage & 3];
    if (glUsage != 0 && HasBufferObjects()) {
        glGenBuffersARB(1, &name);
    }
    // Without a buffer object everything falls back to client memory, and a usage of 0 makes the
    // later branches and GetUsage treat it that way.
    if (name == 0) {
        glUsage = 0;
    }
}

Buffer::~Buffer()
{
    RendererState* state = FindRendererState();
    // A later buffer could be created at this same address, and Bind would then wrongly take it
    // for the one already bound.
    if (state && state->boundBuffer == this) {
        state->boundBuffer = nullptr;
    }
    if (name != 0 && glDeleteBuffersARB) {
        glDeleteBuffersARB(1, &name);
    }
    // For a static buffer object data is a mapping that belongs to GL and must not be deleted.
    if (ownsData) {
        delete[] data;
    }
}

bool Buffer::IsVertexData() const
{
    return target == GL_ARRAY_BUFFER_ARB;
}

// Takes effect once. The arrays have to be added and their element sizes set beforehand, since
// size and offsets are computed from them here.
void Buffer::Allocate()
{
    if (allocated) {
        return;
    }
    allocated = true;
    const int size = GetBufferSize();
    if (name == 0 || glUsage != GL_STATIC_DRAW_ARB) {
        // Zero-filled, so an array that nothing writes holds zeros, not heap leftovers.
        data = new unsigned char[size > 0 ? size : 1]();
        ownsData = true;
        // In client memory the arrays get real addresses. With a buffer object the base is null,
        // so each address is just the byte offset, which is how GL reads pointers while a buffer
        // object is bound. That object receives its storage at the first Unlock after a write
        // lock.
        AllocateChildren(name == 0 ? data : nullptr);
        return;
    }
    Bind();
    // Static buffers keep no client copy, so the zeros go straight into the buffer object, giving
    // it storage that Lock can map.
    std::vector<unsigned char> zeros(size);
    glBufferDataARB(target, size, zeros.data(), glUsage);
    AllocateChildren(nullptr);
}

// A client-memory buffer has name 0, so binding it detaches any buffer object from its target and
// GL takes the array pointers as plain addresses.
void Buffer::Bind()
{
    RendererState& state = GetRendererState();
    if (state.boundBuffer == this) {
        return;
    }
    state.boundBuffer = this;
    if (glBindBufferARB) {
        glBindBufferARB(target, name);
    }
}

// Access is 1 to read, 2 to write and 3 for both. Only a static buffer object is really mapped;
// the others just record the mode, because their client copy is always available.
bool Buffer::Lock(int newAccess)
{
    access = newAccess;
    if (name != 0 && glUsage == GL_STATIC_DRAW_ARB) {
        static const unsigned int modes[] = {0, GL_READ_ONLY_ARB, GL_WRITE_ONLY_ARB, GL_READ_WRITE_ARB};
        Bind();
        // An access outside 1 to 3 has no map mode, so it ends in the same failure as a mapping
        // that GL refuses.
        data = (newAccess >= 1 && newAccess <= 3)
            ? static_cast<unsigned char*>(glMapBufferARB(target, modes[newAccess])) : nullptr;
        if (!data) {
            access = 0;
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error, "A buffer lock attempt failed!");
            return false;
        }
    }
    return true;
}

// A static object is unmapped, while a stream or dynamic one uploads its whole client copy, but
// only if the lock included writing: after Lock(1) nothing is sent. Client memory needs neither.
bool Buffer::Unlock()
{
    if (name != 0 && glUsage == GL_STATIC_DRAW_ARB) {
        if (data) {
            Bind();
            glUnmapBufferARB(target);
        }
        // The mapping is gone: a write through the old pointer would land anywhere.
        data = nullptr;
    } else if (name != 0 && (access & 2)) {
        Bind();
        glBufferDataARB(target, GetBufferSize(), data, glUsage);
    }
    access = 0;
    return true;
}

int Buffer::GetLockAccess() const
{
    return access;
}

// Null for a static buffer object unless it is locked; the other kinds return their client copy
// from Allocate onwards.
unsigned char* Buffer::GetLockedData()
{
    return data;
}

const unsigned char* Buffer::GetLockedData() const
{
    return data;
}

// Rebuilds the constructor's bits from what was actually obtained, so a buffer that fell back to
// client memory reports 3 in the low bits whatever was asked for.
int Buffer::GetUsage() const
{
    int usage = 3;
    if (glUsage == GL_STATIC_DRAW_ARB) {
        usage = 0;
    } else if (glUsage == GL_STREAM_DRAW_ARB) {
        usage = 1;
    } else if (glUsage == GL_DYNAMIC_DRAW_ARB) {
        usage = 2;
    }
    return usage | (IsVertexData() ? 4 : 0);
}

bool Buffer::Read(int offset, unsigned char* out, int size) const
{
    // Subtracting the size avoids the overflow that offset + size could have. In a 36-byte buffer,
    // 4 bytes at offset 32 pass and at 33 are refused.
    if (!data || offset < 0 || size < 0 || offset > GetBufferSize() - size) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "Buffer read of %d bytes at %d is outside the buffer or it is not locked.", size, offset);
        return false;
    }
    std::memcpy(out, data + offset, size);
    return true;
}

// Changes only the memory behind data; a stream or dynamic buffer object receives it when a write
// lock is released.
bool Buffer::Write(int offset, const unsigned char* in, int size)
{
    if (!data || offset < 0 || size < 0 || offset > GetBufferSize() - size) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "Buffer write of %d bytes at %d is outside the buffer or it is not locked.", size, offset);
        return false;
    }
    std::memcpy(data + offset, in, size);
    return true;
}

ConsecutiveBuffer::ConsecutiveBuffer(Array* array, unsigned int usage) : Buffer(usage)
{
    if (array) {
        arrays.push_back(array);
    }
}

void ConsecutiveBuffer::AddArray(Array* array)
{
    arrays.push_back(array);
}

// Vertex arrays are padded to 4 bytes, index arrays are not: three 2-byte elements take 8 bytes as
// vertex data and 6 as indices. AllocateChildren must use the same rule, or the last array would
// run past the end.
int ConsecutiveBuffer::GetBufferSize() const
{
    int size = 0;
    for (const Array* array : arrays) {
        const int bytes = array->GetNumElements() * array->GetElementSize();
        size += IsVertexData() ? RoundUp4(bytes) : bytes;
    }
    return size;
}

void ConsecutiveBuffer::AllocateChildren(unsigned char* base)
{
    int offset = 0;
    for (Array* array : arrays) {
        // Each array is tightly packed, so its stride is its own element size.
        array->SetData(base + offset, offset, array->GetElementSize());
        const int bytes = array->GetNumElements() * array->GetElementSize();
        offset += IsVertexData() ? RoundUp4(bytes) : bytes;
    }
}

InterleavedBuffer::InterleavedBuffer(int count, int usage) : Buffer(unsigned(usage)), count(count < 0 ? 0 : count)
{
}

// Each array widens the shared stride by its padded element size: 12, 12, 4 and 8 bytes add up to
// 36. Add them all before Allocate, which fixes the layout.
VertexArray* InterleavedBuffer::AddVertexArray(ArrayType type, DataType dataType, int components)
{
    VertexArray* array = new VertexArray(this, type, dataType, components, count);
    arrays.push_back(array);
    stride += RoundUp4(array->GetElementSize());
    return array;
}

int InterleavedBuffer::GetBufferSize() const
{
    return count * stride;
}

// The arrays share one stride and differ only in their offset, which follows the order they were
// added in.
void InterleavedBuffer::AllocateChildren(unsigned char* base)
{
    int offset = 0;
    for (VertexArray* array : arrays) {
        array->SetData(base + offset, offset, stride);
        offset += RoundUp4(array->GetElementSize());
    }
}

Array::Array(Buffer* buffer, int count) : count(count < 0 ? 0 : count), buffer(buffer)
{
}

// Creates a buffer for this array alone. The element size is not set yet at this point, so the
// buffer must not be allocated until a derived constructor has done so.
Array::Array(unsigned int usage, int count) : count(count < 0 ? 0 : count)
{
    buffer = KIV::Core::Reference<Buffer>::Adopt(new ConsecutiveBuffer(this, usage));
}

Array::~Array() = default;

bool Array::SetElement(int index, const unsigned char* bytes)
{
    if (index < 0 || index >= count) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "Array element %d is outside the array of %d.", index, count);
        return false;
    }
    // The position steps by the stride but only elementSize bytes are written, so in an
    // interleaved buffer the neighbouring attributes stay untouched. The buffer refuses the write
    // if it has no accessible memory.
    return buffer->Write(baseOffset + index * stride, bytes, elementSize);
}

bool Array::GetElement(int index, unsigned char* out) const
{
    if (index < 0 || index >= count) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "Array element %d is outside the array of %d.", index, count);
        return false;
    }
    return buffer->Read(baseOffset + index * stride, out, elementSize);
}

void Array::SetData(void* newAddress, int offset, int newStride)
{
    address = newAddress;
    baseOffset = offset;
    stride = newStride;
}

VertexArray::VertexArray(Buffer* buffer, ArrayType type, DataType dataType, int components, int count)
    : Array(buffer, count), type(type), glType(GLType(dataType)), components(components)
{
    SetElementSize(components * TypeSize(dataType));
}

void VertexArray::Bind()
{
    // Must come before the pointer calls: GL ties each pointer to the vertex buffer bound at that
    // moment and reads it as an offset or an address accordingly.
    GetBuffer()->Bind();
    const void* pointer = GetAddress();
    if (type == ARRAY_POSITION) {
        glVertexPointer(components, glType, GetStride(), pointer);
    } else if (type == ARRAY_NORMAL) {
        // Takes no component count, because GL normals always have three.
        glNormalPointer(glType, GetStride(), pointer);
    } else if (type == ARRAY_COLOUR) {
        glColorPointer(components, glType, GetStride(), pointer);
    } else if (type == ARRAY_SECONDARY_COLOUR) {
        if (glSecondaryColorPointerEXT) {
            glSecondaryColorPointerEXT(components, glType, GetStride(), pointer);
        }
    } else if (type >= ARRAY_TEXCOORD0 && type <= ARRAY_TEXCOORD7) {
        if (glClientActiveTextureARB) {
            // Texture coordinate pointers are kept per unit, so the unit is selected first.
            glClientActiveTextureARB(GL_TEXTURE0_ARB + (type - ARRAY_TEXCOORD0));
        }
        glTexCoordPointer(components, glType, GetStride(), pointer);
    }
}

IndexSource::~IndexSource() = default;

unsigned int IndexSource::ConvertRenderPrimitiveType(PrimitiveType type)
{
    return unsigned(type);
}

// Accepts the GL modes 0 to 8. Mode 4, GL_TRIANGLES, gets its value through the fallback, which
// also turns GL_POLYGON and unknown modes into triangles.
PrimitiveType IndexSource::ConvertGLPrimitiveType(unsigned int mode)
{
    return (mode <= 3 || (mode >= 5 && mode <= 8)) ? PrimitiveType(mode) : PRIMITIVE_TRIANGLES;
}

// Here n counts primitives, not vertices: 10 triangles need 30 indices as a list but 12 as a strip
// or fan. A loop needs no extra index, since GL closes it.
int IndexSource::CalculateRequiredIndices(PrimitiveType type, int n)
{
    switch (type) {
    case PRIMITIVE_POINTS: return n;
    case PRIMITIVE_LINES: return 2 * n;
    case PRIMITIVE_LINE_LOOP: return n;
    case PRIMITIVE_LINE_STRIP: return n + 1;
    case PRIMITIVE_TRIANGLES: return 3 * n;
    case PRIMITIVE_TRIANGLE_STRIP: return n + 2;
    case PRIMITIVE_TRIANGLE_FAN: return n + 2;
    case PRIMITIVE_QUADS: return 4 * n;
    case PRIMITIVE_QUAD_STRIP: return 2 * n + 2;
    }
    return 0;
}

// Masking the usage removes the vertex bit, so the buffer always becomes an index buffer. An
// unsupported data type forces the count to 0, leaving an empty array that Render skips.
IndexArray::IndexArray(unsigned int usage, PrimitiveType type, DataType dataType, int count)
    : Array(usage & 3u, (dataType == DATA_SHORT || dataType == DATA_INT) ? count : 0), type(type)
{
    if (dataType == DATA_SHORT) {
        glType = GL_UNSIGNED_SHORT;
        SetElementSize(2);
    } else if (dataType == DATA_INT) {
        glType = GL_UNSIGNED_INT;
        SetElementSize(4);
    } else {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "Index arrays hold 16-bit or 32-bit indices; data type %u is neither.", unsigned(dataType));
    }
    // Possible only now that the element size is known, because the buffer computes its size from
    // it.
    GetBuffer()->Allocate();
}

// Draws with whatever vertex arrays are bound at the time, so those have to be set up first.
void IndexArray::Render()
{
    if (glType == 0 || GetNumElements() == 0) {
        return;
    }
    GetBuffer()->Bind();
    glDrawElements(type, GetNumElements(), glType, GetAddress());
}

// Switches only the client states that differ from the recorded mask. Going from position and
// colour (9) to position and normal (5) changes bits 12: colour goes off, normal comes on.
void SetVertexArrayBindings(unsigned int mask)
{
    RendererState& renderer = GetRendererState();
    const unsigned int changed = (mask ^ renderer.bindingsMask) & ((1u << ARRAY_COUNT) - 1);
    auto state = [&](unsigned int bit, GLenum array) {
        if (mask & (1u << bit)) {
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    };
    if (changed & 1u) {
        state(0, GL_VERTEX_ARRAY);
    }
    if (changed & 2u) {
        // Mesa lacks GL_ARB_vertex_blend: the weight array is no valid state there.
        GLExtensionRegistry* registry = GetExtensionRegistry();
        if (registry && registry->QueryExtension("GL_ARB_vertex_blend")) {
            state(1, GL_WEIGHT_ARRAY_ARB);
        }
    }
    if (changed & 4u) {
        state(2, GL_NORMAL_ARRAY);
        // Lighting follows the normal array, so geometry without normals is drawn unlit.
        if (mask & 4u) {
            glEnable(GL_LIGHTING);
        } else {
            glDisable(GL_LIGHTING);
        }
    }
    if (changed & 8u) {
        state(3, GL_COLOR_ARRAY);
    }
    if ((changed & 16u) && glSecondaryColorPointerEXT) {
        state(4, GL_SECONDARY_COLOR_ARRAY_EXT);
    }
    for (unsigned int unit = 0; unit < 8; ++unit) {
        const unsigned int bit = ARRAY_TEXCOORD0 + unit;
        if (changed & (1u << bit)) {
            if (glClientActiveTextureARB) {
                glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
            } else if (unit != 0) {
                // Without the multitexture entry point only unit 0 can be reached, so the other
                // units are passed over.
                continue;
            }
            state(bit, GL_TEXTURE_COORD_ARRAY);
        }
    }
    // Stores the mask as requested, including bits whose extension is absent, so those are not
    // tried again until they change.
    renderer.bindingsMask = mask;
}

unsigned int GetVertexArrayBindings()
{
    return GetRendererState().bindingsMask;
}

}
