// The adapter list from getifaddrs: its AF_PACKET entries carry each interface's link-layer
// address and index.
#include "game/score/AdapterAddresses.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

bool ReadAdapterAddresses(std::vector<HardwareAddress>& out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    std::vector<std::pair<int, HardwareAddress>> found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // Tunnels and the like have addresses of other lengths (or none): not adapters here.
        if (link->sll_halen != 6) {
            continue;
        }
        HardwareAddress address;
        std::memcpy(address.data(), link->sll_addr, address.size());
        found.emplace_back(link->sll_ifindex, address);
    }
    freeifaddrs(list);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, address] : found) {
        out.push_back(address);
    }
    return true;
}
