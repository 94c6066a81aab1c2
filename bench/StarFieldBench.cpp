// The star field's frame at 1,024 x 768 on Mesa (llvmpipe under Xvfb): the field as the game
// draws it, every layer's stars in one vertex array, against its peer, the same layers drawn
// as whole squares (how the field was drawn before), and the deep-space ground alone, the
// floor of any frame of the field, drawn by its layer and from the copy the field draws it from
// (GroundTile). The drawn cases count the fragments they send and those that can show
// (FragmentCount.h). Each frame ends with glFinish; the CPU
// figures are the whole process's, the rasterizer's threads included. Needs a display
// (DISPLAY) and the built data folder.
#include "game/GameCamera.h"
#include "game/ui/Background.h"

#include "core/Math.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include "FragmentCount.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace
{

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;

// The renderer on a window as the game starts it, working from the build folder so that the
// field finds data/sprites/.
Background* Field()
{
    static std::unique_ptr<Background> field;
    static bool started = false;
    if (started) {
        return field.get();
    }
    started = true;
    std::error_code error;
    std::filesystem::current_path(STARFIELD_BUILD_DIR, error);
    KIV::System::Window* window = KIV::System::OSLayer::OpenWindow();
    KIV::System::VideoMode mode;
    mode.width = WIDTH;
    mode.height = HEIGHT;
    mode.bitsPerPixel = 32;
    if (error || !window || !window->SetVideoMode(mode) || !KIV::Render::StartupShell(window)) {
        std::fprintf(stderr, "StarFieldBench: no window (is DISPLAY set?) or no data folder\n");
        return nullptr;
    }
    KIV::Render::PixelFormat format;
    format.colour = KIV::Image::FORMAT_R8G8B8A8;
    format.depth = KIV::Image::FORMAT_D24;
    format.stencil = KIV::Image::FORMAT_S8;
    format.samples = 1;
    if (!KIV::Render::SetPixelFormat(format) || !KIV::Render::Startup()) {
        return nullptr;
    }
    KIV::Core::Math::SeedRandom(2024);
    field = std::make_unique<Background>();
    return field.get();
}

void Frame(const std::function<void()>& draw)
{
    static KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    camera.SetFarClip(50000.0f);
    camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(WIDTH, HEIGHT));
    GameCamera::AimAtOrigin(&camera);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.BeginFrame();
    draw();
    camera.EndFrame();
    glFinish();
}

// The peer: each layer one whole textured square, first count layers.
void WholeSquares(const Background& field, size_t count)
{
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (size_t i = 0; i < count && i < field.GetLayers().size(); ++i) {
        const StarLayer& layer = *field.GetLayers()[i];
        if (!layer.texture) {
            continue;
        }
        layer.texture->Bind(nullptr);
        glPushMatrix();
        glTranslatef(layer.position.x, layer.position.y, layer.position.z);
        glRotatef(layer.angle, 0.0f, 0.0f, 1.0f);
        const float s = layer.size / 2.0f;
        glBegin(GL_QUADS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-s, -s);
        glTexCoord2f(0.0f, layer.repeat);
        glVertex2f(-s, s);
        glTexCoord2f(layer.repeat, layer.repeat);
        glVertex2f(s, s);
        glTexCoord2f(layer.repeat, 0.0f);
        glVertex2f(s, -s);
        glEnd();
        glPopMatrix();
    }
    glDepthMask(GL_TRUE);
}

void Stars(benchmark::State& state)
{
    Background* field = Field();
    if (!field) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto draw = [&] { field->DrawElement(nullptr, 0); };
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

void WholeSquares(benchmark::State& state)
{
    Background* field = Field();
    if (!field) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto draw = [&] { WholeSquares(*field, 101); };
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

void GroundOnly(benchmark::State& state)
{
    Background* field = Field();
    if (!field) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto draw = [&] { WholeSquares(*field, 1); };
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

// The ground drawn by its layer, as every frame in which the view moves draws it.
void GroundDrawn(benchmark::State& state)
{
    Background* field = Field();
    if (!field) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto draw = [&] {
        const KIV::Render::MatricesInForce matrices = KIV::Render::GetMatricesInForce();
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        field->GetLayers()[0]->Draw(matrices.projectionView, matrices.viewport);
        glDepthMask(GL_TRUE);
    };
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

// The ground as the field draws it, from its copy made at the scale it lands on screen.
void GroundTiled(benchmark::State& state)
{
    Background* field = Field();
    if (!field) {
        state.SkipWithError("no renderer");
        return;
    }
    GroundTile tile;
    const auto draw = [&] {
        const KIV::Render::MatricesInForce matrices = KIV::Render::GetMatricesInForce();
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        tile.Draw(*field->GetLayers()[0], matrices.projectionView, matrices.viewport);
        glDepthMask(GL_TRUE);
    };
    for (auto _ : state) {
        Frame(draw);
    }
    state.counters["tiled"] = tile.IsUsed() ? 1 : 0;
    state.counters["made"] = tile.GetMadeCount();
    ReportFragments(state, CountFragments(Frame, draw));
}

void Nothing(benchmark::State& state)
{
    if (!Field()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Frame([] {});
    }
}

}

BENCHMARK(Stars)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(WholeSquares)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(GroundOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(GroundDrawn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(GroundTiled)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Nothing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
