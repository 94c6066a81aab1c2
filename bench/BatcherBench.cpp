// The immediate-mode batcher drawing 100,000 small textured quads a frame (colour and texture
// coordinates, one 8 by 8 texture, 200-vertex batches as the renderer starts it), against the same quads written
// into one client vertex array and drawn with one glDrawArrays (the floor). Both write every
// vertex each frame and end with glFinish, so the ratio is the batcher's own cost: the calls
// per vertex, the uploads and the draws per batch. Beside them, the floor of 200-vertex
// batches themselves: the batcher's 2,000 draws a frame from a buffer object filled once,
// writing and uploading nothing, with the state each of its draws sets (texture, blending,
// colour) and without. Needs a display (DISPLAY, Xvfb with Mesa).
#include "core/Colour.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "image/Bitmap.h"
#include "render/Batcher.h"
#include "render/ExtensionRegistry.h"
#include "render/GLExtensions.h"
#include "render/Renderer.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/Window.h"
#include "system/sdl/WindowSDL.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <vector>

namespace
{

constexpr int QUADS = 100000;
constexpr int SIZE = 256;

KIV::Render::Texture2DStatic* texture = nullptr;

bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    // Both cases bin their triangles into heap memory the allocator keeps. Under glibc's default
    // policy some runs of the case with 2,000 draws a frame took the 13 to 50 MB of Mesa's binning
    // blocks fresh from the kernel every frame (see the faults counter) and measured the kernel;
    // the game's menu, with far fewer triangles, faults about 25 times a second either way.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    auto* window = dynamic_cast<KIV::System::WindowSDL*>(KIV::System::OSLayer::OpenWindow());
    if (!window || !window->SetVideoMode({false, SIZE, SIZE, 0, 32})) {
        std::fprintf(stderr, "BatcherBench: no window (is DISPLAY set?)\n");
        return false;
    }
    if (!KIV::Render::StartupShell(window)) {
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window->GetHandle());
    if (!context) {
        std::fprintf(stderr, "BatcherBench: no GL context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window->GetHandle(), context);
    for (const char* name : {"GL_ARB_vertex_buffer_object", "GL_ARB_multitexture"}) {
        KIV::Render::GetExtensionRegistry()->RequestExtension(name);
    }
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, SIZE, SIZE, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<unsigned char> texels(8 * 8 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<unsigned char>(i * 37);
    }
    auto* bitmap = new KIV::Image::Bitmap({8, 8}, KIV::Image::FORMAT_R8G8B8A8, texels.data(), true, false);
    texture = new KIV::Render::Texture2DStatic(bitmap, bitmap);
    bitmap->RemoveReference();
    ok = texture->Allocate() && KIV::Render::ImmediateMode::Startup(200);
    return ok;
}

// The main thread's page faults so far, reported per frame: Mesa's software rasteriser bins a
// frame's triangles into heap blocks of 64 KiB, and a frame whose blocks come fresh from the
// kernel (12,000 faults) costs twenty times the drawing. A figure with faults in the thousands
// measures the heap, not the batcher.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void ReportPageFaults(benchmark::State& state, long before)
{
    state.counters["faults"] = benchmark::Counter(double(PageFaults() - before), benchmark::Counter::kAvgIterations);
}

// The frames, timed after a few untimed ones: the first draw of a kind compiles the
// driver's shaders, and the heap grows over the first frames to what a frame's binning
// needs. A warm-up by time would be one frame when that frame is slow, and the first timed
// frames would then fault in tens of megabytes.
template <typename Frame>
void RunFrames(benchmark::State& state, const Frame& frame)
{
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    const long faults = PageFaults();
    for (auto _ : state) {
        frame();
    }
    ReportPageFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * QUADS);
}

// Quad i: a 2 by 2 pixel square on a grid, its colour from its index.
struct QuadPlace
{
    float x, y;
    KIV::Core::Colour<unsigned char, 255> colour;
};

QuadPlace Place(int i)
{
    return {float((i * 3) % (SIZE - 2)), float((i / (SIZE / 3)) % (SIZE - 2)),
            {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 200, 255}};
}

// A quad's corners in drawing order: the offset from its place, then the texture coordinates.
constexpr float CORNERS[4][4] = {
    {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 1.0f}, {2.0f, 2.0f, 1.0f, 1.0f}, {2.0f, 0.0f, 1.0f, 0.0f}};

void Batcher(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no renderer");
        return;
    }
    using KIV::Render::ImmediateMode;
    using V3 = KIV::Core::Vector3<float>;
    using V2 = KIV::Core::Vector2<float>;
    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        ImmediateMode::SetTexture(texture);
        ImmediateMode::BeginPrimitives(KIV::Render::PRIMITIVE_QUADS, ImmediateMode::COLOURS | ImmediateMode::TEXCOORDS);
        for (int i = 0; i < QUADS; ++i) {
            const QuadPlace q = Place(i);
            for (const auto& c : CORNERS) {
                ImmediateMode::AddVertex(V3(q.x + c[0], q.y + c[1], 0.0f), q.colour, V2(c[2], c[3]));
            }
        }
        ImmediateMode::FlushPrimitives();
        glFinish();
    };
    RunFrames(state, frame);
}

void ClientArray(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no renderer");
        return;
    }
    struct Vertex
    {
        float position[3];
        float normal[3];
        unsigned char colour[4];
        float texcoord[2];
    };
    std::vector<Vertex> vertices(QUADS * 4);
    KIV::Render::SetVertexArrayBindings(0);
    if (KIV::Render::glBindBufferARB) {
        KIV::Render::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }
    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < QUADS; ++i) {
            const QuadPlace q = Place(i);
            for (int c = 0; c < 4; ++c) {
                Vertex& v = vertices[i * 4 + c];
                v.position[0] = q.x + CORNERS[c][0];
                v.position[1] = q.y + CORNERS[c][1];
                v.position[2] = 0.0f;
                v.colour[0] = q.colour.red;
                v.colour[1] = q.colour.green;
                v.colour[2] = q.colour.blue;
                v.colour[3] = q.colour.alpha;
                v.texcoord[0] = CORNERS[c][2];
                v.texcoord[1] = CORNERS[c][3];
            }
        }
        texture->Bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), vertices[0].position);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), vertices[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), vertices[0].texcoord);
        glDrawArrays(GL_QUADS, 0, QUADS * 4);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glFinish();
    };
    RunFrames(state, frame);
}

// The batcher's draws with nothing written or uploaded: every quad's vertices in one buffer
// object filled before the timed frames, drawn 200 vertices at a time as the batcher flushes
// them. withState: each draw binds the texture, blends and sets the colour back to white, as
// each of the batcher's flushes does.
void UploadedOnce(benchmark::State& state, bool withState)
{
    if (!StartRenderer()) {
        state.SkipWithError("no renderer");
        return;
    }
    if (!KIV::Render::glBindBufferARB || !KIV::Render::glBufferDataARB) {
        state.SkipWithError("no vertex buffer objects");
        return;
    }
    constexpr int BATCH = 200;
    std::vector<KIV::Render::ImmediateModeVertex> vertices(QUADS * 4);
    for (int i = 0; i < QUADS; ++i) {
        const QuadPlace q = Place(i);
        for (int c = 0; c < 4; ++c) {
            KIV::Render::ImmediateModeVertex& v = vertices[i * 4 + c];
            v.position = KIV::Core::Vector3<float>(q.x + CORNERS[c][0], q.y + CORNERS[c][1], 0.0f);
            v.colour = q.colour;
            v.texcoord = KIV::Core::Vector2<float>(CORNERS[c][2], CORNERS[c][3]);
        }
    }
    using Vertex = KIV::Render::ImmediateModeVertex;
    GLuint buffer = 0;
    KIV::Render::glGenBuffersARB(1, &buffer);
    KIV::Render::glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    KIV::Render::glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(vertices.size() * sizeof(Vertex)), vertices.data(),
                                 GL_STATIC_DRAW_ARB);
    KIV::Render::SetVertexArrayBindings(0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, texcoord)));
    if (!withState) {
        texture->Bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    const auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int first = 0; first < QUADS * 4; first += BATCH) {
            if (withState) {
                texture->Bind();
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
            glDrawArrays(GL_QUADS, first, BATCH);
            if (withState) {
                glDisable(GL_BLEND);
                glColor3f(1.0f, 1.0f, 1.0f);
            }
        }
        glFinish();
    };
    RunFrames(state, frame);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    KIV::Render::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    KIV::Render::glDeleteBuffersARB(1, &buffer);
}

}

BENCHMARK(Batcher)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientArray)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UploadedOnce, BatcherDraws, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UploadedOnce, DrawsAlone, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
