#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nerevo {

// The check cycle in progress. Several framework callbacks may report the end of one check;
// the cycle hands out its result once (`hasSettled`) until resetCycle prepares the next one.
// Times are system uptime in seconds.
struct AppUpdateCheckState {
    static constexpr double timeout = 30;
    static constexpr std::string_view timeoutText = "检查超时，可重试";
    static constexpr std::string_view failureText = "检查失败，可重试";

    bool isChecking = false;
    double startedAt = 0;
    std::optional<std::string> cycleResult;
    std::optional<std::string> foundVersion;
    std::optional<std::string> foundBuild;
    bool hasSettled = false;

    // Starts a cycle unless the framework is already checking by itself.
    bool begin(bool updaterBusy, double now);
    void recordFound(std::string_view version, std::string_view build);
    // Keeps a result already found in this cycle.
    void markNoUpdate();
    // The cycle's result, or the fallback, the first time only.
    std::optional<std::string> settle(std::string_view fallback);
    // The result (or the time-out text) once a check has run `timeout` seconds unsettled.
    std::optional<std::string> timeoutIfNeeded(double now);
    void resetCycle();

    bool operator==(const AppUpdateCheckState&) const = default;
};

} // namespace nerevo
