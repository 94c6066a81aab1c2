// One frame of a played game's full galaxy: the update (headless, at 1/60 s) and the drawing
// (Mesa under a display) of a new game 20 seconds in, each reported beside the frame it must
// fit in: "frame_share" is the share of a 60 Hz frame (16.7 ms) one update or one drawing
// takes. The drawing is measured
// from the game's own follow distance (the home planet fills the screen) and from far enough
// back to see every planet, the worst case, and as the game's camera follows the settler on
// his planet. The drawing's CPU column is the whole process's, the rasterizer's threads
// included (llvmpipe draws on threads of its own; LP_NUM_THREADS=1 makes it one), so that two
// ways of drawing compare by the work they cost and not only by the time the frame waited.
// BM_GameOverStarField adds the star field drawn behind, whole or without what the planets
// cover. Run from anywhere; it finds build/data itself.
#include "game/Game.h"
#include "game/GameCamera.h"
#include "game/objects/PlantSpecies.h"
#include "game/objects/PrairieSettler.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/ui/Background.h"
#include "game/world/Planet.h"
#include "game/world/World.h"

#include "core/Math.h"
#include "core/Vector3.h"
#include "render/Camera.h"
#include "render/Renderer.h"
#include "system/OSLayer.h"
#include "system/Window.h"

#include "FragmentCount.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr unsigned SEED = 20261216;

// Per iteration, as a share of one 60 Hz frame.
void ReportShare(benchmark::State& state, double seconds)
{
    state.counters["frame_share"] = benchmark::Counter(seconds / FRAME_SECONDS / static_cast<double>(state.iterations()));
}

// A new game after its first 20 seconds: the seeds have planted their roots and grown.
std::unique_ptr<Game> NewGame()
{
    PlantSpecies::Initialise();
    KIV::Core::Math::SeedRandom(SEED);
    auto game = std::make_unique<Game>();
    game->Load(nullptr, false);
    for (int frame = 0; frame < 20 * 60; ++frame) {
        game->Update(static_cast<float>(FRAME_SECONDS));
    }
    return game;
}

void BM_GameUpdate(benchmark::State& state)
{
    std::unique_ptr<Game> game = NewGame();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game->Update(static_cast<float>(FRAME_SECONDS));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ReportShare(state, seconds);
    state.counters["planets"] = World::GetPlanetCount();
    state.counters["objects"] = game->GetObjectCount();
}
BENCHMARK(BM_GameUpdate)->Unit(benchmark::kMicrosecond);

KIV::System::Window* window = nullptr;

bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    // The textures live in build/data, beside this program's bin folder.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && std::filesystem::exists(self.parent_path().parent_path() / "data")) {
        std::filesystem::current_path(self.parent_path().parent_path());
    }
    window = KIV::System::OSLayer::OpenWindow();
    KIV::System::VideoMode mode;
    mode.width = 1024;
    mode.height = 768;
    mode.bitsPerPixel = 32;
    if (!window || !window->SetVideoMode(mode) || !KIV::Render::StartupShell(window)) {
        std::fprintf(stderr, "GameFrameBench: no window (is DISPLAY set?)\n");
        return false;
    }
    KIV::Render::PixelFormat format;
    format.colour = KIV::Image::FORMAT_R8G8B8A8;
    format.depth = KIV::Image::FORMAT_D24;
    format.stencil = KIV::Image::FORMAT_S8;
    format.samples = 1;
    ok = KIV::Render::SetPixelFormat(format) && KIV::Render::Startup();
    if (ok) {
        SpriteLibrary::LoadFolder(KIV::Core::StringBase<char>("data/sprites/"));
    }
    return ok;
}

void BM_GameRender(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no display");
        return;
    }
    std::unique_ptr<Game> game = NewGame();
    game->Update(static_cast<float>(FRAME_SECONDS));
    KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(1024, 768));
    camera.SetFarClip(50000.0f);
    // From the follow distance (3 to 9 units back, 10 without a target), from far out, or
    // as the game's camera follows the settler on foot (a player's view of play).
    const float back = state.range(0) == 0 ? 10.0f : 120.0f;
    const KIV::Core::Vector3<float> focus = state.range(0) == 0 ? KIV::Core::Vector3<float>(0.0f, 0.0f, 0.0f)
                                                                : KIV::Core::Vector3<float>(-32.0f, -40.0f, 0.0f);
    camera.SetEye(KIV::Core::Vector3<float>(focus.x, focus.y, -back));
    camera.SetFocus(focus);
    camera.SetUp(KIV::Core::Vector3<float>(0.0f, 1.0f, 0.0f));
    GameObject* settler = game->GetSettler();
    if (state.range(0) == 2 && settler) {
        for (int frame = 0; frame < 120; ++frame) {  // the camera's lean and zoom settle
            game->GetCamera().Aim(&camera, settler->GetPosition(), settler->GetRotation(),
                                  World::DistanceToNearestPlanet(settler->GetPosition(), Planet::TYPE_ASTEROID));
        }
    }

    int visible = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.BeginFrame();
        game->GetCamera().ComputeVisibleArea(&camera);
        game->Render();
        camera.EndFrame();
        glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    for (int i = 0; i < World::GetPlanetCount(); ++i) {
        visible += World::GetPlanet(i)->IsVisible() ? 1 : 0;
    }
    ReportShare(state, seconds);
    state.counters["visible_planets"] = visible;
}
BENCHMARK(BM_GameRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The frame with the star field behind the game, as the UI draws them one after the other:
// the settler followed on his planet (view 2) or the menu's demonstration seen from the
// origin (view 3); the field drawn whole (0) or without what the planets' opaque discs cover (1);
// the frame (0) or the field alone (1), what the cut saves without the game's own cost.
void BM_GameOverStarField(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no display");
        return;
    }
    const bool menu = state.range(0) == 3;
    std::unique_ptr<Game> game;
    if (menu) {
        KIV::Core::Math::SeedRandom(SEED);
        game = std::make_unique<Game>();
        game->Load(nullptr, true);
    } else {
        game = NewGame();
        game->Update(static_cast<float>(FRAME_SECONDS));
    }
    KIV::Core::Math::SeedRandom(2024);
    Background field;
    KIV::Render::Camera camera(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    camera.SetViewport(KIV::Core::Vector2<int>(0, 0), KIV::Core::Vector2<int>(1024, 768));
    camera.SetFarClip(50000.0f);
    GameCamera::AimAtOrigin(&camera);
    GameObject* settler = game->GetSettler();
    if (!menu && settler) {
        for (int frame = 0; frame < 120; ++frame) {
            game->GetCamera().Aim(&camera, settler->GetPosition(), settler->GetRotation(),
                                  World::DistanceToNearestPlanet(settler->GetPosition(), Planet::TYPE_ASTEROID));
        }
    }
    const bool skip = state.range(1) == 1;
    const bool fieldAlone = state.range(2) == 1;
    size_t discs = 0;
    const auto frame = [&](const std::function<void()>& inside) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.BeginFrame();
        inside();
        camera.EndFrame();
        glFinish();
    };
    const auto draw = [&] {
        std::vector<ScreenDisc> covered;
        if (skip) {
            const KIV::Render::MatricesInForce matrices = KIV::Render::GetMatricesInForce();
            covered = Background::FindCovered(*game->GetWorld(), matrices.projectionView, matrices.viewport);
        }
        discs = covered.size();
        field.DrawLayers(covered);
        if (!fieldAlone) {
            game->GetCamera().ComputeVisibleArea(&camera);
            game->Render();
        }
    };
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame(draw);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (fieldAlone) {
        ReportFragments(state, CountFragments(frame, draw));
    }
    ReportShare(state, seconds);
    state.counters["discs"] = static_cast<double>(discs);
    state.counters["ground_copy"] = field.GetGroundTile().IsUsed() ? 1.0 : 0.0;
}
BENCHMARK(BM_GameOverStarField)
    ->ArgsProduct({{2, 3}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}

BENCHMARK_MAIN();
