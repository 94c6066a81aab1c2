// The one application object of RELPRST: it brings up the log, the window, the renderer,
// audio and the UI, hands the frame function to the platform's application loop, and tears
// everything down when the loop ends. It also keeps the per-user folder and moves the
// player's name between the score statistics and "profile.txt".
//
//     main: chdir(the folder above the program's own, where data/ is); Application::StartLog();
//           if (Application::Initialise()) OSLayer::RunApplication(Application::Frame);
//           Application::Shutdown(); Application::StopLog();
//
// Everything here runs on the main thread.
#pragma once

#include "game/FrameProbe.h"
#include "game/StateProbe.h"

#include "core/Reference.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "system/Window.h"

#include <memory>

namespace KIV::Audio
{
class ChannelRequest;
class Sound;
class Source;
}

namespace KIV::Render
{
class Camera;
}

namespace KIV::System
{
class LogSinkFile;
}

namespace Pelvar::Core
{
class Context;
}

class Application : public KIV::System::WindowEventListener
{
public:
    ~Application() override;

    // The log and the user folder. StartLog adds the file sink "RELPRST.log" in the working
    // directory, with Info and Debug switched off, then makes the folder (so that a folder
    // that cannot be made is in the log file); StopLog,
    // after Shutdown, takes the sink off the log and releases it.
    static bool StartLog();
    static void StopLog();
    static void CreateUserFolder();
    // The folder ending in "/": $XDG_DATA_HOME/PrairieSettler/, else
    // $HOME/.local/share/PrairieSettler/, made with its parents; empty before StartLog.
    static KIV::Core::StringBase<char> GetUserFolder();

    // The player's name in "profile.txt" of the user folder, raw bytes without a line end.
    static bool LoadProfile();  // true when the file opened; reads at most 1,024 bytes
    // Replaces the file whole (FileUtilities::ReplaceFile); false, with one log line, when
    // it could not, the old file then left as it was.
    static bool SaveProfile();
    static KIV::Core::StringBase<char> GetProfileFileName();  // the folder and "profile.txt", joined

    // The life of the program: false at the first failed step (logged), leaving what was
    // made for Shutdown, which releases whatever exists in reverse order.
    static bool Initialise();
    static bool InitialiseUI();
    static void Frame();   // one pass of the application loop
    static void Render();  // the drawing half of a frame: Draw, then the flip
    static void Draw();    // the frame's picture in the back buffer, where a test can read it
    static void Shutdown();

    static KIV::System::Window* GetWindow();
    // The window's size in pixels (its video mode); false, the size left as it was, without
    // a window (the tests, pictures drawn without the application).
    static bool GetWindowSize(KIV::Core::Vector2<float>& size);
    // The size the overlays draw to: the window's, else the current GL viewport's.
    static KIV::Core::Vector2<float> GetDrawingSize();
    static KIV::Render::Camera* GetCamera(int index);  // 0 the UI camera, 1 the world camera

    // The pause menu's hold on play: its "pause" command sets it, "unpause" clears it, and
    // while it is set the played game runs none of its objects. It is the application's,
    // not a game's: the menu documents that set it belong to no game, and Escape opens the
    // pause menu without making the played game current.
    static bool IsPaused();
    static void SetPaused(bool paused);

    void OnWindowClose(KIV::System::Window* window) override;  // asks the loop to end

    static const int PROFILE_LIMIT = 1024;  // bytes of "profile.txt" read at most

private:
    // The steps of Initialise that can fail or stand apart; each logs its own failure.
    static bool OpenWindow();     // the window at 1024 x 768, listened to
    static bool StartRenderer();  // the pixel format, the GL context and the renderer's state
    static void StartMusic();     // the looping music; silent, with a warning, when it does not load

    // The start-up's profile for the log: each step's milliseconds and the time since the
    // engine started (the log's own stamps resolve whole seconds), at Debug.
    class StartupClock
    {
    public:
        void Step(const char* name);
        // A step that ran on a thread of its own from begin to end (the engine's seconds).
        void Beside(const char* name, double begin, double end);

    private:
        double last = 0.0;  // the engine's start
    };

    static Application& instance;

    // Takes the sink off the log before deleting it: the log would call a deleted sink.
    struct LogSinkRelease
    {
        void operator()(KIV::System::LogSinkFile* sink) const;
    };

    // First, so that it goes last: the UI context's release logs (a played game submits its
    // score as it unloads).
    std::unique_ptr<KIV::System::LogSinkFile, LogSinkRelease> logSink;  // attached to the log until StopLog
    // The window deletes itself when closed (Window::Close), so it is held raw and closed at
    // shutdown; everything else is released there in the order Shutdown gives.
    KIV::System::Window* window = nullptr;
    std::unique_ptr<KIV::Render::Camera> cameras[2];      // UI (orthographic), world (perspective)
    KIV::Core::Reference<Pelvar::Core::Context> context;  // the context "main"
    KIV::Core::StringBase<char> userFolder;
    std::unique_ptr<KIV::Audio::Source> musicSource;
    KIV::Core::Reference<KIV::Audio::Sound> musicSound;
    std::unique_ptr<KIV::Audio::ChannelRequest> musicRequest;  // returned to the audio pool at shutdown
    bool paused = false;

    // What the run measures: the start-up's steps, the frames' figures, and the state file
    // the play session reads, written only when RELPRST_STATE_FILE names where.
    StartupClock startupClock;
    bool firstFrame = true;
    FrameProbe frameProbe;
    StateProbe stateProbe;
};
