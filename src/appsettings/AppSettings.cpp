#include "appsettings/AppSettings.h"

#include "ui/base/SettingsLayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace nerevo {

namespace {

template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const Enum (&cases)[N]) {
    for (Enum value : cases) {
        if (toRaw(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<SecurityKind> knownKinds(const std::vector<std::string>& texts) {
    std::vector<SecurityKind> kinds;
    for (const std::string& text : texts) {
        if (const auto kind = securityKindFromRaw(text)) {
            kinds.push_back(*kind);
        }
    }
    return kinds;
}

// Not-a-number counts as 0.
double clampedSeconds(double seconds, double most) {
    return seconds > 0 ? std::min(seconds, most) : 0.0;
}

} // namespace

std::string_view toRaw(HitAction action) {
    return action == HitAction::showPopup ? "showPopup" : "jumpDirectly";
}

std::optional<HitAction> hitActionFromRaw(std::string_view raw) {
    static constexpr HitAction cases[] = {HitAction::showPopup, HitAction::jumpDirectly};
    return fromRaw(raw, cases);
}

std::string_view toRaw(ResultCardOverflowMode mode) {
    return mode == ResultCardOverflowMode::pages ? "pages" : "scroll";
}

std::optional<ResultCardOverflowMode> resultCardOverflowModeFromRaw(std::string_view raw) {
    return fromRaw(raw, kAllResultCardOverflowModes);
}

std::string_view toRaw(JumpPreference preference) {
    switch (preference) {
    case JumpPreference::auto_:
        return "auto";
    case JumpPreference::ths:
        return "ths";
    case JumpPreference::em:
        return "em";
    case JumpPreference::custom:
        return "custom";
    case JumpPreference::xueqiu:
        return "xueqiu";
    case JumpPreference::tencent:
        return "tencent";
    case JumpPreference::peer:
        return "peer";
    }
    return "auto";
}

std::optional<JumpPreference> jumpPreferenceFromRaw(std::string_view raw) {
    return fromRaw(raw, kAllJumpPreferences);
}

std::string_view title(JumpPreference preference) {
    switch (preference) {
    case JumpPreference::auto_:
        return "自动（行情软件优先）";
    case JumpPreference::ths:
        return "同花顺";
    case JumpPreference::em:
        return "东方财富";
    case JumpPreference::custom:
        return "手动添加的 App";
    case JumpPreference::xueqiu:
        return "浏览器 · 雪球";
    case JumpPreference::tencent:
        return "浏览器 · 腾讯自选股";
    case JumpPreference::peer:
        return "另一台";
    }
    return "自动（行情软件优先）";
}

std::string CustomJumpApp::targetID() const {
    return "custom:" + bundleID;
}

JumpProbe::Target CustomJumpApp::jumpTarget() const {
    return JumpProbe::Target(targetID(), title, bundleID, path, verified);
}

int AppSettings::uiScaleStepIndex() const {
    const auto last = static_cast<std::int64_t>(SettingsLayoutMetrics::scaleSteps.size()) - 1;
    return static_cast<int>(std::clamp<std::int64_t>(uiScale, 0, last));
}

double AppSettings::uiScaleFactor() const {
    return SettingsLayoutMetrics::scaleSteps[static_cast<std::size_t>(uiScaleStepIndex())];
}

std::vector<SecurityKind> AppSettings::resolvedEnabledKinds() const {
    return knownKinds(enabledKinds);
}

std::vector<SecurityKind> AppSettings::resolvedKindPriority() const {
    std::vector<SecurityKind> kinds = knownKinds(kindPriority);
    for (SecurityKind kind : kDefaultKindPriority) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

RecognizerOptions AppSettings::recognizerOptions() const {
    RecognizerOptions options = RecognizerOptions::defaultOptions();
    options.enablePinyin = enablePinyin;
    options.enableNameMatch = enableNameMatch;
    options.kindPriority = resolvedKindPriority();
    options.enabledKinds = resolvedEnabledKinds();
    options.dedupeListingsByCode = true;
    return options;
}

QuoteSite AppSettings::quoteSite() const {
    return webSite == "tencent" ? QuoteSite::tencent : QuoteSite::xueqiu;
}

std::optional<CustomJumpApp> AppSettings::chosenCustomApp() const {
    if (customTargetBundleID) {
        for (const CustomJumpApp& app : customApps) {
            if (app.bundleID == *customTargetBundleID) {
                return app;
            }
        }
    }
    if (customApps.empty()) {
        return std::nullopt;
    }
    return customApps.front();
}

std::vector<JumpProbe::Target> AppSettings::customTargets() const {
    std::vector<JumpProbe::Target> targets;
    for (const CustomJumpApp& app : customApps) {
        if (app.verified) {
            targets.push_back(app.jumpTarget());
        }
    }
    return targets;
}

int AppSettings::effectiveHistoryLimit() const {
    return static_cast<int>(std::clamp<std::int64_t>(historyLimit, 0, maxHistoryLimit));
}

double AppSettings::effectiveAutoDismissSeconds() const {
    return clampedSeconds(autoDismissSeconds, maxAutoDismissSeconds);
}

double AppSettings::effectiveSelectionDelay() const {
    return clampedSeconds(selectionDelay, maxSelectionDelay);
}

std::optional<std::chrono::system_clock::time_point> AppSettings::autoUpdateLastCheckTime() const {
    return momentFromSeconds(autoUpdateLastCheckAt);
}

std::optional<std::chrono::system_clock::time_point> AppSettings::lexiconUpdatedTime() const {
    return momentFromSeconds(lexiconUpdatedAt);
}

std::optional<std::chrono::system_clock::time_point> AppSettings::lexiconLastFailureTime() const {
    return momentFromSeconds(lexiconLastFailureAt);
}

std::optional<std::chrono::system_clock::time_point>
AppSettings::momentFromSeconds(double seconds) {
    // 2200-01-01: later than any real stamp, and far enough from the end of the clock's
    // nanosecond range (2262) that arithmetic with the moment cannot overflow.
    constexpr double latest = 7258118400.0;
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    const auto micros = std::llround(std::min(seconds, latest) * 1e6);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(micros)));
}

} // namespace nerevo
