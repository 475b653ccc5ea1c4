#pragma once

// Starting other programs by argument vector (never through a shell) and following them until
// they end: each child runs in a session of its own with default signal handling and none of
// this process's descriptors; its standard input and output are /dev/null and its standard
// error is drained into a short tail. Children are reaped as they end and their exit stays
// readable. A child is never killed by the launcher.

#include "platform/Queues.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerevo::platform {

struct LaunchRequest {
    // arguments[0] is the name the program sees as its own.
    std::vector<std::string> arguments;
    // The file to run; empty: arguments[0] is looked up in PATH.
    std::filesystem::path program;
    // Where the child starts; empty: this process's working folder.
    std::filesystem::path workingDirectory;
    // Changes to this process's environment: a value sets the variable, none removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // false: the child writes to this process's standard error instead, which suits a child
    // that must outlive this process (a pipe nobody reads any more would fail its writes).
    bool drainErrorOutput = true;
    // The desktop entry id of an application started this way; the workspace lists the child
    // under it while it runs.
    std::string applicationId;
};

struct LaunchResult {
    int processId = 0; // 0 when nothing was started
    int error = 0;     // the system's error number when nothing was started
    bool ok() const { return processId > 0; }
};

struct ProcessExit {
    int status = 0; // the exit status of a child that exited
    int signal = 0; // the signal that ended it, 0 when it exited by itself
    bool succeeded() const { return signal == 0 && status == 0; }
    bool operator==(const ProcessExit&) const = default;
};

struct ChildStatus {
    std::optional<ProcessExit> exit; // none while it runs
    // The last kErrorTailBytes bytes it wrote to its standard error, as written.
    std::string errorTail;
};

struct LaunchedApplication {
    int processId = 0;
    std::string applicationId;
    bool operator==(const LaunchedApplication&) const = default;
};

// Safe on any thread; only waitForExit blocks.
class ProcessLauncher {
public:
    static constexpr std::size_t kErrorTailBytes = 4096;

    static std::unique_ptr<ProcessLauncher> create();
    virtual ~ProcessLauncher() = default;

    // Returns once the program runs (its exec succeeded) or could not be started.
    virtual LaunchResult launch(const LaunchRequest& request) = 0;
    // None for a process this launcher did not start (or has forgotten: it keeps the most
    // recent ended children only).
    virtual std::optional<ChildStatus> status(int processId) const = 0;
    // Waits at most the time-out for the child to end; its status then (still running when it
    // did not end in time), none as for status().
    virtual std::optional<ChildStatus> waitForExit(int processId, Duration timeout) = 0;
    // The children started with an application id that still run.
    virtual std::vector<LaunchedApplication> runningApplications() const = 0;
};

} // namespace nerevo::platform
