#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::platform {
namespace fs = std::filesystem;

namespace {

// A folder of this account's own under the temporary folder, which every user shares.
fs::path ownTemporaryFolder() {
    return fs::temp_directory_path() / ("nerevo-" + std::to_string(::geteuid()));
}

// HOME, else the account's home folder from the user database.
fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/') {
        return found->pw_dir;
    }
    return ownTemporaryFolder();
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdgBase(const char* variable, const fs::path& fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return value;
    }
    return fallback;
}

} // namespace

namespace {

// The base folder, then each absolute folder of the list variable (or of its default).
std::vector<fs::path> xdgFolders(fs::path first, const char* listVariable,
                                 std::string_view defaults) {
    std::vector<fs::path> folders{std::move(first)};
    const char* dirs = std::getenv(listVariable);
    std::string_view list = dirs && *dirs ? dirs : defaults;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            folders.emplace_back(folder);
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

} // namespace

std::vector<fs::path> xdgDataFolders() {
    return xdgFolders(xdgBase("XDG_DATA_HOME", homeFolder() / ".local/share"), "XDG_DATA_DIRS",
                      "/usr/local/share:/usr/share");
}

std::vector<fs::path> xdgConfigFolders() {
    return xdgFolders(xdgBase("XDG_CONFIG_HOME", homeFolder() / ".config"), "XDG_CONFIG_DIRS",
                      "/etc/xdg");
}

AppPaths AppPaths::fromEnvironment() {
    const fs::path home = homeFolder();
    AppPaths paths;
    paths.dataDir = xdgBase("XDG_DATA_HOME", home / ".local/share") / "Nerevo";
    paths.configDir = xdgBase("XDG_CONFIG_HOME", home / ".config") / "Nerevo";
    paths.stateDir = xdgBase("XDG_STATE_HOME", home / ".local/state") / "Nerevo";
    paths.runtimeDir = xdgBase("XDG_RUNTIME_DIR", ownTemporaryFolder()) / "Nerevo";
    return paths;
}

AppPaths AppPaths::under(const fs::path& root) {
    return AppPaths{root / "data" / "Nerevo", root / "config" / "Nerevo", root / "state" / "Nerevo",
                    root / "runtime" / "Nerevo"};
}

const AppPaths& processPaths() {
    static const AppPaths paths = AppPaths::fromEnvironment();
    return paths;
}

bool ensurePrivateDirectory(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    if (dir.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    fs::path current;
    for (const auto& part : dir.lexically_normal()) {
        if (part.empty()) {
            continue;
        }
        current /= part;
        if (::mkdir(current.c_str(), 0700) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && st.st_uid == ::geteuid()) {
        ::chmod(dir.c_str(), 0700);
    }
    return true;
}

const std::vector<std::string>& processArguments() {
    static const std::vector<std::string> arguments = [] {
        std::vector<std::string> result;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        std::string::size_type start = 0;
        while (start < all.size()) {
            const auto end = all.find('\0', start);
            result.push_back(all.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return result;
    }();
    return arguments;
}

const fs::path& executablePath() {
    static const fs::path path = [] {
        std::error_code ec;
        fs::path resolved = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::path() : resolved;
    }();
    return path;
}

} // namespace nerevo::platform
