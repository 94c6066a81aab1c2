// IPv4 socket addresses with host-name resolution. An Address holds exactly one platform
// socket address (16 bytes); a default one is the zero address (family 0), which no socket
// connects to. Its lookups block the calling thread; a HostLookup runs one off it.
#pragma once

#include "network/Export.h"

#include "core/String.h"

#include <memory>
#include <vector>

struct sockaddr_in;

namespace KIV::Network
{

class KIV_NETWORK_API Address
{
public:
    Address();                                         // the zero address
    explicit Address(const sockaddr_in& address);
    Address(const Core::String& host, int port);       // zero apart from the port when the name does not resolve
    explicit Address(const Core::String& hostAndPort); // "host:port"; without ":" the zero address

    Address& operator=(const sockaddr_in& address);

    bool SetHost(const Core::String& name);  // false, and the address unchanged, when the name does not resolve
    Core::String GetHost() const;            // dotted decimal
    // 0 to 65535 (0 lets a bind pick the port). Any other number logs a line and makes this
    // the zero address, so no socket connects to a port it would wrap to; false then.
    bool SetPort(int port);
    int GetPort() const;                     // host byte order
    bool IsIPv4() const;                     // a host has been set: only such an address is connected to
    bool IsLoopback() const;                 // 127.0.0.0/8: this machine

    sockaddr_in* GetSocketAddress();
    const sockaddr_in* GetSocketAddress() const;

    bool operator==(const Address& other) const;  // address and port; the family is not compared
    bool operator!=(const Address& other) const;

private:
    alignas(4) unsigned char storage[16] = {};
};

// A host-name lookup on a thread of its own, for callers that may not wait: Begin returns at
// once, Poll says how far it has got. A name server that never answers can hold the lookup
// for as long as the resolver's own time-outs allow, so nothing waits for its end: a lookup
// abandoned (begun anew, or its HostLookup destroyed) goes on alone and its answer is
// dropped, and the process may exit while it runs. A dotted address needs no lookup and is
// done at Begin.
class KIV_NETWORK_API HostLookup
{
public:
    enum Progress
    {
        LOOKUP_PENDING,
        LOOKUP_DONE,
        LOOKUP_FAILED,  // the name does not resolve, or no lookup was begun
    };
    // Lookups abandoned but not yet ended, past which Begin refuses to start another.
    static constexpr int MAX_RUNNING = 16;

    HostLookup();
    ~HostLookup();  // abandons a lookup under way; never waits
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // False when the name is empty, or, with a log line, when no thread could take the
    // lookup (MAX_RUNNING of them are still under way).
    bool Begin(const Core::String& name);
    // Without waiting. Once done, the address's host is the first address found (its port
    // is left as it was).
    Progress Poll(Address& address);
    // As Poll, but waits up to the time (milliseconds; negative: no limit) for the answer.
    Progress Wait(Address& address, int milliseconds);
    void Abandon();

private:
    struct Answer;  // shared with the lookup's thread, which may outlive this
    std::shared_ptr<Answer> answer;
};

// Appends every IPv4 address of the local host name in dotted form; false, with a logged
// line, when the name cannot be read or does not resolve.
KIV_NETWORK_API bool GetLocalIPAddresses(std::vector<Core::String>& addresses);

// Appends every IPv4 address of the name in dotted form; false, without a log line, when the
// lookup fails.
KIV_NETWORK_API bool ResolveHost(const Core::String& name, std::vector<Core::String>& addresses);

}
