// The HTTP client stream: connects (waiting or not), request heads, body pieces and reply
// polling.
#include "network/StreamHTTP.h"

#include "core/Log.h"
#include "core/StreamMemory.h"

#include "system/OSLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace KIV::Network
{

namespace
{

const unsigned BODY_PIECE_SIZE = 1024;
// A reply is taken in pieces of at most RECEIVE_SIZE bytes: each piece is parsed, logged when
// the reply is text, and may complete the reply. One receive takes up to RECEIVE_BUFFER_SIZE
// bytes, which are then cut into the pieces that receives of RECEIVE_SIZE would have given.
const unsigned RECEIVE_SIZE = 1023;
const unsigned RECEIVE_BUFFER_SIZE = 65536;
// One poll takes at most this many bytes and returns, readable or not: a reply that keeps
// coming faster than it is read never holds the caller, who can look at what came so far.
const unsigned POLL_LIMIT = 262144;

// A CR, LF or NUL in a head field would end the line early and let the field's text write
// headers, or a whole second request, of its own.
bool IsSafeField(const Core::String& text)
{
    for (unsigned i = 0; i < text.Length(); ++i) {
        char c = text.CString()[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            return false;
        }
    }
    return true;
}

}

StreamHTTP::StreamHTTP() : replyBody(Core::AdoptReference(new Core::StreamMemory()))
{
}

StreamHTTP::~StreamHTTP()
{
    connection.Close();
}

bool StreamHTTP::BeginLookup()
{
    address = Address();
    resolving = false;
    if (url.GetHost().Empty()) {
        return false;
    }
    // A port the URL gives is 1 to 65535: a larger one would wrap to another port, and 0 or
    // a negative one is no port to connect to. -1 is the URL's own "no port".
    const int port = url.GetPort() == -1 ? 80 : url.GetPort();
    if (port < 1 || port > 65535) {
        Core::Log::Message("kiv.network", Core::Log::Error, "HTTP request to %s refused: port %d is not one of 1 to 65535",
                           url.GetHost().CString(), port);
        return false;
    }
    address.SetPort(port);
    return lookup.Begin(url.GetHost());
}

bool StreamHTTP::Open(const Core::URL& target, Core::Stream::StreamMode mode)
{
    SetStreamDetails(target, static_cast<int>(mode) | Core::Stream::StreamMode::Remote);
    url = target;
    if (!BeginLookup()) {
        return false;
    }
    // The lookup's wait is part of the connect's.
    const auto started = std::chrono::steady_clock::now();
    if (lookup.Wait(address, connectTimeout) != HostLookup::LOOKUP_DONE) {
        lookup.Abandon();
        return false;
    }
    int left = connectTimeout;
    if (connectTimeout >= 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        left = std::max(0, connectTimeout - static_cast<int>(spent.count()));
    }
    if (!connection.Connect(address, left)) {
        return false;
    }
    state = HTTP_STATE_CONNECTED;
    return true;
}

bool StreamHTTP::BeginOpen(const Core::URL& target, Core::Stream::StreamMode mode)
{
    SetStreamDetails(target, static_cast<int>(mode) | Core::Stream::StreamMode::Remote);
    url = target;
    if (!BeginLookup()) {
        return false;
    }
    connectStarted = System::OSLayer::GetElapsedTime();
    // A name that does not resolve fails at a pump, with its line, however soon the resolver
    // said so.
    if (lookup.Poll(address) != HostLookup::LOOKUP_DONE) {
        resolving = true;
        state = HTTP_STATE_CONNECTING;
        return true;
    }
    return StartConnect();
}

bool StreamHTTP::StartConnect()
{
    if (!connection.Open() || !connection.SetBlocking(false) || !connection.Connect(address)) {
        connection.Close();
        return false;
    }
    // A refusal by this machine itself is known at once; a far host's answer comes later.
    switch (connection.PollConnect()) {
    case SocketTCP::CONNECT_FAILED:
        return false;
    case SocketTCP::CONNECT_DONE:
        connection.SetBlocking(true);
        state = HTTP_STATE_CONNECTED;
        return true;
    case SocketTCP::CONNECT_PENDING:
        break;
    }
    state = HTTP_STATE_CONNECTING;
    return true;
}

void StreamHTTP::AdvanceConnect()
{
    const bool overdue =
        connectTimeout >= 0 && System::OSLayer::GetElapsedTime() - connectStarted > connectTimeout / 1000.0;
    if (resolving) {
        switch (lookup.Poll(address)) {
        case HostLookup::LOOKUP_PENDING:
            if (overdue) {
                const std::string reason = "the name was not resolved within " + std::to_string(connectTimeout) + " ms";
                Fail(reason.c_str());
            }
            return;
        case HostLookup::LOOKUP_FAILED:
            Fail("the name does not resolve");
            return;
        case HostLookup::LOOKUP_DONE:
            resolving = false;
            lookup.Abandon();
            break;
        }
        if (!StartConnect()) {
            const std::string reason = std::string("cannot connect: ") + std::strerror(Socket::GetLastError());
            Fail(reason.c_str());
        }
        return;
    }
    switch (connection.PollConnect()) {
    case SocketTCP::CONNECT_DONE:
        // The request and its reply use the socket as Open leaves it: blocking sends,
        // receives that do not wait.
        connection.SetBlocking(true);
        state = HTTP_STATE_CONNECTED;
        return;
    case SocketTCP::CONNECT_FAILED: {
        const std::string reason = std::string("cannot connect: ") + std::strerror(Socket::GetLastError());
        Fail(reason.c_str());
        return;
    }
    case SocketTCP::CONNECT_PENDING:
        break;
    }
    if (overdue) {
        const std::string reason = "no connection within " + std::to_string(connectTimeout) + " ms";
        Fail(reason.c_str());
    }
}

void StreamHTTP::SetContentType(const Core::String& type)
{
    contentType = type;
}

void StreamHTTP::SetUserAgent(const Core::String& agent)
{
    user_agent = agent;
}

void StreamHTTP::SetConnectTimeout(int milliseconds)
{
    connectTimeout = milliseconds;
}

void StreamHTTP::SetReplyTimeout(double seconds)
{
    replyTimeout = seconds;
}

StreamHTTP::HTTPState StreamHTTP::GetState() const
{
    return state;
}

int StreamHTTP::GetResponseCode() const
{
    return parser.GetResponseCode();
}

Core::String StreamHTTP::GetHeader(const char* name) const
{
    return parser.GetHeader(name);
}

bool StreamHTTP::IsBodyDelimited() const
{
    return parser.IsBodyDelimited();
}

unsigned StreamHTTP::Write(const void* data, unsigned n)
{
    const Core::Reference<Core::StreamMemory> wrapper =
        Core::AdoptReference(new Core::StreamMemory(static_cast<const unsigned char*>(data), n));
    return SendHTTPRequest(wrapper.Get(), n);
}

unsigned StreamHTTP::Write(Core::Stream* body, unsigned n)
{
    if (body == nullptr) {
        SendHTTPRequest(nullptr, 0);
        return 0;
    }
    return SendHTTPRequest(body, n);
}

bool StreamHTTP::IsWriteReady()
{
    if (state == HTTP_STATE_CONNECTING) {
        AdvanceConnect();
    }
    return state == HTTP_STATE_CONNECTED;
}

unsigned StreamHTTP::Read(void* buffer, unsigned n)
{
    if (state == HTTP_STATE_CONNECTING) {
        AdvanceConnect();
        return 0;
    }
    if (state < HTTP_STATE_REQUEST_SENT) {
        SendHTTPRequest(nullptr, 0);
    }
    PollReply();
    if (replyBody->IsEOS()) {
        return 0;
    }
    return replyBody->Read(buffer, n);
}

bool StreamHTTP::IsReadReady()
{
    if (state == HTTP_STATE_CONNECTING) {
        AdvanceConnect();
        return false;
    }
    if (state < HTTP_STATE_REQUEST_SENT) {
        SendHTTPRequest(nullptr, 0);
    }
    PollReply();
    return !replyBody->IsEOS();
}

bool StreamHTTP::IsEOS() const
{
    return state >= HTTP_STATE_COMPLETE && replyBody->IsEOS();
}

unsigned StreamHTTP::Length() const
{
    return replyBody->Length();
}

unsigned StreamHTTP::Tell() const
{
    return replyBody->Tell();
}

bool StreamHTTP::Seek(long offset, int origin)
{
    return replyBody->Seek(offset, origin);
}

unsigned StreamHTTP::Truncate(unsigned)
{
    return 0;
}

bool StreamHTTP::SendAll(const char* data, unsigned n)
{
    // The socket blocks, but a send may still hand over fewer bytes than asked.
    unsigned sent = 0;
    while (sent < n) {
        int result = connection.Write(data + sent, static_cast<int>(n - sent));
        if (result <= 0) {
            return false;
        }
        sent += static_cast<unsigned>(result);
    }
    return true;
}

void StreamHTTP::Fail(const char* reason)
{
    resolving = false;
    lookup.Abandon();
    Core::Log::Message("kiv.network", Core::Log::Error, "HTTP request to %s failed: %s", url.GetHost().CString(), reason);
    state = HTTP_STATE_FAILED;
    connection.Close();
}

unsigned StreamHTTP::SendHTTPRequest(Core::Stream* body, unsigned n)
{
    if (state == HTTP_STATE_CONNECTING) {
        AdvanceConnect();
        if (state == HTTP_STATE_CONNECTING) {
            Fail("written before the connection was made");
        }
        if (state == HTTP_STATE_FAILED) {
            return 0;
        }
    }
    state = HTTP_STATE_REQUEST_SENT;
    parser.BeginParse(replyBody.Get());
    textKnown = false;
    lastActivity = System::OSLayer::GetElapsedTime();

    Core::String target = url.GetPathedFileName();
    Core::String query = url.GetQueryString();
    if (!IsSafeField(target) || !IsSafeField(query) || !IsSafeField(url.GetHost()) || !IsSafeField(user_agent) ||
        (body != nullptr && !IsSafeField(contentType))) {
        Fail("a line break in a request field");
        return 0;
    }
    if (!connection.IsOpen()) {
        Fail("not connected");
        return 0;
    }

    if (body == nullptr) {
        std::string head = "GET /" + std::string(target.CString()) + "?" + query.CString() + " HTTP/1.1\nUser-Agent: " +
                           user_agent.CString() + "\nHost: " + url.GetHost().CString() + "\n\n";
        Core::Log::Message("kiv.network", Core::Log::Info, "HTTP Get: %s", head.c_str());
        if (!SendAll(head.data(), static_cast<unsigned>(head.size()))) {
            Fail("the request could not be sent");
        }
        return 0;
    }

    // Content-length announces exactly the bytes that follow, so the server never waits for
    // bytes that will not come.
    unsigned available = body->Length() > body->Tell() ? body->Length() - body->Tell() : 0;
    unsigned count = std::min(n, available);
    std::string head = "POST /" + std::string(target.CString()) + "?" + query.CString() + " HTTP/1.1\nUser-Agent: " +
                       user_agent.CString() + "\nHost: " + url.GetHost().CString() + "\nContent-Type: " +
                       contentType.CString() + "\nContent-length: " + std::to_string(count) + "\n\n";
    if (!SendAll(head.data(), static_cast<unsigned>(head.size()))) {
        Fail("the request could not be sent");
        return 0;
    }
    Core::Log::Message("kiv.network", Core::Log::Info, "HTTP Post: %s", head.c_str());

    char piece[BODY_PIECE_SIZE];
    unsigned sent = 0;
    while (sent < count) {
        unsigned read = body->Read(piece, std::min(BODY_PIECE_SIZE, count - sent));
        if (read == 0) {
            break;
        }
        if (!SendAll(piece, read)) {
            Fail("the request body could not be sent");
            return 0;
        }
        Core::Log::Message("kiv.network", Core::Log::Info, "HTTP Post: %.*s", static_cast<int>(read), piece);
        sent += read;
    }
    if (sent < count) {
        Fail("the request body ended early");
        return 0;
    }
    return n;
}

bool StreamHTTP::IsTextReply()
{
    // The header's fields are parsed once its blank line has come; until then there is no
    // Content-Type. Looking through the header collected so far after every piece would cost
    // the square of its length when it drips in.
    if (!textKnown && parser.IsHeaderComplete()) {
        textKnown = true;
        textReply = std::strstr(parser.GetHeader("Content-Type").CString(), "text") != nullptr;
    }
    return textKnown && textReply;
}

void StreamHTTP::PollReply()
{
    if (state == HTTP_STATE_COMPLETE || !connection.IsOpen()) {
        return;
    }

    char received[RECEIVE_BUFFER_SIZE];
    for (unsigned polled = 0; polled < POLL_LIMIT;) {
        // A receive that would wait means the socket is not readable now.
        int count = connection.ReadNoWait(received, static_cast<int>(std::min(RECEIVE_BUFFER_SIZE, POLL_LIMIT - polled)));
        if (count < 0 && Socket::GetLastError() == Socket::ERROR_WOULD_BLOCK) {
            break;
        }
        if (count <= 0) {
            // An orderly end completes a body that runs to it; a broken connection does not.
            if (count == 0) {
                parser.EndParse();
            }
            if (parser.IsParseComplete()) {
                state = HTTP_STATE_COMPLETE;
                connection.Close();
            } else {
                Fail(count == 0 ? "the connection ended before the reply was complete" : "the connection broke");
            }
            return;
        }
        lastActivity = System::OSLayer::GetElapsedTime();
        polled += static_cast<unsigned>(count);

        unsigned offset = 0;
        while (offset < static_cast<unsigned>(count)) {
            unsigned left = static_cast<unsigned>(count) - offset;
            unsigned taken = std::min(RECEIVE_SIZE, left);
            if (parser.IsHeaderComplete() && !IsTextReply()) {
                // Body pieces that are not logged go to the parser together; it takes the
                // body up to its end and passes over what follows it.
                taken = left;
            }
            parser.ParseBytes(received + offset, taken);
            if (IsTextReply()) {
                Core::Log::Message("kiv.network", Core::Log::Info, "HTTP read: %.*s\n", static_cast<int>(taken),
                                   received + offset);
            }
            offset += taken;
            if (parser.IsParseFailed()) {
                Fail(("reply " + parser.GetFailure()).c_str());
                return;
            }
            if (parser.IsHeaderComplete() && parser.GetResponseCode() < 0) {
                Fail("the reply has no status line");
                return;
            }
            if (parser.IsParseComplete()) {
                state = HTTP_STATE_COMPLETE;
                connection.Close();
                return;
            }
        }
    }

    if (state == HTTP_STATE_REQUEST_SENT && System::OSLayer::GetElapsedTime() - lastActivity > replyTimeout) {
        Fail("no reply within the time-out");
    }
}

}
