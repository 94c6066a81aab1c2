// UI mark-up as the game loads its documents: parsed, built into a document, shown, laid out
// and drawn headless, then given a little input and closed. Every triangle drawn indexes its
// own vertices.
#include "fuzz/PelvarHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    KIV::Fuzz::PelvarHost& host = KIV::Fuzz::Start();
    const char* text = reinterpret_cast<const char*>(data);
    KIV::Fuzz::Exercise(host, host.context->LoadDocumentFromMemory(Pelvar::Core::String(text, text + size)));
    return 0;
}
