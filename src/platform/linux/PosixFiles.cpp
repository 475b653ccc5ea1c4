#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::platform {
namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

void closeIfOpen(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

constexpr std::size_t kSuffixLength = 10;
constexpr std::string_view kSuffixCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string randomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::string suffix(kSuffixLength, '0');
    for (auto& c : suffix) {
        c = kSuffixCharacters[engine() % kSuffixCharacters.size()];
    }
    return suffix;
}

// The temporary files of a file are ".<name>.tmp-" and the random suffix.
std::string temporaryPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) {
        return false;
    }
    return name.substr(prefix.size()).find_first_not_of(kSuffixCharacters) ==
           std::string_view::npos;
}

// False when another open file holds the lock, and when the file system has no locks.
bool lockFile(int fd, bool wait) {
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary file when it is the user's regular file and no writer holds its lock.
bool removeIfAbandoned(const fs::path& temp) {
    struct stat named {};
    if (::lstat(temp.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
        return false;
    }
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && isSameFile(opened, named) && lockFile(fd, false)) {
        // The name may have been renamed over the target since it was opened: only a name that
        // still leads to the locked file goes.
        struct stat again {};
        if (::lstat(temp.c_str(), &again) == 0 && isSameFile(again, opened)) {
            removed = ::unlink(temp.c_str()) == 0;
        }
    }
    ::close(fd);
    return removed;
}

} // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::error_code& ec,
                         mode_t mode) {
    ec.clear();
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int fd = -1;
    fs::path temp;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = dir / (temporaryPrefix(path) + randomSuffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            ec = lastError();
            return false;
        }
        // Locked before a byte is written (where the file system has locks, and without them
        // nothing is ever removed). Until the lock is taken the file looks abandoned and may be
        // removed (its writer could have died right here): then start over with another.
        lockFile(fd, true);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ec = lastError();
            ::unlink(temp.c_str());
            ::close(fd);
            return false;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    // The creation mode is filtered by the umask; the file gets exactly the mode asked for.
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0 &&
                    ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ec = lastError();
        ::unlink(temp.c_str());
    }
    // Closing lets the lock go, so only after the rename. The bytes are on disk already.
    ::close(fd);
    if (!ok) {
        return false;
    }
    // The file is in place; a folder that cannot be flushed does not undo that.
    std::error_code ignored;
    syncDirectory(dir, ignored);
    return true;
}

std::size_t removeLeftoverTemporaries(const fs::path& path) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = temporaryPrefix(path);
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (isTemporaryName(it->path().filename().string(), prefix) &&
            removeIfAbandoned(it->path())) {
            ++removed;
        }
    }
    return removed;
}

std::optional<std::string> readFileLimited(const fs::path& path, std::size_t maxBytes,
                                           std::error_code& ec) {
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, ec);
    if (!file) {
        return std::nullopt;
    }
    if (file->size() > maxBytes) {
        ec = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    return file->read(maxBytes, ec);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const fs::path& path, std::error_code& ec,
                                               Links links) {
    return openAt(AT_FDCWD, path.c_str(), ec, links == Links::refuse ? O_NOFOLLOW : 0);
}

std::optional<ReadOnlyFile> ReadOnlyFile::openAt(int dirFd, const char* name, std::error_code& ec,
                                                 int extraFlags) {
    ec.clear();
    // Non-blocking, so that opening a pipe does not wait for a writer; it is refused below.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    if (fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ec = lastError();
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return std::nullopt;
    }
    return ReadOnlyFile(fd, static_cast<std::uintmax_t>(st.st_size));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , size_(other.size_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        closeIfOpen(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    closeIfOpen(fd_);
}

std::optional<std::string> ReadOnlyFile::read(std::size_t maxBytes, std::error_code& ec,
                                              std::size_t spareBytes) {
    ec.clear();
    // Read straight into the string: a file of the size it had when opened takes one read and
    // no copy. One byte past the limit tells a file that grew over it.
    const std::size_t expected =
        static_cast<std::size_t>(std::min<std::uintmax_t>(size_, maxBytes));
    std::string bytes;
    bytes.reserve(expected + 1 + spareBytes);
    bytes.resize(expected + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew while it was read; the limit holds for what is buffered.
            const std::size_t room = maxBytes - filled;
            bytes.resize(filled + (room < 65536 ? room + 1 : 65536));
        }
        const ssize_t n = ::read(fd_, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = lastError();
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        if (filled > maxBytes) {
            ec = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<OpenFolder> OpenFolder::open(const fs::path& path, std::error_code& ec) {
    ec.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    return OpenFolder(fd);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        closeIfOpen(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    closeIfOpen(fd_);
}

std::optional<ReadOnlyFile> OpenFolder::openFile(const std::string& name,
                                                 std::error_code& ec) const {
    if (name.empty() || name.find('/') != std::string::npos) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    return ReadOnlyFile::openAt(fd_, name.c_str(), ec);
}

bool syncDirectory(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) {
        ec = lastError();
    }
    ::close(fd);
    return ok;
}

bool replaceSymbolicLink(const fs::path& link, const fs::path& target, std::error_code& ec) {
    ec.clear();
    const fs::path dir = link.has_parent_path() ? link.parent_path() : fs::path(".");
    fs::path temp;
    bool made = false;
    for (int attempt = 0; attempt < 8 && !made; ++attempt) {
        temp = dir / ("." + link.filename().string() + ".tmp-" + randomSuffix());
        made = ::symlink(target.c_str(), temp.c_str()) == 0;
        if (!made && errno != EEXIST) {
            ec = lastError();
            return false;
        }
    }
    if (!made) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        ec = lastError();
        ::unlink(temp.c_str());
        return false;
    }
    return syncDirectory(dir, ec);
}

bool appendToFile(const fs::path& path, std::string_view bytes, std::error_code& ec, mode_t mode) {
    ec.clear();
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok) {
        ec = lastError();
    }
    ::close(fd);
    return ok;
}

std::optional<FileLock> FileLock::tryExclusive(const fs::path& path, std::error_code& ec,
                                               mode_t mode) {
    ec.clear();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        ec = lastError();
        return std::nullopt;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        ec = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                  : lastError();
        ::close(fd);
        return std::nullopt;
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_) {
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace nerevo::platform
