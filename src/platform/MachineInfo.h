#pragma once

#include <string>

namespace nerevo::platform {

// The running operating system, as a support person needs to know it.
struct OperatingSystem {
    std::string name;         // the distribution with its version: "Debian GNU/Linux 12 (bookworm)"
    std::string kernel;       // the kernel release: "6.1.0-18-amd64"; empty when unknown
    std::string architecture; // the processor architecture: "x86_64", "aarch64"; empty when unknown

    bool operator==(const OperatingSystem&) const = default;
};

// What the system says about this computer itself.
class MachineInfo {
public:
    virtual ~MachineInfo() = default;
    // A stable identifier of this computer, trimmed; empty when none can be read.
    virtual std::string machineId() const = 0;
    // The computer's name as the user knows it; empty when the system reports none.
    virtual std::string hostName() const = 0;
    virtual OperatingSystem operatingSystem() const = 0;
};

// The running system's answers.
const MachineInfo& systemMachineInfo();

} // namespace nerevo::platform
