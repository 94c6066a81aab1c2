// The selector over poll(). The two sets keep the 1024-descriptor bound of the selector's
// interface, but poll() has no limit on descriptor values, so a descriptor above 1023 is
// as safe as any other.
#include "network/SocketSelector.h"

#include "network/Socket.h"

#include "core/Log.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace KIV::Network
{

namespace
{

bool Contains(const std::vector<int>& set, int handle)
{
    return std::find(set.begin(), set.end(), handle) != set.end();
}

void Remove(std::vector<int>& set, int handle)
{
    auto found = std::find(set.begin(), set.end(), handle);
    if (found != set.end()) {
        set.erase(found);
    }
}

}

SocketSelector::SocketSelector() = default;

SocketSelector::~SocketSelector() = default;

void SocketSelector::AddSocket(Socket* socket, void* user, int flags)
{
    if (socket == nullptr) {
        return;
    }
    // Recorded even when the socket is closed, so RemoveSocket can find it; without a descriptor
    // in a set it gets no events.
    records.push_back({socket, user});
    int handle = socket->GetHandle();
    if (handle < 0) {
        return;
    }
    // Each descriptor enters a set once. When the set is full it is left out, and the record stays
    // without that kind of event.
    if ((flags & Readable) != 0 && readSet.size() < MAX_DESCRIPTORS && !Contains(readSet, handle)) {
        readSet.push_back(handle);
    }
    if ((flags & Writable) != 0 && writeSet.size() < MAX_DESCRIPTORS && !Contains(writeSet, handle)) {
        writeSet.push_back(handle);
    }
    highest = std::max(highest, handle);
}

void SocketSelector::RemoveSocket(Socket* socket)
{
    auto found = std::find_if(records.begin(), records.end(), [socket](const Record& r) { return r.socket == socket; });
    if (found == records.end()) {
        return;
    }
    records.erase(found);
    // The descriptor is read from the socket now, so remove a socket before closing it: after
    // Close the handle is -1 and the old number would stay in the sets.
    int handle = socket->GetHandle();
    Remove(readSet, handle);
    Remove(writeSet, handle);
    // The maximum needs a new search just when its holder goes. With no open socket left it falls
    // to -1, which makes Poll return at once.
    if (handle == highest) {
        highest = -1;
        for (const Record& record : records) {
            highest = std::max(highest, record.socket->GetHandle());
        }
    }
}

// Appends to events without clearing them. Once past the first check, the result tells whether the
// vector holds anything, so a caller that wants news alone passes it in empty.
bool SocketSelector::Poll(std::vector<SocketEvent>& events, int milliseconds)
{
    if (highest < 0) {
        return false;
    }

    std::vector<pollfd> entries;
    for (int handle : readSet) {
        entries.push_back({handle, POLLIN | POLLPRI, 0});
    }
    for (int handle : writeSet) {
        // A socket in both sets shares one entry, because the search after poll stops at the first
        // entry with its descriptor and would miss a second one's events.
        auto found = std::find_if(entries.begin(), entries.end(), [handle](const pollfd& e) { return e.fd == handle; });
        if (found != entries.end()) {
            found->events |= POLLOUT;
        } else {
            entries.push_back({handle, POLLOUT, 0});
        }
    }

    // A negative time counts as 0 here, unlike in the sockets' own ready checks, where it waits
    // without limit.
    int result = poll(entries.data(), entries.size(), milliseconds < 0 ? 0 : milliseconds);
    if (result < 0) {
        Core::Log::Message("kiv.network", Core::Log::Error, "SocketSelect failed: %d", Socket::GetLastError());
        return !events.empty();
    }
    if (result > 0) {
        // Walking the records rather than the entries gives events in the order in which the
        // sockets were added.
        for (const Record& record : records) {
            int handle = record.socket->GetHandle();
            auto found = std::find_if(entries.begin(), entries.end(), [handle](const pollfd& e) { return e.fd == handle; });
            if (handle < 0 || found == entries.end()) {
                continue;
            }
            short revents = found->revents;
            // A record gets at most one event per call, and the first match wins: 1 for readable,
            // then 2 for exceptional, then 4 for writable. A socket with both POLLIN and POLLOUT
            // set is reported as 1.
            bool watched = Contains(readSet, handle);
            // As select() does, a closed or failed connection counts as readable; the error
            // set only sees exceptional data.
            if (watched && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                events.push_back({1, record.socket, record.user});
            } else if (watched && (revents & (POLLPRI | POLLNVAL)) != 0) {
                events.push_back({2, record.socket, record.user});
            } else if (Contains(writeSet, handle) && (revents & POLLOUT) != 0) {
                events.push_back({4, record.socket, record.user});
            }
        }
    }
    return !events.empty();
}

}
