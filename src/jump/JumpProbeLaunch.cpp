/*
 * Brings a target application to the point where a code can be typed into it, and says in a
 * LaunchDecision how that ended. waitForLaunch is the control loop: it asks, launches and looks
 * through the callbacks of LaunchDependencies and touches no desktop itself. launchApp and
 * probeReadiness do the desktop work and answer in the LaunchResult and ReadinessReport types that
 * the loop reads. Nothing is kept between calls. In each round the look comes before the check of
 * the launched process, so an application that is ready wins over a launcher that failed.
 */
#include "jump/JumpProbeLaunch.h"

#include "core/Utf8Text.h"
#include "jump/JumpProbeInspection.h"
#include "platform/SystemErrorText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nerevo::JumpProbe {

namespace {

using namespace std::chrono_literals;

// Seconds, as handed to deps.sleep. The factor 2 in the count of polls is this value inverted, so
// the two have to change together.
constexpr double kPollInterval = 0.5;
// Longer time-outs are taken as this one, which no jump reaches.
constexpr double kLongestTimeout = 1e7;
constexpr auto kProbeBudget = 1s;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// What the process wrote to its error output is the message if any text is left of it; otherwise
// the exit status is named, so the message is never empty.
std::string failureMessage(const ChildExit& exit) {
    const std::string said = outsideText(Utf8Text::trimWhiteSpace(exit.errorOutput), true);
    if (!said.empty()) {
        return said;
    }
    return "系统拒绝启动（退出码 " + std::to_string(exit.status) + "）";
}

} // namespace

LaunchDecision waitForLaunch(const Target& target, const LaunchDependencies& deps,
                             double timeoutSeconds, const platform::Clock& clock) {
    // A running application counts as ready without a readiness probe, whatever page it shows, so
    // the caller has to look for a sign-in page itself.
    if (const auto processId = deps.running(target)) {
        return LaunchDecision::ready(*processId);
    }
    if (!deps.installed(target)) {
        return LaunchDecision::of(LaunchDecision::Kind::notInstalled);
    }
    const LaunchResult launched = deps.launch(target);
    if (const auto* failure = std::get_if<LaunchFailure>(&launched)) {
        return LaunchDecision::launchFailed(failure->message);
    }
    // With 0 or less there is no process to watch: failed() then reports nothing and the looks
    // alone decide.
    const int child = std::get<LaunchStarted>(launched).processId;

    const auto start = clock.monotonicNow();
    // Zero, negative and NaN time-outs all fail the comparison and give 0. The cap keeps the
    // conversion to clock ticks in range: 1e7 s is 1e16 ns, which fits a 64-bit count.
    const double limit = timeoutSeconds > 0 ? std::min(timeoutSeconds, kLongestTimeout) : 0.0;
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limit));
    // 8 s gives 16 polls, 0.7 s gives floor(1.4) = 1, and 0 is raised to 1. The count ends the
    // loop even if the clock does not advance with deps.sleep.
    const auto polls = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(2 * limit)), 1);
    bool signInSeen = false;

    // One look at the application: its report when it runs, logged.
    auto look = [&]() -> std::optional<std::pair<int, ReadinessReport>> {
        const auto processId = deps.running(target);
        if (!processId) {
            return std::nullopt;
        }
        ReadinessReport report = deps.readiness(target, *processId);
        const double elapsed = std::chrono::duration<double>(clock.monotonicNow() - start).count();
        deps.log({LogLevel::info,
                  "nv.jump.launch.state",
                  {{"target", target.title},
                   {"t_s", secondsText(elapsed)},
                   {"state", std::string(toRaw(report.state))}},
                  report.detail});
        return std::pair{*processId, std::move(report)};
    };
    // A launched process that failed before the application was ready.
    auto failed = [&]() -> std::optional<std::string> {
        if (child <= 0 || !deps.childExit) {
            return std::nullopt;
        }
        const auto exit = deps.childExit(child);
        if (!exit || exit->status == 0) {
            return std::nullopt; // still running, or handed on to the application
        }
        return failureMessage(*exit);
    };

    for (std::int64_t poll = 0; poll < polls; ++poll) {
        // The first poll is exempt: with a time-out of 0 the deadline has passed at once, and the
        // application would get no look here.
        if (poll > 0 && clock.monotonicNow() >= deadline) {
            break;
        }
        if (const auto seen = look()) {
            if (seen->second.state == Readiness::ready) {
                return LaunchDecision::ready(seen->first);
            }
            // Once seen, a sign-in page is remembered, so a later look that finds no window does
            // not turn the result into a plain time-out.
            signInSeen = signInSeen || seen->second.state == Readiness::signingIn;
        }
        if (auto message = failed()) {
            return LaunchDecision::launchFailed(std::move(*message));
        }
        deps.sleep(kPollInterval);
    }

    // The application may have become ready during the last sleep, so it is looked at again before
    // giving up.
    const auto last = look();
    if (last && last->second.state == Readiness::ready) {
        return LaunchDecision::ready(last->first);
    }
    if (auto message = failed()) {
        return LaunchDecision::launchFailed(std::move(*message));
    }
    const bool signingIn = signInSeen || (last && last->second.state == Readiness::signingIn);
    deps.log({LogLevel::info,
              "nv.jump.launch.fail",
              {{"code", signingIn ? "jump_login_page" : "jump_launch_timeout"},
               {"target", target.title}},
              std::nullopt});
    return LaunchDecision::of(signingIn ? LaunchDecision::Kind::signInTimeout
                                        : LaunchDecision::Kind::notReady);
}

LaunchResult launchApp(const Desktop& desktop, const Target& target) {
    if (!appStatus(desktop, target).installed) {
        return LaunchFailure{"没有找到应用包"};
    }
    const platform::AppLaunchResult result = desktop.applications.launch(target.bundleIdentifier);
    switch (result.error) {
    case platform::AppLaunchError::none:
        return LaunchStarted{result.processId};
    case platform::AppLaunchError::notFound:
        return LaunchFailure{"没有找到应用包"};
    case platform::AppLaunchError::invalidEntry:
        return LaunchFailure{"桌面文件的 Exec 无效"};
    case platform::AppLaunchError::needsTerminal:
        return LaunchFailure{"桌面文件要求在终端中运行，无法直接启动"};
    case platform::AppLaunchError::spawnFailed:
        return LaunchFailure{"无法调用系统启动命令：" +
                             platform::systemErrorPhrase(result.systemError)};
    }
    // Reached only by a value outside the listed errors. With no default in the switch, compilers
    // can warn when a new error is left out.
    return LaunchFailure{"没有找到应用包"};
}

ReadinessReport probeReadiness(const Desktop& desktop, const Target& target, int processId) {
    const Inspection in = inspectionOf(desktop);
    // Started before the window is searched for, so a slow search leaves less time for the two
    // page scans below.
    const Deadline deadline = desktop.clock.monotonicNow() + kProbeBudget;
    const auto window = findMainWindow(desktop, in, target, processId);
    if (!window) {
        return {Readiness::starting, "window=none"};
    }
    std::string detail;
    if (window->title && !window->title->empty()) {
        detail = "title=" + outsideText(*window->title) + " ";
    }
    if (window->road == Road::x11) {
        // All there is to see without reading the page: a shown window without a sign-in
        // title is as ready as the run can tell.
        if (const auto reason = signInReasonOf({window->title.value_or("")})) {
            return {Readiness::signingIn, detail + "login=" + *reason};
        }
        return {Readiness::ready, detail + "road=x11"};
    }
    // Tested before the quote screen, so a page that matches both counts as a sign-in page.
    if (const auto reason = signInReason(in, window->element, deadline)) {
        return {Readiness::signingIn, detail + "login=" + *reason};
    }
    if (const auto kind = findQuoteScreen(in, window->element, deadline)) {
        return {Readiness::ready, detail + "quote=" + *kind};
    }
    // Nothing definite was seen, which keeps waitForLaunch polling.
    return {Readiness::starting, detail + "quote=none"};
}

} // namespace nerevo::JumpProbe
