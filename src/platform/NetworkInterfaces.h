#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nerevo::platform {

// One address of a network interface, as the system lists it.
struct InterfaceAddress {
    enum class Family { ipv4, ipv6, other };
    std::string interfaceName;
    Family family = Family::other;
    std::optional<std::string> numericHost; // none when the address has no numeric text
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    // Every interface address in the system's order, read anew on each call; none when the list
    // cannot be read. Entries without an address are left out.
    virtual std::optional<std::vector<InterfaceAddress>> addresses() const = 0;
};

const NetworkInterfaces& systemNetworkInterfaces();

} // namespace nerevo::platform
