// The core's XML reader as every XML file reaches it (cache.xml, mesh files, serialised
// objects): a document read from a stream that hands its bytes over in pieces of varying
// size, so that names, attributes, comments and CDATA sections straddle the refills. The
// first byte chooses the pieces; the rest is the document.
#include "fuzz/FuzzSupport.h"

#include "core/XMLParser.h"

namespace
{

class Reader : public KIV::Core::XMLParser
{
public:
    Reader() { RegisterCDATATag(KIV::Core::String("script")); }

protected:
    void HandleElementStart(const KIV::Core::String& name, const KIV::Core::Dictionary& attributes) override
    {
        // A name is never empty: an element without one is a broken tag.
        FUZZ_CHECK(name.Length() > 0);
        ++depth;
        (void)attributes;
    }
    void HandleElementEnd(const KIV::Core::String& name) override
    {
        FUZZ_CHECK(name.Length() > 0);
        --depth;
    }
    void HandleData(const KIV::Core::String& text) override { characters += text.Length(); }

    int depth = 0;
    size_t characters = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    if (size == 0) {
        return 0;
    }
    KIV::Fuzz::StreamPieces* stream = new KIV::Fuzz::StreamPieces(data + 1, size - 1, data[0]);
    Reader reader;
    if (reader.Parse(stream)) {
        // The stream stays behind the root: what follows may be another document.
        Reader next;
        next.Parse(stream);
    }
    stream->RemoveReference();
    return 0;
}
