#include "platform/linux/DesktopExec.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace nerevo::platform {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Quoting undone; none for an open quote.
std::optional<std::vector<std::string>> splitArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    std::size_t i = 0;
    while (i < exec.size()) {
        const char c = exec[i];
        if (isBlank(c)) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            for (++i;; ++i) {
                if (i >= exec.size()) {
                    return std::nullopt;
                }
                if (exec[i] == '"') {
                    break;
                }
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                current += exec[i];
            }
            ++i;
        } else if (c == '\'') {
            const std::size_t end = exec.find('\'', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            current.append(exec.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\' && i + 1 < exec.size()) {
            current += exec[i + 1];
            i += 2;
        } else {
            current += c;
            ++i;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

bool isDeprecatedCode(char code) {
    return std::string_view("dDnNvm").find(code) != std::string_view::npos;
}

bool isAddressCode(char code) {
    return code == 'f' || code == 'F' || code == 'u' || code == 'U';
}

} // namespace

std::optional<std::vector<std::string>> execArguments(const DesktopEntry& entry,
                                                      const std::vector<std::string>& addresses) {
    const auto split = splitArguments(entry.exec);
    if (!split) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    bool addressesTaken = false;
    for (const std::string& argument : *split) {
        // An argument that is nothing but one code may become several arguments, or none.
        if (argument.size() == 2 && argument[0] == '%') {
            const char code = argument[1];
            if (isAddressCode(code)) {
                addressesTaken = true;
                const bool all = code == 'F' || code == 'U';
                for (std::size_t k = 0; k < addresses.size() && (all || k == 0); ++k) {
                    result.push_back(addresses[k]);
                }
                continue;
            }
            if (code == 'i') {
                if (!entry.icon.empty()) {
                    result.push_back("--icon");
                    result.push_back(entry.icon);
                }
                continue;
            }
            if (isDeprecatedCode(code)) {
                continue;
            }
        }
        std::string expanded;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%') {
                expanded += argument[i];
                continue;
            }
            if (++i == argument.size()) {
                return std::nullopt;
            }
            const char code = argument[i];
            if (code == '%') {
                expanded += '%';
            } else if (isAddressCode(code)) {
                addressesTaken = true;
                if (!addresses.empty()) {
                    expanded += addresses.front();
                }
            } else if (code == 'c') {
                expanded += entry.shownName();
            } else if (code == 'k') {
                expanded += entry.file.string();
            } else if (code != 'i' && !isDeprecatedCode(code)) {
                return std::nullopt;
            }
        }
        result.push_back(std::move(expanded));
    }
    if (!addressesTaken) {
        result.insert(result.end(), addresses.begin(), addresses.end());
    }
    if (result.empty() || result.front().empty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> execProgram(std::string_view exec) {
    auto split = splitArguments(exec);
    if (!split || split->empty() || split->front().empty()) {
        return std::nullopt;
    }
    return std::move(split->front());
}

std::optional<fs::path> findExecutable(std::string_view program) {
    auto runnable = [](const fs::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(file.c_str(), X_OK) == 0;
    };
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.front() == '/') {
        return runnable(fs::path(program)) ? std::optional(fs::path(program)) : std::nullopt;
    }
    if (program.find('/') != std::string_view::npos) {
        return std::nullopt; // relative to nothing in particular
    }
    const char* path = std::getenv("PATH");
    std::string_view list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            const fs::path candidate = fs::path(folder) / program;
            if (runnable(candidate)) {
                return candidate;
            }
        }
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return std::nullopt;
}

} // namespace nerevo::platform
