#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nerevo {

struct LogFilePolicy {
    static constexpr std::uint64_t maxBytes = 524288;
    static constexpr int keep = 2;
    // "log.txt" with index 1 is "log.1.txt"; an index below 1 leaves the path as it is.
    static std::filesystem::path rotatedPath(const std::filesystem::path& path, int index);
};

enum class LogFileError { openFailed };
std::string describe(LogFileError error);

// One append-only log file, rotated when it reaches LogFilePolicy::maxBytes. The folder is
// made owner-only and the files 0600; no path ever truncates an existing file.
class LogFile {
public:
    explicit LogFile(std::filesystem::path logURL)
        : logURL_(std::move(logURL)) {}
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::filesystem::path& logURL() const { return logURL_; }

    // Appends one stamped line (line feed included); the date stamps a rotation event.
    bool append(std::string_view line, std::chrono::system_clock::time_point date);
    // Moves the file aside when it has reached the limit, keeping `keep` older files.
    static bool rotate(const std::filesystem::path& path, int keep);
    // Makes sure the folder and the file exist, without touching an existing file.
    bool ensureExists(std::error_code& ec);

private:
    bool ensureDirectoryLocked();
    bool writeLocked(std::string_view bytes);
    void failLocked();

    const std::filesystem::path logURL_;
    std::mutex lock_;
    bool ensuredDirectory_ = false;
    std::uint64_t cachedBytes_ = 0;
    int writesSinceStat_ = 0;
    bool bytesLoaded_ = false;
};

// The latest problem lines (warn and above) of this run, oldest first.
class RecentProblemLog {
public:
    explicit RecentProblemLog(int limit)
        : limit_(limit < 1 ? 1 : limit) {}
    static RecentProblemLog& shared();

    void append(std::string line);
    std::vector<std::string> lines() const;

private:
    const int limit_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace nerevo
