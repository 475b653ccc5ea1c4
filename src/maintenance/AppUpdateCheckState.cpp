#include "maintenance/AppUpdateCheckState.h"

namespace nerevo {

bool AppUpdateCheckState::begin(bool updaterBusy, double now) {
    if (updaterBusy) {
        return false;
    }
    isChecking = true;
    startedAt = now;
    cycleResult.reset();
    foundVersion.reset();
    foundBuild.reset();
    hasSettled = false;
    return true;
}

void AppUpdateCheckState::recordFound(std::string_view version, std::string_view build) {
    cycleResult = "发现新版本 " + std::string(version);
    foundVersion = std::string(version);
    foundBuild = std::string(build);
}

void AppUpdateCheckState::markNoUpdate() {
    if (!cycleResult) {
        cycleResult = "已是最新";
    }
}

std::optional<std::string> AppUpdateCheckState::settle(std::string_view fallback) {
    isChecking = false;
    if (hasSettled) {
        return std::nullopt;
    }
    std::string result = cycleResult ? std::move(*cycleResult) : std::string(fallback);
    cycleResult.reset();
    hasSettled = true;
    return result;
}

std::optional<std::string> AppUpdateCheckState::timeoutIfNeeded(double now) {
    if (!isChecking || !(now - startedAt >= timeout)) {
        return std::nullopt;
    }
    isChecking = false;
    if (hasSettled) {
        return std::nullopt;
    }
    return settle(timeoutText);
}

void AppUpdateCheckState::resetCycle() {
    hasSettled = false;
    cycleResult.reset();
    foundVersion.reset();
    foundBuild.reset();
}

} // namespace nerevo
