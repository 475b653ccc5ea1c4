#include "core/LogLevel.h"

#include <algorithm>
#include <cctype>

namespace nerevo {

std::optional<LogLevel> logLevelFromRaw(std::uint8_t raw) {
    if (raw > static_cast<std::uint8_t>(LogLevel::fatal)) {
        return std::nullopt;
    }
    return static_cast<LogLevel>(raw);
}

char logLevelLetter(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
        return 'T';
    case LogLevel::debug:
        return 'D';
    case LogLevel::info:
        return 'I';
    case LogLevel::warn:
        return 'W';
    case LogLevel::error:
        return 'E';
    case LogLevel::fatal:
        return 'F';
    }
    return 'I';
}

std::optional<LogLevel> parseLogLevel(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "t" || lower == "trace")
        return LogLevel::trace;
    if (lower == "d" || lower == "debug")
        return LogLevel::debug;
    if (lower == "i" || lower == "info")
        return LogLevel::info;
    if (lower == "w" || lower == "warn" || lower == "warning")
        return LogLevel::warn;
    if (lower == "e" || lower == "error")
        return LogLevel::error;
    if (lower == "f" || lower == "fatal")
        return LogLevel::fatal;
    return std::nullopt;
}

} // namespace nerevo
