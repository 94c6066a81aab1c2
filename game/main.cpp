// RELPRST.bin, "Relentless Prairie Settler": the game's entry, which its launcher RELPRST
// (launcher/Launcher.cpp) starts. It works from the folder above the one its own file is in
// (build/ for build/bin/RELPRST.bin), where "data/" and the log file are, wherever it was
// started from.
#include "game/Application.h"

#include "core/Log.h"
#include "system/OSLayer.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The folder above this program's own file, as the kernel knows it: the caller's working
// directory and argv[0] say nothing of where the game is. Empty when it cannot be read.
std::string FindGameFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return std::string();
    }
    std::string folder(path, size_t(length));
    for (int up = 0; up < 2; ++up) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            return std::string();
        }
        folder.resize(slash == 0 ? 1 : slash);
    }
    return folder;
}

bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}

int main()
{
    const std::string folder = FindGameFolder();
    const int findError = errno;
    const std::string data = folder.empty() ? std::string() : (folder == "/" ? "/data" : folder + "/data");
    // The log file goes where the game's own folder is; if even that cannot be entered, the
    // line still reaches the standard error.
    const bool entered = !folder.empty() && chdir(folder.c_str()) == 0;
    const int enterError = errno;
    if (entered) {
        Application::StartLog();
    }
    if (!entered || !IsFolder(data)) {
        if (folder.empty()) {
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Error,
                                    "Cannot find the game's data: the program's own folder cannot be read from "
                                    "/proc/self/exe: %s.",
                                    std::strerror(findError));
        } else if (!entered) {
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Error, "Cannot find the game's data: cannot enter %s: %s.",
                                    folder.c_str(), std::strerror(enterError));
        } else {
            KIV::Core::Log::Message("RELPRST", KIV::Core::Log::Error,
                                    "Cannot find the game's data: %s is not a folder (the game looks for data/ "
                                    "beside the folder its program is in).",
                                    data.c_str());
        }
        Application::StopLog();
        return 1;
    }
    const bool started = Application::Initialise();
    if (started) {
        KIV::System::OSLayer::RunApplication(Application::Frame);
    }
    Application::Shutdown();
    Application::StopLog();
    return started ? 0 : 1;
}
