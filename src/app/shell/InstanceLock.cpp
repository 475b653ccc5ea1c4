#include "app/shell/InstanceLock.h"

#include "platform/Paths.h"

namespace nerevo::InstanceLock {

namespace fs = std::filesystem;

namespace {

std::string baseName(std::string_view instance) {
    std::string name(applicationId);
    if (!instance.empty()) {
        name += ".";
        name += instance;
    }
    return name;
}

} // namespace

fs::path lockPath(const fs::path& runtimeDir, std::string_view instance) {
    return runtimeDir / (baseName(instance) + ".instance.lock");
}

fs::path signalPath(const fs::path& runtimeDir, std::string_view instance) {
    return runtimeDir / (baseName(instance) + ".instance.sock");
}

Outcome acquire(const fs::path& lockFile, int attempts, platform::Duration pause,
                const std::function<void(platform::Duration)>& sleep) {
    Outcome outcome;
    if (!platform::ensurePrivateDirectory(lockFile.parent_path(), outcome.error)) {
        return outcome;
    }
    for (;;) {
        ++outcome.attempts;
        outcome.lock = platform::FileLock::tryExclusive(lockFile, outcome.error, 0600);
        if (outcome.lock) {
            outcome.state = Outcome::State::acquired;
            outcome.error.clear();
            return outcome;
        }
        if (outcome.error != std::errc::resource_unavailable_try_again) {
            outcome.state = Outcome::State::unavailable;
            return outcome;
        }
        outcome.state = Outcome::State::heldElsewhere;
        if (outcome.attempts >= attempts) {
            return outcome;
        }
        sleep(pause);
    }
}

} // namespace nerevo::InstanceLock
