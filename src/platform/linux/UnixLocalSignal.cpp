#include "platform/LocalSignal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMilliseconds = 1000;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A socket address for a path of any length: the folder is held open and named through
// /proc/self/fd, which keeps the address short. The descriptor lives as long as the object.
class SocketAddress {
public:
    SocketAddress(const fs::path& path, std::error_code& ec)
        : name_(path.filename().string()) {
        folder_ = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            ec = lastError();
            return;
        }
        const std::string text = "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
        if (text.size() >= sizeof address_.sun_path) {
            ec = std::make_error_code(std::errc::filename_too_long);
            return;
        }
        address_.sun_family = AF_UNIX;
        std::memcpy(address_.sun_path, text.c_str(), text.size() + 1);
        ok_ = true;
    }
    ~SocketAddress() {
        if (folder_ >= 0) {
            ::close(folder_);
        }
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool ok() const { return ok_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int folder_ = -1;
    sockaddr_un address_{};
    bool ok_ = false;
};

// Waits until the descriptor is ready for the events or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

class UnixLocalSignalListener final : public LocalSignalListener {
public:
    UnixLocalSignalListener(std::unique_ptr<SocketAddress> address, int socket, ino_t inode,
                            std::string message, MainQueue& main, Task onSignal)
        : address_(std::move(address))
        , socket_(socket)
        , inode_(inode)
        , message_(std::move(message))
        , main_(main)
        , onSignal_(std::make_shared<Task>(std::move(onSignal)))
        , wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        thread_ = std::thread([this] { run(); });
    }

    ~UnixLocalSignalListener() override {
        stopping_ = true;
        const std::uint64_t one = 1;
        // Without the wake-up descriptor the thread sees the flag within its poll interval.
        [[maybe_unused]] const ssize_t woken = wake_ >= 0 ? ::write(wake_, &one, sizeof one) : 0;
        thread_.join();
        ::close(socket_);
        if (wake_ >= 0) {
            ::close(wake_);
        }
        // Only our own socket: a later listener may have replaced it already.
        struct stat st {};
        if (::fstatat(address_->folder(), address_->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            S_ISSOCK(st.st_mode) && st.st_ino == inode_) {
            ::unlinkat(address_->folder(), address_->name().c_str(), 0);
        }
    }

private:
    void run() {
        while (!stopping_) {
            pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
            // With the wake-up descriptor it sleeps until a signal or the end comes.
            const int n = wake_ >= 0 ? ::poll(fds, 2, -1) : ::poll(fds, 1, 250);
            if (n <= 0 || stopping_) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    serve(connection);
                    ::close(connection);
                }
            }
        }
    }

    void serve(int connection) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            return;
        }
        std::string received;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
        char chunk[maxMessageBytes + 1];
        while (received.size() <= maxMessageBytes && waitFor(connection, POLLIN, deadline)) {
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            received.append(chunk, std::size_t(n));
        }
        if (received != message_) {
            return;
        }
        const char ack = '\n';
        ::send(connection, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        main_.async([onSignal = onSignal_] { (*onSignal)(); });
    }

    std::unique_ptr<SocketAddress> address_;
    const int socket_;
    const ino_t inode_;
    const std::string message_;
    MainQueue& main_;
    const std::shared_ptr<Task> onSignal_;
    const int wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<LocalSignalListener> LocalSignalListener::listen(const fs::path& path,
                                                                 std::string message,
                                                                 MainQueue& main, Task onSignal,
                                                                 std::error_code& ec) {
    ec.clear();
    if (message.empty() || message.size() > maxMessageBytes) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    auto address = std::make_unique<SocketAddress>(path, ec);
    if (!address->ok()) {
        return nullptr;
    }
    struct stat st {};
    if (::fstatat(address->folder(), address->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            ec = std::make_error_code(std::errc::file_exists);
            return nullptr;
        }
        ::unlinkat(address->folder(), address->name().c_str(), 0);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ec = lastError();
        return nullptr;
    }
    // The socket is made with the umask's mode; the private folder keeps others out until it is
    // made owner-only.
    if (::bind(fd, address->get(), address->size()) != 0 ||
        ::fchmodat(address->folder(), address->name().c_str(), 0600, 0) != 0 ||
        ::listen(fd, 8) != 0) {
        ec = lastError();
        ::close(fd);
        return nullptr;
    }
    if (::fstatat(address->folder(), address->name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ec = lastError();
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<UnixLocalSignalListener>(std::move(address), fd, st.st_ino,
                                                     std::move(message), main, std::move(onSignal));
}

bool sendLocalSignal(const fs::path& path, std::string_view message, std::error_code& ec) {
    ec.clear();
    SocketAddress address(path, ec);
    if (!address.ok()) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ec = lastError();
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    bool delivered = false;
    if (::connect(fd, address.get(), address.size()) != 0) {
        ec = lastError();
    } else if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
               ssize_t(message.size())) {
        ec = lastError();
    } else {
        ::shutdown(fd, SHUT_WR);
        // The listener answers once it has taken the message.
        char ack = 0;
        while (waitFor(fd, POLLIN, deadline)) {
            const ssize_t n = ::recv(fd, &ack, 1, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            delivered = n == 1;
            break;
        }
        if (!delivered) {
            ec = std::make_error_code(std::errc::timed_out);
        }
    }
    ::close(fd);
    return delivered;
}

} // namespace nerevo::platform
