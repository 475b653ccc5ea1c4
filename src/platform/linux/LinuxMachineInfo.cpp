#include "platform/Files.h"
#include "platform/MachineInfo.h"
#include "platform/linux/OsRelease.h"

#include <array>
#include <string_view>

#include <sys/utsname.h>
#include <unistd.h>

namespace nerevo::platform {

namespace {

constexpr std::size_t kSmallFileLimit = 64 * 1024;

std::string trimmedAscii(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string firstLineOf(const char* path) {
    std::error_code ec;
    const auto content = readFileLimited(path, kSmallFileLimit, ec);
    if (!content) {
        return {};
    }
    return trimmedAscii(std::string_view(*content).substr(0, content->find('\n')));
}

// PRETTY_HOSTNAME of machine-info(5), the name a user gave the computer, unquoted.
std::string prettyHostName() {
    std::error_code ec;
    const auto content = readFileLimited("/etc/machine-info", kSmallFileLimit, ec);
    if (!content) {
        return {};
    }
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::string_view rest(*content);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.starts_with(key)) {
            continue;
        }
        std::string value = trimmedAscii(line.substr(key.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return trimmedAscii(value);
    }
    return {};
}

class LinuxMachineInfo final : public MachineInfo {
public:
    std::string machineId() const override {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            if (std::string id = firstLineOf(path); !id.empty()) {
                return id;
            }
        }
        return {};
    }

    std::string hostName() const override {
        if (std::string pretty = prettyHostName(); !pretty.empty()) {
            return pretty;
        }
        std::array<char, 256> buffer{};
        if (::gethostname(buffer.data(), buffer.size() - 1) != 0) {
            return {};
        }
        return trimmedAscii(buffer.data());
    }

    OperatingSystem operatingSystem() const override {
        OperatingSystem system;
        // os-release(5): the file in /etc overrides the one the distribution ships.
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            std::error_code ec;
            if (const auto file = readFileLimited(path, kSmallFileLimit, ec)) {
                system.name = osReleaseName(*file);
                break;
            }
        }
        if (system.name.empty()) {
            system.name = osReleaseName({});
        }
        utsname names{};
        if (::uname(&names) == 0) {
            system.kernel = trimmedAscii(names.release);
            system.architecture = trimmedAscii(names.machine);
        }
        return system;
    }
};

} // namespace

const MachineInfo& systemMachineInfo() {
    static const LinuxMachineInfo info;
    return info;
}

} // namespace nerevo::platform
