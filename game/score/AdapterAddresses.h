// The hardware addresses of the computer's network adapters, for the score client's user id:
// every adapter with a six-byte address (Ethernet and Wi-Fi), the loopback left out, in the
// order of the adapters' interface indexes, so that the list is the same from run to run.
#pragma once

#include <array>
#include <vector>

using HardwareAddress = std::array<unsigned char, 6>;

// Appends the addresses to out; false when the system's adapter list cannot be read.
bool ReadAdapterAddresses(std::vector<HardwareAddress>& out);
