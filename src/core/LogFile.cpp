#include "core/LogFile.h"

#include "core/LogEventFormatter.h"
#include "core/NerevoLog.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo {
namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0600;

// Reads the size of a file; a missing or unreadable file counts as 0.
std::uint64_t fileSize(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::string rotationMessage() {
    // The limit in KiB with one decimal, trailing zeros and dot dropped.
    const std::uint64_t tenths = LogFilePolicy::maxBytes * 10 / 1024;
    std::string kib = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        kib += "." + std::to_string(tenths % 10);
    }
    return "日志已超过 " + kib + " KB，已轮转为 log.1.txt（历史保留 " +
           std::to_string(LogFilePolicy::keep) + " 份，导出诊断包会一并带上）。";
}

} // namespace

fs::path LogFilePolicy::rotatedPath(const fs::path& path, int index) {
    if (index < 1) {
        return path;
    }
    std::string name = path.stem().string() + "." + std::to_string(index);
    if (path.has_extension()) {
        name += path.extension().string();
    }
    return path.parent_path() / name;
}

std::string describe(LogFileError error) {
    switch (error) {
    case LogFileError::openFailed:
        return "系统没有接受这个文件。";
    }
    return {};
}

bool LogFile::ensureDirectoryLocked() {
    if (ensuredDirectory_) {
        return true;
    }
    std::error_code ec;
    if (!platform::ensurePrivateDirectory(logURL_.parent_path(), ec)) {
        return false;
    }
    ensuredDirectory_ = true;
    return true;
}

void LogFile::failLocked() {
    ensuredDirectory_ = false;
    bytesLoaded_ = false;
}

// Appends bytes to the file. A missing file is created (never truncated, so a file made by
// another writer in between is appended to) and the counted size restarts.
bool LogFile::writeLocked(std::string_view bytes) {
    bool created = false;
    int fd = ::open(logURL_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(logURL_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                    kFileMode);
        created = fd >= 0;
    }
    if (fd < 0) {
        return false;
    }
    const bool ok = platform::writeAll(fd, bytes);
    ::close(fd);
    if (!ok) {
        return false;
    }
    cachedBytes_ = (created ? 0 : cachedBytes_) + bytes.size();
    bytesLoaded_ = true;
    return true;
}

bool LogFile::append(std::string_view line, std::chrono::system_clock::time_point date) {
    std::lock_guard guard(lock_);
    if (!ensureDirectoryLocked()) {
        failLocked();
        return false;
    }
    ++writesSinceStat_;
    if (!bytesLoaded_ || writesSinceStat_ > 63 || cachedBytes_ >= LogFilePolicy::maxBytes) {
        cachedBytes_ = fileSize(logURL_);
        bytesLoaded_ = true;
        writesSinceStat_ = 0;
        if (cachedBytes_ >= LogFilePolicy::maxBytes && rotate(logURL_, LogFilePolicy::keep)) {
            cachedBytes_ = 0;
            const std::string event = NerevoLog::stampLine(
                date,
                LogEventFormatter::format(LogLevel::info, "nv.diag.log.rotate",
                                          {{"max_bytes", std::to_string(LogFilePolicy::maxBytes)},
                                           {"keep", std::to_string(LogFilePolicy::keep)}},
                                          rotationMessage()));
            if (!writeLocked(event)) {
                failLocked();
                return false;
            }
        }
    }
    if (!writeLocked(line)) {
        failLocked();
        return false;
    }
    return true;
}

bool LogFile::rotate(const fs::path& path, int keep) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) < LogFilePolicy::maxBytes) {
        return false;
    }
    const int k = keep < 1 ? 1 : keep;
    std::error_code ec;
    fs::remove(LogFilePolicy::rotatedPath(path, k), ec);
    for (int i = k - 1; i >= 1; --i) {
        const fs::path older = LogFilePolicy::rotatedPath(path, i);
        if (fs::exists(older, ec)) {
            fs::remove(LogFilePolicy::rotatedPath(path, i + 1), ec);
            fs::rename(older, LogFilePolicy::rotatedPath(path, i + 1), ec);
        }
    }
    fs::rename(path, LogFilePolicy::rotatedPath(path, 1), ec);
    return !ec;
}

bool LogFile::ensureExists(std::error_code& ec) {
    std::lock_guard guard(lock_);
    if (!platform::ensurePrivateDirectory(logURL_.parent_path(), ec)) {
        return false;
    }
    ensuredDirectory_ = true;
    const int fd = ::open(logURL_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
        ::close(fd);
        cachedBytes_ = 0;
        writesSinceStat_ = 0;
        bytesLoaded_ = true;
    } else if (errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    ec.clear();
    return true;
}

RecentProblemLog& RecentProblemLog::shared() {
    static auto* log = new RecentProblemLog(200); // never destroyed, like the shared file
    return *log;
}

void RecentProblemLog::append(std::string line) {
    if (line.empty()) {
        return;
    }
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
    if (lines_.size() > static_cast<std::size_t>(limit_)) {
        lines_.erase(lines_.begin(),
                     lines_.begin() + static_cast<std::ptrdiff_t>(lines_.size() - limit_));
    }
}

std::vector<std::string> RecentProblemLog::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

} // namespace nerevo
