#include "remote/RemoteRuntime.h"

#include "core/Utf8Text.h"
#include "platform/Files.h"
#include "platform/MachineInfo.h"
#include "platform/Paths.h"
#include "remote/RemoteCrypto.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace nerevo::RemoteRuntime {

namespace {

constexpr std::string_view kInstanceOption = "--remote-instance";
constexpr std::string_view kTestLogOption = "--remote-test-log";

const InstanceOption& processInstance() {
    static const InstanceOption option = instanceOptionFrom(platform::processArguments());
    return option;
}

} // namespace

bool isUsableInstanceName(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

InstanceOption instanceOptionFrom(const std::vector<std::string>& arguments) {
    const auto it = std::find(arguments.begin(), arguments.end(), kInstanceOption);
    if (it == arguments.end() || it + 1 == arguments.end()) {
        return {};
    }
    std::string name = Utf8Text::trimWhiteSpace(*(it + 1));
    if (!isUsableInstanceName(name)) {
        return {{}, std::string(instanceNameProblemMessage)};
    }
    return {std::move(name), std::nullopt};
}

const std::string& instanceName() {
    return processInstance().name;
}

bool hasInstance() {
    return !instanceName().empty();
}

const std::optional<std::string>& instanceNameProblem() {
    return processInstance().problem;
}

RemoteIdentity localIdentity(std::string_view name) {
    return localIdentity(name, instanceName(), platform::systemMachineInfo());
}

RemoteIdentity localIdentity(std::string_view name, std::string_view instance,
                             const platform::MachineInfo& machine) {
    const std::string hostName = Utf8Text::trimWhiteSpace(machine.hostName());
    std::string source = Utf8Text::trimWhiteSpace(machine.machineId());
    if (source.empty()) {
        source = hostName.empty() ? "unknown-mac" : hostName;
    }
    std::string displayName(name);
    if (Utf8Text::trimWhiteSpace(name).empty()) {
        displayName = hostName.empty() ? "Mac" : hostName;
    }
    if (!instance.empty()) {
        source.append(":").append(instance);
        displayName.append(" · ").append(instance);
    }
    RemoteIdentity identity;
    identity.id = RemoteCrypto::deviceId(source);
    identity.name = RemoteCrypto::deviceDisplayName(displayName);
    identity.platform = std::string(RemoteIdentity::defaultPlatform);
    return identity;
}

std::optional<std::string> testLogName(const std::vector<std::string>& arguments,
                                       std::string_view instance) {
    if (!instance.empty()) {
        return std::string(instance);
    }
    if (std::find(arguments.begin(), arguments.end(), kTestLogOption) != arguments.end()) {
        return "release";
    }
    return std::nullopt;
}

std::filesystem::path testLogPath(const std::filesystem::path& stateDir, std::string_view logName) {
    return stateDir / ("nerevo-remote-" + std::string(logName) + ".log");
}

std::string testLogLine(std::string_view message, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line;
    line.reserve(n + message.size() + 4);
    line.append("[").append(stamp, n).append("] ").append(message).append("\n");
    return line;
}

bool appendTestLogLine(const std::filesystem::path& path, std::string_view message,
                       std::chrono::system_clock::time_point now) {
    // One writer at a time, so that lines written at the same moment never mix.
    static std::mutex mutex;
    const std::string line = testLogLine(message, now);
    std::lock_guard lock(mutex);
    std::error_code ec;
    if (path.has_parent_path() && !platform::ensurePrivateDirectory(path.parent_path(), ec)) {
        return false;
    }
    return platform::appendToFile(path, line, ec);
}

void testLog(std::string_view message) {
    const auto name = testLogName(platform::processArguments(), instanceName());
    if (!name) {
        return;
    }
    appendTestLogLine(testLogPath(platform::processPaths().stateDir, *name), message,
                      std::chrono::system_clock::now());
}

} // namespace nerevo::RemoteRuntime
