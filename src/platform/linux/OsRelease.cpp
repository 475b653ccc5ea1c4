#include "platform/linux/OsRelease.h"

namespace nerevo::platform {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The shell-like value syntax the format allows: single quotes keep everything, double quotes
// and bare text take a backslash as an escape of the next character.
std::string unquoted(std::string_view raw) {
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                value.push_back(c);
            }
        } else if (c == '\\' && i + 1 < raw.size()) {
            value.push_back(raw[++i]);
        } else if (c == quote) {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else {
            value.push_back(c);
        }
    }
    return value;
}

} // namespace

std::optional<std::string> osReleaseValue(std::string_view file, std::string_view key) {
    std::optional<std::string> found;
    while (!file.empty()) {
        const auto end = file.find('\n');
        const std::string_view line = trimmed(file.substr(0, end));
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        const auto equals = line.find('=');
        if (line.starts_with('#') || equals == std::string_view::npos ||
            trimmed(line.substr(0, equals)) != key) {
            continue;
        }
        found = unquoted(trimmed(line.substr(equals + 1))); // a later assignment wins
    }
    return found;
}

std::string osReleaseName(std::string_view file) {
    if (auto pretty = osReleaseValue(file, "PRETTY_NAME"); pretty && !pretty->empty()) {
        return *pretty;
    }
    std::string name = osReleaseValue(file, "NAME").value_or("");
    if (name.empty()) {
        name = "Linux";
    }
    auto version = osReleaseValue(file, "VERSION");
    if (!version || version->empty()) {
        version = osReleaseValue(file, "VERSION_ID");
    }
    if (version && !version->empty()) {
        name += " " + *version;
    }
    return name;
}

} // namespace nerevo::platform
