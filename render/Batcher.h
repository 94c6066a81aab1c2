// The immediate-mode batcher: vertices added one by one go into one fixed interleaved vertex
// buffer (position, normal, colour, texture coordinate; 36 bytes a vertex) and are drawn with
// one glDrawArrays when the batch is full, when its primitive type, vertex layout or texture
// changes, or when the caller flushes. Static calls over one instance that the renderer's
// start-up creates and its state record holds; before Startup and after Shutdown every call
// does nothing.
//
// A batch of a list type (points, lines, triangles, quads) holds whole primitives only, so a
// full batch is drawn and the next vertex starts a new one. Strips, loops and fans cannot be
// continued in a second draw: each BeginPrimitives of such a type draws what is pending
// first, and a strip that reaches the capacity keeps what it holds and drops (and logs) the
// vertices beyond it. Main thread only.
#pragma once

#include "core/Colour.h"
#include "core/Matrix.h"
#include "core/Reference.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/Buffer.h"
#include "render/Export.h"

#include <vector>

namespace KIV::Render
{

class Texture;

// One vertex of AddVertices, laid out as the batch's buffer is.
struct ImmediateModeVertex
{
    KIV::Core::Vector3<float> position;
    KIV::Core::Vector3<float> normal;
    KIV::Core::Colour<unsigned char, 255> colour;
    KIV::Core::Vector2<float> texcoord;
};

class KIV_RENDER_API ImmediateMode
{
public:
    // Vertex flags of BeginPrimitives, combined by OR.
    enum Flags : unsigned int
    {
        NORMALS = 1,
        COLOURS = 2,
        TEXCOORDS = 4,
    };

    // Start and end
    static bool Startup(int capacity);  // false (logged) for a capacity below 1 or when started
    static void Shutdown();             // releases the texture and the buffer; safe when not started
    static bool IsStarted();

    // Batch state
    // Draws what is pending when the type or the flags change (always for strips, loops and
    // fans), resets the transform to the identity and binds the arrays the flags name.
    static bool BeginPrimitives(PrimitiveType type, unsigned int flags);
    // Draws what is pending first when the texture changes; null allowed. The batcher holds a
    // reference on the texture until another is set or it shuts down.
    static bool SetTexture(Texture* texture);
    static void SetTransform(const KIV::Core::Matrix& transform);  // applied to vertices added afterwards

    // Vertices: the position is transformed by the whole matrix, a normal by its rotation
    // part; a float colour is clamped to [0, 1] and then scaled to bytes, truncating.
    static void AddVertex(const KIV::Core::Vector3<float>& position);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<unsigned char, 255>& colour);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<float, 1>& colour);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector2<float>& texcoord);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                          const KIV::Core::Colour<unsigned char, 255>& colour);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                          const KIV::Core::Vector2<float>& texcoord);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<unsigned char, 255>& colour,
                          const KIV::Core::Vector2<float>& texcoord);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Colour<float, 1>& colour,
                          const KIV::Core::Vector2<float>& texcoord);
    static void AddVertex(const KIV::Core::Vector3<float>& position, const KIV::Core::Vector3<float>& normal,
                          const KIV::Core::Colour<unsigned char, 255>& colour, const KIV::Core::Vector2<float>& texcoord);
    // Each record in order; only the attributes the batch's flags bind are taken from it.
    static void AddVertices(const std::vector<ImmediateModeVertex>& vertices);

    // Draws and empties the batch; no GL call when it is empty. Afterwards blending is off and
    // the current colour is white.
    static bool FlushPrimitives();

    // Unlocks the buffer and releases the texture and the arrays, in the GL context of
    // Startup; for the renderer's state record, which owns the instance.
    ~ImmediateMode();

private:
    ImmediateMode() = default;

    // The per-vertex path calls these: hidden, so that they bind directly and inline.
    KIV_RENDER_LOCAL static ImmediateMode* Started();  // the instance; null when not started
    // The element for the next vertex, with the instance it belongs to; null when not started
    // or the vertex is dropped.
    KIV_RENDER_LOCAL static unsigned char* Begin(ImmediateMode*& mode);
    KIV_RENDER_LOCAL unsigned char* NextVertex();  // the element to write, after drawing a full batch; null to drop
    void Draw();
    void BindArrays();  // the arrays the flags name, and the client states to match

    PrimitiveType type = PRIMITIVE_TRIANGLES;
    unsigned int flags = 0;
    KIV::Core::Matrix transform;
    int count = 0;
    int capacity = 0;
    int limit = 0;
    bool dropping = false;  // a full strip is refusing vertices (logged once)
    InterleavedBuffer* buffer = nullptr;  // held through the arrays
    unsigned char* vertices = nullptr;    // the buffer's elements while locked; null when it would not lock
    KIV::Core::Reference<VertexArray> position;
    KIV::Core::Reference<VertexArray> normal;
    KIV::Core::Reference<VertexArray> colour;
    KIV::Core::Reference<VertexArray> texcoord;
    KIV::Core::Reference<Texture> texture;  // bound for batches with texture coordinates
};

}
