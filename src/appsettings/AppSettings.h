#pragma once

// The whole user configuration as one value record, and the small types it refers to. The
// record is stored as one JSON object under "Nerevo.settings" whose keys are the field names;
// AppSettingsStore owns the current record of the process.

#include "appsettings/JumpProbeTarget.h"
#include "recognition/FalsePositiveBlocklist.h"
#include "recognition/StockModel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nerevo {

// What a capture with hits does. Raw values equal the case names.
enum class HitAction { showPopup, jumpDirectly };

std::string_view toRaw(HitAction action);
std::optional<HitAction> hitActionFromRaw(std::string_view raw);

// How the result card shows more hits than one page holds.
enum class ResultCardOverflowMode { pages, scroll };

inline constexpr ResultCardOverflowMode kAllResultCardOverflowModes[] = {
    ResultCardOverflowMode::pages, ResultCardOverflowMode::scroll};

std::string_view toRaw(ResultCardOverflowMode mode);
std::optional<ResultCardOverflowMode> resultCardOverflowModeFromRaw(std::string_view raw);

// Where a jump goes. Raw values equal the case names ("auto" for auto_).
enum class JumpPreference { auto_, ths, em, custom, xueqiu, tencent, peer };

inline constexpr JumpPreference kAllJumpPreferences[] = {
    JumpPreference::auto_,  JumpPreference::ths,     JumpPreference::em,  JumpPreference::custom,
    JumpPreference::xueqiu, JumpPreference::tencent, JumpPreference::peer};

std::string_view toRaw(JumpPreference preference);
std::optional<JumpPreference> jumpPreferenceFromRaw(std::string_view raw);
// "自动（行情软件优先）", "同花顺", …, "另一台".
std::string_view title(JumpPreference preference);

// A market application the user added by hand.
struct CustomJumpApp {
    std::string bundleID;
    std::string title;
    std::string path;
    bool verified = false;    // a test jump to it succeeded
    bool trialFailed = false; // a test jump to it failed

    // "custom:" + bundleID: its id among the jump targets.
    std::string targetID() const;
    JumpProbe::Target jumpTarget() const;

    bool operator==(const CustomJumpApp&) const = default;
};

// An application in which nothing is watched or read.
struct ExcludedApp {
    std::string bundleID;
    std::string name;

    bool operator==(const ExcludedApp&) const = default;
};

// Display records of the jump-target options of the status menu and the console; not stored.
struct TrayTargetOption {
    std::string id;
    std::string title;
    std::string hint;

    bool operator==(const TrayTargetOption&) const = default;
};

struct TrayPeerOption {
    std::string title;
    std::string hint;

    bool operator==(const TrayPeerOption&) const = default;
};

// A plain value: copies are independent. A default-constructed record holds every default.
// Numbers are kept as stored; callers that size, wait or schedule with them use the clamped
// accessors below.
struct AppSettings {
    bool enablePinyin = true;
    bool enableNameMatch = true;
    // SecurityKind raw values name recognition considers; empty means every kind.
    std::vector<std::string> enabledKinds;
    // Seconds until an untouched result card closes itself; 0 means never.
    double autoDismissSeconds = 4.5;
    // Shows the not-this-one control; the marks filter hits only while this is on.
    bool showNotThis = false;
    std::vector<FalsePositiveMark> falsePositiveMarks;
    JumpPreference jumpPreference = JumpPreference::auto_;
    HitAction hitAction = HitAction::showPopup;
    // A QuoteSite raw value; read through quoteSite().
    std::string webSite = "xueqiu";
    std::int64_t historyLimit = 20;
    // The user's order of SecurityKind raw values; completed by resolvedKindPriority().
    std::vector<std::string> kindPriority;
    std::vector<ExcludedApp> excludedApps;
    // Ids of jump targets hidden from the list (CustomJumpApp::targetID for added ones).
    std::vector<std::string> hiddenApps;
    std::vector<CustomJumpApp> customApps;
    // The application of the `custom` jump preference.
    std::optional<std::string> customTargetBundleID;
    // Index into SettingsLayoutMetrics::scaleSteps.
    std::int64_t uiScale = 0;
    // uiScale counts the six current steps, not the seven older ones; true once decoded.
    bool uiScaleSixStep = true;
    bool returnHotkey = true;
    std::string returnHotkeyBinding = "Alt+Q";
    bool notifyOnJump = true;
    // An AppearancePreference raw value: "system", "light" or "dark".
    std::string appearance = "system";
    bool autoUpdateAssets = true;
    bool autoCheckAppUpdate = false;
    bool autoInstallAppUpdate = false;
    // Seconds since 1970; 0 means never.
    double autoUpdateLastCheckAt = 0;
    double lexiconUpdatedAt = 0;
    double lexiconLastFailureAt = 0;
    // User-facing text of the last lexicon update failure.
    std::string lexiconFailureText;
    bool enableCommandCTrigger = false;
    // Seconds between releasing the mouse button and reading the selection.
    double selectionDelay = 0.25;
    // The synthetic-copy fallback runs in every application, not only the known ones.
    bool copyFallbackEnabled = false;
    bool popupKeyboardNav = false;
    ResultCardOverflowMode resultCardOverflowMode = ResultCardOverflowMode::pages;
    bool ocrRegionEnabled = true;
    std::string ocrRegionHotkeyBinding = "Alt+S";
    bool ocrClipboardImageEnabled = true;
    bool autoSilenceEnabled = true;
    bool remoteOpenEnabled = false;
    // How this computer presents itself to its peer; empty: none entered.
    std::string remoteDeviceName;
    // A peer address entered by hand ("address:port"); empty when none.
    std::string remoteManualEndpoint;

    // The largest history limit that is ever used.
    static constexpr int maxHistoryLimit = 1000;
    // The ranges the settings window offers; stored values outside them are pulled in at use.
    static constexpr double maxAutoDismissSeconds = 10;
    static constexpr double maxSelectionDelay = 1;

    // uiScale clamped to the valid step indexes.
    int uiScaleStepIndex() const;
    double uiScaleFactor() const;
    // Texts that are exactly a SecurityKind raw value, in stored order, duplicates kept.
    std::vector<SecurityKind> resolvedEnabledKinds() const;
    // The stored kinds as above, then the default order's kinds not yet listed.
    std::vector<SecurityKind> resolvedKindPriority() const;
    // The options of every recognition of a capture.
    RecognizerOptions recognizerOptions() const;
    // tencent only for exactly "tencent".
    QuoteSite quoteSite() const;
    // The entry customTargetBundleID names, else the first; none without custom applications.
    std::optional<CustomJumpApp> chosenCustomApp() const;
    // The targets of the verified custom applications, in list order: the only ones an
    // automatic choice may take.
    std::vector<JumpProbe::Target> customTargets() const;

    // historyLimit within 0...maxHistoryLimit; callers apply their own lower bounds on top.
    int effectiveHistoryLimit() const;
    // Within 0...maxAutoDismissSeconds; 0 (also for a stored negative) means never.
    double effectiveAutoDismissSeconds() const;
    // Within 0...maxSelectionDelay.
    double effectiveSelectionDelay() const;
    // The stored moments; none for "never" (0 or less).
    std::optional<std::chrono::system_clock::time_point> autoUpdateLastCheckTime() const;
    std::optional<std::chrono::system_clock::time_point> lexiconUpdatedTime() const;
    std::optional<std::chrono::system_clock::time_point> lexiconLastFailureTime() const;
    // Seconds since 1970 as a moment no later than 2200-01-01; none for 0 or less.
    static std::optional<std::chrono::system_clock::time_point> momentFromSeconds(double seconds);

    bool operator==(const AppSettings&) const = default;
};

// Why a stored record could not be read at all. The description names no stored content.
struct AppSettingsDecodeError {
    std::string description;
};

using AppSettingsDecodeResult = std::variant<AppSettings, AppSettingsDecodeError>;

// Only a document that is not a JSON object fails; inside it every field is read on its own
// and a missing or unreadable one takes its default. Older interface scales and hot-key
// defaults are migrated.
AppSettingsDecodeResult decodeAppSettings(std::string_view json);
// One JSON object with every field under its name; none when a text is not valid UTF-8.
std::optional<std::string> encodeAppSettings(const AppSettings& settings);

} // namespace nerevo
