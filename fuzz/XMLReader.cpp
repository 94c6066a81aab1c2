// The core's XML reader as every XML file reaches it (cache.xml, mesh files, serialised
// objects): a document read from a stream that hands its bytes over in pieces of varying
// size, so that names, attributes, comments and CDATA sections straddle the refills. The
// first byte chooses the pieces; the rest is the document. Each input is read twice, with
// CDATA sections joined to the text and kept apart, which must agree.
#include "fuzz/FuzzSupport.h"

#include "core/XMLParser.h"

namespace
{

class Reader : public KIV::Core::XMLParser
{
public:
    explicit Reader(bool separate)
    {
        RegisterCDATATag(KIV::Core::String("script"));
        SetCDATASectionsSeparate(separate);
    }

    size_t characters = 0;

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
    void HandleCDATA(const KIV::Core::String& text) override
    {
        FUZZ_CHECK(text.Length() > 0);
        characters += text.Length();
    }

    int depth = 0;
};

struct Outcome
{
    bool ok = false;
    size_t characters = 0;  // of the documents read whole
    bool nextOk = false;
    size_t nextCharacters = 0;
};

Outcome ReadDocuments(const uint8_t* data, size_t size, bool separate)
{
    Outcome outcome;
    KIV::Fuzz::StreamPieces* stream = new KIV::Fuzz::StreamPieces(data + 1, size - 1, data[0]);
    Reader reader(separate);
    outcome.ok = reader.Parse(stream);
    if (outcome.ok) {
        outcome.characters = reader.characters;
        // The stream stays behind the root: what follows may be another document.
        Reader next(separate);
        outcome.nextOk = next.Parse(stream);
        outcome.nextCharacters = outcome.nextOk ? next.characters : 0;
    }
    stream->RemoveReference();
    return outcome;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    if (size == 0) {
        return 0;
    }
    const Outcome joined = ReadDocuments(data, size, false);
    const Outcome separate = ReadDocuments(data, size, true);
    FUZZ_CHECK(joined.ok == separate.ok && joined.characters == separate.characters);
    FUZZ_CHECK(joined.nextOk == separate.nextOk && joined.nextCharacters == separate.nextCharacters);
    return 0;
}
