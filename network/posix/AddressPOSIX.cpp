// IPv4 addresses over getaddrinfo and inet_ntop.
#include "network/Address.h"

#include "core/Log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace KIV::Network
{

static_assert(sizeof(sockaddr_in) == 16, "an address holds exactly one IPv4 socket address");

namespace
{

// Every IPv4 address of the name, in the order the resolver gives them; false when the
// lookup fails.
bool LookUp(const char* name, std::vector<in_addr>& found)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (name == nullptr || name[0] == '\0' || getaddrinfo(name, nullptr, &hints, &results) != 0) {
        return false;
    }
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            in_addr address = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr;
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
    return !found.empty();
}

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
    return GetSocketAddress()->sin_addr.s_addr == other.GetSocketAddress()->sin_addr.s_addr &&
           GetSocketAddress()->sin_port == other.GetSocketAddress()->sin_port;
}

bool Address::operator!=(const Address& other) const
{
    return !(*this == other);
}

bool GetLocalIPAddresses(std::vector<Core::String>& addresses)
{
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

}
