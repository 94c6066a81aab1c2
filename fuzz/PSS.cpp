// UI style sheets as documents meet them: the text parsed as a sheet, then linked from a
// document of the game's usual elements, which is built, laid out and drawn headless with
// the sheet applied.
#include "fuzz/PelvarHost.h"

#include "pelvar/core/StyleSheet.h"

namespace
{

const char* const DOCUMENT = R"(<pml><head><link type="text/pss" href="fuzz.pss"/></head>
<body id="menu" class="menu">
  <div class="title">High scores</div>
  <div id="scores"><table><tr><th>Settler</th><th>Score</th></tr><tr class="mine"><td>Ann</td><td>12</td></tr></table></div>
  <p>Some <strong>bold</strong> and <em>slanted</em> text<br/>on two lines.</p>
  <input type="text" id="name" value="Ada"/>
  <button id="back" onclick="goto main_menu">Back</button>
</body></pml>)";

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    KIV::Fuzz::PelvarHost& host = KIV::Fuzz::Start();
    const char* text = reinterpret_cast<const char*>(data);

    Pelvar::Core::StyleSheet sheet;
    std::string error;
    std::vector<std::string> warnings;
    sheet.Parse(text, size, error, warnings);

    host.files.files["fuzz.pss"] = std::string(text, size);
    KIV::Fuzz::Exercise(host, host.context->LoadDocumentFromMemory(Pelvar::Core::String(DOCUMENT)));
    return 0;
}
