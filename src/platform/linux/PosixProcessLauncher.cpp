/*
 * Starts programs in sessions of their own and keeps a record of each, so that callers can ask
 * later how it ended and what it last wrote to stderr. launch spawns the child, adds its record to
 * a list and wakes one background thread through an eventfd. That thread polls the error pipes and
 * process descriptors, drains output, reaps ended children, prunes old records and notifies
 * waiters. The list is shared under one mutex, which is not held while the thread polls.
 * Destroying the launcher stops the thread but does not kill children that still run.
 */
#include "platform/ProcessLauncher.h"
#include "platform/linux/SpawnSetup.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nerevo::platform {

namespace {

using namespace std::chrono_literals;

// Ended children whose error output is closed are kept this many for status(); an ended child
// whose error output is still open (a process it started holds it) is kept while it is, up to
// the hard bound.
constexpr std::size_t kKeptEnded = 64;
constexpr std::size_t kHardBound = 512;
// Without pidfds children are looked at this often.
constexpr auto kReapPoll = 100ms;

struct Child {
    int processId = 0;
    int pidfd = -1;   // -1: reaped, or looked at by waitpid every kReapPoll
    int errorFd = -1; // -1: not drained, or closed after its end
    std::string tail;
    // Unset while the child runs and set once by reap; the queries and prune go by it.
    std::optional<ProcessExit> exit;
    std::string applicationId;
};

// Starts from our own environment and applies the request's entries in order. An entry without a
// value removes the variable, one with a value replaces it.
std::vector<std::string> environmentFor(const LaunchRequest& request) {
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        result.emplace_back(*entry);
    }
    for (const auto& [name, value] : request.environment) {
        // The "=" belongs to the prefix so that only the exact name matches: setting HOME leaves
        // HOMEPAGE=x alone.
        const std::string prefix = name + "=";
        std::erase_if(result, [&](const std::string& e) { return e.starts_with(prefix); });
        if (value) {
            result.push_back(prefix + *value);
        }
    }
    return result;
}

// Setting the variable to -1 makes a second call harmless, so shared clean-up can run on
// descriptors that were closed before or never opened.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

class PosixProcessLauncher final : public ProcessLauncher {
public:
    PosixProcessLauncher()
        : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Started in the body, when every other member is already built, because run() uses them
        // at once.
        thread_ = std::thread([this] { run(); });
    }

    ~PosixProcessLauncher() override {
        {
            // The order matters: the flag is set under the mutex, then the wake ends a poll that
            // may have no time limit, and only after the join are the children touched without the
            // lock.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        for (Child& child : children_) {
            closeFd(child.pidfd);
            closeFd(child.errorFd);
        }
        closeFd(wake_);
    }

    LaunchResult launch(const LaunchRequest& request) override {
        if (request.arguments.empty() || request.arguments[0].empty()) {
            return {0, EINVAL};
        }
        const std::vector<std::string> environment = environmentFor(request);

        int errorPipe[2] = {-1, -1};
        // When draining is not asked for, both ends stay -1 and the child keeps our stderr, since
        // nothing redirects it.
        if (request.drainErrorOutput) {
            if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
                return {0, errno};
            }
            ::fcntl(errorPipe[0], F_SETFL, ::fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
        }
        SpawnSetup setup(POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (request.drainErrorOutput) {
            posix_spawn_file_actions_adddup2(setup.actions(), errorPipe[1], STDERR_FILENO);
        }
        if (!request.workingDirectory.empty()) {
            posix_spawn_file_actions_addchdir_np(setup.actions(), request.workingDirectory.c_str());
        }
        pid_t pid = 0;
        const int failed = setup.spawn(pid, request.arguments, request.program, &environment);
        // Our copy of the write end has to go, or the pipe would not end when the child and its
        // descendants have closed theirs.
        closeFd(errorPipe[1]);
        if (failed != 0) {
            closeFd(errorPipe[0]);
            return {0, failed};
        }
        Child child;
        child.processId = pid;
        // Through the system call: the C library's header for it lacks C linkage in C++.
        child.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        child.errorFd = errorPipe[0];
        child.applicationId = request.applicationId;
        {
            // The child may have ended by now. It has not been waited for yet, so the thread can
            // still collect its end once the record is in the list.
            std::lock_guard lock(mutex_);
            children_.push_back(std::move(child));
        }
        // The thread may be polling a set built before this child was added; waking it makes it
        // build a new one.
        wake();
        return {pid, 0};
    }

    std::optional<ChildStatus> status(int processId) const override {
        std::lock_guard lock(mutex_);
        const Child* child = find(processId);
        if (!child) {
            return std::nullopt;
        }
        return ChildStatus{child->exit, child->tail};
    }

    std::optional<ChildStatus> waitForExit(int processId, Duration timeout) override {
        std::unique_lock lock(mutex_);
        // Also stops waiting when the record is gone, since prune may drop it while the mutex is
        // released. For the same reason the child is looked up again afterwards. After a time-out
        // the returned status has no exit.
        ended_.wait_for(lock, timeout, [&] {
            const Child* child = find(processId);
            return !child || child->exit.has_value();
        });
        const Child* child = find(processId);
        if (!child) {
            return std::nullopt;
        }
        return ChildStatus{child->exit, child->tail};
    }

    std::vector<LaunchedApplication> runningApplications() const override {
        std::lock_guard lock(mutex_);
        std::vector<LaunchedApplication> result;
        for (const Child& child : children_) {
            if (!child.exit && !child.applicationId.empty()) {
                result.push_back({child.processId, child.applicationId});
            }
        }
        return result;
    }

private:
    // The caller must hold mutex_, and the pointer is good only for as long as it does, because
    // the thread may erase the record.
    const Child* find(int processId) const {
        // The newest first: a process id may have been used again by a later child.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            if (it->processId == processId) {
                return &*it;
            }
        }
        return nullptr;
    }

    // Writes add to the eventfd's counter and one read resets it, so several wakes may cost a
    // single round. A write that fails because the counter is full loses nothing: poll already
    // sees it as readable.
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    // Reads what is there without waiting; closes the descriptor at its end.
    static void drain(Child& child) {
        char buffer[65536];
        while (child.errorFd >= 0) {
            const ssize_t n = ::read(child.errorFd, buffer, sizeof buffer);
            if (n > 0) {
                child.tail.append(buffer, std::size_t(n));
                if (child.tail.size() > kErrorTailBytes) {
                    child.tail.erase(0, child.tail.size() - kErrorTailBytes);
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The pipe is empty but still held open by someone, so it stays in the poll set.
            if (n < 0 && errno == EAGAIN) {
                return;
            }
            closeFd(child.errorFd); // its end, or an error that will not pass
        }
    }

    // Reaps the child when it has ended; what it wrote before is read first.
    bool reap(Child& child) {
        // Must start zeroed: with WNOHANG, waitid also returns 0 for a child that still runs, and
        // only si_pid being 0 tells the two apart.
        siginfo_t info{};
        int result = 0;
        if (child.pidfd >= 0) {
            result = ::waitid(P_PIDFD, id_t(child.pidfd), &info, WEXITED | WNOHANG);
        } else {
            result = ::waitid(P_PID, id_t(child.processId), &info, WEXITED | WNOHANG);
        }
        if (result == 0 && info.si_pid == 0) {
            return false; // still running
        }
        drain(child);
        if (result != 0) {
            child.exit = ProcessExit{-1, 0}; // reaped by someone else: its end is not known
        } else if (info.si_code == CLD_EXITED) {
            // The first field is the exit status and the second the signal: exit status 3 becomes
            // {3, 0}, an end by SIGKILL becomes {0, 9}.
            child.exit = ProcessExit{info.si_status, 0};
        } else {
            child.exit = ProcessExit{0, info.si_status};
        }
        // Only the process descriptor is closed; errorFd may stay open for a descendant that still
        // writes.
        closeFd(child.pidfd);
        return true;
    }

    // Drops the oldest ended records first and never a running one. With 70 ended children whose
    // pipes are closed, the first 6 go and 64 stay. An ended child with an open pipe is passed
    // over unless the whole list, running children included, is above kHardBound.
    void prune() {
        std::size_t ended = 0;
        for (const Child& child : children_) {
            ended += child.exit ? 1 : 0;
        }
        for (auto it = children_.begin(); it != children_.end() && ended > kKeptEnded;) {
            if (it->exit && (it->errorFd < 0 || children_.size() > kHardBound)) {
                closeFd(it->errorFd);
                it = children_.erase(it);
                --ended;
            } else {
                ++it;
            }
        }
    }

    void run() {
        for (;;) {
            // A snapshot taken anew each round: fds and owners run in parallel, and index 0 is the
            // wake descriptor, which has no child.
            std::vector<pollfd> fds{{wake_, POLLIN, 0}};
            std::vector<int> owners{0};
            bool polling = false;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
                for (const Child& child : children_) {
                    if (child.errorFd >= 0) {
                        fds.push_back({child.errorFd, POLLIN, 0});
                        owners.push_back(child.processId);
                    }
                    if (!child.exit && child.pidfd >= 0) {
                        fds.push_back({child.pidfd, POLLIN, 0});
                        owners.push_back(child.processId);
                    }
                    polling = polling || (!child.exit && child.pidfd < 0);
                }
            }
            // Without a child to look at by waitpid, the poll has no time limit and relies on the
            // descriptors and wake().
            const int timeout = polling ? int(kReapPoll.count()) : -1;
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                // Keeps a poll that fails again and again from turning the loop into a busy one.
                std::this_thread::sleep_for(kReapPoll);
            }
            if (fds[0].revents) {
                // Resets the counter; left unread, it would make every later poll return at once.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
            }
            bool anyEnded = false;
            {
                std::lock_guard lock(mutex_);
                for (Child& child : children_) {
                    // A child with descriptors that was added while poll waited is not in the
                    // snapshot, so it does not count as ready here and is first polled in the next
                    // round.
                    auto ready = [&](int fd) {
                        for (std::size_t i = 1; i < fds.size(); ++i) {
                            if (fds[i].fd == fd && owners[i] == child.processId && fds[i].revents) {
                                return true;
                            }
                        }
                        return false;
                    };
                    if (child.errorFd >= 0 && ready(child.errorFd)) {
                        drain(child);
                    }
                    const bool look = child.pidfd >= 0 ? ready(child.pidfd) : polling;
                    if (!child.exit && look && reap(child)) {
                        anyEnded = true;
                    }
                }
                if (anyEnded) {
                    // Runs after the loop over children_, because it erases from that list.
                    prune();
                }
            }
            if (anyEnded) {
                // Notified after the mutex is released, so that a woken waiter can take it.
                ended_.notify_all();
            }
        }
    }

    int wake_;
    // Guards children_ and stopping_; wake_ is used without it.
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Child> children_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<ProcessLauncher> ProcessLauncher::create() {
    return std::make_unique<PosixProcessLauncher>();
}

} // namespace nerevo::platform
