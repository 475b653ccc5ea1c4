#include "core/NerevoLog.h"

#include "core/LogEventFormatter.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace nerevo {
namespace fs = std::filesystem;

namespace {

// One lock for every use of the timestamp formatter; the time zone is fixed when it is made.
// Never destroyed, like the shared file: a thread may still log while the process ends.
std::mutex& formatterLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void ensureTimeZoneLoaded() {
    static std::once_flag once;
    std::call_once(once, [] { ::tzset(); });
}

} // namespace

std::string NerevoLog::stampLine(std::chrono::system_clock::time_point date,
                                 std::string_view body) {
    ensureTimeZoneLoaded();
    using namespace std::chrono;
    const auto millisSinceEpoch = duration_cast<milliseconds>(date.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(millisSinceEpoch / 1000);
    auto millis = static_cast<int>(millisSinceEpoch % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    char stamp[40];
    {
        std::lock_guard guard(formatterLock());
        std::tm local{};
        ::localtime_r(&seconds, &local);
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, millis);
    }
    std::string line(stamp);
    line.reserve(line.size() + 3 + body.size());
    line += "  ";
    line += body;
    line += '\n';
    return line;
}

void NerevoLog::emit(const LogSink& sink, LogLevel level, std::string_view event,
                     const LogFields& fields, std::string_view message) {
    if (level < sink.minimum) {
        return;
    }
    const std::string body = LogEventFormatter::format(level, event, fields, message);
    const auto date = sink.clock->now();
    std::string line = stampLine(date, body);
    if (level >= LogLevel::warn && sink.problems) {
        sink.problems->append(line);
    }
    if (sink.file) {
        sink.file->append(line, date);
    }
}

void NerevoLog::event(LogLevel level, std::string_view event, const LogFields& fields,
                      std::string_view message, LogFile& file) {
    emit(LogSink{minimumLevel(), &file, &RecentProblemLog::shared(), &platform::systemClock()},
         level, event, fields, message);
}

void NerevoLog::write(const LogRecord& record, LogFile& file) {
    event(record.level, record.event, record.fields, record.message.value_or(std::string()), file);
}

LogLevel NerevoLog::minimumLevelFromArguments(const std::vector<std::string>& arguments) {
    constexpr std::string_view option = "--log-level";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::optional<std::string_view> text;
        if (argument == option) {
            if (i + 1 >= arguments.size()) {
                return LogLevel::info;
            }
            text = arguments[i + 1];
        } else if (argument.starts_with("--log-level=")) {
            text = argument.substr(option.size() + 1);
        }
        if (text) {
            return parseLogLevel(*text).value_or(LogLevel::info);
        }
    }
    return LogLevel::info;
}

LogLevel NerevoLog::minimumLevel() {
    static const LogLevel level = minimumLevelFromArguments(platform::processArguments());
    return level;
}

fs::path NerevoLog::logDirectoryURL() {
    static const fs::path dir = platform::processPaths().dataDir;
    return dir;
}

fs::path NerevoLog::logFileURL() {
    static const fs::path file = logDirectoryURL() / "log.txt";
    return file;
}

// Created once and never destroyed: exit handlers and threads still running as the process
// ends log through it too.
LogFile& NerevoLog::sharedFile() {
    static auto* file = new LogFile(logFileURL());
    return *file;
}

std::vector<std::string> NerevoLog::recentProblemLines() {
    return RecentProblemLog::shared().lines();
}

std::optional<fs::path> NerevoLog::ensureLogFile(std::error_code& ec) {
    if (!sharedFile().ensureExists(ec)) {
        return std::nullopt;
    }
    return logFileURL();
}

} // namespace nerevo
