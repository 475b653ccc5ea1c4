/*
 * Looks up facts about another process in its /proc folder: single environment variables, the
 * desktop file it was launched from and its program file. Failures come back as empty results,
 * without a reason, and nothing is cached, so each lookup reads /proc again.
 */
#include "platform/linux/ProcessInfo.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

// Environments are rarely more than a few kilobytes; a larger one is read this far.
constexpr std::size_t kEnvironmentLimit = 256 * 1024;

// The files of /proc have no size; they are read to their end, at most the limit.
std::string readProcFile(const fs::path& file, std::size_t limit) {
    std::string data;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return data;
    }
    char buffer[16384];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // After an error, what was read so far is still returned.
        if (n <= 0) {
            break;
        }
        data.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return data;
}

} // namespace

std::optional<std::string> processEnvironmentValue(int processId, std::string_view name) {
    if (processId <= 0) {
        return std::nullopt;
    }
    const std::string environment =
        readProcFile(fs::path("/proc") / std::to_string(processId) / "environ", kEnvironmentLimit);
    std::string_view rest = environment;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string_view entry = rest.substr(0, end);
        // The size test comes first so that the index of '=' is inside the entry. Looking for HOME
        // skips HOMEPAGE=x, and HOME= gives an empty string, not none.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        // A last entry without a closing NUL leaves nothing over and ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

fs::path launchedDesktopFile(int processId) {
    const auto file = processEnvironmentValue(processId, "GIO_LAUNCHED_DESKTOP_FILE");
    if (!file || file->empty() || file->front() != '/') {
        return {};
    }
    const auto owner = processEnvironmentValue(processId, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    // A missing owner is accepted. If process 345 finds 120 here, the variable was meant for 120
    // and the result is empty.
    if (owner && *owner != std::to_string(processId)) {
        return {};
    }
    return *file;
}

fs::path processExecutable(int processId) {
    if (processId <= 0) {
        return {};
    }
    std::error_code error;
    fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(processId) / "exe", error);
    return error ? fs::path() : exe;
}

} // namespace nerevo::platform
