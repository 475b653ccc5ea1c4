#pragma once

#include "platform/MachineInfo.h"

#include <string>
#include <utility>

namespace nerevo::platform::fake {

// A computer whose identifier and name are whatever the test says.
class FixedMachineInfo final : public MachineInfo {
public:
    FixedMachineInfo(std::string machineId, std::string hostName)
        : machineId_(std::move(machineId))
        , hostName_(std::move(hostName)) {}

    std::string machineId() const override { return machineId_; }
    std::string hostName() const override { return hostName_; }

private:
    std::string machineId_;
    std::string hostName_;
};

} // namespace nerevo::platform::fake
