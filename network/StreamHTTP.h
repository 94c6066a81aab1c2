// An HTTP/1.1 client presented as a stream: open it on a URL, then write a body (one POST)
// or read (one GET), and pump it with IsReadReady or Read until GetState() is 4 or more.
// One request per connection, plain HTTP; the reply is framed as HTTP/1.1 frames it (by its
// length, chunked, or to the connection's end). Only Open waits, and no longer than the
// connect time-out, which the host name's lookup counts against; BeginOpen does not wait at
// all: the lookup runs on a thread of its own (HostLookup) and the pumps carry on the rest.
// Destroying a stream never waits for a lookup. A reply that stops arriving for the reply
// time-out fails the stream.
#pragma once

#include "network/Export.h"

#include "network/HTTPParser.h"
#include "network/Socket.h"

#include "core/Reference.h"
#include "core/Stream.h"
#include "core/String.h"
#include "core/URL.h"

namespace KIV::Core
{
class StreamMemory;
}

namespace KIV::Network
{

class KIV_NETWORK_API StreamHTTP : public Core::Stream
{
public:
    enum HTTPState : int
    {
        HTTP_STATE_IDLE = 0,
        HTTP_STATE_CONNECTING = 1,     // BeginOpen's lookup or connect under way
        HTTP_STATE_CONNECTED = 2,      // Open connected; nothing sent
        HTTP_STATE_REQUEST_SENT = 3,   // reply being received
        HTTP_STATE_COMPLETE = 4,
        HTTP_STATE_FAILED = 5,         // no connection, or the reply ended, stopped or broke its framing
    };

    StreamHTTP();
    ~StreamHTTP() override;

    using Stream::Read;
    using Stream::Write;

    // Connects (blocking, lookup and connect together up to the connect time-out) to the
    // URL's host and port (80 when it has none); sends nothing. False when the name does not
    // resolve in time or the connect fails; a port the URL gives outside 1 to 65535 logs a
    // line.
    bool Open(const Core::URL& url, Core::Stream::StreamMode mode);
    // As Open, but returns at once, with the host name's lookup or the connect under way: the
    // pumps (IsWriteReady, IsReadReady, Read) carry them on and fail the stream, with a log
    // line, when the name does not resolve or nothing has connected within the connect
    // time-out from here. False when the URL gives no host, its port is out of range (a log
    // line), or the connect fails at once (nothing logged). While
    // connecting, IsReadReady and Read only carry on the connect: a GET goes at the pump
    // after the one that connected, so a caller that writes its POST once IsWriteReady is
    // true never has a GET sent first.
    bool BeginOpen(const Core::URL& url, Core::Stream::StreamMode mode);

    void SetContentType(const Core::String& type);
    static void SetUserAgent(const Core::String& agent);  // for every later request of the process

    // How long Open waits (or BeginOpen's connect may take), and how long a reply may stay silent.
    static void SetConnectTimeout(int milliseconds);
    static void SetReplyTimeout(double seconds);

    HTTPState GetState() const;  // does not poll
    int GetResponseCode() const;
    Core::String GetHeader(const char* name) const;
    // The reply's own framing (its length, its chunks, or a status without a body) ended its
    // body, not the connection's close, which a connection cut on the way looks the same as.
    bool IsBodyDelimited() const;

    // A write sends one POST carrying the bytes; a null body stream sends the GET instead.
    unsigned Write(const void* data, unsigned n) override;
    unsigned Write(Core::Stream* body, unsigned n) override;
    bool IsWriteReady() override;  // connected and nothing sent yet; carries on BeginOpen's connect

    // Reading sends the GET first when nothing was sent, then polls the reply.
    unsigned Read(void* buffer, unsigned n) override;
    bool IsReadReady() override;  // received body bytes remain unread
    bool IsEOS() const override;  // finished, and the body read to its end

    unsigned Length() const override;  // body bytes received so far
    unsigned Tell() const override;
    bool Seek(long offset, int origin) override;
    unsigned Truncate(unsigned length) override;  // does nothing

private:
    friend class NetworkLibraryInitialiser;

    unsigned SendHTTPRequest(Core::Stream* body, unsigned n);
    bool SendAll(const char* data, unsigned n);
    bool BeginLookup();   // the URL's port into address, and its host's lookup begun; false when unusable
    bool StartConnect();  // to address, not waiting: connected or under way; false when it failed at once
    void AdvanceConnect();  // BeginOpen's lookup and connect: connected, failed, timed out or still going
    void Fail(const char* reason);
    void PollReply();
    bool IsTextReply();  // the complete header's Content-Type contains "text"; false before

    static Core::String user_agent;
    static int connectTimeout;
    static double replyTimeout;

    Core::String contentType;
    Core::URL url;
    Core::Reference<Core::StreamMemory> replyBody;
    HTTPParser parser;
    HTTPState state = HTTP_STATE_IDLE;
    SocketTCP connection;
    HostLookup lookup;
    Address address;         // where the connect goes: the URL's port, the lookup's host
    bool resolving = false;  // BeginOpen's lookup has not answered yet
    double lastActivity = 0.0;
    double connectStarted = 0.0;  // when BeginOpen began: the lookup's time counts against the connect's
    bool textKnown = false;  // textReply holds the answer for the complete header
    bool textReply = false;
};

}
