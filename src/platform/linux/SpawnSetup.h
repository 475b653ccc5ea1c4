#pragma once

// The one way this program starts another: posix_spawn with a clean child (default signal
// handling, nothing blocked, stdin from /dev/null, nothing of ours above stderr), never a shell.

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace nerevo::platform {

class SpawnSetup {
public:
    // flags: extra posix_spawn flags such as POSIX_SPAWN_SETSID.
    explicit SpawnSetup(short flags = 0) {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(&attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK |
                                                                  POSIX_SPAWN_SETSIGDEF | flags));
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // For the caller's own redirections and working folder.
    posix_spawn_file_actions_t* actions() { return &actions_; }

    // Closes everything above stderr in the child, whoever opened it without O_CLOEXEC, then
    // starts it: `program` by path, or when empty the first argument through PATH; with the
    // given environment, or ours when none. 0 or an errno value.
    int spawn(pid_t& pid, const std::vector<std::string>& arguments,
              const std::string& program = {},
              const std::vector<std::string>* environment = nullptr) {
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = environment ? pointers(*environment) : std::vector<char*>{};
        char** env = environment ? envp.data() : environ;
        return program.empty()
                   ? posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv.data(), env)
                   : posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv.data(), env);
    }

private:
    static std::vector<char*> pointers(const std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (const std::string& text : texts) {
            result.push_back(const_cast<char*>(text.c_str()));
        }
        result.push_back(nullptr);
        return result;
    }

    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

} // namespace nerevo::platform
