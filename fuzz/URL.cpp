// Addresses as the engine meets them: the text of a URL from a document, a table or the
// environment, parsed, rebuilt and taken apart. A parsed address rebuilds to a text that
// parses back to the same text.
#include "fuzz/FuzzSupport.h"

#include "core/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    const KIV::Core::String input = KIV::Fuzz::StringToZero(data, size);

    KIV::Core::URL url;
    if (!url.SetURL(input)) {
        return 0;
    }
    const KIV::Core::String rebuilt = url.GetURL();
    KIV::Core::URL again;
    const bool parsed = again.SetURL(rebuilt);
    if (!parsed || !(again.GetURL() == rebuilt)) {
        std::fprintf(stderr, "URL '%s' rebuilt as '%s', which parses %s as '%s'\n", input.CString(), rebuilt.CString(),
                     parsed ? "back" : "with a failure", again.GetURL().CString());
    }
    FUZZ_CHECK(parsed);
    FUZZ_CHECK(again.GetURL() == rebuilt);

    url.GetPathedFileName();
    url.GetQueryString();
    url.SetParameter(KIV::Core::String("key"), KIV::Core::String("value"));
    url.PrefixPath(KIV::Core::String("base"));
    url.GetURL();
    return 0;
}
