// The menu's demonstration planet at 1,024 x 768 on Mesa (llvmpipe under Xvfb): the planet as
// the game draws it against its peer, every band drawn as its whole strip and the body as a
// fan of one wedge a segment (how the planet was drawn before); each band alone and the body
// alone, with the fragments each sends and those that can show (FragmentCount.h); the body,
// ten times a frame, against the fan; and an empty frame, the floor of any frame. Each frame
// ends with glFinish; the CPU figures are the whole process's, the rasterizer's threads
// included. Needs a display (DISPLAY) and the built data folder.
#include "game/GameCamera.h"
#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"
#include "game/world/World.h"
#include "game/tests/gl/PlanetReferenceDrawing.h"

#include "FragmentCount.h"

#include "core/Math.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "render/TextureStatic.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;

// The renderer on a window as the game starts it, working from the build folder so that the
// planet's bands find data/sprites/; the planet the menu shows, radius 2 at the origin.
Planet* MenuPlanet()
{
    static std::unique_ptr<World> world;  // for the whole run
    static Planet* planet = nullptr;
    static bool started = false;
    if (started) {
        return planet;
    }
    started = true;
    std::error_code error;
    std::filesystem::current_path(PLANET_BUILD_DIR, error);
    KIV::System::Window* window = KIV::System::OSLayer::OpenWindow();
    KIV::System::VideoMode mode;
    mode.width = WIDTH;
    mode.height = HEIGHT;
    mode.bitsPerPixel = 32;
    if (error || !window || !window->SetVideoMode(mode) || !KIV::Render::StartupShell(window)) {
        std::fprintf(stderr, "PlanetBench: no window (is DISPLAY set?) or no data folder\n");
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
    world = World::Create();
    KIV::Core::Math::SeedRandom(2024);
    planet = World::CreatePlanetAt(Planet::TYPE_GRASS, KIV::Core::Vector2<float>(0.0f, 0.0f), 2.0f, 2.0f, 1.0f);
    return planet;
}

// The game camera whose visible area the planets are culled by.
GameCamera& View()
{
    static GameCamera view;
    return view;
}

// The world's state as the game sets it for its objects and planets.
void Frame(const std::function<void()>& draw)
{
    static KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    camera.SetFarClip(50000.0f);
    camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(WIDTH, HEIGHT));
    GameCamera::AimAtOrigin(&camera);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.BeginFrame();
    View().ComputeVisibleArea(&camera);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    draw();
    glDisable(GL_ALPHA_TEST);
    camera.EndFrame();
    glFinish();
}

// The peers, as every band and body was drawn each frame before.
void WholeStrip(const PlanetLayer& layer, const KIV::Core::Vector2<float>& centre)
{
    PlanetReference::DrawWholeStrip(layer, centre);
}

void BodyFan(const Planet& planet)
{
    PlanetReference::DrawBodyFan(planet, KIV::Core::Colour<float, 1>(0.0f, 0.0f, 0.0f, 1.0f));
}

// The menu planet's body without its bands, in white, as RenderFront draws it.
const Planet& Body()
{
    static std::unique_ptr<Planet> body;
    if (!body) {
        const KIV::Core::Colour<float, 1> white(1.0f, 1.0f, 1.0f, 1.0f);
        body = std::make_unique<Planet>(Planet::TYPE_GRASS, 20261216, KIV::Core::Vector2<float>(0.0f, 0.0f), 2.0f, 1.0f,
                                        white, 256);
    }
    return *body;
}

void Drawn(benchmark::State& state)
{
    if (!MenuPlanet()) {
        state.SkipWithError("no renderer");
        return;
    }
    const auto draw = [] {
        World::UpdateVisibility(View().GetVisibleCircle());
        World::RenderBack();
        World::RenderFront();
    };
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

// One of the menu planet's bands alone, back bands first, then the front bands, then the body
// (of a planet of its own, in white), each as the planet draws it.
void Layer(benchmark::State& state)
{
    Planet* planet = MenuPlanet();
    if (!planet) {
        state.SkipWithError("no renderer");
        return;
    }
    std::vector<const PlanetLayer*> layers;
    for (const auto* list : {&planet->GetBackLayers(), &planet->GetFrontLayers()}) {
        for (const auto& layer : *list) {
            layers.push_back(layer.get());
        }
    }
    const size_t index = static_cast<size_t>(state.range(0));
    std::function<void()> draw;
    if (index < layers.size()) {
        const PlanetLayer& layer = *layers[index];
        const bool back = index < planet->GetBackLayers().size();
        char label[128];
        std::snprintf(label, sizeof(label), "%s band, %.2f to %.2f%s%s", back ? "back" : "front",
                      layer.GetBaseAltitude(), layer.GetTopAltitude(), layer.FollowsTerrain() ? " on the terrain" : "",
                      layer.HasTexture() ? ", textured" : "");
        state.SetLabel(label);
        draw = [&layer, planet] { layer.Render(planet->GetPosition(), 0.0f); };
    } else if (index == layers.size()) {
        state.SetLabel("body");
        draw = [] {
            glEnable(GL_BLEND);
            Body().RenderFront();
        };
    } else {
        state.SkipWithError("no such layer");
        return;
    }
    for (auto _ : state) {
        Frame(draw);
    }
    ReportFragments(state, CountFragments(Frame, draw));
}

void WholeStrips(benchmark::State& state)
{
    Planet* planet = MenuPlanet();
    if (!planet) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Frame([&] {
            for (const auto& layer : planet->GetBackLayers()) {
                WholeStrip(*layer, planet->GetPosition());
            }
            for (const auto& layer : planet->GetFrontLayers()) {
                WholeStrip(*layer, planet->GetPosition());
            }
            BodyFan(*planet);
        });
    }
}

void Bodies(benchmark::State& state)
{
    if (!MenuPlanet()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Frame([&] {
            glEnable(GL_BLEND);
            for (int i = 0; i < 10; ++i) {
                Body().RenderFront();
            }
        });
    }
}

void BodyFans(benchmark::State& state)
{
    if (!MenuPlanet()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Frame([&] {
            glEnable(GL_BLEND);
            for (int i = 0; i < 10; ++i) {
                BodyFan(Body());
            }
        });
    }
}

void Nothing(benchmark::State& state)
{
    if (!MenuPlanet()) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        Frame([] {});
    }
}

}

BENCHMARK(Drawn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Layer)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(WholeStrips)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Bodies)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BodyFans)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Nothing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
