#pragma once

#include "core/LogFile.h"
#include "core/LogLevel.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace nerevo {
namespace platform {
class Clock;
}

// Where one log call goes; the shared log uses the process's minimum level, the shared file,
// the shared recent-problem list and the system clock.
struct LogSink {
    LogLevel minimum;
    LogFile* file;
    RecentProblemLog* problems;
    const platform::Clock* clock;
};

class NerevoLog {
public:
    // Writes one event. Never fails towards the caller: a line that cannot be written is lost.
    //
    // Selected, copied or recognised text of the user never goes into a field or the message:
    // log its length (or a count) instead. The log file is kept as written and only masked on
    // export, so whatever is passed here lands on disk as it is.
    static void event(LogLevel level, std::string_view event, const LogFields& fields = {},
                      std::string_view message = {}, LogFile& file = sharedFile());
    static void write(const LogRecord& record, LogFile& file = sharedFile());
    // The log call with every collaborator named.
    static void emit(const LogSink& sink, LogLevel level, std::string_view event,
                     const LogFields& fields, std::string_view message);

    // From the process arguments, once: "--log-level LEVEL" or "--log-level=LEVEL", else info.
    static LogLevel minimumLevel();
    static LogLevel minimumLevelFromArguments(const std::vector<std::string>& arguments);

    static LogFile& sharedFile();
    static std::filesystem::path logDirectoryURL();
    static std::filesystem::path logFileURL();
    static std::vector<std::string> recentProblemLines();
    // Creates the folder and an empty "log.txt" when missing; returns the file's path.
    static std::optional<std::filesystem::path> ensureLogFile(std::error_code& ec);

    // "yyyy-MM-dd HH:mm:ss.SSS" in local time, two spaces, the body and a line feed.
    static std::string stampLine(std::chrono::system_clock::time_point date, std::string_view body);
};

} // namespace nerevo
