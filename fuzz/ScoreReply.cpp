// The score server's reply document as the game shows it: read from the reply stream,
// checked, built with event attributes off and moved into "data/high_scores.pml", which is
// then laid out and drawn headless and closed again.
#include "fuzz/PelvarHost.h"

#include "game/ui/ScoreTable.h"

#include "pelvar/core/Context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    KIV::Fuzz::PelvarHost& host = KIV::Fuzz::Start();
    static const bool documents = host.files.AddFromDisk("data/high_scores.pml", KIV_FUZZ_DATA_DIR "/high_scores.pml") &&
                                  host.files.AddFromDisk("data/menu.pss", KIV_FUZZ_DATA_DIR "/menu.pss");
    FUZZ_CHECK(documents);

    std::string error;
    ScoreTable::Check(std::string(reinterpret_cast<const char*>(data), size), error);

    KIV::Core::StreamMemory* reply = new KIV::Core::StreamMemory(data, static_cast<unsigned>(size));
    const bool shown = ScoreTable::Show(reply);
    reply->RemoveReference();
    Pelvar::Core::ElementDocument* frame = host.context->GetDocument(Pelvar::Core::String("high_scores"));
    FUZZ_CHECK(!shown || frame != nullptr);
    if (frame != nullptr) {
        frame->AddReference();
        KIV::Fuzz::Exercise(host, frame);
    }
    return 0;
}
