#pragma once

// This computer's IPv4 addresses that a peer on the local network could connect to, best first:
// put into the TXT record ("ips") and shown for manual pairing.

#include "platform/NetworkInterfaces.h"

#include <span>
#include <string>
#include <vector>

namespace nerevo::RemoteNetwork {

// Read anew on every call; empty when the interfaces cannot be read. Any thread.
std::vector<std::string> localIPv4Addresses();
std::vector<std::string> localIPv4Addresses(const platform::NetworkInterfaces& interfaces);
// The choice over a list of interface addresses: no loopback, no link-local, no repeats; wired
// and wireless interfaces first, then private 192.168/10 addresses, each rank in text order.
std::vector<std::string> localIPv4Addresses(std::span<const platform::InterfaceAddress> addresses);

} // namespace nerevo::RemoteNetwork
