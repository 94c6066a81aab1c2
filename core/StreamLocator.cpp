// The protocol registry and the protocol base.
#include "core/StreamLocator.h"

#include "core/StreamProtocol.h"

#include <list>
#include <utility>

namespace KIV::Core
{

namespace
{

// The key serves removal only; opening a stream compares the protocol's own ID. The registry owns
// the protocol and deletes it on removal or shutdown.
struct Entry
{
    String key;
    StreamProtocol* protocol = nullptr;
};

// Null before the first registration or startup and again after shutdown, which is why removing
// and opening test it first.
std::list<Entry>* protocols = nullptr;

std::list<Entry>& Protocols()
{
    // Registrations made before the library object has run (static objects of tests or
    // other libraries) still land in a list the shutdown will clear.
    if (protocols == nullptr) {
        protocols = new std::list<Entry>();
    }
    return *protocols;
}

}

StreamProtocol::StreamProtocol(const String& id, int value) : protocolId(id), priority(value)
{
}

StreamProtocol::~StreamProtocol() = default;

const String& StreamProtocol::GetProtocolID() const
{
    return protocolId;
}

int StreamProtocol::GetPriority() const
{
    return priority;
}

// Keeps the list sorted from highest to lowest priority. The walk stops at the first entry that is
// not higher, so a newcomer goes ahead of its equals: adding a 5 to 10, 5, 1 puts it right after
// the 10.
void StreamLocator::AddProtocol(const String& key, StreamProtocol* protocol)
{
    if (protocol == nullptr) {
        return;
    }
    std::list<Entry>& list = Protocols();
    auto position = list.begin();
    while (position != list.end() && position->protocol->GetPriority() > protocol->GetPriority()) {
        ++position;
    }
    list.insert(position, Entry{key, protocol});
}

// Removes every entry under the key, not just the first. Erase returns the following entry, so the
// loop steps forward itself only when nothing was removed.
void StreamLocator::RemoveProtocol(const String& key)
{
    if (protocols == nullptr) {
        return;
    }
    for (auto entry = protocols->begin(); entry != protocols->end();) {
        if (entry->key == key) {
            delete entry->protocol;
            entry = protocols->erase(entry);
        } else {
            ++entry;
        }
    }
}

// A matching protocol that returns null does not end the search; the next match, of equal or lower
// priority, gets its try.
Stream* StreamLocator::OpenStream(const URL& url, Stream::StreamMode mode, StreamListener* listener)
{
    if (protocols == nullptr) {
        return nullptr;
    }
    for (const Entry& entry : *protocols) {
        if (entry.protocol->GetProtocolID() == url.GetProtocol()) {
            Stream* stream = entry.protocol->OpenStream(url, mode, listener);
            if (stream != nullptr) {
                return stream;
            }
        }
    }
    return nullptr;
}

void StreamLocator::OnLibraryStartup()
{
    Protocols();
}

void StreamLocator::OnLibraryShutdown()
{
    if (protocols == nullptr) {
        return;
    }
    // The shared pointer is cleared before the protocols are deleted, so a protocol destructor
    // that calls RemoveProtocol finds no registry and returns, instead of changing the list during
    // this walk.
    std::list<Entry>* list = std::exchange(protocols, nullptr);
    for (Entry& entry : *list) {
        delete entry.protocol;
    }
    delete list;
}

}
