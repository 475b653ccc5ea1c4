#pragma once

#include <string>

namespace nerevo::platform {

// What the system says about this computer itself.
class MachineInfo {
public:
    virtual ~MachineInfo() = default;
    // A stable identifier of this computer, trimmed; empty when none can be read.
    virtual std::string machineId() const = 0;
    // The computer's name as the user knows it; empty when the system reports none.
    virtual std::string hostName() const = 0;
};

// The running system's answers.
const MachineInfo& systemMachineInfo();

} // namespace nerevo::platform
