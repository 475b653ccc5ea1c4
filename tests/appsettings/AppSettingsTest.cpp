#include "appsettings/AppSettings.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace nerevo;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

AppSettings decoded(const json& document) {
    AppSettingsDecodeResult result = decodeAppSettings(document.dump());
    if (const auto* error = std::get_if<AppSettingsDecodeError>(&result)) {
        ADD_FAILURE() << "did not decode: " << error->description;
        return AppSettings();
    }
    return std::get<AppSettings>(result);
}

// The record as stored, for comparing two records field by field.
ordered_json stored(const AppSettings& settings) {
    const auto text = encodeAppSettings(settings);
    EXPECT_TRUE(text.has_value());
    return text ? ordered_json::parse(*text) : ordered_json();
}

// Every field of `settings` equals the default record, except the keys listed.
void expectDefaultsExcept(const AppSettings& settings, const std::vector<std::string>& keys) {
    ordered_json actual = stored(settings);
    ordered_json expected = stored(AppSettings());
    for (const auto& key : keys) {
        actual.erase(key);
        expected.erase(key);
    }
    EXPECT_EQ(actual, expected);
}

AppSettings everyFieldChanged() {
    AppSettings s;
    s.enablePinyin = false;
    s.enableNameMatch = false;
    s.enabledKinds = {"hk", "us"};
    s.autoDismissSeconds = 0;
    s.showNotThis = true;
    s.falsePositiveMarks = {
        {"茅台", "600519", "贵州茅台", FalsePositiveScope::pattern, "^", "中中"},
        {"平安", "000001", std::nullopt, FalsePositiveScope::global, "", ""}};
    s.jumpPreference = JumpPreference::peer;
    s.hitAction = HitAction::jumpDirectly;
    s.webSite = "tencent";
    s.historyLimit = 7;
    s.kindPriority = {"us", "a"};
    s.excludedApps = {{"org.example.Editor", "编辑器"}};
    s.hiddenApps = {"em", "custom:org.example.Quotes"};
    s.customApps = {{"org.example.Quotes", "行情", "/opt/quotes", true, false}};
    s.customTargetBundleID = "org.example.Quotes";
    s.uiScale = 4;
    s.returnHotkey = false;
    s.returnHotkeyBinding = "Ctrl+Alt+R";
    s.notifyOnJump = false;
    s.appearance = "dark";
    s.autoUpdateAssets = false;
    s.autoCheckAppUpdate = true;
    s.autoInstallAppUpdate = true;
    s.autoUpdateLastCheckAt = 1767225600.5;
    s.lexiconUpdatedAt = 1767225000;
    s.lexiconLastFailureAt = 1767220000.25;
    s.lexiconFailureText = "签名不对";
    s.enableCommandCTrigger = true;
    s.selectionDelay = 0.6;
    s.copyFallbackEnabled = true;
    s.popupKeyboardNav = true;
    s.resultCardOverflowMode = ResultCardOverflowMode::scroll;
    s.ocrRegionEnabled = false;
    s.ocrRegionHotkeyBinding = "Ctrl+Shift+F2";
    s.ocrClipboardImageEnabled = false;
    s.autoSilenceEnabled = false;
    s.remoteOpenEnabled = true;
    s.remoteDeviceName = "书房";
    s.remoteManualEndpoint = "192.168.1.20:51234";
    return s;
}

} // namespace

TEST(AppSettings, StoredFormKeepsFieldOrderAndRoundTrips) {
    const std::vector<std::string> names = {"enablePinyin",
                                            "enableNameMatch",
                                            "enabledKinds",
                                            "autoDismissSeconds",
                                            "showNotThis",
                                            "falsePositiveMarks",
                                            "jumpPreference",
                                            "hitAction",
                                            "webSite",
                                            "historyLimit",
                                            "kindPriority",
                                            "excludedApps",
                                            "hiddenApps",
                                            "customApps",
                                            "customTargetBundleID",
                                            "uiScale",
                                            "uiScaleSixStep",
                                            "returnHotkey",
                                            "returnHotkeyBinding",
                                            "notifyOnJump",
                                            "appearance",
                                            "autoUpdateAssets",
                                            "autoCheckAppUpdate",
                                            "autoInstallAppUpdate",
                                            "autoUpdateLastCheckAt",
                                            "lexiconUpdatedAt",
                                            "lexiconLastFailureAt",
                                            "lexiconFailureText",
                                            "enableCommandCTrigger",
                                            "selectionDelay",
                                            "copyFallbackEnabled",
                                            "popupKeyboardNav",
                                            "resultCardOverflowMode",
                                            "ocrRegionEnabled",
                                            "ocrRegionHotkeyBinding",
                                            "ocrClipboardImageEnabled",
                                            "autoSilenceEnabled",
                                            "remoteOpenEnabled",
                                            "remoteDeviceName",
                                            "remoteManualEndpoint"};
    ASSERT_EQ(names.size(), 40u);

    const ordered_json full = stored(everyFieldChanged());
    std::vector<std::string> keys;
    for (const auto& item : full.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, names);
    EXPECT_EQ(full["jumpPreference"], "peer");
    EXPECT_EQ(full["falsePositiveMarks"][0], (ordered_json{{"text", "茅台"},
                                                           {"code", "600519"},
                                                           {"name", "贵州茅台"},
                                                           {"scope", "pattern"},
                                                           {"left", "^"},
                                                           {"right", "中中"}}));
    EXPECT_FALSE(full["falsePositiveMarks"][1].contains("name"));
    EXPECT_EQ(full["customApps"][0], (ordered_json{{"bundleID", "org.example.Quotes"},
                                                   {"title", "行情"},
                                                   {"path", "/opt/quotes"},
                                                   {"verified", true},
                                                   {"trialFailed", false}}));
    EXPECT_EQ(stored(decoded(full)), full) << "every changed field survives a round trip";

    // The default record leaves the absent bundle identifier out, and an empty object reads
    // back as exactly the defaults.
    const ordered_json defaults = stored(AppSettings());
    EXPECT_FALSE(defaults.contains("customTargetBundleID"));
    EXPECT_EQ(defaults.size(), 39u);
    EXPECT_EQ(stored(decoded(json::object())), defaults);
}

TEST(AppSettings, OneBadValueCostsOnlyItsOwnField) {
    struct Case {
        const char* name;
        json document;
        std::function<void(const AppSettings&)> check;
        std::vector<std::string> changed;
    };
    const json goodApp = {{"bundleID", "a.b"},
                          {"title", "甲"},
                          {"path", "/x"},
                          {"verified", false},
                          {"trialFailed", true}};
    json appWithoutTrial = goodApp;
    appWithoutTrial.erase("trialFailed");
    const Case cases[] = {
        {"unknown enumeration text", {{"jumpPreference", "nowhere"}}, nullptr, {}},
        {"enumeration of another case",
         {{"jumpPreference", "AUTO"}, {"hitAction", 1}},
         nullptr,
         {}},
        {"text where a flag is expected",
         {{"showNotThis", "true"}, {"enablePinyin", 0}},
         nullptr,
         {}},
        {"null and unknown keys", {{"historyLimit", nullptr}, {"futureField", 3}}, nullptr, {}},
        {"text where a number is expected",
         {{"historyLimit", "15"}, {"selectionDelay", "0.5"}},
         nullptr,
         {}},
        {"fractional integer", {{"historyLimit", 20.5}, {"uiScale", 1.5}}, nullptr, {}},
        {"integer beyond 64 bits", {{"historyLimit", 1e30}}, nullptr, {}},
        {"whole number written with a fraction",
         {{"historyLimit", 12.0}},
         [](const AppSettings& s) { EXPECT_EQ(s.historyLimit, 12); },
         {"historyLimit"}},
        {"numbers are taken as stored",
         {{"historyLimit", -3}, {"autoDismissSeconds", 3}, {"selectionDelay", -0.5}},
         [](const AppSettings& s) {
             EXPECT_EQ(s.historyLimit, -3);
             EXPECT_EQ(s.autoDismissSeconds, 3.0);
             EXPECT_EQ(s.selectionDelay, -0.5);
         },
         {"historyLimit", "autoDismissSeconds", "selectionDelay"}},
        {"one custom app lacks a key",
         {{"customApps", {goodApp, appWithoutTrial}}, {"historyLimit", 7}},
         [](const AppSettings& s) {
             EXPECT_TRUE(s.customApps.empty());
             EXPECT_EQ(s.historyLimit, 7);
         },
         {"historyLimit"}},
        {"custom app with a null key",
         {{"customApps",
           {json{{"bundleID", "a.b"},
                 {"title", "甲"},
                 {"path", nullptr},
                 {"verified", false},
                 {"trialFailed", false}}}}},
         nullptr,
         {}},
        {"excluded app lacks its name",
         {{"excludedApps", {{{"bundleID", "a.b"}, {"name", "甲"}}, {{"bundleID", "c.d"}}}}},
         nullptr,
         {}},
        {"one list element of another type",
         {{"enabledKinds", {"a", 1}}, {"hiddenApps", "em"}},
         nullptr,
         {}},
        {"a mark that is not an object",
         {{"falsePositiveMarks", {json::object(), 5}}},
         nullptr,
         {}},
        {"bundle identifier that is no text", {{"customTargetBundleID", 5}}, nullptr, {}},
        {"a good list and a bundle identifier",
         {{"customApps", {goodApp}}, {"customTargetBundleID", "a.b"}},
         [&](const AppSettings& s) {
             ASSERT_EQ(s.customApps.size(), 1u);
             EXPECT_EQ(s.customApps[0], (CustomJumpApp{"a.b", "甲", "/x", false, true}));
             EXPECT_EQ(s.customTargetBundleID, "a.b");
         },
         {"customApps", "customTargetBundleID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppSettings settings = decoded(c.document);
        if (c.check) {
            c.check(settings);
        }
        expectDefaultsExcept(settings, c.changed);
    }
}

TEST(AppSettings, DamagedMarksDecodeEmptyAndKeepTheirList) {
    const AppSettings s = decoded({{"falsePositiveMarks",
                                    {{{"scope", "someday"}},
                                     {{"text", "茅台"}, {"code", "600519"}, {"scope", "pattern"}},
                                     {{"text", 5}, {"code", "1"}, {"name", 7}, {"left", "^"}}}}});
    ASSERT_EQ(s.falsePositiveMarks.size(), 3u);
    EXPECT_EQ(s.falsePositiveMarks[0],
              (FalsePositiveMark{"", "", std::nullopt, FalsePositiveScope::global, "", ""}));
    EXPECT_EQ(s.falsePositiveMarks[1], (FalsePositiveMark{"茅台", "600519", std::nullopt,
                                                          FalsePositiveScope::pattern, "", ""}));
    EXPECT_EQ(s.falsePositiveMarks[2],
              (FalsePositiveMark{"", "1", std::nullopt, FalsePositiveScope::global, "^", ""}));
    EXPECT_EQ(FalsePositiveBlocklist::normalize(s.falsePositiveMarks).size(), 1u)
        << "the empty entries go at the next normalisation";
}

TEST(AppSettings, InterfaceScaleMigratesFromTheSevenStepScale) {
    struct Case {
        json scale; // absent when null
        json sixStep;
        std::int64_t expected;
    };
    const json absent;
    const Case cases[] = {
        {4, absent, 3}, {4, true, 4},      {9, absent, 5},   {-2, absent, 0},
        {0, absent, 0}, {1, absent, 1},    {2, absent, 2},   {3, absent, 3},
        {5, absent, 4}, {6, absent, 5},    {4, false, 3},    {4, "true", 3},
        {7, true, 7},   {absent, true, 0}, {2.5, absent, 0}, {"3", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale.dump() + " / " + c.sixStep.dump());
        json document = json::object();
        if (!c.scale.is_null()) {
            document["uiScale"] = c.scale;
        }
        if (!c.sixStep.is_null()) {
            document["uiScaleSixStep"] = c.sixStep;
        }
        const AppSettings s = decoded(document);
        EXPECT_EQ(s.uiScale, c.expected);
        EXPECT_TRUE(s.uiScaleSixStep);
    }
}

TEST(AppSettings, HotkeyTextsMigrateAndMoveAsideOnCollision) {
    struct Case {
        json returnText; // null: key missing
        json regionText;
        const char* expectedReturn;
        const char* expectedRegion;
    };
    const json missing;
    const Case cases[] = {
        {missing, missing, "Alt+Q", "Alt+S"},
        {"Ctrl+Alt+J", "Ctrl+Alt+O", "Alt+Q", "Alt+S"},
        {missing, "Alt+Q", "Ctrl+Alt+J", "Alt+Q"},
        {"Ctrl+Alt+J", "Alt+Q", "Ctrl+Alt+J", "Alt+Q"},
        {"Alt+S", missing, "Alt+S", "Ctrl+Alt+Shift+S"},
        {"Alt+S", "Ctrl+Alt+O", "Alt+S", "Ctrl+Alt+Shift+S"},
        {"Alt+S", "Alt+S", "Alt+S", "Alt+S"},
        {"alt+s", "Alt+S", "alt+s", "Alt+S"},
        {"", missing, "", "Alt+S"},
        {5, "Ctrl+Alt+O", "Alt+Q", "Alt+S"},
        {"Cmd+F1", true, "Cmd+F1", "Alt+S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returnText.dump() + " / " + c.regionText.dump());
        json document = json::object();
        if (!c.returnText.is_null()) {
            document["returnHotkeyBinding"] = c.returnText;
        }
        if (!c.regionText.is_null()) {
            document["ocrRegionHotkeyBinding"] = c.regionText;
        }
        const AppSettings s = decoded(document);
        EXPECT_EQ(s.returnHotkeyBinding, c.expectedReturn);
        EXPECT_EQ(s.ocrRegionHotkeyBinding, c.expectedRegion);
    }
}

TEST(AppSettings, NotAnObjectFailsAsAWhole) {
    for (const std::string& text :
         std::vector<std::string>{"[]", "[{\"historyLimit\": 5}]", "\"text\"", "null", "5", "",
                                  "{\"a\":", "not json", std::string("{\"webSite\":\"\xff\"}"),
                                  // A number no double holds: the parser cannot read it at all.
                                  "{\"autoDismissSeconds\": 1e999}"}) {
        SCOPED_TRACE(text);
        const AppSettingsDecodeResult result = decodeAppSettings(text);
        ASSERT_TRUE(std::holds_alternative<AppSettingsDecodeError>(result));
        EXPECT_FALSE(std::get<AppSettingsDecodeError>(result).description.empty());
    }
}

TEST(AppSettings, ATextThatIsNotUTF8CannotBeEncoded) {
    AppSettings s;
    s.remoteDeviceName = "\xff\xfe";
    EXPECT_FALSE(encodeAppSettings(s).has_value());
}

TEST(AppSettings, ScaleFactorKindsAndRecognitionOptions) {
    const std::pair<std::int64_t, double> factors[] = {{7, 2.0},  {-1, 1.0}, {0, 1.0},  {1, 1.1},
                                                       {2, 1.25}, {3, 1.5},  {4, 1.75}, {5, 2.0}};
    for (const auto& [index, factor] : factors) {
        AppSettings s;
        s.uiScale = index;
        EXPECT_EQ(s.uiScaleFactor(), factor) << index;
    }

    using K = SecurityKind;
    AppSettings s;
    EXPECT_EQ(s.resolvedKindPriority(),
              (std::vector<K>{K::a, K::fund, K::bond, K::b, K::hk, K::us}));
    s.kindPriority = {"hk", "x", "hk"};
    EXPECT_EQ(s.resolvedKindPriority(),
              (std::vector<K>{K::hk, K::hk, K::a, K::fund, K::bond, K::b, K::us}));
    s.enabledKinds = {"us", "A", "fund", " us", "us"};
    EXPECT_EQ(s.resolvedEnabledKinds(), (std::vector<K>{K::us, K::fund, K::us}));

    s.enablePinyin = false;
    const RecognizerOptions options = s.recognizerOptions();
    RecognizerOptions expected = RecognizerOptions::defaultOptions();
    expected.enablePinyin = false;
    expected.kindPriority = s.resolvedKindPriority();
    expected.enabledKinds = s.resolvedEnabledKinds();
    EXPECT_EQ(options, expected);
    EXPECT_TRUE(options.dedupeListingsByCode);
    EXPECT_EQ(options.minNameLength, 2);
    EXPECT_FALSE(options.allowUnknownCodes);

    for (const auto& [text, site] :
         std::initializer_list<std::pair<const char*, QuoteSite>>{{"tencent", QuoteSite::tencent},
                                                                  {"Tencent", QuoteSite::xueqiu},
                                                                  {"", QuoteSite::xueqiu},
                                                                  {"sina", QuoteSite::xueqiu}}) {
        s.webSite = text;
        EXPECT_EQ(s.quoteSite(), site) << text;
    }
}

TEST(AppSettings, StoredNumbersAreClampedWhereTheyAreUsed) {
    AppSettings s;
    const std::pair<std::int64_t, int> limits[] = {
        {-5, 0}, {0, 0}, {20, 20}, {50, 50}, {1'000'000'000'000, AppSettings::maxHistoryLimit}};
    for (const auto& [stored, used] : limits) {
        s.historyLimit = stored;
        EXPECT_EQ(s.effectiveHistoryLimit(), used) << stored;
    }
    const std::pair<double, double> dismiss[] = {{-1, 0}, {0, 0}, {4.5, 4.5}, {1e300, 10}};
    for (const auto& [stored, used] : dismiss) {
        s.autoDismissSeconds = stored;
        EXPECT_EQ(s.effectiveAutoDismissSeconds(), used) << stored;
    }
    const std::pair<double, double> delays[] = {{-0.5, 0}, {0.25, 0.25}, {5, 1}};
    for (const auto& [stored, used] : delays) {
        s.selectionDelay = stored;
        EXPECT_EQ(s.effectiveSelectionDelay(), used) << stored;
    }

    using namespace std::chrono;
    EXPECT_EQ(AppSettings::momentFromSeconds(0), std::nullopt);
    EXPECT_EQ(AppSettings::momentFromSeconds(-1), std::nullopt);
    EXPECT_EQ(AppSettings::momentFromSeconds(1767225600.5),
              system_clock::time_point(milliseconds(1767225600500)));
    const auto latest = AppSettings::momentFromSeconds(1e300);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(year_month_day(floor<days>(*latest)).year(), year(2200));
    s.lexiconUpdatedAt = 1767225600;
    EXPECT_EQ(s.lexiconUpdatedTime(), system_clock::time_point(seconds(1767225600)));
    EXPECT_EQ(s.lexiconLastFailureTime(), std::nullopt);
}

TEST(AppSettings, EnumerationsAndJumpTargets) {
    const std::pair<JumpPreference, const char*> titles[] = {
        {JumpPreference::auto_, "自动（行情软件优先）"},
        {JumpPreference::ths, "同花顺"},
        {JumpPreference::em, "东方财富"},
        {JumpPreference::custom, "手动添加的 App"},
        {JumpPreference::xueqiu, "浏览器 · 雪球"},
        {JumpPreference::tencent, "浏览器 · 腾讯自选股"},
        {JumpPreference::peer, "另一台"}};
    for (const auto& [preference, text] : titles) {
        EXPECT_EQ(title(preference), text);
        EXPECT_EQ(jumpPreferenceFromRaw(toRaw(preference)), preference);
    }
    EXPECT_EQ(toRaw(JumpPreference::auto_), "auto");
    EXPECT_EQ(jumpPreferenceFromRaw("auto_"), std::nullopt);
    EXPECT_EQ(hitActionFromRaw("jumpDirectly"), HitAction::jumpDirectly);
    EXPECT_EQ(resultCardOverflowModeFromRaw("Scroll"), std::nullopt);

    const CustomJumpApp app{"org.example.Quotes", "行情", "/opt/quotes", true, false};
    EXPECT_EQ(app.targetID(), "custom:org.example.Quotes");
    EXPECT_EQ(app.jumpTarget(), JumpProbe::Target("custom:org.example.Quotes", "行情",
                                                  "org.example.Quotes", "/opt/quotes", true));
}
