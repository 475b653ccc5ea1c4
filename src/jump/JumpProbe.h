#pragma once

// The records of one jump into a market application or a quote page, and the questions about
// target applications: is it installed, is it running, which one to use. Every operation that
// asks the desktop does so through a Desktop, the services of one process.

#include "appsettings/JumpProbeTarget.h"
#include "core/LogLevel.h"
#include "jump/JumpPageReader.h"
#include "platform/Accessibility.h"
#include "platform/Applications.h"
#include "platform/Clock.h"
#include "platform/KeyInput.h"
#include "platform/ProcessLauncher.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/TextRecognizer.h"
#include "platform/Workspace.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo {
class StockLexicon;
}

namespace nerevo::JumpProbe {

inline const Target thsTarget{"ths", "同花顺", "cn.com.10jqka.macstockPro",
                              "/Applications/同花顺.app", true};
inline const Target emTarget{"em", "东方财富", "com.eastmoney.explore",
                             "/Applications/东方财富.app", true};
// 同花顺, then 东方财富.
const std::vector<Target>& builtInTargets();

struct AppStatus {
    std::string title;
    std::string bundleIdentifier;
    bool installed = false;
    bool running = false;
    bool operator==(const AppStatus&) const = default;
};

enum class FailureKind {
    notInstalled,
    launchFailed,
    notReady,
    noWindow,
    loginPage,
    timeout,
    notAccepted,
    typingBlocked,
    activationFailed,
    cancelled,
};
std::string_view toRaw(FailureKind kind);
// The case of this name; none for any other text (a log code included).
std::optional<FailureKind> failureKindFromRaw(std::string_view raw);
// The `code` of the outcome's log event ("jump_not_installed" …).
std::string_view logCode(FailureKind kind);

struct Outcome {
    struct StepRecord {
        int index = 0; // from 1
        std::int64_t elapsedMS = 0;
        bool ok = false;
        std::string detail;
        bool operator==(const StepRecord&) const = default;
    };

    std::string target;   // the title, or "浏览器 · " + the site for a browser jump
    std::string targetID; // empty for a browser jump
    std::string code;     // normalised
    bool success = false;
    std::vector<std::string> steps;
    std::vector<StepRecord> stepRecords;
    std::optional<std::string> problem;
    bool blockedByTypingGuard = false;
    std::optional<FailureKind> failure;
    // How the run looked into the application's window ("atspi" or "x11", Road's raw values);
    // empty when it found none.
    std::string road{};
    // Of the run (JumpCoordinator): an outcome older than one shown can be dropped. 0 for a
    // browser jump.
    std::uint64_t generation = 0;

    // The only way a run adds a step: to both lists, numbered after the records before it.
    void recordStep(std::string detail, bool ok, std::int64_t elapsedMS);
    bool operator==(const Outcome&) const = default;
};

// Milliseconds from the start to now, truncated towards zero.
std::int64_t elapsedMilliseconds(std::chrono::steady_clock::time_point start,
                                 std::chrono::steady_clock::time_point now);

enum class Readiness { starting, signingIn, ready };
std::string_view toRaw(Readiness state);

struct ReadinessReport {
    Readiness state = Readiness::starting;
    std::string detail;
    bool operator==(const ReadinessReport&) const = default;
};

struct LaunchDecision {
    enum class Kind { ready, launchFailed, notInstalled, notReady, signInTimeout };
    Kind kind = Kind::notReady;
    int processId = 0;   // of ready
    std::string message; // of launchFailed

    static LaunchDecision ready(int processId) { return {Kind::ready, processId, {}}; }
    static LaunchDecision launchFailed(std::string message) {
        return {Kind::launchFailed, 0, std::move(message)};
    }
    static LaunchDecision of(Kind kind) { return {kind, 0, {}}; }
    bool operator==(const LaunchDecision&) const = default;
};

struct LaunchFailure {
    std::string message;
    bool operator==(const LaunchFailure&) const = default;
};

// The launch command started this process (0 when what it started is not ours to follow).
struct LaunchStarted {
    int processId = 0;
    bool operator==(const LaunchStarted&) const = default;
};
using LaunchResult = std::variant<LaunchStarted, LaunchFailure>;

// How a process the launch command started has ended.
struct ChildExit {
    int status = 0;          // the exit status; 128 + the signal for one a signal ended
    std::string errorOutput; // the end of what it wrote to its standard error
    bool operator==(const ChildExit&) const = default;
};

struct Desktop;

using LogFunction = std::function<void(const LogRecord&)>;
// Writes to the shared log.
LogFunction sharedLog();

// How a run touches the system, so that it can be driven by replacements.
struct LaunchDependencies {
    std::function<bool(const Target&)> installed;
    std::function<std::optional<int>(const Target&)> running;
    std::function<LaunchResult(const Target&)> launch;
    // The target's process, as running gave it.
    std::function<ReadinessReport(const Target&, int processId)> readiness;
    std::function<void(double seconds)> sleep; // blocks the calling thread
    LogFunction log;
    // The end of a process launch() started; none while it runs.
    std::function<std::optional<ChildExit>(int processId)> childExit;
    // What the run looks into, brings to the front and types into once the application is
    // ready; the run's clock is its clock. Without it nothing is inspected or typed.
    const Desktop* desktop = nullptr;
};

struct BrowserDependencies {
    std::function<bool(const std::string& url)> open; // true: the system took the address
    LogFunction log;
};

inline constexpr double defaultJumpTimeout = 60;

// The process-wide answers of appStatus, each kept for three seconds. Its lock guards the map
// only and is never held while the desktop is asked.
class AppStatusCache {
public:
    static constexpr std::chrono::seconds kLifetime{3};
    std::optional<AppStatus> find(const std::string& bundleIdentifier,
                                  std::chrono::steady_clock::time_point now) const;
    void store(const std::string& bundleIdentifier, AppStatus status,
               std::chrono::steady_clock::time_point now);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<AppStatus, std::chrono::steady_clock::time_point>> entries_;
};

// What the lexicon calls a security, for the check of a page read from the screen. Safe on any
// thread.
class SecurityNames {
public:
    virtual ~SecurityNames() = default;
    // The name, then the other names, of the normalised code; empty when it is unknown.
    virtual std::vector<std::string> namesOf(std::string_view code) const = 0;
};

// The names of the lexicon its owner last published (none before the first).
class LexiconNames final : public SecurityNames {
public:
    void publish(std::shared_ptr<const StockLexicon> lexicon);
    std::vector<std::string> namesOf(std::string_view code) const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const StockLexicon> lexicon_;
};

// The services the standard operations ask; one per process, made by the program's root and
// kept for its life. Safe to share between threads.
struct Desktop {
    platform::Workspace& workspace;
    platform::Accessibility& accessibility;
    platform::Applications& applications;
    platform::ProcessLauncher& launcher;
    const platform::Screens& screens;
    // The page of a program Accessibility cannot read is read from the screen, and checked for
    // these names.
    platform::ScreenCapture& capture;
    platform::TextRecognizer& recognizer;
    const SecurityNames& names;
    const platform::Clock& clock = platform::systemClock();
    LogFunction log = sharedLog();
    mutable AppStatusCache statusCache{};
    // What jumps type with: a poster of their own, used only under the coordinator's typing
    // claim. None: no key can be sent.
    platform::KeyPoster* keys = nullptr;
    mutable PageReader pages{capture, recognizer};
};

// From the cache when its answer is younger than three seconds, else asked anew: installed
// when the application's location exists outside any trash folder, failing that when appPath
// is a regular file; running when a running application has the bundle identifier.
AppStatus appStatus(const Desktop& desktop, const Target& target);
// Whether a path lies in a trash folder (".Trash", ".Trash-<uid>", "Trash/files").
bool isInTrash(const std::filesystem::path& path);
// The first running application with the target's bundle identifier, asked anew.
std::optional<int> runningProcess(const Desktop& desktop, const Target& target);

// The first of the built-in targets, then the extra ones, for which the predicate holds;
// without a predicate, the first that runs.
std::optional<Target> firstTarget(const std::vector<Target>& extras,
                                  const std::function<bool(const Target&)>& predicate);
std::optional<Target> firstTarget(const Desktop& desktop, const std::vector<Target>& extras);
// Over the built-in targets followed by the given ones: the first that runs, else the first
// that is installed.
std::optional<Target> bestTarget(const std::vector<Target>& targets,
                                 const std::function<bool(const Target&)>& isRunning,
                                 const std::function<bool(const Target&)>& isInstalled);
std::optional<Target> bestTarget(const Desktop& desktop, const std::vector<Target>& targets);

// The standard instances, over the desktop (which must outlive them).
LaunchDependencies standardLaunchDependencies(const Desktop& desktop);
BrowserDependencies standardBrowserDependencies(const Desktop& desktop);

// Text from another program (its error output, a window title, a page text) as it may appear
// in a problem text or the log: one line of at most 200 characters.
std::string outsideText(std::string_view text, bool keepEnd = false);

} // namespace nerevo::JumpProbe
