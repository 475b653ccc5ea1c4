/*
 * Runs other programs through SpawnSetup in two ways. runProcess waits for the child up to a time
 * limit and gathers the end of its stdout and stderr through one pipe, while startDetachedProcess
 * returns the pid at once and leaves a background thread to collect the child. In runProcess a
 * single poll loop watches both the pipe and the child's end, so a child that writes a lot does
 * not stall on a full pipe while its parent waits for it to finish.
 */
#include "platform/Process.h"
#include "platform/linux/SpawnSetup.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nerevo::platform {

namespace {

// Only the last `limit` bytes stay: with a limit of 10, 8 bytes held and 5 more appended, the
// first 3 of the 13 are erased.
void keepTail(std::string& output, const char* data, std::size_t n, std::size_t limit) {
    output.append(data, n);
    if (output.size() > limit) {
        output.erase(0, output.size() - limit);
    }
}

// Reads what the pipe holds now; false once it is closed.
bool drain(int fd, std::string& output, std::size_t limit) {
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            keepTail(output, buffer.data(), static_cast<std::size_t>(n), limit);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN means the pipe is empty but some process still holds its write end. End of file
        // and other errors give false, so the caller stops watching. The descriptor must be
        // non-blocking, or the read above would wait here.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::string ProcessRun::describe() const {
    std::string text;
    switch (end) {
    case End::exited:
        text = "exit status " + std::to_string(status);
        break;
    case End::signalled:
        text = "signal " + std::to_string(status);
        break;
    case End::timedOut:
        text = "time-out";
        break;
    case End::notStarted:
        // Here output holds the reason for the failed start, not something the program wrote, so
        // it stands alone.
        return output;
    }
    if (!output.empty()) {
        text += ": " + output;
    }
    return text;
}

ProcessRun runProcess(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    ProcessRun run;
    if (arguments.empty()) {
        run.output = "no program named";
        return run;
    }
    int pipeFds[2];
    // Close-on-exec covers both ends; the copies that dup2 makes on stdout and stderr do not carry
    // the flag and survive into the program.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.output = std::strerror(errno);
        return run;
    }
    SpawnSetup setup(0);
    posix_spawn_file_actions_adddup2(setup.actions(), pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(setup.actions(), pipeFds[1], STDERR_FILENO);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(setup.actions(), options.workingDirectory.c_str());
    }
    pid_t pid = 0;
    // The write end is closed right after this whether or not the spawn worked: while the parent
    // held it, the pipe would never report its end.
    const int spawned = setup.spawn(pid, arguments);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        run.output = arguments[0] + ": " + std::strerror(spawned);
        return run;
    }
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    // The process's own descriptor says when it ends, even while a grandchild still holds the
    // pipe open.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    // A fixed point in time, so that rounds cut short by output or signals do not lengthen the
    // total wait.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool pipeOpen = true;
    bool ended = false;
    int status = 0;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // poll skips entries with a negative descriptor. Without that, a closed pipe would report
        // POLLHUP every round and the loop would spin.
        std::array<pollfd, 2> watched{pollfd{pipeOpen ? pipeFds[0] : -1, POLLIN, 0},
                                      pollfd{pidFd, POLLIN, 0}};
        // Without a process descriptor, look at the child every 50 ms.
        const int wait = pidFd >= 0 ? static_cast<int>(std::min<long long>(left.count(), 60000))
                                    : static_cast<int>(std::min<long long>(left.count(), 50));
        const int ready = ::poll(watched.data(), watched.size(), wait);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (pipeOpen && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            pipeOpen = drain(pipeFds[0], run.output, options.outputLimit);
        }
        // With a process descriptor the child is only asked about once that is readable, otherwise
        // in every round. WNOHANG returns 0 while it runs, which leaves ended false.
        if (pidFd < 0 || (watched[1].revents & POLLIN)) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            ended = done == pid;
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        // Blocks until the kill has taken effect, so no zombie remains.
        reap(pid);
        run.end = ProcessRun::End::timedOut;
    } else if (WIFEXITED(status)) {
        run.end = ProcessRun::End::exited;
        run.status = WEXITSTATUS(status);
    } else {
        run.end = ProcessRun::End::signalled;
        run.status = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    // What the child wrote just before its end may still be in the pipe. The read does not wait,
    // even if a grandchild keeps the pipe open.
    if (pipeOpen) {
        drain(pipeFds[0], run.output, options.outputLimit);
    }
    if (pidFd >= 0) {
        ::close(pidFd);
    }
    ::close(pipeFds[0]);
    return run;
}

std::optional<pid_t> startDetachedProcess(const std::vector<std::string>& arguments,
                                          std::error_code& ec) {
    ec.clear();
    if (arguments.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    SpawnSetup setup(POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (const int spawned = setup.spawn(pid, arguments); spawned != 0) {
        ec = std::error_code(spawned, std::generic_category());
        return std::nullopt;
    }
    // A child that nobody waits for stays a zombie. The pid is captured by value because this
    // function returns before the thread is done.
    std::thread([pid] { reap(pid); }).detach();
    return pid;
}

} // namespace nerevo::platform
