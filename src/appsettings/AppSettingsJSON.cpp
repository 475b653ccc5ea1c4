// The stored form of the settings record: read field by field so that one bad value costs only
// its own field, written with every field under its name in record order.

#include "appsettings/AppSettings.h"
#include "ui/base/SettingsLayoutMetrics.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace nerevo {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Hot-key defaults of older versions, which count as never chosen.
constexpr std::string_view kOldReturnDefault = "Ctrl+Alt+J";
constexpr std::string_view kOldRegionDefault = "Ctrl+Alt+O";
constexpr std::string_view kReturnDefault = "Alt+Q";
constexpr std::string_view kRegionDefault = "Alt+S";
constexpr std::string_view kRegionAlternate = "Ctrl+Alt+Shift+S";

// The factors of the older seven-step interface scale.
constexpr double kSevenStepFactors[] = {1.0, 1.15, 1.3, 1.45, 1.6, 1.75, 2.0};

std::optional<std::string> textValue(const json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<bool> flagValue(const json& value) {
    if (!value.is_boolean()) {
        return std::nullopt;
    }
    return value.get<bool>();
}

// Whole numbers only, also when written as 20.0 or 2e1; 20.5 and out-of-range values fail.
std::optional<std::int64_t> integerValue(const json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        constexpr double bound = 9223372036854775808.0; // 2^63
        if (std::isfinite(d) && std::trunc(d) == d && d >= -bound && d < bound) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<double> numberValue(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

std::optional<std::string> requiredText(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : textValue(*it);
}

std::optional<bool> requiredFlag(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : flagValue(*it);
}

// Lenient: only an entry that is not an object fails; damaged fields become empty.
std::optional<FalsePositiveMark> markValue(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    FalsePositiveMark mark;
    mark.text = requiredText(value, "text").value_or(std::string());
    mark.code = requiredText(value, "code").value_or(std::string());
    mark.name = requiredText(value, "name");
    const auto scope = requiredText(value, "scope");
    mark.scope = scope ? falsePositiveScopeFromRaw(*scope).value_or(FalsePositiveScope::global)
                       : FalsePositiveScope::global;
    mark.leftContext = requiredText(value, "left").value_or(std::string());
    mark.rightContext = requiredText(value, "right").value_or(std::string());
    return mark;
}

std::optional<CustomJumpApp> customAppValue(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto bundleID = requiredText(value, "bundleID");
    auto title = requiredText(value, "title");
    auto path = requiredText(value, "path");
    const auto verified = requiredFlag(value, "verified");
    const auto trialFailed = requiredFlag(value, "trialFailed");
    if (!bundleID || !title || !path || !verified || !trialFailed) {
        return std::nullopt;
    }
    return CustomJumpApp{std::move(*bundleID), std::move(*title), std::move(*path), *verified,
                         *trialFailed};
}

std::optional<ExcludedApp> excludedAppValue(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto bundleID = requiredText(value, "bundleID");
    auto name = requiredText(value, "name");
    if (!bundleID || !name) {
        return std::nullopt;
    }
    return ExcludedApp{std::move(*bundleID), std::move(*name)};
}

// Reads the keys of the stored object; a missing, null or mistyped key yields nothing.
class FieldReader {
public:
    explicit FieldReader(const json& object)
        : object_(object) {}

    template <class Decode>
    auto read(const char* key, Decode decode) const -> decltype(decode(json())) {
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            return std::nullopt;
        }
        return decode(*it);
    }

    // Stores the decoded value when there is one; the field keeps its default otherwise.
    template <class T, class Decode>
    void into(const char* key, T& field, Decode decode) const {
        if (auto value = read(key, decode)) {
            field = std::move(*value);
        }
    }

    // A list is taken whole or not at all: one bad element costs the list.
    template <class T, class Element>
    void listInto(const char* key, std::vector<T>& field, Element element) const {
        into(key, field, [&](const json& value) -> std::optional<std::vector<T>> {
            if (!value.is_array()) {
                return std::nullopt;
            }
            std::vector<T> list;
            list.reserve(value.size());
            for (const json& item : value) {
                auto decoded = element(item);
                if (!decoded) {
                    return std::nullopt;
                }
                list.push_back(std::move(*decoded));
            }
            return list;
        });
    }

    template <class Enum>
    void choiceInto(const char* key, Enum& field,
                    std::optional<Enum> (*fromRaw)(std::string_view)) const {
        into(key, field, [&](const json& value) -> std::optional<Enum> {
            const auto text = textValue(value);
            return text ? fromRaw(*text) : std::nullopt;
        });
    }

private:
    const json& object_;
};

// A stored index of the seven-step scale, as the index of the nearest current step.
std::int64_t sixStepIndex(std::int64_t sevenStepIndex) {
    const double factor = kSevenStepFactors[std::clamp<std::int64_t>(sevenStepIndex, 0, 6)];
    return static_cast<std::int64_t>(SettingsLayoutMetrics::nearestScaleStepIndex(factor));
}

void migrateHotkeys(const FieldReader& reader, AppSettings& settings) {
    const auto returnText = reader.read("returnHotkeyBinding", textValue);
    const auto regionText = reader.read("ocrRegionHotkeyBinding", textValue);
    const bool returnUnset = !returnText || *returnText == kOldReturnDefault;
    const bool regionUnset = !regionText || *regionText == kOldRegionDefault;
    settings.returnHotkeyBinding = returnUnset ? std::string(kReturnDefault) : *returnText;
    settings.ocrRegionHotkeyBinding = regionUnset ? std::string(kRegionDefault) : *regionText;
    if (settings.returnHotkeyBinding == settings.ocrRegionHotkeyBinding) {
        if (regionUnset) {
            settings.ocrRegionHotkeyBinding = kRegionAlternate;
        } else if (returnUnset) {
            settings.returnHotkeyBinding = kOldReturnDefault;
        }
    }
}

void migrateScale(const FieldReader& reader, AppSettings& settings) {
    const auto stored = reader.read("uiScale", integerValue);
    const auto sixStep = reader.read("uiScaleSixStep", flagValue);
    if (!stored) {
        settings.uiScale = 0;
    } else if (sixStep == true) {
        settings.uiScale = *stored;
    } else {
        settings.uiScale = sixStepIndex(*stored);
    }
    settings.uiScaleSixStep = true;
}

ordered_json markJSON(const FalsePositiveMark& mark) {
    ordered_json object;
    object["text"] = mark.text;
    object["code"] = mark.code;
    if (mark.name) {
        object["name"] = *mark.name;
    }
    object["scope"] = toRaw(mark.scope);
    object["left"] = mark.leftContext;
    object["right"] = mark.rightContext;
    return object;
}

template <class T, class Encode>
ordered_json arrayJSON(const std::vector<T>& list, Encode encode) {
    ordered_json array = ordered_json::array();
    for (const T& item : list) {
        array.push_back(encode(item));
    }
    return array;
}

} // namespace

AppSettingsDecodeResult decodeAppSettings(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        // The parser's own message quotes the stored bytes, which may hold the user's text.
        return AppSettingsDecodeError{"不是有效的 JSON（第 " + std::to_string(error.byte) +
                                      " 字节）"};
    } catch (const json::exception&) {
        // A number too large for a double; the parser names no position for it.
        return AppSettingsDecodeError{"不是有效的 JSON（数值超出范围）"};
    }
    if (!document.is_object()) {
        return AppSettingsDecodeError{"顶层不是 JSON 对象"};
    }

    const FieldReader r(document);
    AppSettings s;
    r.into("enablePinyin", s.enablePinyin, flagValue);
    r.into("enableNameMatch", s.enableNameMatch, flagValue);
    r.listInto("enabledKinds", s.enabledKinds, textValue);
    r.into("autoDismissSeconds", s.autoDismissSeconds, numberValue);
    r.into("showNotThis", s.showNotThis, flagValue);
    r.listInto("falsePositiveMarks", s.falsePositiveMarks, markValue);
    r.choiceInto("jumpPreference", s.jumpPreference, jumpPreferenceFromRaw);
    r.choiceInto("hitAction", s.hitAction, hitActionFromRaw);
    r.into("webSite", s.webSite, textValue);
    r.into("historyLimit", s.historyLimit, integerValue);
    r.listInto("kindPriority", s.kindPriority, textValue);
    r.listInto("excludedApps", s.excludedApps, excludedAppValue);
    r.listInto("hiddenApps", s.hiddenApps, textValue);
    r.listInto("customApps", s.customApps, customAppValue);
    s.customTargetBundleID = r.read("customTargetBundleID", textValue);
    migrateScale(r, s);
    r.into("returnHotkey", s.returnHotkey, flagValue);
    r.into("notifyOnJump", s.notifyOnJump, flagValue);
    r.into("appearance", s.appearance, textValue);
    r.into("autoUpdateAssets", s.autoUpdateAssets, flagValue);
    r.into("autoCheckAppUpdate", s.autoCheckAppUpdate, flagValue);
    r.into("autoInstallAppUpdate", s.autoInstallAppUpdate, flagValue);
    r.into("autoUpdateLastCheckAt", s.autoUpdateLastCheckAt, numberValue);
    r.into("lexiconUpdatedAt", s.lexiconUpdatedAt, numberValue);
    r.into("lexiconLastFailureAt", s.lexiconLastFailureAt, numberValue);
    r.into("lexiconFailureText", s.lexiconFailureText, textValue);
    r.into("enableCommandCTrigger", s.enableCommandCTrigger, flagValue);
    r.into("selectionDelay", s.selectionDelay, numberValue);
    r.into("copyFallbackEnabled", s.copyFallbackEnabled, flagValue);
    r.into("popupKeyboardNav", s.popupKeyboardNav, flagValue);
    r.choiceInto("resultCardOverflowMode", s.resultCardOverflowMode, resultCardOverflowModeFromRaw);
    r.into("ocrRegionEnabled", s.ocrRegionEnabled, flagValue);
    r.into("ocrClipboardImageEnabled", s.ocrClipboardImageEnabled, flagValue);
    r.into("autoSilenceEnabled", s.autoSilenceEnabled, flagValue);
    r.into("remoteOpenEnabled", s.remoteOpenEnabled, flagValue);
    r.into("remoteDeviceName", s.remoteDeviceName, textValue);
    r.into("remoteManualEndpoint", s.remoteManualEndpoint, textValue);
    migrateHotkeys(r, s);
    return s;
}

std::optional<std::string> encodeAppSettings(const AppSettings& s) {
    ordered_json o;
    o["enablePinyin"] = s.enablePinyin;
    o["enableNameMatch"] = s.enableNameMatch;
    o["enabledKinds"] = s.enabledKinds;
    o["autoDismissSeconds"] = s.autoDismissSeconds;
    o["showNotThis"] = s.showNotThis;
    o["falsePositiveMarks"] = arrayJSON(s.falsePositiveMarks, markJSON);
    o["jumpPreference"] = toRaw(s.jumpPreference);
    o["hitAction"] = toRaw(s.hitAction);
    o["webSite"] = s.webSite;
    o["historyLimit"] = s.historyLimit;
    o["kindPriority"] = s.kindPriority;
    o["excludedApps"] = arrayJSON(s.excludedApps, [](const ExcludedApp& app) {
        return ordered_json{{"bundleID", app.bundleID}, {"name", app.name}};
    });
    o["hiddenApps"] = s.hiddenApps;
    o["customApps"] = arrayJSON(s.customApps, [](const CustomJumpApp& app) {
        return ordered_json{{"bundleID", app.bundleID},
                            {"title", app.title},
                            {"path", app.path},
                            {"verified", app.verified},
                            {"trialFailed", app.trialFailed}};
    });
    if (s.customTargetBundleID) {
        o["customTargetBundleID"] = *s.customTargetBundleID;
    }
    o["uiScale"] = s.uiScale;
    o["uiScaleSixStep"] = s.uiScaleSixStep;
    o["returnHotkey"] = s.returnHotkey;
    o["returnHotkeyBinding"] = s.returnHotkeyBinding;
    o["notifyOnJump"] = s.notifyOnJump;
    o["appearance"] = s.appearance;
    o["autoUpdateAssets"] = s.autoUpdateAssets;
    o["autoCheckAppUpdate"] = s.autoCheckAppUpdate;
    o["autoInstallAppUpdate"] = s.autoInstallAppUpdate;
    o["autoUpdateLastCheckAt"] = s.autoUpdateLastCheckAt;
    o["lexiconUpdatedAt"] = s.lexiconUpdatedAt;
    o["lexiconLastFailureAt"] = s.lexiconLastFailureAt;
    o["lexiconFailureText"] = s.lexiconFailureText;
    o["enableCommandCTrigger"] = s.enableCommandCTrigger;
    o["selectionDelay"] = s.selectionDelay;
    o["copyFallbackEnabled"] = s.copyFallbackEnabled;
    o["popupKeyboardNav"] = s.popupKeyboardNav;
    o["resultCardOverflowMode"] = toRaw(s.resultCardOverflowMode);
    o["ocrRegionEnabled"] = s.ocrRegionEnabled;
    o["ocrRegionHotkeyBinding"] = s.ocrRegionHotkeyBinding;
    o["ocrClipboardImageEnabled"] = s.ocrClipboardImageEnabled;
    o["autoSilenceEnabled"] = s.autoSilenceEnabled;
    o["remoteOpenEnabled"] = s.remoteOpenEnabled;
    o["remoteDeviceName"] = s.remoteDeviceName;
    o["remoteManualEndpoint"] = s.remoteManualEndpoint;
    try {
        return o.dump();
    } catch (const ordered_json::type_error&) {
        return std::nullopt; // a text that is not valid UTF-8
    }
}

} // namespace nerevo
