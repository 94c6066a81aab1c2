// IPv4 addresses over getaddrinfo and inet_ntop; a HostLookup's getaddrinfo on a detached
// thread.
#include "network/Address.h"

#include "core/Log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace KIV::Network
{

// The class keeps its address as raw bytes in storage, which the memcpy and the casts below take
// for a sockaddr_in, so the build stops where that struct has another size.
static_assert(sizeof(sockaddr_in) == 16, "an address holds exactly one IPv4 socket address");

namespace
{

// Every IPv4 address of the name, in the order the resolver gives them; false when the
// lookup fails.
bool LookUp(const char* name, std::vector<in_addr>& found, int flags = 0)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    // One socket type is asked for because getaddrinfo otherwise gives an entry per type,
    // repeating the same address.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* results = nullptr;
    // A null or empty name fails here without reaching the resolver. On a failed call there is no
    // result list, so this return has nothing to free.
    if (name == nullptr || name[0] == '\0' || getaddrinfo(name, nullptr, &hints, &results) != 0) {
        return false;
    }
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            in_addr address = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr;
            // Duplicates are dropped by a linear search that keeps the resolver's order, so
            // found[0] stays its first choice.
            bool seen = false;
            for (const in_addr& known : found) {
                seen = seen || known.s_addr == address.s_addr;
            }
            if (!seen) {
                found.push_back(address);
            }
        }
    }
    freeaddrinfo(results);
    // The result is judged by what the vector holds, so callers pass in an empty one.
    return !found.empty();
}

// HostLookup threads that have not ended, abandoned or not.
std::atomic<int> runningLookups{0};

Core::String Dotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return Core::String(text);
}

}

Address::Address() = default;

Address::Address(const sockaddr_in& address)
{
    *this = address;
}

Address::Address(const Core::String& host, int port)
{
    // The order matters: a refused port clears the whole address, host included. Set the other way
    // round, a bad port would be followed by a valid host and leave a usable address with port 0.
    SetHost(host);
    SetPort(port);
}

Address::Address(const Core::String& hostAndPort)
{
    // Only the first 255 characters count.
    std::string text(hostAndPort.CString(), hostAndPort.Length() < 255 ? hostAndPort.Length() : 255);
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return;
    }
    SetHost(Core::String(text.substr(0, colon).c_str()));
    SetPort(std::atoi(text.c_str() + colon + 1));
}

Address& Address::operator=(const sockaddr_in& address)
{
    std::memcpy(storage, &address, sizeof(storage));
    return *this;
}

// Writes the family and the IPv4 address but not the port, and changes nothing when the lookup
// fails. The caller waits as long as the resolver takes; HostLookup is the way to avoid that.
bool Address::SetHost(const Core::String& name)
{
    std::vector<in_addr> found;
    if (!LookUp(name.CString(), found)) {
        return false;
    }
    sockaddr_in* address = GetSocketAddress();
    address->sin_family = AF_INET;
    address->sin_addr = found[0];
    return true;
}

Core::String Address::GetHost() const
{
    return Dotted(GetSocketAddress()->sin_addr);
}

bool Address::SetPort(int port)
{
    // Checked before the cast to 16 bits, which would turn 65616 into port 80. Resetting the
    // address makes IsIPv4 false, so SocketTCP::Connect and SocketUDP::Bind turn it down later.
    if (port < 0 || port > 65535) {
        Core::Log::Message("kiv.network", Core::Log::Error, "Address: port %d is not one of 0 to 65535; the address is refused.",
                           port);
        *this = Address();
        return false;
    }
    GetSocketAddress()->sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

int Address::GetPort() const
{
    return ntohs(GetSocketAddress()->sin_port);
}

bool Address::IsIPv4() const
{
    return GetSocketAddress()->sin_family == AF_INET;
}

bool Address::IsLoopback() const
{
    return (ntohl(GetSocketAddress()->sin_addr.s_addr) >> 24) == 127;
}

sockaddr_in* Address::GetSocketAddress()
{
    return reinterpret_cast<sockaddr_in*>(storage);
}

const sockaddr_in* Address::GetSocketAddress() const
{
    return reinterpret_cast<const sockaddr_in*>(storage);
}

bool Address::operator==(const Address& other) const
{
    // Both sides are in network byte order, so they compare without conversion. The family takes
    // no part.
    return GetSocketAddress()->sin_addr.s_addr == other.GetSocketAddress()->sin_addr.s_addr &&
           GetSocketAddress()->sin_port == other.GetSocketAddress()->sin_port;
}

bool Address::operator!=(const Address& other) const
{
    return !(*this == other);
}

bool GetLocalIPAddresses(std::vector<Core::String>& addresses)
{
    // The buffer has one byte more than gethostname is told of. It stays zero, so a name cut to
    // 128 characters is still terminated.
    char name[129] = {};
    if (gethostname(name, 128) != 0) {
        Core::Log::Message("kiv.network", Core::Log::Warning, "Unable to determine local ip address, hostname lookup failed.");
        return false;
    }
    std::vector<in_addr> found;
    if (!LookUp(name, found)) {
        Core::Log::Message("kiv.network", Core::Log::Error, "Unable to determine local ip address, ip lookup failed.");
        return false;
    }
    // Results are appended; what the caller's vector already held stays in front.
    for (const in_addr& address : found) {
        addresses.push_back(Dotted(address));
    }
    return true;
}

bool ResolveHost(const Core::String& name, std::vector<Core::String>& addresses)
{
    std::vector<in_addr> found;
    if (!LookUp(name.CString(), found)) {
        return false;
    }
    for (const in_addr& address : found) {
        addresses.push_back(Dotted(address));
    }
    return true;
}

// The result shared by a HostLookup and its thread. Each holds a shared_ptr, so it lives until the
// last of them lets go. Once the thread runs, the mutex guards finished, found and address.
struct HostLookup::Answer
{
    std::mutex mutex;
    std::condition_variable ready;
    bool finished = false;
    bool found = false;
    in_addr address = {};
};

HostLookup::HostLookup() = default;

HostLookup::~HostLookup() = default;

// Drops this side's reference without stopping the thread, which keeps its own reference and
// counts in runningLookups until the resolver returns.
void HostLookup::Abandon()
{
    answer.reset();
}

bool HostLookup::Begin(const Core::String& name)
{
    // The earlier answer goes first, so that after a failed Begin, Wait reports LOOKUP_FAILED
    // rather than an old result.
    Abandon();
    if (name.Empty()) {
        return false;
    }
    auto fresh = std::make_shared<Answer>();
    std::vector<in_addr> found;
    // AI_NUMERICHOST accepts dotted text without asking a name server. No thread knows the answer
    // yet, so it is filled in without the lock.
    if (LookUp(name.CString(), found, AI_NUMERICHOST)) {
        fresh->finished = true;
        fresh->found = true;
        fresh->address = found[0];
        answer = std::move(fresh);
        return true;
    }
    // Each lookup a name server never answers holds its thread until the resolver gives up:
    // a caller that keeps asking must not pile them up without end.
    if (runningLookups.fetch_add(1) >= MAX_RUNNING) {
        // fetch_add counts this lookup in before the check and returns the earlier count, so two
        // callers cannot both take the last place. A refused one has to be counted out again.
        runningLookups.fetch_sub(1);
        Core::Log::Message("kiv.network", Core::Log::Error, "Address: %d host-name lookups are still under way; %s is not looked up.",
                           MAX_RUNNING, name.CString());
        return false;
    }
    try {
        // The thread gets its own copy of the name and a reference to the answer, but not this, so
        // the HostLookup and the caller's string may go while it runs.
        std::thread([fresh, text = std::string(name.CString())] {
            std::vector<in_addr> addresses;
            const bool resolved = LookUp(text.c_str(), addresses);
            // Counted out before the answer is out: whoever has seen the answer sees the count without it.
            runningLookups.fetch_sub(1);
            {
                const std::lock_guard<std::mutex> hold(fresh->mutex);
                fresh->finished = true;
                fresh->found = resolved;
                if (resolved) {
                    fresh->address = addresses[0];
                }
            }
            fresh->ready.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        // The thread never started, so it cannot count itself out.
        runningLookups.fetch_sub(1);
        Core::Log::Message("kiv.network", Core::Log::Error, "Address: no thread for the lookup of %s: %s", name.CString(),
                           error.what());
        return false;
    }
    answer = std::move(fresh);
    return true;
}

HostLookup::Progress HostLookup::Poll(Address& address)
{
    return Wait(address, 0);
}

// Zero milliseconds just looks, and a negative time waits without limit. The predicate covers an
// answer that came before the wait as well as a spurious wake-up.
HostLookup::Progress HostLookup::Wait(Address& address, int milliseconds)
{
    if (!answer) {
        return LOOKUP_FAILED;
    }
    std::unique_lock<std::mutex> hold(answer->mutex);
    const auto finished = [this] { return answer->finished; };
    if (milliseconds < 0) {
        answer->ready.wait(hold, finished);
    } else if (!answer->ready.wait_for(hold, std::chrono::milliseconds(milliseconds), finished)) {
        return LOOKUP_PENDING;
    }
    if (!answer->found) {
        return LOOKUP_FAILED;
    }
    // The port is left alone, so a caller can set it before the lookup ends. The other outcomes
    // leave the whole address as it was.
    sockaddr_in* target = address.GetSocketAddress();
    target->sin_family = AF_INET;
    target->sin_addr = answer->address;
    return LOOKUP_DONE;
}

}
