// Splits an HTTP message into its header and body as its bytes arrive in pieces, framed as
// HTTP/1.1 frames it: collects the header, takes the status code (or a request's file name)
// from it, decides from the status and the Content-Length and Transfer-Encoding fields where
// the body ends, and appends the body's bytes, chunked coding undone, to a stream the caller
// owns. Interim 1xx answers before a reply are skipped.
#pragma once

#include "network/Export.h"

#include "core/Reference.h"
#include "core/String.h"

#include <string>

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
    // A header (with the interim answers before it) or a chunked body's trailer longer than
    // this, its blank line counted, ends the parse as failed, however its bytes arrive; so
    // does a chunk-size line longer than MAX_CHUNK_LINE.
    static constexpr unsigned MAX_HEADER_SIZE = 65536;
    static constexpr unsigned MAX_CHUNK_LINE = 4096;

    HTTPParser();
    ~HTTPParser();
    HTTPParser(const HTTPParser&) = delete;
    HTTPParser& operator=(const HTTPParser&) = delete;

    // body is not owned; body bytes are appended to it. A reply to a HEAD request has no
    // body whatever its header announces.
    bool BeginParse(Core::Stream* body, bool replyToHead = false);
    void ParseStream(Core::Stream* piece);  // consumes everything readable in the piece
    // As ParseStream of a piece holding the n bytes, without a stream around them.
    void ParseBytes(const void* data, unsigned n);
    // The connection has ended: a body that runs to the connection's end is complete now.
    // A message cut short anywhere else stays incomplete.
    void EndParse();

    // The whole message has come: its header, and its body as its framing delimits it (by
    // Content-Length, by the chunked coding's last chunk, or by EndParse).
    bool IsParseComplete() const;
    // The message cannot be read: a header too long, a status line without a three-digit
    // code, a length that is invalid or conflicts, a transfer coding other than chunked, a
    // framing field with white space before its colon, or broken chunk framing. Logged
    // once, where it is found; GetFailure says why. Bytes behind a complete message are not
    // a failure: they are ignored, with one line logged.
    bool IsParseFailed() const;
    const std::string& GetFailure() const;  // empty unless failed
    bool IsHeaderComplete() const;  // the final header's blank line has come: it no longer changes
    // The body bytes still to come before a Content-Length body is complete; 0 until the
    // header is complete, for every other framing, and once the body is complete.
    unsigned GetBodyMissing() const;
    // The header is complete and the body's end is the message's own (no body, a length or
    // the last chunk), not the connection's end.
    bool IsBodyDelimited() const;

    int GetResponseCode() const;  // -1 until a final (not 1xx) status line is parsed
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
        Complete = 4,
    };
    // How the body's end is found.
    enum Framing
    {
        FramingNone,     // no body at all
        FramingLength,   // exactly contentLength bytes
        FramingChunked,  // chunks up to the last, then the trailer
        FramingToClose,  // everything up to the connection's end
    };
    // Where a chunked body is.
    enum ChunkPart
    {
        ChunkSizeLine,
        ChunkData,
        ChunkDataEnd,  // the line end behind a chunk's data
        ChunkTrailer,
    };

    // Each takes what belongs to its part of the message and returns how many bytes that was.
    unsigned TakeHeaderBytes(const unsigned char* chunk, unsigned count);
    unsigned TakeBodyBytes(const unsigned char* data, unsigned count);
    unsigned TakeChunkedBytes(const unsigned char* data, unsigned count);
    bool TakeChunkLine();  // the line in chunkLine, with its line feed
    void AppendBody(const unsigned char* data, unsigned count);
    bool ParseHeaders();  // false when the start line is no valid status line (failed)
    bool DecideFraming();  // false when the header's fields give no length to trust (failed)
    void Fail(const std::string& reason);
    const char* HeaderText() const;
    unsigned HeaderLength() const;

    Core::Stream* body = nullptr;
    Core::Reference<Core::StreamMemory> header;  // the header text and a NUL that is not part of it
    int contentLength = 2147483647;
    int bodyReceived = 0;
    int responseCode = -1;
    Core::String requestFilename;
    int parseState = Idle;
    bool replyToHead = false;
    bool headerComplete = false;
    Framing framing = FramingNone;
    ChunkPart chunkPart = ChunkSizeLine;
    unsigned chunkLeft = 0;      // data bytes of the current chunk still to come
    std::string chunkLine;       // a chunk-size, line-end or trailer line collected so far
    unsigned trailerLength = 0;  // bytes of the trailer so far
    unsigned interimLength = 0;  // bytes of the 1xx answers skipped
    bool isReply = false;        // the first line is a status line
    bool pastEndLogged = false;  // bytes behind the message's end have been logged
    std::string failure;
};

inline bool HTTPParser::IsBodyDelimited() const
{
    return headerComplete && framing != FramingToClose;
}

}
