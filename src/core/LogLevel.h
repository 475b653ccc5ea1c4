#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerevo {

enum class LogLevel : std::uint8_t {
    trace = 0,
    debug = 1,
    info = 2,
    warn = 3,
    error = 4,
    fatal = 5
};

inline constexpr LogLevel kAllLogLevels[] = {LogLevel::trace, LogLevel::debug, LogLevel::info,
                                             LogLevel::warn,  LogLevel::error, LogLevel::fatal};

std::optional<LogLevel> logLevelFromRaw(std::uint8_t raw);
// "T", "D", "I", "W", "E" or "F".
char logLevelLetter(LogLevel level);
// Accepts the short and long names in any case ("w", "WARNING"); surrounding spaces are kept.
std::optional<LogLevel> parseLogLevel(std::string_view text);

using LogField = std::pair<std::string, std::string>;
using LogFields = std::vector<LogField>;

// One event as a value, for components that hand their events to a callback.
struct LogRecord {
    LogLevel level = LogLevel::info;
    std::string event;
    LogFields fields;
    std::optional<std::string> message;
};

} // namespace nerevo
