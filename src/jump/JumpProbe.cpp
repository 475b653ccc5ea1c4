/*
 * Finds out which target applications run or are installed, picks one from those answers, and
 * wires the same functions into the callbacks of a launch or browser run. appStatus answers
 * through the cache while runningProcess asks the workspace anew, so the two can differ until an
 * entry expires. Around them stand the table of failure names, the step records and the names
 * taken from the published lexicon. The cache and the lexicon names each have a mutex of their
 * own, and the standard callbacks refer to the Desktop without owning it.
 */
#include "jump/JumpProbe.h"

#include "core/NerevoLog.h"
#include "core/Utf8Text.h"
#include "jump/JumpProbeLaunch.h"
#include "recognition/StockLexicon.h"

#include <algorithm>
#include <thread>

namespace nerevo::JumpProbe {

namespace {

// How much outside text a message or a log line takes.
constexpr std::size_t kOutsideTextLimit = 200;

struct FailureName {
    FailureKind kind;
    std::string_view raw;
    std::string_view code;
};

// Holds one row for each FailureKind. nameOf relies on this, as it dereferences the search result
// without testing for the end, so a new kind needs its row here.
constexpr FailureName kFailures[] = {
    {FailureKind::notInstalled, "notInstalled", "jump_not_installed"},
    {FailureKind::launchFailed, "launchFailed", "jump_launch_failed"},
    {FailureKind::notReady, "notReady", "jump_not_ready"},
    {FailureKind::noWindow, "noWindow", "jump_no_window"},
    {FailureKind::loginPage, "loginPage", "jump_login_page"},
    {FailureKind::timeout, "timeout", "jump_timeout"},
    {FailureKind::notAccepted, "notAccepted", "jump_not_accepted"},
    {FailureKind::typingBlocked, "typingBlocked", "jump_typing_blocked"},
    {FailureKind::activationFailed, "activationFailed", "jump_activation_failed"},
    {FailureKind::cancelled, "cancelled", "jump_cancelled"},
};

const FailureName& nameOf(FailureKind kind) {
    return *std::find_if(std::begin(kFailures), std::end(kFailures),
                         [kind](const FailureName& name) { return name.kind == kind; });
}

} // namespace

const std::vector<Target>& builtInTargets() {
    // Copies the two constants on the first call, which must therefore come after their own
    // initialisation.
    static const std::vector<Target> targets{thsTarget, emTarget};
    return targets;
}

std::string_view toRaw(FailureKind kind) {
    return nameOf(kind).raw;
}

std::optional<FailureKind> failureKindFromRaw(std::string_view raw) {
    for (const FailureName& name : kFailures) {
        if (name.raw == raw) {
            return name.kind;
        }
    }
    return std::nullopt;
}

std::string_view logCode(FailureKind kind) {
    return nameOf(kind).code;
}

void Outcome::recordStep(std::string detail, bool ok, std::int64_t elapsedMS) {
    // The detail is copied here and moved into the record afterwards; in the other order this list
    // could receive an emptied text. The index uses the size before the push, so the first record
    // gets 1.
    steps.push_back(detail);
    stepRecords.push_back(
        {static_cast<int>(stepRecords.size()) + 1, elapsedMS, ok, std::move(detail)});
}

std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point start,
                                 std::chrono::steady_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
}

std::string_view toRaw(Readiness state) {
    // Without a default case a compiler can warn about a state that has no name here. The return
    // at the end serves values outside the enum.
    switch (state) {
    case Readiness::starting:
        return "starting";
    case Readiness::signingIn:
        return "signingIn";
    case Readiness::ready:
        return "ready";
    }
    return "starting";
}

void LexiconNames::publish(std::shared_ptr<const StockLexicon> lexicon) {
    // Replaces the pointer only: a lookup still running on the former lexicon holds its own share
    // of it.
    std::lock_guard lock(mutex_);
    lexicon_ = std::move(lexicon);
}

std::vector<std::string> LexiconNames::namesOf(std::string_view code) const {
    std::shared_ptr<const StockLexicon> lexicon;
    {
        std::lock_guard lock(mutex_);
        // This share keeps the lexicon alive once the lock is gone, so the entry found below stays
        // valid even if publish() replaces the lexicon meanwhile.
        lexicon = lexicon_;
    }
    const StockEntry* entry = lexicon ? lexicon->entryOfAnyKind(code) : nullptr;
    if (!entry) {
        return {};
    }
    std::vector<std::string> names{entry->name};
    names.insert(names.end(), entry->aliases.begin(), entry->aliases.end());
    return names;
}

LogFunction sharedLog() {
    return [](const LogRecord& record) { NerevoLog::write(record); };
}

std::optional<AppStatus> AppStatusCache::find(const std::string& bundleIdentifier,
                                              std::chrono::steady_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(bundleIdentifier);
    // An answer exactly three seconds old has expired. It stays in the map until store()
    // overwrites it.
    if (it == entries_.end() || now - it->second.second >= kLifetime) {
        return std::nullopt;
    }
    return it->second.first;
}

void AppStatusCache::store(const std::string& bundleIdentifier, AppStatus status,
                           std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    entries_[bundleIdentifier] = {std::move(status), now};
}

// Compares whole path components: "/home/u/.local/share/Trash/files/a" matches through the pair
// "Trash" and "files", "/home/u/Trash/a" does not.
bool isInTrash(const std::filesystem::path& path) {
    std::string previous;
    for (const auto& part : path) {
        const std::string name = part.string();
        if (name == ".Trash" || name.starts_with(".Trash-") ||
            (previous == "Trash" && name == "files")) {
            return true;
        }
        previous = name;
    }
    return false;
}

std::optional<int> runningProcess(const Desktop& desktop, const Target& target) {
    for (const platform::RunningApplication& app : desktop.workspace.runningApplications()) {
        // An application can still be listed after it has ended; its process id must not be used.
        if (app.appId == target.bundleIdentifier && !app.isTerminated) {
            return app.processId;
        }
    }
    return std::nullopt;
}

AppStatus appStatus(const Desktop& desktop, const Target& target) {
    if (auto cached =
            desktop.statusCache.find(target.bundleIdentifier, desktop.clock.monotonicNow())) {
        return *cached;
    }
    AppStatus status{target.title, target.bundleIdentifier, false, false};
    // With an error code the file checks answer false on failure instead of throwing. The result
    // is not read further, so a path that cannot be examined counts as absent.
    std::error_code error;
    const auto location = desktop.applications.location(target.bundleIdentifier);
    status.installed =
        location && std::filesystem::exists(*location, error) && !isInTrash(*location);
    // Also reached when a location was given but no longer exists or lies in the trash.
    if (!status.installed && !target.appPath.empty()) {
        status.installed = std::filesystem::is_regular_file(target.appPath, error);
    }
    status.running = runningProcess(desktop, target).has_value();
    // The clock is read again, so the lifetime counts from the finished answer and not from before
    // the services were asked. Two threads that miss together both ask, and the later store
    // stands.
    desktop.statusCache.store(target.bundleIdentifier, status, desktop.clock.monotonicNow());
    return status;
}

// The target is returned as a copy, so it does not depend on the life of the extras. The predicate
// must hold a function, as calling an empty one throws.
std::optional<Target> firstTarget(const std::vector<Target>& extras,
                                  const std::function<bool(const Target&)>& predicate) {
    for (const auto* list : {&builtInTargets(), &extras}) {
        for (const Target& target : *list) {
            if (predicate(target)) {
                return target;
            }
        }
    }
    return std::nullopt;
}

std::optional<Target> firstTarget(const Desktop& desktop, const std::vector<Target>& extras) {
    return firstTarget(
        extras, [&](const Target& target) { return runningProcess(desktop, target).has_value(); });
}

std::optional<Target> bestTarget(const std::vector<Target>& targets,
                                 const std::function<bool(const Target&)>& isRunning,
                                 const std::function<bool(const Target&)>& isInstalled) {
    // A full pass for running targets comes first: a running extra target wins over a built-in one
    // that is merely installed. isInstalled is not called at all when something runs.
    if (auto running = firstTarget(targets, isRunning)) {
        return running;
    }
    return firstTarget(targets, isInstalled);
}

std::optional<Target> bestTarget(const Desktop& desktop, const std::vector<Target>& targets) {
    // Running is asked anew for each target, whereas installed may come from the cache.
    return bestTarget(
        targets, [&](const Target& target) { return runningProcess(desktop, target).has_value(); },
        [&](const Target& target) { return appStatus(desktop, target).installed; });
}

LaunchDependencies standardLaunchDependencies(const Desktop& desktop) {
    LaunchDependencies deps;
    deps.installed = [&desktop](const Target& target) {
        return appStatus(desktop, target).installed;
    };
    deps.running = [&desktop](const Target& target) { return runningProcess(desktop, target); };
    deps.launch = [&desktop](const Target& target) { return launchApp(desktop, target); };
    deps.readiness = [&desktop](const Target& target, int processId) {
        return probeReadiness(desktop, target, processId);
    };
    deps.sleep = [](double seconds) {
        // Negative values become 0, and so does NaN, because max keeps its first argument when the
        // comparison fails. The limit of one day keeps the conversion to whole microseconds in
        // range; 0.5 gives 500000.
        const double bounded = std::min(std::max(0.0, seconds), 86400.0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<std::int64_t>(bounded * 1e6)));
    };
    deps.log = desktop.log;
    deps.desktop = &desktop;
    deps.childExit = [&desktop](int processId) -> std::optional<ChildExit> {
        const auto status = desktop.launcher.status(processId);
        // A process the launcher does not know gives none, just like one that still runs, so the
        // caller cannot tell the two apart.
        if (!status || !status->exit) {
            return std::nullopt;
        }
        const platform::ProcessExit& exit = *status->exit;
        // Signal 15 gives 143, as a shell reports it; a signal of 0 means the process ended by
        // itself and its own status is used.
        return ChildExit{exit.signal ? 128 + exit.signal : exit.status, status->errorTail};
    };
    return deps;
}

BrowserDependencies standardBrowserDependencies(const Desktop& desktop) {
    return {[&desktop](const std::string& url) { return desktop.applications.openURL(url); },
            desktop.log};
}

std::string outsideText(std::string_view text, bool keepEnd) {
    return Utf8Text::singleLine(text, kOutsideTextLimit, keepEnd);
}

} // namespace nerevo::JumpProbe
