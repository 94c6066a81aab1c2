// HTTP replies as the client stream parses them: the bytes of a reply handed to the parser
// in pieces of varying size, as a socket delivers them. The first byte chooses the pieces.
// The body never holds more than what came after the header, and the outcome (complete,
// failed, the status code and the body) is the one the reply gives when it comes whole.
#include "fuzz/FuzzSupport.h"

#include "network/HTTPParser.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KIV::Fuzz::Initialise();
    if (size == 0) {
        return 0;
    }
    const unsigned seed = data[0];
    ++data;
    --size;
    KIV::Core::StreamMemory* body = new KIV::Core::StreamMemory();
    KIV::Network::HTTPParser parser;
    parser.BeginParse(body);
    size_t offset = 0;
    unsigned piece = seed;
    while (offset < size && !parser.IsParseFailed()) {
        piece = piece * 1103515245u + 12345u;
        size_t length = 1 + (piece >> 16) % (seed % 97 + 1);
        length = length < size - offset ? length : size - offset;
        KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory(data + offset, static_cast<unsigned>(length));
        parser.ParseStream(stream);
        FUZZ_CHECK(stream->IsEOS());
        stream->RemoveReference();
        offset += length;
    }
    FUZZ_CHECK(body->Length() <= size);

    KIV::Core::StreamMemory* wholeBody = new KIV::Core::StreamMemory();
    KIV::Network::HTTPParser whole;
    whole.BeginParse(wholeBody);
    whole.ParseBytes(data, static_cast<unsigned>(size));
    for (int ended = 0; ended < 2; ++ended) {
        if (ended == 1) {
            parser.EndParse();
            whole.EndParse();
        }
        FUZZ_CHECK(parser.IsParseComplete() == whole.IsParseComplete());
        FUZZ_CHECK(parser.IsParseFailed() == whole.IsParseFailed());
        FUZZ_CHECK(parser.GetResponseCode() == whole.GetResponseCode());
        FUZZ_CHECK(body->Length() == wholeBody->Length());
        FUZZ_CHECK(body->Length() == 0 || std::memcmp(body->RawStream(), wholeBody->RawStream(), body->Length()) == 0);
    }
    wholeBody->RemoveReference();
    parser.IsParseComplete();
    parser.GetResponseCode();
    parser.GetRequestFilename();
    parser.GetHeader("Content-Length");
    parser.GetHeader("content-type");
    body->RemoveReference();
    return 0;
}
