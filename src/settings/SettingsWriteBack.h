#pragma once

// The settings window's write-back as a value computation: what the controls show, the record
// they were last loaded from and what the desktop says now give the fields to change. No
// widgets, no store: the window reads its controls into a form, asks for the changes and hands
// them to the settings owner's update(), which sets them on the current record, so that a field
// another holder changed meanwhile is never written back with the window's older value.

#include "appsettings/AppSettings.h"
#include "jump/JumpTargetModel.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nerevo {

// Everything the window's editing controls show, as the write-back reads it.
struct SettingsFormState {
    bool enablePinyin = true;
    bool enableNameMatch = true;
    // The selection of each kind's pill in kAllSecurityKinds order; none where there is no pill.
    std::array<std::optional<bool>, std::size(kAllSecurityKinds)> kindPills{};
    double autoDismissSeconds = 0;
    bool enableCommandCTrigger = false;
    double selectionDelay = 0;
    bool copyFallbackEnabled = false;
    bool ocrRegionEnabled = false;
    bool ocrClipboardImageEnabled = false;
    bool popupKeyboardNav = false;
    int hitActionIndex = 0;
    int overflowIndex = 0;
    bool autoSilenceEnabled = false;
    // "自动", "指定一家", "浏览器", "另一台".
    int jumpIndex = 0;
    int appIndex = 0;
    // The preference and the bundle id ("" for a built-in one) behind each application option.
    std::vector<JumpPreference> appChoiceTargets;
    std::vector<std::string> appChoiceCustomIDs;
    int siteIndex = 0;
    double historyLimit = 0;
    bool returnHotkey = false;
    bool notifyOnJump = false;
    bool remoteOpenEnabled = false;
    int appearanceIndex = 0;
    std::vector<SecurityKind> kindOrder;
};

// What the desktop says at the moment of the write-back.
struct SettingsWriteProbes {
    // A market application's state; without one nothing counts as installed.
    TargetStatus status;
    // The paired computer as a target; none when the application gave no provider.
    std::optional<PeerTargetAvailability> peer;
    // Region captures may be taken (the screen-recording permission).
    bool hasCaptureAccess = false;
};

// The fields of one write-back; each set one is a new value for that field.
struct SettingsFieldChanges {
    std::optional<bool> enablePinyin;
    std::optional<bool> enableNameMatch;
    std::optional<std::vector<std::string>> enabledKinds;
    std::optional<double> autoDismissSeconds;
    std::optional<bool> enableCommandCTrigger;
    std::optional<double> selectionDelay;
    std::optional<bool> copyFallbackEnabled;
    std::optional<bool> ocrRegionEnabled;
    std::optional<bool> ocrClipboardImageEnabled;
    std::optional<bool> popupKeyboardNav;
    std::optional<HitAction> hitAction;
    std::optional<ResultCardOverflowMode> resultCardOverflowMode;
    std::optional<bool> autoSilenceEnabled;
    std::optional<JumpPreference> jumpPreference;
    std::optional<std::optional<std::string>> customTargetBundleID;
    std::optional<std::string> webSite;
    std::optional<std::int64_t> historyLimit;
    std::optional<bool> returnHotkey;
    std::optional<bool> notifyOnJump;
    std::optional<bool> remoteOpenEnabled;
    std::optional<std::string> appearance;
    std::optional<std::vector<std::string>> kindPriority;

    bool empty() const;
    // Sets exactly the fields given on the record.
    void applyTo(AppSettings& settings) const;
    bool operator==(const SettingsFieldChanges&) const = default;
};

// What region capture's screen-recording wait becomes after a write-back.
enum class ScreenRecordingWait {
    unchanged,
    // Switched on without access: wait for the grant and ask the application for it.
    start,
    // Switched off: nothing to wait for.
    stop,
};

struct SettingsWriteBackResult {
    SettingsFieldChanges changes;
    ScreenRecordingWait wait = ScreenRecordingWait::unchanged;
};

// The fields whose value read from the form differs from the applied record. Kinds, their
// order, the site and the appearance are compared by what they mean: no kind listed and all six
// listed both enable every kind, a stored order is compared once completed with the missing
// kinds, a text that names no site or appearance reads as the first choice. A slider value equal
// to the stored one was not moved, so a stored value off the slider's range or steps stays.
SettingsWriteBackResult settingsWriteBack(const SettingsFormState& form, const AppSettings& applied,
                                          const SettingsWriteProbes& probes);

} // namespace nerevo
