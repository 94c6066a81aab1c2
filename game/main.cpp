// RELPRST.bin, "Relentless Prairie Settler": the game's entry, which its launcher RELPRST
// (launcher/Launcher.cpp) starts. Started from build/bin, it works from the folder above, where
// "data/" and the log file are.
#include "game/Application.h"

#include "system/OSLayer.h"

#include <cstdio>
#include <unistd.h>

int main()
{
    if (chdir("..") != 0) {
        std::perror("RELPRST: cannot change to the parent folder");
    }
    Application::StartLog();
    const bool started = Application::Initialise();
    if (started) {
        KIV::System::OSLayer::RunApplication(Application::Frame);
    }
    Application::Shutdown();
    Application::StopLog();
    return started ? 0 : 1;
}
