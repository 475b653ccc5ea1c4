#pragma once

#include "appsettings/AppSettings.h"
#include "core/UsageStats.h"
#include "maintenance/DiagnosticBundle.h"
#include "platform/MachineInfo.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerevo {

// The application's own facts.
struct DiagnosticAppFacts {
    std::string version = "?"; // the short version users see; empty counts as unknown
    std::string build = "?";   // the build number; empty counts as unknown
    // The update feed address the build was configured with; it names the channel.
    std::optional<std::string> updateFeed;
};

// The permissions the capture services depend on.
struct DiagnosticPermissionFacts {
    bool accessibilityTrusted = false;
    bool screenCapturePreflight = false;      // the system's check, which never prompts
    bool screenCaptureProbeSucceeded = false; // a screen capture has worked in this run
};

// The recognition service's lexicon, read after RecognitionService::ensureLoaded.
struct DiagnosticLexiconFacts {
    std::string version;
    std::int64_t entryCount = 0;
    std::optional<std::string> loadProblem; // why no lexicon could be loaded
    double loadMilliseconds = 0;
    std::string lexiconPath; // empty when nothing is loaded
};

// What an export reads of the application's services at the moment of the export, besides
// the settings and the lists the export is given. The app shell fills it; currentEnvironment
// fills the parts the core services can tell.
struct DiagnosticEnvironment {
    DiagnosticAppFacts app;
    platform::OperatingSystem system;
    std::optional<double> screenScale; // the main screen's device pixel ratio; none: no screen
    DiagnosticPermissionFacts permissions;
    DiagnosticLexiconFacts lexicon;
    UsageDay today;
    UsageStats::WeekSummary week;
    std::filesystem::path logPath;         // the current log file
    std::vector<std::string> problemLines; // the log's recent problems
    std::string timeZone;                  // an IANA zone; empty: the zone of this process
};

// The diagnostics export: its entry point and the report a support person reads first.
struct Diagnostics {
    // Auto-silenced applications as (application id, date silenced).
    using SilencedApps = std::vector<std::pair<std::string, std::chrono::system_clock::time_point>>;

    // Writes the zip to the destination; on failure nothing is written.
    static std::optional<DiagnosticExportError>
    export_(const AppSettings& settings, std::int64_t historyCount,
            const std::optional<std::string>& staleAuthorizationHint,
            const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
            const std::filesystem::path& destination, std::chrono::system_clock::time_point date);

    static DiagnosticBundleInput
    bundleInput(const AppSettings& settings, std::int64_t historyCount,
                const std::optional<std::string>& staleAuthorizationHint,
                const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
                std::chrono::system_clock::time_point date);

    // The report, one element a line: a value holding line breaks continues on further lines.
    static std::vector<std::string>
    reportLines(const AppSettings& settings, std::int64_t historyCount,
                const std::optional<std::string>& staleAuthorizationHint,
                const SilencedApps& silencedApps, const DiagnosticEnvironment& environment,
                std::chrono::system_clock::time_point date);

    // The zip's files, without writing anything.
    static std::vector<ZipEntry> entries(const AppSettings& settings, std::int64_t historyCount,
                                         const std::optional<std::string>& staleAuthorizationHint,
                                         const SilencedApps& silencedApps,
                                         const DiagnosticEnvironment& environment,
                                         std::chrono::system_clock::time_point date);

    // The build's version, build number and update feed, the system, the usage counters, the
    // log file and its recent problems; the screen, permission and lexicon facts are left for
    // the caller.
    static DiagnosticEnvironment
    currentEnvironment(const UsageStats& usage,
                       const platform::MachineInfo& machine = platform::systemMachineInfo());

    // "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"; "?" when nothing is known.
    static std::string systemText(const platform::OperatingSystem& system);
    // The main screen's scale in percent, halves away from zero; 100 without a screen.
    static std::int64_t scalePercent(const std::optional<double>& screenScale);
};

} // namespace nerevo
