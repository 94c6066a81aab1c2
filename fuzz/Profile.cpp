// The game's "profile.txt" as it reads it at start-up: the player's name, raw bytes of the
// file's first 1,024, which then travel into the score client's user id and the submission's
// form fields. A name saved and read back is the same name.
#include "fuzz/FuzzSupport.h"

#include "game/Application.h"
#include "game/score/ScoreServer.h"
#include "game/score/ScoreStatistics.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

bool OneAdapter(std::vector<HardwareAddress>& out)
{
    out.push_back(HardwareAddress{{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}});
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static const std::string folder = [] {
        const std::string home = KIV::Fuzz::ScratchFolder() + "home";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        Application::CreateUserFolder();
        ScoreServer::SetAdapterSource(OneAdapter);
        return std::string(Application::GetUserFolder().CString());
    }();
    std::ofstream(folder + "profile.txt", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    FUZZ_CHECK(Application::LoadProfile());
    const KIV::Core::String name = ScoreStatistics::GetPlayerName();
    FUZZ_CHECK(name.Length() <= unsigned(Application::PROFILE_LIMIT));
    const KIV::Core::String query = ScoreStatistics::BuildQueryString();
    FUZZ_CHECK(ScoreServer::GetUserId().Length() == 32);

    Application::SaveProfile();
    ScoreStatistics::SetPlayerName(KIV::Core::String("someone else"));
    FUZZ_CHECK(Application::LoadProfile());
    FUZZ_CHECK(ScoreStatistics::GetPlayerName().Length() == name.Length());
    FUZZ_CHECK(std::string_view(ScoreStatistics::GetPlayerName().CString(), name.Length()) ==
               std::string_view(name.CString(), name.Length()));
    return 0;
}
