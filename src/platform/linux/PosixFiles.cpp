#include "platform/Files.h"

#include <cerrno>
#include <random>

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

std::string randomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(10, '0');
    for (auto& c : suffix) {
        c = digits[engine() % (sizeof(digits) - 1)];
    }
    return suffix;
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
        temp = dir / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) {
            ec = lastError();
            return false;
        }
    }
    if (fd < 0) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    // The creation mode is filtered by the umask; the file gets exactly the mode asked for.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) {
        ec = lastError();
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        ec = lastError();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        ec = lastError();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<std::string> readFileLimited(const fs::path& path, std::size_t maxBytes,
                                           std::error_code& ec) {
    ec.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        ec = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = lastError();
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read; the limit holds for what is buffered.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            ec = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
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
