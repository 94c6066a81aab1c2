// The UI library's frame: Update plus Render of a menu and of a 1,000-row table into a
// render interface that only reads what it is given, against the same interface replaying
// the frame's geometry (the floor: what any library must at least hand over).
#include "pelvar/controls/Controls.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementDocument.h"
#include "pelvar/core/FileInterface.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/core/RenderInterface.h"
#include "pelvar/core/SystemInterface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace Pelvar::Core;

// A FileHandle here is the FILE pointer itself, cast on the way out and back on each later call,
// so no table of open files is kept. A failed fopen therefore gives the handle made from a null
// pointer.
class DiskFiles : public FileInterface
{
public:
    FileHandle Open(const String& path) override { return reinterpret_cast<FileHandle>(std::fopen(path.CString(), "rb")); }
    void Close(FileHandle file) override { std::fclose(reinterpret_cast<FILE*>(file)); }
    std::size_t Read(void* buffer, std::size_t size, FileHandle file) override
    {
        return std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
    }
    bool Seek(FileHandle file, long offset, int origin) override
    {
        // The origin goes to fseek unchanged, so callers must pass the values of SEEK_SET,
        // SEEK_CUR and SEEK_END. fseek returns 0 on success, hence the comparison.
        return std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
    }
    std::size_t Tell(FileHandle file) override { return static_cast<std::size_t>(std::ftell(reinterpret_cast<FILE*>(file))); }
};

class QuietSystem : public SystemInterface
{
public:
    // The clock stands still, so every timed frame is asked for at the same moment and does not
    // depend on how long the run takes.
    float GetElapsedTime() override { return 0.0f; }
};

// Reads every vertex it gets (as a host copying into its batcher would) and can keep a frame.
class ReadingRender : public RenderInterface
{
public:
    // One DrawGeometry call, held in vectors of its own, so that Replay can hand it over again
    // long after the call that delivered it has returned.
    struct Call
    {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture;
        Vector2f translation;
    };

    // Vertices are read through the indices, so one shared by several triangles is read once for
    // each use. The sum makes those reads count as work the compiler must keep; numVertices
    // matters only to the recording.
    void DrawGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices, TextureHandle texture,
                      const Vector2f& translation) override
    {
        for (int i = 0; i < numIndices; ++i) {
            const Vertex& v = vertices[indices[i]];
            sum += v.position.x + v.position.y + v.colour.alpha + v.texCoord.x;
        }
        sum += static_cast<float>(texture) + translation.x;
        // Off during the timed loops, which keeps the copying out of the figures. Replay also
        // depends on it: a push_back while it walks the frame would invalidate the call it is
        // handing over.
        if (recording) {
            frame.push_back({std::vector<Vertex>(vertices, vertices + numVertices),
                             std::vector<int>(indices, indices + numIndices), texture, translation});
        }
    }
    void EnableClipping(bool) override {}
    void SetClipRegion(int, int, int, int) override {}
    bool MakeTexture(TextureHandle& texture, const unsigned char*, const Vector2i&) override
    {
        // The pixels are ignored and only a number is given out. Counting up before assigning
        // makes the first handle 1, so 0 is not among the first handles given.
        texture = ++textures;
        return true;
    }

    float sum = 0.0f;
    bool recording = false;
    std::vector<Call> frame;
    TextureHandle textures = 0;
};

std::string MenuDocument()
{
    return "<pml><head><style>"
           "body { position: absolute; left: 312px; top: 200px; width: 400px; }"
           "button { height: 40px; margin: 4px 0; background-color: #303050; text-align: center; }"
           "button:hover { background-color: #5050a0; }"
           "</style></head><body id='main_menu'><div style='font-size: 2em'>Relentless Prairie Settler</div>"
           "<button>New game</button><button>Options</button><button>Scores</button><button>Exit</button>"
           "</body></pml>";
}

// A thousand rows of 20 pixels are styled to stand about 20,000 pixels high in a box of 600, so
// most of them lie outside the clip. The cell texts are computed from the row number and are the
// same on every run: row 150 reads "151.", "Settler 50" (1050 % 1000) and "550 wheat" (5550 %
// 5000).
std::string TableDocument()
{
    std::string pml = "<pml><head><style>"
                      "#table { position: absolute; left: 100px; top: 50px; width: 800px; height: 600px; overflow: clip; }"
                      "tr { height: 20px; } .odd { background-color: #202020; }"
                      "td { width: 200px; }"
                      "</style></head><body><div id='table'><table>";
    for (int row = 0; row < 1000; ++row) {
        pml += "<tr" + std::string(row % 2 ? " class='odd'" : "") + "><td>" + std::to_string(row + 1) +
               ".</td><td>Settler " + std::to_string(row * 7 % 1000) + "</td><td>" +
               std::to_string(row * 37 % 5000) + " wheat</td></tr>";
    }
    return pml + "</table></div></body></pml>";
}

// Sets the library up around one document and takes it down again. The library is given pointers
// to the members, so a Host must stay where it was built, and two must not live at once.
struct Host
{
    DiskFiles files;
    QuietSystem system;
    ReadingRender render;
    Context* context = nullptr;

    explicit Host(const std::string& pml)
    {
        SetFileInterface(&files);
        SetRenderInterface(&render);
        SetSystemInterface(&system);
        Initialise("");
        Pelvar::Controls::Initialise();
        FontDatabase::LoadFontFace("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        FontDatabase::LoadFontFace("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        context = CreateContext("main", Vector2i(1024, 768));
        ElementDocument* document = context->LoadDocumentFromMemory(String(pml.c_str()));
        document->Show(ElementDocument::FOCUS);
        // Gives up the reference that came with loading; the relayout benchmark still reaches the
        // document through the context.
        document->RemoveReference();
        context->Update();
        context->Render();  // glyphs and textures made once, as in a running game
        // Records a second Render with no Update in between, so the stored frame is one drawn
        // after the first-time work.
        render.recording = true;
        context->Render();
        render.recording = false;
    }

    ~Host()
    {
        // The context goes before the library shuts down. The interfaces are members, destroyed
        // only after this body ends, so they are still there for both calls.
        context->RemoveReference();
        Shutdown();
    }
};

void Frame(benchmark::State& state, const std::string& pml)
{
    Host host(pml);
    for (auto _ : state) {
        host.context->Update();
        host.context->Render();
    }
    benchmark::DoNotOptimize(host.render.sum);
    // Counts the DrawGeometry calls of the one frame recorded during set-up, not those of the
    // timed loop.
    state.counters["draws"] = static_cast<double>(host.render.frame.size());
}

void Replay(benchmark::State& state, const std::string& pml)
{
    // Builds the same Host as Frame does, so both sides of the comparison hand over geometry from
    // the same document; the loop itself never calls the library.
    Host host(pml);
    for (auto _ : state) {
        for (ReadingRender::Call& call : host.render.frame) {
            host.render.DrawGeometry(call.vertices.data(), static_cast<int>(call.vertices.size()), call.indices.data(),
                                     static_cast<int>(call.indices.size()), call.texture, call.translation);
        }
    }
    benchmark::DoNotOptimize(host.render.sum);
}

void BM_PelvarMenuFrame(benchmark::State& state) { Frame(state, MenuDocument()); }
void BM_ReplayMenuFrame(benchmark::State& state) { Replay(state, MenuDocument()); }
void BM_PelvarTableFrame(benchmark::State& state) { Frame(state, TableDocument()); }
void BM_ReplayTableFrame(benchmark::State& state) { Replay(state, TableDocument()); }

// A frame in which the table's content changes: style, layout and geometry all run again.
void BM_PelvarTableRelayout(benchmark::State& state)
{
    Host host(TableDocument());
    ElementDocument* document = host.context->GetDocument(0);
    Element* table = document->GetElementById("table");
    int frame = 0;
    for (auto _ : state) {
        // The class goes on in odd frames and off in even ones, so each Update follows a real
        // change. The style sheet has no rule for "tick", so no declaration of its own comes or
        // goes with it.
        table->SetClass(String("tick"), (++frame & 1) != 0);
        host.context->Update();
        host.context->Render();
    }
    benchmark::DoNotOptimize(host.render.sum);
}

}

BENCHMARK(BM_PelvarMenuFrame);
BENCHMARK(BM_ReplayMenuFrame);
BENCHMARK(BM_PelvarTableFrame);
BENCHMARK(BM_ReplayTableFrame);
BENCHMARK(BM_PelvarTableRelayout)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
