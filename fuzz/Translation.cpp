// Translation as the game's locale does it: a string table read from a file, registered, and
// texts with bracketed segments translated through it. The input is the table, a line "===",
// then the text. One translation appends at most the locale's output limit.
#include "fuzz/FuzzSupport.h"

#include "core/URL.h"
#include "system/Locale.h"
#include "system/TranslatorStringTable.h"

#include <fstream>

using KIV::Core::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    static const std::string path = KIV::Fuzz::ScratchFolder() + "translation.txt";
    std::string_view table;
    std::string_view text;
    KIV::Fuzz::Split(KIV::Fuzz::Text(data, size), table, text);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(table.data(), std::streamsize(table.size()));

    auto* translator = new KIV::System::TranslatorStringTable();
    translator->LoadEntries(KIV::Core::URL(path.c_str()));
    std::remove(path.c_str());
    KIV::System::Locale::RegisterTranslator("ui", translator);

    text = text.substr(0, text.find('\0'));
    const String input(text.data(), text.data() + text.size());
    String out("kept ");
    KIV::System::Locale::Translate(out, input);
    FUZZ_CHECK(out.Length() <= 5 + KIV::System::Locale::MAX_OUTPUT);

    std::vector<String> arguments = {String("Ann"), String("#"), String("[ui:a]")};
    String direct;
    translator->Translate(direct, String("a"), arguments);

    KIV::System::Locale::RegisterTranslator("ui", nullptr);
    return 0;
}
