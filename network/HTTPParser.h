// Splits an HTTP message into its header and body as its bytes arrive in pieces: collects
// the header, takes the status code (or a request's file name) and Content-Length from it,
// and appends body bytes to a stream the caller owns.
#pragma once

#include "network/Export.h"

#include "core/Reference.h"
#include "core/String.h"

namespace KIV::Core
{
class Stream;
class StreamMemory;
}

namespace KIV::Network
{

class KIV_NETWORK_API HTTPParser
{
public:
    // A header that grows past this without its blank line ends the parse as failed.
    static constexpr unsigned MAX_HEADER_SIZE = 65536;

    HTTPParser();
    ~HTTPParser();
    HTTPParser(const HTTPParser&) = delete;
    HTTPParser& operator=(const HTTPParser&) = delete;

    bool BeginParse(Core::Stream* body);  // body is not owned; body bytes are appended to it
    void ParseStream(Core::Stream* piece);  // consumes everything readable in the piece
    // As ParseStream of a piece holding the n bytes, without a stream around them.
    void ParseBytes(const void* data, unsigned n);

    // With a Content-Length above 0: exactly that many body bytes have come. Otherwise: the
    // header is complete.
    bool IsParseComplete() const;
    bool IsParseFailed() const;  // the header outgrew MAX_HEADER_SIZE
    bool IsHeaderComplete() const;  // the blank line has come: the header no longer changes
    // The body bytes still to come before the parse is complete by count; 0 until the header
    // is complete, when it announced no length, and once as many or more have come.
    unsigned GetBodyMissing() const;

    int GetResponseCode() const;  // -1 until a status line is parsed
    const Core::String& GetRequestFilename() const;

    // The value of the first "<name>:" found anywhere in the header, names compared without
    // regard to case, stripped of surrounding white space; empty when there is none.
    Core::String GetHeader(const char* name) const;

private:
    enum ParseState
    {
        Idle = 0,
        ReadingHeader = 1,
        ReadingBody = 2,
        Failed = 3,
    };

    void ParseHeaders();
    void TakeHeaderBytes(const unsigned char* chunk, unsigned count);
    void TakeBodyBytes(const void* data, unsigned count);
    const char* HeaderText() const;
    unsigned HeaderLength() const;

    Core::Stream* body = nullptr;
    Core::Reference<Core::StreamMemory> header;  // the header text and a NUL that is not part of it
    int contentLength = 2147483647;
    int bodyReceived = 0;
    int responseCode = -1;
    Core::String requestFilename;
    int parseState = Idle;
};

}
