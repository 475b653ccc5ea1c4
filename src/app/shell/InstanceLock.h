#pragma once

// The single-instance guard: one lock file per user and instance name in the runtime folder,
// and beside it the socket on which the running instance hears of a second start.

#include "platform/Files.h"
#include "platform/Queues.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace nerevo::InstanceLock {

inline constexpr std::string_view applicationId = "dev.nerevo.Nerevo";
// What a second start says to the running instance.
inline constexpr std::string_view duplicateLaunchMessage = "dev.nerevo.Nerevo.duplicateLaunch";

// "dev.nerevo.Nerevo[.<instance>].instance.lock" and ".instance.sock" in the folder.
std::filesystem::path lockPath(const std::filesystem::path& runtimeDir, std::string_view instance);
std::filesystem::path signalPath(const std::filesystem::path& runtimeDir,
                                 std::string_view instance);

struct Outcome {
    enum class State {
        acquired,
        // The file could not be made or locked for another reason than another holder.
        unavailable,
        heldElsewhere,
    };
    State state = State::unavailable;
    std::optional<platform::FileLock> lock; // acquired only
    int attempts = 0;
    std::error_code error;
};

// Makes the folder (0700) and tries the lock (0600, never waiting) up to `attempts` times,
// sleeping `pause` before each retry while another process holds it.
Outcome acquire(const std::filesystem::path& lockFile, int attempts, platform::Duration pause,
                const std::function<void(platform::Duration)>& sleep);

} // namespace nerevo::InstanceLock
