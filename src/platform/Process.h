#pragma once

// Starting other programs: always by argument vector, never through a shell. The child gets
// default signal handling, an empty signal mask and no descriptor of ours beyond the three
// standard ones.

#include "platform/Queues.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace nerevo::platform {

struct ProcessOptions {
    // The child is killed (SIGKILL) when it has not ended by then.
    Duration timeout = std::chrono::seconds(30);
    // How much of the output to keep: the last bytes of stdout and stderr together.
    std::size_t outputLimit = 4096;
    // Empty: the working folder of this process.
    std::filesystem::path workingDirectory;
};

struct ProcessRun {
    enum class End {
        exited,     // `status` is the exit status
        signalled,  // `status` is the signal that ended it
        timedOut,   // killed after the time-out
        notStarted, // `output` says why
    };
    End end = End::notStarted;
    int status = -1;
    std::string output;

    bool succeeded() const { return end == End::exited && status == 0; }
    // "exit status 2", "signal 9", "time-out", or why it did not start; and the output's tail.
    std::string describe() const;
};

// Runs the program and waits for it, draining its output meanwhile; stdin is /dev/null. The
// first argument names the program: a path, or a name looked up on PATH. Blocks: never call it
// on the main thread.
ProcessRun runProcess(const std::vector<std::string>& arguments,
                      const ProcessOptions& options = {});

// Starts the program in a session of its own with /dev/null for its standard streams and
// returns at once; a thread of this process reaps it when it ends.
std::optional<pid_t> startDetachedProcess(const std::vector<std::string>& arguments,
                                          std::error_code& ec);

} // namespace nerevo::platform
