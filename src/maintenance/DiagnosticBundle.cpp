#include "maintenance/DiagnosticBundle.h"

#include "core/LogFile.h"
#include "core/LogSanitizer.h"
#include "core/SHA256Digest.h"
#include "maintenance/CalendarFields.h"
#include "platform/Files.h"
#include "platform/SystemErrorText.h"
#include "recognition/Utf16.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerevo {

namespace {

constexpr std::string_view kSettingsNote =
    "switches and numbers only; strings, arrays and objects are never exported";
constexpr std::string_view kUnreadableSettings =
    R"({"_error":"settings.json 读不出来，已省略全部内容"})";

std::string validUtf8(std::string_view bytes) {
    return utf16::toUtf8(utf16::fromUtf8(bytes));
}

// printf's "%g" of the C locale, whatever locale the process runs in.
std::string shortestOfSixDigits(double value) {
    std::array<char, 64> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Every character outside the safe set becomes "_", one for each user-perceived character, so
// that a key path never needs escaping.
std::string safeKeyPath(std::string_view path) {
    const std::u16string text = utf16::fromUtf8(path);
    utf16::Graphemes graphemes(text);
    std::string out;
    while (const auto cluster = graphemes.next()) {
        const auto c = utf16::singleScalar(*cluster);
        const bool kept =
            c && (utf16::isAsciiLetterOrDigit(*c) || *c == U'_' || *c == U'-' || *c == U'.');
        out.push_back(kept ? static_cast<char>(*c) : '_');
    }
    return out;
}

void flatten(const nlohmann::json& object, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& pairs) {
    // The object's members are kept sorted by key.
    for (const auto& [key, value] : object.items()) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        if (value.is_object()) {
            flatten(value, path, pairs);
        } else if (value.is_boolean()) {
            pairs.emplace_back(path, value.get<bool>() ? "true" : "false");
        } else if (value.is_number()) {
            const double number = value.get<double>();
            // A bare "inf" would not be JSON; no stored setting holds one.
            if (std::isfinite(number)) {
                pairs.emplace_back(path, shortestOfSixDigits(number));
            }
        }
    }
}

std::string fileErrorText(const std::error_code& error) {
    switch (static_cast<std::errc>(error.value())) {
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
        return "没有权限写入所选的位置。";
    case std::errc::read_only_file_system:
        return "所选的位置是只读的。";
    case std::errc::no_space_on_device:
        return "磁盘空间不足。";
    case std::errc::no_such_file_or_directory:
    case std::errc::not_a_directory:
        return "所选的文件夹不存在。";
    case std::errc::is_a_directory:
        return "所选的位置是一个文件夹。";
    case std::errc::filename_too_long:
        return "文件名太长。";
    default:
        return "写入文件失败：" + platform::systemErrorPhrase(error) + "。";
    }
}

} // namespace

std::string describe(const DiagnosticExportError& error) {
    if (const auto* zip = std::get_if<ZipWriterError>(&error.cause)) {
        return describe(*zip);
    }
    return fileErrorText(std::get<std::error_code>(error.cause));
}

std::optional<DiagnosticExportError>
DiagnosticBundle::write(const DiagnosticBundleInput& input,
                        const std::filesystem::path& destination) {
    auto archive = ZipWriter::archive(entries(input), input.exportedAt, input.timeZone);
    if (const auto* error = std::get_if<ZipWriterError>(&archive)) {
        return DiagnosticExportError{*error};
    }
    std::error_code ec;
    if (!platform::writeFileAtomically(destination, std::get<std::string>(archive), ec)) {
        return DiagnosticExportError{ec};
    }
    return std::nullopt;
}

std::vector<ZipEntry> DiagnosticBundle::entries(const DiagnosticBundleInput& input) {
    const auto& terms = input.redactionTerms;
    std::vector<ZipEntry> files;

    std::string report;
    for (const auto& line : input.reportLines) {
        report += line.empty() ? line : redact(line, terms);
        report += '\n';
    }
    files.push_back({std::string(reportFileName), std::move(report)});

    const std::string tail = readTail(input.logPath);
    files.push_back({std::string(currentLogFileName),
                     tail.empty() ? std::string(unreadableLogText) : redact(tail, terms)});

    std::string older;
    for (int index = LogFilePolicy::keep; index >= 1 && !input.logPath.empty(); --index) {
        const auto path = LogFilePolicy::rotatedPath(input.logPath, index);
        const std::string rotated = readTail(path);
        if (rotated.empty()) {
            continue;
        }
        older += "----- " + path.filename().string() + "（较早）-----\n";
        older += rotated;
        if (rotated.back() != '\n') {
            older += '\n';
        }
    }
    if (!older.empty()) {
        files.push_back({std::string(olderLogsFileName), redact(older, terms)});
    }

    std::string problems;
    for (const auto& line : input.problemLines) {
        if (line.empty()) {
            continue;
        }
        problems += redact(line, terms);
        if (problems.back() != '\n') {
            problems += '\n';
        }
    }
    if (!problems.empty()) {
        files.push_back({std::string(problemsFileName), std::move(problems)});
    }

    if (input.settingsJSON) {
        files.push_back({std::string(settingsFileName), settingsDigest(*input.settingsJSON)});
    }

    std::string list = manifest(input, files);
    files.push_back({std::string(manifestFileName), std::move(list)});
    return files;
}

std::string DiagnosticBundle::redact(std::string_view text, const std::vector<std::string>& terms) {
    if (text.empty()) {
        return {};
    }
    return LogSanitizer::redactTerms(terms, LogSanitizer::redactReport(text));
}

std::string DiagnosticBundle::readTail(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    // Non-blocking, so that a pipe in the log's place cannot hang the export.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        return {};
    }
    struct stat status {};
    off_t start = 0;
    if (::fstat(file.get(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return {};
        }
        if (status.st_size > static_cast<off_t>(maxTailBytes)) {
            start = status.st_size - static_cast<off_t>(maxTailBytes);
        }
    }
    // The log may grow while it is read; what it appends after the size was taken can wait for
    // the next export, the read stays within the limit.
    std::string bytes(maxTailBytes, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::pread(file.get(), bytes.data() + filled, bytes.size() - filled,
                                  start + static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {};
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    if (start != 0) {
        if (const auto lineFeed = bytes.find('\n'); lineFeed != std::string::npos) {
            bytes.erase(0, lineFeed + 1);
        }
    }
    return validUtf8(bytes);
}

std::string DiagnosticBundle::settingsDigest(std::string_view settingsJSON) {
    const auto document = nlohmann::json::parse(settingsJSON, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::string(kUnreadableSettings);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    flatten(document, "", pairs);
    std::string out = "{\n  \"_note\": " + jsonString(kSettingsNote);
    for (const auto& [path, value] : pairs) {
        out += ",\n  \"" + safeKeyPath(path) + "\": " + value;
    }
    out += "\n}\n";
    return out;
}

std::string DiagnosticBundle::manifest(const DiagnosticBundleInput& input,
                                       const std::vector<ZipEntry>& files) {
    const auto member = [](std::string_view key, std::string_view value) {
        return "\"" + std::string(key) + "\": " + std::string(value);
    };
    const auto text = [&](std::string_view key, std::string_view value) {
        return member(key, jsonString(value));
    };
    std::string out = "{\n";
    out += "  " + text("format", formatVersion) + ",\n";
    out += "  " + text("exported_at", isoTimestamp(input.exportedAt, input.timeZone)) + ",\n";
    out += "  \"app\": {\n";
    out += "    " + text("version", input.appVersion) + ",\n";
    out += "    " + text("build", input.appBuild) + ",\n";
    out += "    " + text("channel", input.channel) + "\n";
    out += "  },\n";
    out += "  \"system\": {\n";
    out += "    " + text("os", input.os) + ",\n";
    out += "    " + text("arch", input.arch) + ",\n";
    out += "    " + text("dpi_awareness", input.dpiAwareness) + ",\n";
    out += "    " + member("dpi_percent", std::to_string(input.dpiPercent)) + "\n";
    out += "  },\n";
    out += "  \"files\": [\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out += "    {" + text("name", files[i].name) + ", " +
               member("bytes", std::to_string(files[i].data.size())) + ", " +
               text("sha256", sha256Hex(files[i].data)) + "}";
        out += i + 1 < files.size() ? ",\n" : "\n";
    }
    out += "  ]\n";
    out += "}\n";
    return out;
}

std::string DiagnosticBundle::jsonString(std::string_view text) {
    const std::string valid = validUtf8(text);
    std::string out = "\"";
    for (const char c : valid) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string DiagnosticBundle::sha256Hex(std::string_view bytes) {
    return SHA256Digest::hexOf(bytes);
}

std::string DiagnosticBundle::isoTimestamp(std::chrono::system_clock::time_point date,
                                           std::string_view timeZone) {
    auto fields = calendarFields(date, timeZone);
    if (!fields) {
        fields = calendarFields(date, "UTC");
    }
    const CalendarFields f = fields.value_or(CalendarFields{});
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.millisecond);
    std::string out = stamp;
    if (f.utcOffsetSeconds == 0) {
        return out + "Z";
    }
    const int offset = std::abs(f.utcOffsetSeconds);
    std::snprintf(stamp, sizeof stamp, "%c%02d:%02d", f.utcOffsetSeconds < 0 ? '-' : '+',
                  offset / 3600, offset / 60 % 60);
    out += stamp;
    // Old local mean times are offsets with seconds; they are written rather than rounded.
    if (offset % 60 != 0) {
        std::snprintf(stamp, sizeof stamp, ":%02d", offset % 60);
        out += stamp;
    }
    return out;
}

std::string DiagnosticBundle::excludedAppsSummary(std::size_t count) {
    if (count == 0) {
        return "例外程序：无";
    }
    return "例外程序：" + std::to_string(count) + " 个（名称与 bundleID 不导出）";
}

std::string DiagnosticBundle::silencedAppsSummary(std::size_t count) {
    if (count == 0) {
        return "自动静音（7 天）：无";
    }
    return "自动静音（7 天）：" + std::to_string(count) + " 个（bundleID 不导出）";
}

} // namespace nerevo
