#pragma once

// Per-process facts of the cross-device feature that do not come from the settings: the
// instance name of "--remote-instance" (a second copy on the same computer acting as another
// device), this computer's identity in the protocol, and the append-only test log.

#include "remote/RemoteMessages.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {
namespace platform {
class MachineInfo;
}

namespace RemoteRuntime {

// What start-up shows, and then refuses to run, when the instance name cannot be used.
inline constexpr std::string_view instanceNameProblemMessage =
    "“--remote-instance”后面的实例名不能用：只能由 1 到 32 个英文字母、数字、“_”或“-”组成。";

struct InstanceOption {
    std::string name{};                   // empty: no instance
    std::optional<std::string> problem{}; // a name was given that cannot be used
    bool operator==(const InstanceOption&) const = default;
};

// The instance name goes into file names, so only [A-Za-z0-9_-]{1,32} is taken.
bool isUsableInstanceName(std::string_view name);
// From the first argument that is exactly "--remote-instance": the next argument, trimmed. No
// such argument, or none after it, is no instance; a value that is not usable (an empty one
// too) is refused with instanceNameProblemMessage and gives no instance.
InstanceOption instanceOptionFrom(const std::vector<std::string>& arguments);

// This process's instance name, read from its arguments once; empty for none (and when the name
// given was refused).
const std::string& instanceName();
bool hasInstance();
// Set when the name given cannot be used; start-up then tells the user and stops.
const std::optional<std::string>& instanceNameProblem();

// This computer's identity for a display name the user gave (blank: the computer's own name),
// built anew on every call.
RemoteIdentity localIdentity(std::string_view name);
RemoteIdentity localIdentity(std::string_view name, std::string_view instance,
                             const platform::MachineInfo& machine);

// Appends one line when the test log is on (an instance name, or "--remote-test-log"); never
// fails visibly. May be called from any thread.
void testLog(std::string_view message);

// The log's name: the instance name, else "release" with "--remote-test-log", else none (off).
std::optional<std::string> testLogName(const std::vector<std::string>& arguments,
                                       std::string_view instance);
// "nerevo-remote-<name>.log" in the per-user state folder.
std::filesystem::path testLogPath(const std::filesystem::path& stateDir, std::string_view logName);
// "[2026-03-01T08:15:30Z] message\n" (UTC, no other escaping).
std::string testLogLine(std::string_view message, std::chrono::system_clock::time_point now);
// Appends the line to the file (created 0600, its folder 0700; a symbolic link is refused).
bool appendTestLogLine(const std::filesystem::path& path, std::string_view message,
                       std::chrono::system_clock::time_point now);

} // namespace RemoteRuntime

} // namespace nerevo
