// The game's "tip_history.txt" as the guide reads it when it starts: the input is the file;
// a well-formed one sets the tips' counts, anything else is ignored. Counts saved and read
// back are the same counts.
#include "fuzz/FuzzSupport.h"

#include "game/Application.h"
#include "game/ui/Guide.h"

#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static const std::string folder = [] {
        const std::string home = KIV::Fuzz::ScratchFolder() + "home";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        Application::CreateUserFolder();
        return std::string(Application::GetUserFolder().CString());
    }();
    std::ofstream(folder + Guide::HISTORY_FILE, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Guide guide;
    guide.LoadHistory();
    for (int tip = 0; tip < Guide::TIP_COUNT; ++tip) {
        FUZZ_CHECK(guide.GetShowCount(static_cast<Tip>(tip)) >= 0);
    }
    guide.ShowTip(static_cast<Tip>(size > 0 ? data[0] % Guide::TIP_COUNT : 0));
    guide.Update(1.0f);
    guide.SaveHistory();

    Guide again;
    again.LoadHistory();
    for (int tip = 0; tip < Guide::TIP_COUNT; ++tip) {
        FUZZ_CHECK(again.GetShowCount(static_cast<Tip>(tip)) == guide.GetShowCount(static_cast<Tip>(tip)));
    }
    return 0;
}
