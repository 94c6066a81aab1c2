// The immediate-mode batcher over one dynamic interleaved vertex buffer.
#include "render/Batcher.h"

#include "core/Log.h"
#include "core/Math.h"
#include "render/GLExtensions.h"
#include "render/RendererState.h"
#include "render/Texture.h"

#include <cstring>
#include <limits>
#include <memory>

namespace KIV::Render
{

namespace
{

// Byte offsets inside one 36-byte element, in the order the arrays are added.
constexpr int POSITION_OFFSET = 0;
constexpr int NORMAL_OFFSET = 12;
constexpr int COLOUR_OFFSET = 24;
constexpr int TEXCOORD_OFFSET = 28;
// The sum of 12 + 12 + 4 + 8 bytes. Startup has to add its arrays in this same order and with
// these sizes, or the Write helpers would put attributes where GL does not read them.
constexpr int STRIDE = 36;

static_assert(sizeof(ImmediateModeVertex) == STRIDE, "an ImmediateModeVertex is one buffer element");

// List types are made of independent primitives, so a batch can be cut between two of them, or
// joined with the next one, without changing what is drawn.
bool IsListType(PrimitiveType type)
{
    return type == PRIMITIVE_POINTS || type == PRIMITIVE_LINES || type == PRIMITIVE_TRIANGLES || type == PRIMITIVE_QUADS;
}

// Rounds the capacity down to whole primitives, so that a full batch never splits one. With room
// for 10 vertices, lines may use 10, triangles 9 and quads 8.
int ComputeLimit(PrimitiveType type, int capacity)
{
    switch (type) {
    case PRIMITIVE_POINTS: return capacity;
    case PRIMITIVE_LINES: return capacity - capacity % 2;
    case PRIMITIVE_TRIANGLES: return capacity - capacity % 3;
    case PRIMITIVE_QUADS: return capacity - capacity % 4;
    default: return capacity;  // strips, loops and fans: bounded by the buffer alone
    }
}

// Clamps first, then truncates: 0.5 gives 127.5 and so 127. The negated comparison also sends NaN
// to 0, since every comparison with NaN is false.
unsigned char ToByte(float channel)
{
    // Outside [0, 1] the conversion to a byte would be undefined.
    if (!(channel > 0.0f)) {
        return 0;
    }
    if (channel >= 1.0f) {
        return 255;
    }
    return static_cast<unsigned char>(channel * 255.0f);
}

KIV::Core::Colour<unsigned char, 255> ToBytes(const KIV::Core::Colour<float, 1>& colour)
{
    return {ToByte(colour.red), ToByte(colour.green), ToByte(colour.blue), ToByte(colour.alpha)};
}

}

// Null both when there is no renderer state and when the state holds no batcher, so callers need a
// single test.
ImmediateMode* ImmediateMode::Started()
{
    const RendererState* state = FindRendererState();
    return state ? state->immediateMode.get() : nullptr;
}

bool ImmediateMode::Startup(int capacity)
{
    if (Started()) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "ImmediateMode is already started: Shutdown must come first.");
        return false;
    }
    if (capacity < 1) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "ImmediateMode: a batch needs room for at least one vertex, not %d.", capacity);
        return false;
    }
    // The buffer's size in bytes is an int.
    constexpr int MOST = std::numeric_limits<int>::max() / STRIDE;
    if (capacity > MOST) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
            "ImmediateMode: batches of %d vertices do not fit one buffer; at most %d.", capacity, MOST);
        return false;
    }
    std::unique_ptr<ImmediateMode> mode(new ImmediateMode());
    mode->capacity = capacity;
    mode->limit = ComputeLimit(PRIMITIVE_TRIANGLES, capacity);  // the type before the first BeginPrimitives
    {
        // Usage 6 is 4 for vertex data plus 2 for dynamic drawing. The four arrays get the offsets
        // 0, 12, 24 and 28 from the order in which they are added here.
        const auto buffer = KIV::Core::AdoptReference(new InterleavedBuffer(capacity, 6));
        mode->position = KIV::Core::AdoptReference(buffer->AddVertexArray(ARRAY_POSITION, DATA_FLOAT, 3));
        mode->normal = KIV::Core::AdoptReference(buffer->AddVertexArray(ARRAY_NORMAL, DATA_FLOAT, 3));
        mode->colour = KIV::Core::AdoptReference(buffer->AddVertexArray(ARRAY_COLOUR, DATA_BYTE, 4));
        mode->texcoord = KIV::Core::AdoptReference(buffer->AddVertexArray(ARRAY_TEXCOORD0, DATA_FLOAT, 2));
        mode->buffer = buffer.Get();  // the arrays hold it from here
    }
    // Allocation comes after the arrays are added, because the buffer's size and stride are sums
    // over them. Access 2 is the write bit, without which Unlock would not upload the vertices to
    // a buffer object.
    mode->buffer->Allocate();
    mode->buffer->Lock(2);
    mode->vertices = mode->buffer->GetLockedData();
    // Stored last, so Started finds the instance only once its buffer and arrays are ready.
    GetRendererState().immediateMode = std::move(mode);
    return true;
}

// The arrays go with the members, after the texture; the last one frees the buffer.
ImmediateMode::~ImmediateMode()
{
    texture = nullptr;
    // The raw pointer is still valid here: the arrays that keep the buffer alive are members,
    // destroyed only after this body has run.
    buffer->Unlock();
}

// Vertices still pending are discarded, not drawn; call FlushPrimitives first if they matter.
void ImmediateMode::Shutdown()
{
    if (RendererState* state = FindRendererState()) {
        state->immediateMode.reset();
    }
}

bool ImmediateMode::IsStarted()
{
    return Started() != nullptr;
}

// List batches with the same type and flags are merged: two calls for quads with four vertices
// each can end in one draw of eight.
bool ImmediateMode::BeginPrimitives(PrimitiveType type, unsigned int flags)
{
    ImmediateMode* mode = Started();
    if (!mode) {
        return false;
    }
    // A strip, loop or fan would run on into the next one if they shared a draw.
    if (mode->count > 0 && (type != mode->type || flags != mode->flags || !IsListType(type))) {
        // Has to run before the assignments below, because Draw reads the type and flags of the
        // pending batch.
        mode->Draw();
    }
    mode->type = type;
    mode->flags = flags;
    mode->limit = ComputeLimit(type, mode->capacity);
    // Pending vertices are unaffected, as they were transformed when they were added.
    KIV::Core::Math::ConstructIdentityMatrix(mode->transform);
    mode->BindArrays();
    return true;
}

// Builds the mask in step with the arrays it binds, so that the client states enabled match the
// pointers just set. Position is always included.
void ImmediateMode::BindArrays()
{
    unsigned int mask = 1u << ARRAY_POSITION;
    position->Bind();
    if (flags & NORMALS) {
        normal->Bind();
        mask |= 1u << ARRAY_NORMAL;
    }
    if (flags & COLOURS) {
        colour->Bind();
        mask |= 1u << ARRAY_COLOUR;
    }
    if (flags & TEXCOORDS) {
        texcoord->Bind();
        mask |= 1u << ARRAY_TEXCOORD0;
    }
    SetVertexArrayBindings(mask);
}

// Setting the same texture again costs nothing and keeps the batch open. A different one ends the
// batch even if its flags have no texture coordinates.
bool ImmediateMode::SetTexture(Texture* newTexture)
{
    ImmediateMode* mode = Started();
    if (!mode) {
        return false;
    }
    if (newTexture == mode->texture) {
        return true;
    }
    // The pending vertices belong to the old texture, so they are drawn before it is replaced.
    mode->Draw();
    mode->texture.Reset(newTexture);
    return true;
}

// Needs no draw, since the matrix is applied on the CPU to each vertex as it is added; one batch
// can mix vertices with different transforms.
void ImmediateMode::SetTransform(const KIV::Core::Matrix& transform)
{
    if (ImmediateMode* mode = Started()) {
        mode->transform = transform;
    }
}

// Hands out the next 36-byte slot and counts it. With a capacity of 10, the ninth quad vertex
// finds the limit of 8 reached, draws those eight and takes slot 0.
unsigned char* ImmediateMode::NextVertex()
{
    if (count >= limit) {
        if (IsListType(type)) {
            Draw();
        } else {
            // The flag limits the warning to one per batch; Draw clears it.
            if (!dropping) {
                dropping = true;
                KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Warning,
                    "ImmediateMode: a batch of primitive type %u is full at %d vertices; the vertices beyond are dropped.",
                    unsigned(type), count);
            }
            return nullptr;
        }
    }
    // Tested after the possible Draw above, because Draw locks the buffer again and fetches this
    // pointer anew. The count stays unchanged when there is nowhere to write.
    if (!vertices) {
        return nullptr;
    }
    return vertices + count++ * STRIDE;
}

// Sets mode even when it returns null, and mode itself may then be null, so callers test the
// element before they use mode.
unsigned char* ImmediateMode::Begin(ImmediateMode*& mode)
{
    mode = Started();
    return mode ? mode->NextVertex() : nullptr;
}

namespace
{

// The whole matrix, in the order Math::TransformVector applies it, and here so that it inlines
// into every vertex the batcher is given.
void WritePosition(unsigned char* element, const KIV::Core::Matrix& m, const KIV::Core::Vector3<float>& position)
{
    // Column-major: elements 12 to 14 are the translation, so a matrix that only moves by 10 along
    // x turns (1, 2, 3) into (11, 2, 3). There is no division by w.
    const float out[3] = {m[0] * position.x + m[4] * position.y + m[8] * position.z + m[12],
                          m[1] * position.x + m[5] * position.y + m[9] * position.z + m[13],
                          m[2] * position.x + m[6] * position.y + m[10] * position.z + m[14]};
    std::memcpy(element + POSITION_OFFSET, out, 12);
}

void WriteNormal(unsigned char* element, const KIV::Core::Matrix& m, const KIV::Core::Vector3<float>& normal)
{
    KIV::Core::Vector3<float> out;
    KIV::Core::Math::RotateVector(out, m, normal);
    std::memcpy(element + NORMAL_OFFSET, &out, 12);
}

void WriteColour(unsigned char* element, const KIV::Core::Colour<unsigned char, 255>& colour)
{
    const unsigned char bytes[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    std::memcpy(element + COLOUR_OFFSET, bytes, 4);
}

void WriteTexcoord(unsigned char* element, const KIV::Core::Vector2<float>& texcoord)
{
    const float values[2] = {texcoord.x, texcoord.y};
    std::memcpy(element + TEXCOORD_OFFSET, values, 8);
}

}

// This and the other overloads write the attributes they are given without looking at the flags.
// An attribute that the flags enable but the overload does not take keeps whatever the slot held
// before, so the overload should match the flags of BeginPrimitives.
void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteNormal(element, mode->transform, normal);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<unsigned char, 255>& colour)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteColour(element, colour);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<float, 1>& colour)
{
    AddVertex(position, ToBytes(colour));
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector2<float>& texcoord)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteTexcoord(element, texcoord);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                              const KIV::Core::Colour<unsigned char, 255>& colour)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteNormal(element, mode->transform, normal);
        WriteColour(element, colour);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                              const KIV::Core::Vector2<float>& texcoord)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteNormal(element, mode->transform, normal);
        WriteTexcoord(element, texcoord);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<unsigned char, 255>& colour,
                              const KIV::Core::Vector2<float>& texcoord)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteColour(element, colour);
        WriteTexcoord(element, texcoord);
    }
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<float, 1>& colour,
                              const KIV::Core::Vector2<float>& texcoord)
{
    AddVertex(position, ToBytes(colour), texcoord);
}

void ImmediateMode::AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                              const KIV::Core::Colour<unsigned char, 255>& colour, const KIV::Core::Vector2<float>& texcoord)
{
    ImmediateMode* mode = nullptr;
    if (unsigned char* element = Begin(mode)) {
        WritePosition(element, mode->transform, position);
        WriteNormal(element, mode->transform, normal);
        WriteColour(element, colour);
        WriteTexcoord(element, texcoord);
    }
}

void ImmediateMode::AddVertices(const std::vector<ImmediateModeVertex>& vertices)
{
    for (const ImmediateModeVertex& vertex : vertices) {
        ImmediateMode* mode = nullptr;
        // Fetched anew for each vertex, because a full list batch may be drawn in the middle of
        // the vector.
        unsigned char* element = Begin(mode);
        if (!element) {
            // Either the batcher is not started or the vertex was refused; mode may be null, so
            // nothing below may run.
            continue;
        }
        const unsigned int flags = mode->flags;
        WritePosition(element, mode->transform, vertex.position);
        if (flags & NORMALS) {
            WriteNormal(element, mode->transform, vertex.normal);
        }
        if (flags & COLOURS) {
            WriteColour(element, vertex.colour);
        }
        if (flags & TEXCOORDS) {
            WriteTexcoord(element, vertex.texcoord);
        }
    }
}

// The result tells whether the batcher is started, not whether anything was drawn: an empty batch
// also returns true.
bool ImmediateMode::FlushPrimitives()
{
    ImmediateMode* mode = Started();
    if (!mode) {
        return false;
    }
    mode->Draw();
    return true;
}

// Uploads, draws and reopens the buffer for the next batch. It uses the type, flags and texture
// currently stored, which is why callers change those only afterwards.
void ImmediateMode::Draw()
{
    dropping = false;
    if (count == 0) {
        return;
    }
    // Ends the write lock, which sends the vertices to the buffer object where there is one;
    // drawing earlier would show old contents.
    buffer->Unlock();
    // Other drawing since BeginPrimitives (or none before the first) may have pointed the
    // arrays elsewhere: a batch always draws from its own buffer.
    BindArrays();
    if ((flags & TEXCOORDS) && texture) {
        texture->Bind();
    } else {
        // Otherwise texturing left on by earlier drawing would affect a batch that has no texture
        // of its own.
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(IndexSource::ConvertRenderPrimitiveType(type), 0, count);
    // Slots are reused from the start; glDrawArrays has already taken what it needs from client
    // memory.
    count = 0;
    glDisable(GL_BLEND);
    // Drawing with the colour array enabled leaves GL's current colour undefined, so it is set to
    // a known value.
    glColor3f(1.0f, 1.0f, 1.0f);
    // Unlock cleared the access mode, so the write lock is taken again and the pointer refreshed
    // before another vertex is written.
    buffer->Lock(2);
    vertices = buffer->GetLockedData();
}

}
