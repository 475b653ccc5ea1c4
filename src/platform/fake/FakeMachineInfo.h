#pragma once

#include "platform/MachineInfo.h"

#include <string>
#include <utility>

namespace nerevo::platform::fake {

// A computer whose identifier, name and system are whatever the test says.
class FixedMachineInfo final : public MachineInfo {
public:
    FixedMachineInfo(std::string machineId, std::string hostName, OperatingSystem system = {})
        : machineId_(std::move(machineId))
        , hostName_(std::move(hostName))
        , system_(std::move(system)) {}

    std::string machineId() const override { return machineId_; }
    std::string hostName() const override { return hostName_; }
    OperatingSystem operatingSystem() const override { return system_; }

private:
    std::string machineId_;
    std::string hostName_;
    OperatingSystem system_;
};

} // namespace nerevo::platform::fake
