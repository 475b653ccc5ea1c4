#pragma once

#include <cstdint>
#include <string>

namespace nerevo {

// A peer's HTTP endpoint: a host (an IP address in text form, or a name) and a TCP port.
struct RemoteEndpoint {
    std::string host{};
    std::uint16_t port = 0;
    bool operator==(const RemoteEndpoint&) const = default;
};

} // namespace nerevo
