// The framed TCP transport: slots, the greeting, framing with an outbox, and polling.
#include "network/TransportTCP.h"

#include "network/SocketSelector.h"

#include "core/Log.h"
#include "core/StreamMemory.h"

#include <algorithm>
#include <cstring>

namespace KIV::Network
{

namespace
{

// Frames of a peer that has not been admitted yet are held up to this many bytes; a peer
// that sends more before its greeting is closed.
const size_t MAX_HELD_BYTES = 262144;
// A peer that stops reading may keep this much of our output waiting before Send refuses.
const size_t MAX_OUTBOX_BYTES = 1048576;

// These four numbers are on the wire, so both ends must agree on them. Application types start
// right after the greeting's three, and Send adds the offset that Dispatch takes off again.
const int FRAME_GREETING_REQUEST = 1;
const int FRAME_GREETING_REPLY = 2;
const int FRAME_GREETING_ACCEPTED = 3;
const int FIRST_APPLICATION_FRAME = 4;

// Low byte first whatever the host's byte order: the bytes 34 12 (hex) give 0x1234. The caller
// makes sure that two bytes are there.
unsigned ReadU16(const unsigned char* bytes)
{
    return static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8);
}

}

Transport::~Transport() = default;

TransportHandler::~TransportHandler() = default;

// The inbox is made once and kept for the slot's life; reuse only truncates it, so the other
// methods use it without a null check.
TransportTCP::TransportConnection::TransportConnection() : inbox(Core::AdoptReference(new Core::StreamMemory()))
{
}

TransportTCP::TransportConnection::~TransportConnection() = default;

TransportTCP::TransportTCP() = default;

// Sockets are closed directly and not through CloseConnection, so the handler hears nothing while
// the transport is being destroyed.
TransportTCP::~TransportTCP()
{
    for (auto& connection : connections) {
        if (connection->socket) {
            connection->socket->Close();
        }
    }
    StopListen();
}

void TransportTCP::SetTransportHandler(TransportHandler* value)
{
    handler = value;
}

bool TransportTCP::StartListen(int port)
{
    // Set before the socket is tried and put back to -1 on failure, because the greeting reply
    // sends this value to peers.
    listenPort = port;
    auto socket = std::make_unique<SocketTCP>();
    if (!socket->Open() || !socket->SetReuseAddress(true) || !socket->Listen(port)) {
        listenPort = -1;
        return false;
    }
    // Non-blocking, so an Accept whose client has gone since the poll cannot stall PollInbound.
    socket->SetBlocking(false);
    // With port 0 the system chose the port, and only the bound socket knows which. Peers are told
    // this number, so it is read back here.
    if (port == 0) {
        Address local;
        if (socket->GetLocalAddress(local)) {
            listenPort = local.GetPort();
        }
    }
    listenSocket = std::move(socket);
    return true;
}

// Ends only the listening; accepted connections stay open. Greetings answered from now on carry
// port -1.
void TransportTCP::StopListen()
{
    listenSocket.reset();
    listenPort = -1;
}

int TransportTCP::GetListenPort() const
{
    return listenPort;
}

int TransportTCP::GetNumConnections() const
{
    return connectionCount;
}

// Valid means that the slot is taken, not that its socket is open: a connection that was closed
// keeps its id until FreeConnection.
bool TransportTCP::IsValid(int id) const
{
    return id >= 1 && id <= static_cast<int>(connections.size()) && connections[id - 1]->inUse;
}

// Takes the lowest free slot, or adds one. With ids 1, 2 and 3 in use and 2 freed, the next
// connection gets index 1, so id 2 again. Ids are therefore reused, and a caller must drop an id
// once it has disconnected it.
int TransportTCP::GetFreeConnection()
{
    int index = 0;
    while (index < static_cast<int>(connections.size()) && connections[index]->inUse) {
        ++index;
    }
    if (index == static_cast<int>(connections.size())) {
        // Each slot is allocated on its own, so references to a slot stay good when a callback
        // adds connections and the vector grows.
        connections.push_back(std::make_unique<TransportConnection>());
    }
    TransportConnection& slot = *connections[index];
    slot.inUse = true;
    // A reused slot still holds what its last connection left, such as the greeting and peer
    // address, so everything is reset here and not when it is freed.
    slot.established = false;
    slot.accepted = false;
    slot.socket.reset();
    slot.pendingType = -1;
    slot.pendingLength = -1;
    slot.inbox->Truncate(0);
    slot.outbox.clear();
    slot.held.clear();
    slot.heldBytes = 0;
    slot.greeting.clear();
    slot.peer = Address();
    return index;
}

// Returns while the TCP connect may still be under way. The handler hears ESTABLISHED from a later
// PollInbound, once the accepting side has confirmed the greeting.
int TransportTCP::Connect(const Address& address, Core::StreamMemory* greeting)
{
    auto socket = std::make_unique<SocketTCP>();
    if (!socket->Open()) {
        return -1;
    }
    int index = GetFreeConnection();
    TransportConnection& slot = *connections[index];
    // Counted before the attempt, because CloseConnection takes one off on the failure path below.
    ++connectionCount;
    slot.socket = std::move(socket);
    slot.socket->SetBlocking(false);
    if (!slot.socket->Connect(address)) {
        // Read at once, before logging or closing can change the last error.
        int error = Socket::GetLastError();
        Core::Log::Message("kiv.network", Core::Log::Error, "Error connecting to remote host %s:%d - %d",
                           address.GetHost().CString(), address.GetPort(), error);
        // The handler gets CLOSED_BEFORE_GREETING for this id during the call, before the caller
        // sees -1.
        CloseConnection(index);
        FreeConnection(index);
        return -1;
    }
    slot.peer = address;
    if (greeting != nullptr && greeting->Length() > 0) {
        // The bytes are copied, since they are sent only when the accepting side asks for them;
        // the caller's stream is not needed after this call.
        slot.greeting.assign(greeting->RawStream(), greeting->RawStream() + greeting->Length());
    }
    return index + 1;
}

// Also the way to give back the id of a connection that has already closed: then the slot is only
// freed and no second status is reported. An open connection is closed first, and the handler is
// told during this call.
void TransportTCP::Disconnect(int id)
{
    if (!IsValid(id)) {
        return;
    }
    int index = id - 1;
    if (connections[index]->socket && connections[index]->socket->IsOpen()) {
        CloseConnection(index);
    }
    FreeConnection(index);
}

Address TransportTCP::GetPeerAddress(int id)
{
    return IsValid(id) ? connections[id - 1]->peer : Address();
}

// May be called before the connection is established: the frame queues behind a connect in
// progress, and an accepting side that has not admitted this peer holds it.
bool TransportTCP::Send(int id, unsigned short type, unsigned short, Core::StreamMemory* payload)
{
    if (!IsValid(id)) {
        return false;
    }
    unsigned length = payload != nullptr ? payload->Length() : 0;
    // Both limits come from the 16-bit header fields: type 65531 travels as 65535, and 65532 would
    // wrap to 0.
    if (length > MAX_PAYLOAD || type > MAX_TYPE) {
        Core::Log::Message("kiv.network", Core::Log::Error,
                           "Transport: cannot send a frame of type %u with %u bytes (at most type %u and %u bytes)",
                           static_cast<unsigned>(type), length, static_cast<unsigned>(MAX_TYPE), MAX_PAYLOAD);
        return false;
    }
    return SendSocket(id - 1, static_cast<unsigned>(type) + FIRST_APPLICATION_FRAME,
                      payload != nullptr ? payload->RawStream() : nullptr, length);
}

// Queues one frame with its wire type and tries to send. Type 5 with 3 bytes of payload gets the
// header 05 00 03 00.
bool TransportTCP::SendSocket(int index, unsigned type, const unsigned char* payload, unsigned length)
{
    TransportConnection& slot = *connections[index];
    if (!slot.socket || !slot.socket->IsOpen()) {
        return false;
    }
    // Checked before anything is added, so a refused frame leaves no part behind and the
    // connection stays open. Fifteen frames of the largest size (65539 bytes with header) can
    // wait; a sixteenth would make 1048624 and is refused.
    if (slot.outbox.size() + 4 + length > MAX_OUTBOX_BYTES) {
        Core::Log::Message("kiv.network", Core::Log::Warning, "Transport: connection %d is not reading; frame not sent",
                           index + 1);
        return false;
    }
    // The whole frame goes into one buffer, so a short send can never split the framing:
    // what the socket does not take now goes first next time.
    const unsigned char header[4] = {
        static_cast<unsigned char>(type & 0xFF), static_cast<unsigned char>(type >> 8),
        static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>(length >> 8)};
    slot.outbox.insert(slot.outbox.end(), header, header + 4);
    if (length > 0) {
        slot.outbox.insert(slot.outbox.end(), payload, payload + length);
    }
    return Flush(index);
}

// Writes until the outbox is empty or the socket takes no more. True means the connection still
// stands, perhaps with bytes left over; false means it was closed here and the handler was told.
bool TransportTCP::Flush(int index)
{
    TransportConnection& slot = *connections[index];
    while (!slot.outbox.empty()) {
        int sent = slot.socket->Write(slot.outbox.data(), static_cast<int>(slot.outbox.size()));
        if (sent > 0) {
            // Only what the socket took is removed, so the next write goes on at the exact byte,
            // even in the middle of a frame.
            slot.outbox.erase(slot.outbox.begin(), slot.outbox.begin() + sent);
            continue;
        }
        if (sent < 0 && Socket::GetLastError() == Socket::ERROR_WOULD_BLOCK) {
            return true;  // a connect in progress, or a full send buffer: sent on a later poll
        }
        CloseConnection(index);
        return false;
    }
    return true;
}

// Closes the socket and reports it, but leaves the slot in use so that its id is not given to
// another connection before Disconnect. Call it once per connection, while that connection is
// still counted: each call lowers the count and sends a status.
void TransportTCP::CloseConnection(int index)
{
    TransportConnection& slot = *connections[index];
    // Kept before the reset below, since it decides which of the two closing statuses the handler
    // gets.
    bool wasEstablished = slot.established;
    if (slot.socket) {
        slot.socket->Close();
    }
    slot.established = false;
    slot.inbox->Truncate(0);
    slot.pendingType = -1;
    slot.pendingLength = -1;
    slot.outbox.clear();
    slot.held.clear();
    slot.heldBytes = 0;
    --connectionCount;
    // Comes last, with the slot already emptied, because the handler may call Disconnect on this
    // id or start a new connection from inside the callback.
    if (handler != nullptr) {
        handler->OnConnectionStatus(this, index + 1,
                                    wasEstablished ? TransportHandler::CLOSED : TransportHandler::CLOSED_BEFORE_GREETING);
    }
}

void TransportTCP::FreeConnection(int index)
{
    TransportConnection& slot = *connections[index];
    slot.inUse = false;
    slot.socket.reset();
}

bool TransportTCP::PollInbound(int milliseconds)
{
    // Output that waited for the socket goes first.
    for (int index = 0; index < static_cast<int>(connections.size()); ++index) {
        TransportConnection& slot = *connections[index];
        if (slot.inUse && slot.socket && slot.socket->IsOpen() && !slot.outbox.empty()) {
            // A failed flush closes the connection and calls the handler, so the socket lists
            // below are built only after this pass.
            Flush(index);
        }
    }

    SocketSelector selector;
    if (listenSocket) {
        selector.AddSocket(listenSocket.get(), nullptr, SocketSelector::Readable);
    }
    for (auto& connection : connections) {
        if (connection->inUse && connection->socket && connection->socket->IsOpen()) {
            selector.AddSocket(connection->socket.get(), connection.get(), SocketSelector::Readable);
        }
    }
    std::vector<SocketSelector::SocketEvent> events;
    bool anySocket = listenSocket != nullptr;
    for (auto& connection : connections) {
        anySocket = anySocket || (connection->inUse && connection->socket && connection->socket->IsOpen());
    }
    // Without a socket there is nothing to wait on, so the call returns at once whatever the time
    // given.
    if (!anySocket) {
        return true;
    }
    if (!selector.Poll(events, milliseconds)) {
        return false;
    }

    bool listenerReady = false;
    std::vector<TransportConnection*> ready;
    for (const auto& event : events) {
        if (event.socket == listenSocket.get()) {
            listenerReady = true;
        } else if (event.type == 1 || event.type == 2) {
            // These pointers are only compared with the slots below, not followed, so a slot that
            // a callback closes in the meantime is caught by the checks there.
            ready.push_back(static_cast<TransportConnection*>(event.user));
        }
    }

    // Connections in index order. Callbacks may add slots, so slots are found by index.
    size_t slotCount = connections.size();
    // The count was taken before the loop: slots that callbacks add were not in this poll and wait
    // for the next one.
    for (size_t index = 0; index < slotCount; ++index) {
        TransportConnection* slot = connections[index].get();
        if (std::find(ready.begin(), ready.end(), slot) == ready.end() || !slot->inUse || !slot->socket ||
            !slot->socket->IsOpen()) {
            continue;
        }
        int count = slot->socket->Read(receiveBuffer, READ_BUFFER_SIZE);
        if (count == 0 || (count < 0 && Socket::GetLastError() != Socket::ERROR_WOULD_BLOCK)) {
            // A receive of 0 is the peer's close, whatever errno still says.
            CloseConnection(static_cast<int>(index));
            // The other ready connections are left for the next call; the listener is still served
            // below.
            break;
        }
        if (count < 0) {
            continue;
        }
        // New bytes go behind whatever part of a frame an earlier receive left.
        slot->inbox->Seek(0, 2);
        slot->inbox->Write(receiveBuffer, static_cast<unsigned>(count));
        DecodeFrames(static_cast<int>(index));
    }

    // The listener is tested again because a callback above may have called StopListen.
    if (listenerReady && listenSocket) {
        std::unique_ptr<SocketTCP> accepted(listenSocket->Accept());
        if (accepted->IsOpen()) {
            accepted->SetBlocking(false);
            int index = GetFreeConnection();
            TransportConnection& slot = *connections[index];
            slot.socket = std::move(accepted);
            slot.accepted = true;
            // For now this holds the port the peer connected from; its greeting may replace that
            // with the port it listens on.
            slot.socket->GetPeerAddress(slot.peer);
            ++connectionCount;
            // The accepting side speaks first. The handler learns of the peer only when the reply
            // arrives.
            SendSocket(index, FRAME_GREETING_REQUEST, nullptr, 0);
        }
    }
    return true;
}

// Takes complete frames off the inbox until too few bytes are left. A header field already read
// stays in pendingType or pendingLength: if 05 00 03 arrives, type 5 is kept, the single 03 waits,
// and the next receive completes the length.
bool TransportTCP::DecodeFrames(int index)
{
    for (;;) {
        // Looked up and checked on every turn, since the handler may have disconnected the id
        // during the last frame.
        TransportConnection& slot = *connections[index];
        if (!slot.inUse || !slot.socket || !slot.socket->IsOpen()) {
            return false;
        }
        Core::StreamMemory& inbox = *slot.inbox;
        if (slot.pendingType < 0) {
            if (inbox.Length() < 2) {
                return true;
            }
            slot.pendingType = static_cast<int>(ReadU16(inbox.RawStream()));
            inbox.PopFront(2);
        }
        if (slot.pendingLength < 0) {
            if (inbox.Length() < 2) {
                return true;
            }
            slot.pendingLength = static_cast<int>(ReadU16(inbox.RawStream()));
            inbox.PopFront(2);
        }
        if (inbox.Length() < static_cast<unsigned>(slot.pendingLength)) {
            return true;
        }

        int type = slot.pendingType;
        unsigned length = static_cast<unsigned>(slot.pendingLength);
        // The frame gets its own copy because a callback may close the connection, which empties
        // the inbox. This reference lasts only for the dispatch.
        const Core::Reference<Core::StreamMemory> payload =
            Core::AdoptReference(new Core::StreamMemory(length > 0 ? length : 1u));
        if (length > 0) {
            payload->Write(inbox.RawStream(), length);
            payload->Seek(0, 0);
        }
        // The frame is removed and the pending fields are reset before Dispatch, so the slot
        // already stands at the next frame when callbacks run.
        inbox.PopFront(length);
        slot.pendingType = -1;
        slot.pendingLength = -1;
        if (!Dispatch(index, type, payload.Get())) {
            return false;
        }
    }
}

// Handles one frame whose type still has the wire offset. False tells DecodeFrames to stop because
// the connection was closed; frames that are ignored return true.
bool TransportTCP::Dispatch(int index, int type, Core::StreamMemory* payload)
{
    TransportConnection* slot = connections[index].get();
    int id = index + 1;

    switch (type) {
    case FRAME_GREETING_REQUEST: {
        if (slot->accepted) {
            return true;  // only the accepting side asks
        }
        std::vector<unsigned char> reply(4);
        int port = listenPort;
        for (int i = 0; i < 4; ++i) {
            // The port goes as four bytes, lowest first: 8000 becomes 40 1F 00 00. When not
            // listening, -1 becomes FF FF FF FF, which the other side reads as no port.
            reply[i] = static_cast<unsigned char>((static_cast<unsigned>(port) >> (8 * i)) & 0xFF);
        }
        reply.insert(reply.end(), payload->RawStream(), payload->RawStream() + payload->Length());
        reply.insert(reply.end(), slot->greeting.begin(), slot->greeting.end());
        // An overlong greeting is cut to what the length field can hold; the port is in front and
        // so survives.
        if (reply.size() > MAX_PAYLOAD) {
            reply.resize(MAX_PAYLOAD);
        }
        return SendSocket(index, FRAME_GREETING_REPLY, reply.data(), static_cast<unsigned>(reply.size()));
    }
    case FRAME_GREETING_REPLY: {
        if (!slot->accepted || slot->established) {
            return true;  // only an accepted peer answers, and only once
        }
        Address peer;
        // A reply too short to hold the port is refused without asking the handler.
        bool known = payload->Length() >= 4 && slot->socket->GetPeerAddress(peer);
        bool admitted = false;
        if (known) {
            const unsigned char* bytes = payload->RawStream();
            int port = static_cast<int>(static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8) |
                                        (static_cast<unsigned>(bytes[2]) << 16) | (static_cast<unsigned>(bytes[3]) << 24));
            // The host is taken from the socket and only the port from the peer, giving an address
            // at which the peer can be connected to. With no usable port, the one it connected
            // from stays.
            if (port > 0) {
                peer.SetPort(port);
            }
            slot->peer = peer;
            const Core::Reference<Core::StreamMemory> greeting =
                Core::AdoptReference(new Core::StreamMemory(payload->Length() > 4 ? payload->Length() - 4 : 1u));
            if (payload->Length() > 4) {
                greeting->Write(payload->RawStream() + 4, payload->Length() - 4);
                greeting->Seek(0, 0);
            }
            // Without a handler no peer is admitted.
            admitted = handler != nullptr && handler->OnConnectRequest(this, id, peer, greeting.Get());
        }
        slot = connections[index].get();
        if (!slot->inUse || !slot->socket || !slot->socket->IsOpen()) {
            return false;  // the handler disconnected it
        }
        if (!admitted) {
            // A refused peer's slot is freed at once, so the handler need not call Disconnect; it
            // still gets CLOSED_BEFORE_GREETING.
            CloseConnection(index);
            FreeConnection(index);
            return false;
        }
        // Set before the confirmation is sent, so that a failure while sending is reported as
        // CLOSED. The confirmation is queued before the callback, so frames the handler sends from
        // ESTABLISHED follow it.
        slot->established = true;
        if (!SendSocket(index, FRAME_GREETING_ACCEPTED, nullptr, 0)) {
            return false;
        }
        if (handler != nullptr) {
            handler->OnConnectionStatus(this, id, TransportHandler::ESTABLISHED);
        }
        // Frames that came before the admission are heard now, in order.
        std::vector<HeldFrame> held;
        // Moved out of the slot first, because a handler that disconnects while hearing one of
        // them clears the slot's own list.
        held.swap(connections[index]->held);
        connections[index]->heldBytes = 0;
        for (HeldFrame& frame : held) {
            slot = connections[index].get();
            if (!slot->inUse || !slot->socket || !slot->socket->IsOpen()) {
                return false;
            }
            const Core::Reference<Core::StreamMemory> early = Core::AdoptReference(
                new Core::StreamMemory(frame.payload.empty() ? 1u : static_cast<unsigned>(frame.payload.size())));
            if (!frame.payload.empty()) {
                early->Write(frame.payload.data(), static_cast<unsigned>(frame.payload.size()));
                early->Seek(0, 0);
            }
            if (handler != nullptr) {
                handler->OnReceive(this, id, frame.type, early.Get());
            }
        }
        return true;
    }
    case FRAME_GREETING_ACCEPTED:
        if (slot->accepted) {
            // A peer may not admit itself.
            CloseConnection(index);
            return false;
        }
        slot->established = true;
        if (handler != nullptr) {
            handler->OnConnectionStatus(this, id, TransportHandler::ESTABLISHED);
        }
        return true;
    default:
        break;
    }

    if (type < FIRST_APPLICATION_FRAME) {
        return true;  // type 0 has no meaning
    }
    if (slot->accepted && !slot->established) {
        // The 4 header bytes count too, so a run of empty frames also reaches the limit: 65536 of
        // them fill it and the next one closes the connection.
        slot->heldBytes += payload->Length() + 4;
        if (slot->heldBytes > MAX_HELD_BYTES) {
            Core::Log::Message("kiv.network", Core::Log::Warning,
                               "Transport: connection %d sent too much before its greeting; closed", id);
            CloseConnection(index);
            return false;
        }
        // Held with the application type, the offset already taken off, as OnReceive expects it.
        slot->held.push_back({type - FIRST_APPLICATION_FRAME,
                              std::vector<unsigned char>(payload->RawStream(), payload->RawStream() + payload->Length())});
        return true;
    }
    // The connecting side holds nothing back; its application frames come straight here.
    if (handler != nullptr) {
        handler->OnReceive(this, id, type - FIRST_APPLICATION_FRAME, payload);
    }
    return true;
}

}
