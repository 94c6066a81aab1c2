// The application object, its log, the per-user folder and the player's profile. Start-up,
// the frame and shutdown are in ApplicationStartup.cpp.
#include "game/Application.h"

#include "game/score/ScoreStatistics.h"

#include "audio/ChannelRequest.h"  // Required for: the music the application holds, released with it
#include "audio/Sound.h"
#include "audio/Source.h"
#include "core/Log.h"
#include "core/Reference.h"
#include "core/URL.h"
#include "pelvar/core/Context.h"
#include "render/Camera.h"  // Required for: the cameras the application holds
#include "system/FileUtilities.h"
#include "system/Log.h"
#include "system/LogSinkFile.h"
#include "system/OSLayer.h"
#include "system/StreamFile.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

using KIV::Core::String;

// Never destroyed: an exit that skips Shutdown (a library ending the process) must not release
// the UI, its game, the GL and the sound from static destructors, which run in an order no
// library controls and find the UI library's and the game's own state already gone. StopLog
// and Shutdown release everything on the way out that main takes.
Application& Application::instance = *new Application;

Application::~Application() = default;

bool Application::IsPaused()
{
    return instance.paused;
}

void Application::SetPaused(bool paused)
{
    instance.paused = paused;
}

void Application::CreateUserFolder()
{
    // The local application data of a desktop: XDG's data home, which defaults to
    // ~/.local/share. On a fresh machine that may not exist yet, so the parents are made too.
    String base;
    const char* dataHome = KIV::System::OSLayer::GetEnvironment("XDG_DATA_HOME");
    const char* home = KIV::System::OSLayer::GetEnvironment("HOME");
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else if (home && home[0] != '\0') {
        base = String(home) + "/.local/share";
    }
    if (base.Empty()) {
        // Without a home the profile lives beside the game's data, in the working directory.
        instance.userFolder = String();
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Neither XDG_DATA_HOME nor HOME is set; the profile is kept in the working directory.");
        return;
    }
    const String folder = base + "/PrairieSettler";
    std::error_code error;
    std::filesystem::create_directories(folder.CString(), error);
    if (error) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning, "Cannot create the user folder %s: %s.", folder.CString(),
                                error.message().c_str());
    }
    instance.userFolder = folder + "/";
}

bool Application::StartLog()
{
    // The sink comes first: the log file lives in the working directory, not in the user
    // folder, so it can record why the folder could not be made.
    instance.logSink.reset(new KIV::System::LogSinkFile(String("RELPRST.log")));
    instance.logSink->EnableType(KIV::Core::Log::Info, false);
    instance.logSink->EnableType(KIV::Core::Log::Debug, false);
    KIV::System::Log::AddLogSink(instance.logSink.get());
    CreateUserFolder();
    return true;
}

void Application::LogSinkRelease::operator()(KIV::System::LogSinkFile* sink) const
{
    // The log never releases a sink: taken off first, it can be deleted.
    KIV::System::Log::RemoveLogSink(sink);
    delete sink;
}

void Application::StopLog()
{
    instance.logSink.reset();
}

String Application::GetUserFolder()
{
    return instance.userFolder;
}

String Application::GetProfileFileName()
{
    // Joined, never parsed as a URL: a folder may hold "?", "#", "%" or "|", and each must
    // stay part of the folder's name.
    return instance.userFolder + "profile.txt";
}

bool Application::LoadProfile()
{
    auto stream = KIV::Core::AdoptReference(new KIV::System::StreamFile());
    const bool opened = stream->OpenFile(GetProfileFileName(), KIV::Core::Stream::StreamMode::Read);
    if (opened) {
        String name;
        stream->Read(name, PROFILE_LIMIT);
        ScoreStatistics::SetPlayerName(name);
    }
    return opened;
}

bool Application::SaveProfile()
{
    // Written in place, a crash or a full disk between the truncation and the write would
    // leave an empty profile, which the next start takes for a player without a name.
    const String& name = ScoreStatistics::GetPlayerName();
    const String file = GetProfileFileName();
    String why;
    if (!KIV::System::FileUtilities::ReplaceFile(file, name.CString(), name.Length(), why)) {
        KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Warning,
                                "Cannot save the player's name; %s is left as it was: %s.", file.CString(),
                                why.CString());
        return false;
    }
    return true;
}

void Application::OnWindowClose(KIV::System::Window*)
{
    KIV::System::OSLayer::RequestExit();
}

KIV::System::Window* Application::GetWindow()
{
    return instance.window;
}

bool Application::GetWindowSize(KIV::Core::Vector2<float>& size)
{
    if (!instance.window) {
        return false;
    }
    const KIV::System::VideoMode& mode = instance.window->GetVideoMode();
    size = KIV::Core::Vector2<float>(static_cast<float>(mode.width), static_cast<float>(mode.height));
    return true;
}

KIV::Core::Vector2<float> Application::GetDrawingSize()
{
    KIV::Core::Vector2<float> size(0.0f, 0.0f);
    if (!GetWindowSize(size)) {
        const KIV::Render::MatricesInForce inForce = KIV::Render::GetMatricesInForce();
        size = KIV::Core::Vector2<float>(inForce.viewport[2], inForce.viewport[3]);
    }
    return size;
}

KIV::Render::Camera* Application::GetCamera(int index)
{
    return (index == 0 || index == 1) ? instance.cameras[index].get() : nullptr;
}
