// The application's start-up, frame and shutdown: the order of every step is the engine's
// contract (the renderer before anything that makes textures, the UI library after its
// interfaces and before its documents, the sprites before the plant species and the
// documents), and shutdown releases in reverse whatever start-up got to.
#include "game/Application.h"

#include "game/FrameProbe.h"
#include "game/Game.h"
#include "game/StateProbe.h"
#include "game/objects/PlantSpecies.h"
#include "game/score/ScoreServer.h"
#include "game/sprites/SpriteLibrary.h"
#include "game/ui/Background.h"
#include "game/ui/ElementDemandList.h"
#include "game/ui/ElementGame.h"
#include "game/ui/EventInstancer.h"
#include "game/ui/EventManager.h"
#include "game/ui/PelvarInterface.h"

#include "audio/Audio.h"
#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/Source.h"
#include "core/Colour.h"
#include "core/Log.h"
#include "core/Reference.h"
#include "core/URL.h"
#include "image/Format.h"
#include "pelvar/controls/Controls.h"
#include "pelvar/core/Context.h"
#include "pelvar/core/Core.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"
#include "pelvar/core/FontDatabase.h"
#include "pelvar/debugger/Debugger.h"
#include "render/Camera.h"
#include "render/RenderTarget.h"
#include "render/Renderer.h"
#include "render/TextureLoader.h"
#include "system/OSLayer.h"
#include "system/ResourceManager.h"
#include "system/Window.h"

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using KIV::Core::String;

namespace
{

const char* const CHANNEL = "RELPRST";
const char* const MUSIC = "data/audio/bits_and_plankton.ogg";
const char* const SPRITES = "data/sprites/";

}

void Application::StartupClock::Step(const char* name)
{
    const double now = KIV::System::OSLayer::GetElapsedTime();
    KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Debug, "Start-up: %s %.1f ms, %.1f ms after the engine started", name,
                            (now - last) * 1000.0, now * 1000.0);
    last = now;
}

void Application::StartupClock::Beside(const char* name, double begin, double end)
{
    KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Debug,
                            "Start-up: %s %.1f ms on its own thread, done %.1f ms after the engine started", name,
                            (end - begin) * 1000.0, end * 1000.0);
}

bool Application::Initialise()
{
    if (const char* stateFile = std::getenv("RELPRST_STATE_FILE"); stateFile && *stateFile) {
        instance.stateProbe.Open(stateFile);
    }
    // The sprites' files decode on threads of their own while the window opens; the sprite
    // folder's load, after the renderer's start, takes the pictures.
    SpriteLibrary::PreloadFolder(String(SPRITES), 3);

    // The sound device shares nothing with the window or the GL, and OpenAL's start (its
    // mixer's buffers, its thread) costs a good part of a frame: it opens beside the window's
    // creation. It registers the sound loaders, and the resource manager is not locked, so it
    // is joined before the renderer registers its own. Without a sound device the game goes
    // on silent.
    double audioBegin = 0.0, audioEnd = 0.0;
    std::jthread audioStart([&audioBegin, &audioEnd] {
        audioBegin = KIV::System::OSLayer::GetElapsedTime();
        KIV::Audio::Startup(16, 16);
        audioEnd = KIV::System::OSLayer::GetElapsedTime();
    });

    if (!OpenWindow()) {
        return false;
    }
    instance.startupClock.Step("the window");
    audioStart.join();
    instance.startupClock.Step("the wait for the audio device");
    instance.startupClock.Beside("the audio device", audioBegin, audioEnd);

    if (!StartRenderer()) {
        return false;
    }
    instance.startupClock.Step("the renderer (pixel format, context, GL set-up)");

    instance.cameras[0] = std::make_unique<KIV::Render::Camera>(KIV::Render::Camera::PROJECTION_ORTHOGRAPHIC);
    instance.cameras[1] = std::make_unique<KIV::Render::Camera>(KIV::Render::Camera::PROJECTION_PERSPECTIVE);
    instance.cameras[1]->SetFarClip(50000.0f);

    if (!InitialiseUI()) {
        return false;
    }

    SpriteLibrary::LoadFolder(String(SPRITES));
    instance.startupClock.Step("the sprite folder");
    PlantSpecies::Initialise();
    instance.startupClock.Step("the plant species");
    EventManager::LoadDocument(String("background"), false);
    instance.startupClock.Step("the star field's document");
    // Without its first menu no key or click could ever reach the game: a window that would
    // stay black for ever is no start.
    const char* const menu = LoadProfile() ? "main_menu" : "new_profile";
    if (!EventManager::LoadDocument(String(menu), true)) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error,
                                "The menu data/%s.pml did not load; the game cannot start without it.", menu);
        return false;
    }
    instance.startupClock.Step("the menu's documents");

    StartMusic();
    instance.startupClock.Step("the music");
    return true;
}

bool Application::OpenWindow()
{
    instance.window = KIV::System::OSLayer::OpenWindow();
    if (!instance.window) {
        return false;
    }
    instance.window->SetTitle(String("Relentless Prairie Settler"));
    instance.window->AttachListener(&instance);

    std::vector<KIV::System::VideoMode> modes;
    instance.window->EnumerateVideoModes(modes);
    KIV::System::VideoMode mode;  // windowed at the default rate when the display lists nothing
    mode.bitsPerPixel = 32;
    if (!modes.empty()) {
        mode = modes.front();
    }
    mode.width = 1024;
    mode.height = 768;
    if (!instance.window->SetVideoMode(mode)) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "Failed to set video mode; attempted %d x %d %dHz %s.",
                                mode.width, mode.height, mode.refreshRate, mode.fullScreen ? "exclusive" : "non-exclusive");
        return false;
    }
    return true;
}

bool Application::StartRenderer()
{
    KIV::Render::StartupShell(instance.window);
    KIV::Render::PixelFormat format;
    format.colour = KIV::Image::FORMAT_R8G8B8A8;
    format.depth = KIV::Image::FORMAT_D24;
    format.stencil = KIV::Image::FORMAT_S8;
    format.samples = 1;
    KIV::Render::SetPixelFormat(format);
    if (!KIV::Render::Startup()) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "Failed to initialise KIV::Render.");
        return false;
    }
    return true;
}

void Application::StartMusic()
{
    instance.musicSource = std::make_unique<KIV::Audio::Source>();
    instance.musicSound =
        KIV::Core::AdoptReference(KIV::System::ResourceManager::GetResource<KIV::Audio::Sound>(KIV::Core::URL(MUSIC)));
    if (instance.musicSound && instance.musicSound->IsLoaded()) {
        instance.musicSound->SetVolume(0.7f);
        instance.musicSound->SetLooping(true);
        instance.musicRequest.reset(instance.musicSource->Play(instance.musicSound.Get()));  // ours to delete
        if (instance.musicRequest) {
            instance.musicRequest->Start();
        }
    } else {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Warning, "The music %s did not load; the game plays silent.", MUSIC);
    }
}

bool Application::InitialiseUI()
{
    KIV::PelvarInterface::Initialise(instance.window);
    if (!Pelvar::Core::Initialise(String())) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "Failed to initialise Pelvar::Core.");
        return false;
    }
    Pelvar::Controls::Initialise();
    instance.context =
        KIV::Core::AdoptReference(Pelvar::Core::CreateContext(String("main"), KIV::Core::Vector2<int>(1024, 768)));
    if (!instance.context) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Error, "Failed to create Pelvar context.");
        return false;
    }
    Pelvar::Debugger::Initialise(instance.context.Get());
    KIV::PelvarInterface::RegisterContext(instance.context.Get());
    instance.startupClock.Step("the UI library");

    Pelvar::Core::FontDatabase::LoadFontFace(String("data/fonts/Greyscale Basic Regular.ttf"));
    Pelvar::Core::FontDatabase::LoadFontFace(String("data/fonts/Greyscale Basic Bold.ttf"));
    instance.startupClock.Step("the fonts");

    // The factory takes its own reference to each: the game's first one goes at once.
    auto backgroundInstancer = KIV::Core::AdoptReference(new BackgroundInstancer());
    Pelvar::Core::Factory::RegisterDecoratorInstancer(String("galaxy"), backgroundInstancer.Get());
    auto gameInstancer = KIV::Core::AdoptReference(new Pelvar::Core::ElementInstancerGeneric<ElementGame>());
    Pelvar::Core::Factory::RegisterElementInstancer(String("game"), gameInstancer.Get());
    auto demandListInstancer =
        KIV::Core::AdoptReference(new Pelvar::Core::ElementInstancerGeneric<ElementDemandList>());
    Pelvar::Core::Factory::RegisterElementInstancer(String("demandlist"), demandListInstancer.Get());
    auto eventInstancer = KIV::Core::AdoptReference(new EventInstancer());
    Pelvar::Core::Factory::RegisterEventListenerInstancer(eventInstancer.Get());
    return true;
}

void Application::Frame()
{
    if (instance.context) {
        instance.context->Update();
    }
    ScoreServer::Update();
    KIV::Audio::Update();
    Render();
    if (instance.firstFrame) {
        instance.firstFrame = false;
        instance.startupClock.Step("the first frame (layout, first draws, the flip)");
    }
    instance.frameProbe.AddFrame(KIV::System::OSLayer::GetElapsedTime(), FrameProbe::GetProcessorTime());
    instance.stateProbe.AddFrame(Game::GetCurrent());
    if (instance.frameProbe.HasSummary()) {
        KIV::Core::Log::Message(CHANNEL, KIV::Core::Log::Debug, "%s", instance.frameProbe.GetSummary().c_str());
    }
}

void Application::Render()
{
    Draw();
    KIV::Render::FlipBuffers();
}

void Application::Draw()
{
    if (KIV::Render::RenderTarget* target = KIV::Render::GetCurrentRenderTarget()) {
        const KIV::Core::Colour<float, 1> black(0.0f, 0.0f, 0.0f, 1.0f);
        target->Clear(KIV::Render::RenderTarget::CLEAR_ALL, black, 1.0f, 0);
    }
    KIV::Render::Camera* ui = instance.cameras[0].get();
    KIV::Render::Camera* world = instance.cameras[1].get();
    if (world) {
        world->BeginFrame();
        world->EndFrame();
    }
    if (ui) {
        ui->BeginFrame();
    }
    // Everything the frame holds, the star field, the world and the documents, is flat, at
    // one depth and drawn back to front: no depth test could fail a fragment, and without it
    // a software rasterizer reads and writes no depth for each one.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    if (instance.context) {
        instance.context->Render();
    }
    if (ui) {
        ui->EndFrame();
    }
    if (depthTest) {
        glEnable(GL_DEPTH_TEST);
    }
}

void Application::Shutdown()
{
    // A start-up that stopped before the sprite folder leaves its preload running.
    KIV::Render::EndImagePreload();
    if (instance.musicRequest) {
        instance.musicRequest->Stop();
        instance.musicRequest.reset();
    }
    instance.musicSound.Reset();
    instance.musicSource.reset();

    if (instance.context) {
        KIV::PelvarInterface::UnregisterContext(instance.context.Get());
        instance.context.Reset();
    }
    if (Pelvar::Core::IsInitialised()) {
        Pelvar::Core::Shutdown();
    }
    // After the documents: a game still running when the window closed submits as it unloads.
    ScoreServer::Shutdown();
    PlantSpecies::Free();
    SpriteLibrary::Clear();
    for (std::unique_ptr<KIV::Render::Camera>& camera : instance.cameras) {
        camera.reset();
    }
    // Both undo only what of their start-up happened, so they need no guard here.
    KIV::Audio::Shutdown();
    KIV::Render::Shutdown();
    if (instance.window) {
        instance.window->Close();
        instance.window = nullptr;
    }
    KIV::PelvarInterface::Shutdown();
}
