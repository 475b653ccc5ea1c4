#pragma once

// Other programs run by the tests: started with an argument vector (no shell), their standard
// input and output piped, and ended by pid when the test is done with them.

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nerevo::test {

class ChildProcess {
public:
    // quiet: what it writes to its standard error is dropped.
    explicit ChildProcess(const std::vector<std::string>& arguments, bool quiet = false) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (quiet) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        }
        std::vector<char*> argv;
        for (const auto& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ChildProcess() {
        closeInput();
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            if (!wait(std::chrono::seconds(2))) {
                ::kill(pid_, SIGKILL);
                wait(std::chrono::seconds(2));
            }
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    bool write(std::string_view bytes) {
        while (!bytes.empty() && input_ >= 0) {
            const ssize_t n = ::write(input_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(std::size_t(n));
        }
        return bytes.empty();
    }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // The next line of its output (without the line feed); none when none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (output_ < 0 || left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, std::size_t(n));
        }
    }
    // Lines up to and including the first that starts with the prefix; that one, or none.
    std::optional<std::string> waitForLine(std::string_view prefix,
                                           std::chrono::milliseconds timeout) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        while (auto line = readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   limit - std::chrono::steady_clock::now()))) {
            if (line->starts_with(prefix)) {
                return line;
            }
        }
        return std::nullopt;
    }

    // The exit status once it ended within the time; none otherwise.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto limit = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0 && !exited_) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > limit) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return exited_ ? std::optional(status_) : std::nullopt;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string buffer_;
};

// Runs a program to its end (at most the time given, then it is killed); its exit status, -1
// when it could not be run or was killed.
inline int runProgram(const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    ChildProcess child(arguments);
    child.closeInput();
    if (!child.started()) {
        return -1;
    }
    return child.wait(timeout).value_or(-1);
}

} // namespace nerevo::test
