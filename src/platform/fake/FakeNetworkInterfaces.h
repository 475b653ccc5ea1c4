#pragma once

#include "platform/NetworkInterfaces.h"

#include <utility>

namespace nerevo::platform::fake {

// Interfaces as the test lists them; none makes the list unreadable.
class FixedNetworkInterfaces final : public NetworkInterfaces {
public:
    explicit FixedNetworkInterfaces(std::optional<std::vector<InterfaceAddress>> addresses)
        : addresses_(std::move(addresses)) {}
    std::optional<std::vector<InterfaceAddress>> addresses() const override { return addresses_; }

private:
    std::optional<std::vector<InterfaceAddress>> addresses_;
};

} // namespace nerevo::platform::fake
