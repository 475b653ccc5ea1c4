#include "settings/SettingsWriteBack.h"

#include "ui/base/PaperPalette.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace nerevo {

namespace {

template <typename T>
void setIfChanged(std::optional<T>& change, T value, const T& applied) {
    if (value != applied) {
        change = std::move(value);
    }
}

template <typename T>
void applyIfSet(const std::optional<T>& change, T& field) {
    if (change) {
        field = *change;
    }
}

// The kinds a stored list enables: all of them for an empty list.
std::set<SecurityKind> enabledSet(const std::vector<SecurityKind>& kinds) {
    if (kinds.empty()) {
        return {std::begin(kAllSecurityKinds), std::end(kAllSecurityKinds)};
    }
    return {kinds.begin(), kinds.end()};
}

bool isInstalled(const SettingsWriteProbes& probes, const JumpProbe::Target& target) {
    return probes.status && probes.status(target).installed;
}

// The jump preference and custom application the form asks for; none when the choice cannot be
// honoured, which leaves both as they are.
struct JumpChoice {
    JumpPreference preference;
    std::optional<std::string> customID;
};

std::optional<JumpChoice> chosenTarget(const SettingsFormState& form, const AppSettings& applied,
                                       const SettingsWriteProbes& probes) {
    switch (form.jumpIndex) {
    case 1: {
        // "—": nothing to choose from, so nothing is chosen.
        if (form.appChoiceTargets.empty()) {
            return std::nullopt;
        }
        const int i = form.appIndex;
        const bool inRange = i >= 0 && std::size_t(i) < form.appChoiceTargets.size();
        const JumpPreference kind =
            inRange ? form.appChoiceTargets[std::size_t(i)] : JumpPreference::ths;
        std::optional<std::string> customID;
        if (i >= 0 && std::size_t(i) < form.appChoiceCustomIDs.size() &&
            !form.appChoiceCustomIDs[std::size_t(i)].empty()) {
            customID = form.appChoiceCustomIDs[std::size_t(i)];
        }
        switch (kind) {
        case JumpPreference::ths:
        case JumpPreference::em: {
            const JumpProbe::Target& target =
                kind == JumpPreference::ths ? JumpProbe::thsTarget : JumpProbe::emTarget;
            if (!isInstalled(probes, target)) {
                return std::nullopt;
            }
            return JumpChoice{kind, customID};
        }
        case JumpPreference::custom: {
            if (!customID) {
                return std::nullopt;
            }
            const auto app = std::find_if(
                applied.customApps.begin(), applied.customApps.end(),
                [&](const CustomJumpApp& entry) { return entry.bundleID == *customID; });
            if (app == applied.customApps.end() || !isInstalled(probes, app->jumpTarget())) {
                return std::nullopt;
            }
            return JumpChoice{kind, customID};
        }
        default:
            return JumpChoice{kind, customID};
        }
    }
    case 2:
        return JumpChoice{form.siteIndex == 1 ? JumpPreference::tencent : JumpPreference::xueqiu,
                          applied.customTargetBundleID};
    case 3:
        if (probes.peer && probes.peer->kind == PeerTargetAvailability::Kind::enabled) {
            return JumpChoice{JumpPreference::peer, applied.customTargetBundleID};
        }
        return std::nullopt;
    default:
        return JumpChoice{JumpPreference::auto_, applied.customTargetBundleID};
    }
}

// Into 0...maximum; a value that is not a number counts as 0.
double clamped(double value, double maximum) {
    return std::isnan(value) ? 0 : std::min(std::max(value, 0.0), maximum);
}

} // namespace

bool SettingsFieldChanges::empty() const {
    return *this == SettingsFieldChanges{};
}

void SettingsFieldChanges::applyTo(AppSettings& settings) const {
    applyIfSet(enablePinyin, settings.enablePinyin);
    applyIfSet(enableNameMatch, settings.enableNameMatch);
    applyIfSet(enabledKinds, settings.enabledKinds);
    applyIfSet(autoDismissSeconds, settings.autoDismissSeconds);
    applyIfSet(enableCommandCTrigger, settings.enableCommandCTrigger);
    applyIfSet(selectionDelay, settings.selectionDelay);
    applyIfSet(copyFallbackEnabled, settings.copyFallbackEnabled);
    applyIfSet(ocrRegionEnabled, settings.ocrRegionEnabled);
    applyIfSet(ocrClipboardImageEnabled, settings.ocrClipboardImageEnabled);
    applyIfSet(popupKeyboardNav, settings.popupKeyboardNav);
    applyIfSet(hitAction, settings.hitAction);
    applyIfSet(resultCardOverflowMode, settings.resultCardOverflowMode);
    applyIfSet(autoSilenceEnabled, settings.autoSilenceEnabled);
    applyIfSet(jumpPreference, settings.jumpPreference);
    applyIfSet(customTargetBundleID, settings.customTargetBundleID);
    applyIfSet(webSite, settings.webSite);
    applyIfSet(historyLimit, settings.historyLimit);
    applyIfSet(returnHotkey, settings.returnHotkey);
    applyIfSet(notifyOnJump, settings.notifyOnJump);
    applyIfSet(remoteOpenEnabled, settings.remoteOpenEnabled);
    applyIfSet(appearance, settings.appearance);
    applyIfSet(kindPriority, settings.kindPriority);
}

SettingsWriteBackResult settingsWriteBack(const SettingsFormState& form, const AppSettings& applied,
                                          const SettingsWriteProbes& probes) {
    SettingsWriteBackResult result;
    SettingsFieldChanges& c = result.changes;
    setIfChanged(c.enablePinyin, form.enablePinyin, applied.enablePinyin);
    setIfChanged(c.enableNameMatch, form.enableNameMatch, applied.enableNameMatch);

    std::vector<SecurityKind> selected;
    std::vector<std::string> selectedRaw;
    for (std::size_t i = 0; i < std::size(kAllSecurityKinds); ++i) {
        if (form.kindPills[i].value_or(false)) {
            selected.push_back(kAllSecurityKinds[i]);
            selectedRaw.emplace_back(toRaw(kAllSecurityKinds[i]));
        }
    }
    if (enabledSet(selected) != enabledSet(applied.resolvedEnabledKinds())) {
        c.enabledKinds = std::move(selectedRaw);
    }

    // A slider that still reads the stored value was not moved: a stored value outside its
    // range or steps stays as it is.
    if (form.autoDismissSeconds != applied.autoDismissSeconds) {
        setIfChanged(c.autoDismissSeconds,
                     clamped(form.autoDismissSeconds, AppSettings::maxAutoDismissSeconds),
                     applied.autoDismissSeconds);
    }
    setIfChanged(c.enableCommandCTrigger, form.enableCommandCTrigger,
                 applied.enableCommandCTrigger);
    if (form.selectionDelay != applied.selectionDelay) {
        setIfChanged(c.selectionDelay, clamped(form.selectionDelay, AppSettings::maxSelectionDelay),
                     applied.selectionDelay);
    }
    setIfChanged(c.copyFallbackEnabled, form.copyFallbackEnabled, applied.copyFallbackEnabled);
    setIfChanged(c.ocrRegionEnabled, form.ocrRegionEnabled, applied.ocrRegionEnabled);
    setIfChanged(c.ocrClipboardImageEnabled, form.ocrClipboardImageEnabled,
                 applied.ocrClipboardImageEnabled);
    setIfChanged(c.popupKeyboardNav, form.popupKeyboardNav, applied.popupKeyboardNav);
    setIfChanged(c.hitAction,
                 form.hitActionIndex == 1 ? HitAction::jumpDirectly : HitAction::showPopup,
                 applied.hitAction);
    setIfChanged(c.resultCardOverflowMode,
                 form.overflowIndex == 1 ? ResultCardOverflowMode::scroll
                                         : ResultCardOverflowMode::pages,
                 applied.resultCardOverflowMode);
    setIfChanged(c.autoSilenceEnabled, form.autoSilenceEnabled, applied.autoSilenceEnabled);

    // A stored paired computer that is not offered shows as 自动: while the choice stays there,
    // an edit of any other control leaves the stored preference alone.
    const bool peerShownAsAuto =
        applied.jumpPreference == JumpPreference::peer && form.jumpIndex == 0 &&
        (!probes.peer || probes.peer->kind == PeerTargetAvailability::Kind::hidden);
    if (const std::optional<JumpChoice> choice = chosenTarget(form, applied, probes);
        choice && !peerShownAsAuto) {
        setIfChanged(c.jumpPreference, choice->preference, applied.jumpPreference);
        setIfChanged(c.customTargetBundleID, choice->customID, applied.customTargetBundleID);
    }
    // Compared by what it means: a stored text that names no site reads as 雪球.
    if ((form.siteIndex == 1) != (applied.webSite == "tencent")) {
        c.webSite = form.siteIndex == 1 ? "tencent" : "xueqiu";
    }

    // Halves away from zero, then into the offered range.
    if (std::isfinite(form.historyLimit) && form.historyLimit != double(applied.historyLimit)) {
        setIfChanged(c.historyLimit,
                     std::int64_t(std::clamp(std::round(form.historyLimit), 5.0, 20.0)),
                     applied.historyLimit);
    }
    setIfChanged(c.returnHotkey, form.returnHotkey, applied.returnHotkey);
    setIfChanged(c.notifyOnJump, form.notifyOnJump, applied.notifyOnJump);
    setIfChanged(c.remoteOpenEnabled, form.remoteOpenEnabled, applied.remoteOpenEnabled);
    const AppearancePreference appearance = appearanceForChoice(long(form.appearanceIndex));
    if (appearance != parseAppearancePreference(applied.appearance)) {
        c.appearance = std::string(toRaw(appearance));
    }

    if (form.kindOrder != applied.resolvedKindPriority()) {
        std::vector<std::string> order;
        for (SecurityKind kind : form.kindOrder) {
            order.emplace_back(toRaw(kind));
        }
        c.kindPriority = std::move(order);
    }

    if (!applied.ocrRegionEnabled && form.ocrRegionEnabled && !probes.hasCaptureAccess) {
        result.wait = ScreenRecordingWait::start;
    } else if (!form.ocrRegionEnabled) {
        result.wait = ScreenRecordingWait::stop;
    }
    return result;
}

} // namespace nerevo
