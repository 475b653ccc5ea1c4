#include "remote/ui/PairingCommandLine.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::PairingCommandLine {

namespace {

Refusal refuse(std::string reason) {
    return {"禾鸢：--remote-pair-manual 的配对码只能来自标准输入（-）或只有本用户能读写的文件"
            "（权限 0600），不能写在命令行上；这次不会自动配对。",
            std::move(reason)};
}

// Up to the cap and one byte more, so that an over-long source is seen; stops at a line break.
std::variant<std::string, Refusal> readLine(int fd, bool untilEnd) {
    std::string bytes;
    char c = 0;
    while (bytes.size() <= maxSourceBytes) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return refuse("read_failed");
        }
        if (n == 0 || (c == '\n' && !untilEnd)) {
            break;
        }
        bytes += c;
    }
    if (bytes.size() > maxSourceBytes) {
        return refuse("too_long");
    }
    if (const std::size_t end = bytes.find_first_of("\r\n"); end != std::string::npos) {
        bytes.erase(end);
    }
    return bytes;
}

std::variant<std::string, Refusal> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return refuse(errno == ELOOP ? "symbolic_link" : "not_a_file");
    }
    struct stat info {};
    std::variant<std::string, Refusal> result = refuse("not_a_file");
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = refuse("not_a_regular_file");
    } else if (info.st_uid != ::geteuid()) {
        result = refuse("not_owner");
    } else if ((info.st_mode & 077) != 0) {
        result = refuse("group_or_other_access");
    } else if (info.st_size > static_cast<off_t>(maxSourceBytes)) {
        result = refuse("too_long");
    } else {
        result = readLine(fd, true);
    }
    ::close(fd);
    return result;
}

} // namespace

Result read(const std::vector<std::string>& arguments, int standardInput) {
    const auto at = std::find(arguments.begin(), arguments.end(), option);
    if (at == arguments.end() || arguments.end() - at < 3) {
        return std::monostate{};
    }
    const std::string& address = *(at + 1);
    const std::string& source = *(at + 2);
    auto code = source == "-" ? readLine(standardInput, false) : readFile(source);
    if (auto* refusal = std::get_if<Refusal>(&code)) {
        return std::move(*refusal);
    }
    return Request{address, std::move(std::get<std::string>(code))};
}

} // namespace nerevo::PairingCommandLine
