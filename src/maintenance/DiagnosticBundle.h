#pragma once

#include "maintenance/ZipWriter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace nerevo {

// Everything one diagnostics export packs; Diagnostics fills it.
struct DiagnosticBundleInput {
    std::string appVersion = "?";
    std::string appBuild = "?";
    std::string channel = "stable"; // "stable" or "beta"
    std::string os = "?";           // the system's name and version
    std::string arch = "?";         // the processor architecture
    std::string dpiAwareness = "n/a";
    std::int64_t dpiPercent = 100; // the main screen's scale
    std::chrono::system_clock::time_point exportedAt = std::chrono::system_clock::now();
    // The IANA zone the export date is written in (the manifest, the zip's stamps); empty: the
    // zone of this process.
    std::string timeZone;
    std::filesystem::path logPath; // the current log file
    std::vector<std::string> reportLines;
    // Words hidden in every text file: the user's excluded and silenced applications.
    std::vector<std::string> redactionTerms;
    std::optional<std::string> settingsJSON; // the settings record as stored
    std::vector<std::string> problemLines;   // the log's recent problems
};

// Why an export wrote nothing.
struct DiagnosticExportError {
    std::variant<ZipWriterError, std::error_code> cause;

    bool operator==(const DiagnosticExportError&) const = default;
};

// The text of the export's failure alert.
std::string describe(const DiagnosticExportError& error);

// The diagnostics zip, meant to be mailed to support: a report, redacted log tails, the recent
// problems, the settings reduced to switches and numbers, and a manifest with the size and
// SHA-256 of every file. It never holds selected text, the names or identifiers of the user's
// excluded applications, or any text-valued setting.
struct DiagnosticBundle {
    static constexpr std::string_view formatVersion = "nerevo-diagnostics/2";
    static constexpr std::size_t maxTailBytes = 32768;

    // The files in their order inside the zip.
    static constexpr std::string_view reportFileName = "诊断报告.txt";
    static constexpr std::string_view currentLogFileName = "日志尾部-已隐去选中的文字.txt";
    static constexpr std::string_view olderLogsFileName = "日志尾部-更早.txt";
    static constexpr std::string_view problemsFileName = "errors.txt";
    static constexpr std::string_view settingsFileName = "settings.diff.json";
    static constexpr std::string_view manifestFileName = "manifest.json";

    static constexpr std::string_view privacyNote =
        "本包不含选中的文字原文，也不含例外程序名称与 bundleID；除此之外不含跳转以外的时间线。";
    static constexpr std::string_view unreadableLogText = "（读不到日志文件）";

    // Builds the zip in memory and writes it atomically: on failure nothing is left at the
    // destination (an older file there stays as it was).
    static std::optional<DiagnosticExportError> write(const DiagnosticBundleInput& input,
                                                      const std::filesystem::path& destination);
    static std::vector<ZipEntry> entries(const DiagnosticBundleInput& input);

    // The log's export masking, then the terms; an empty text stays empty.
    static std::string redact(std::string_view text, const std::vector<std::string>& terms);
    // The last maxTailBytes of a regular file, from its first whole line on, with invalid UTF-8
    // replaced; empty when the file cannot be read.
    static std::string readTail(const std::filesystem::path& path);
    // The settings' switches and numbers, flattened to sorted "a.b" paths.
    static std::string settingsDigest(std::string_view settingsJSON);
    static std::string manifest(const DiagnosticBundleInput& input,
                                const std::vector<ZipEntry>& files);
    // A JSON string literal; invalid UTF-8 becomes U+FFFD, so the result is always valid JSON.
    static std::string jsonString(std::string_view text);
    static std::string sha256Hex(std::string_view bytes);
    // "2026-12-25T20:52:54.123+08:00", "…Z" at a zero offset; an unknown zone writes UTC.
    static std::string isoTimestamp(std::chrono::system_clock::time_point date,
                                    std::string_view timeZone = {});
    static std::string excludedAppsSummary(std::size_t count);
    static std::string silencedAppsSummary(std::size_t count);
};

} // namespace nerevo
