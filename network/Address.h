// IPv4 socket addresses with host-name resolution. An Address holds exactly one platform
// socket address (16 bytes); a default one is the zero address (family 0), which no socket
// connects to. Lookups block the calling thread.
#pragma once

#include "network/Export.h"

#include "core/String.h"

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

// Appends every IPv4 address of the local host name in dotted form; false, with a logged
// line, when the name cannot be read or does not resolve.
KIV_NETWORK_API bool GetLocalIPAddresses(std::vector<Core::String>& addresses);

// Appends every IPv4 address of the name in dotted form; false, without a log line, when the
// lookup fails.
KIV_NETWORK_API bool ResolveHost(const Core::String& name, std::vector<Core::String>& addresses);

}
