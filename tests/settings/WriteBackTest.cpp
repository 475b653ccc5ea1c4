/*
 * Checks how an edited settings form becomes a set of changes to a stored record. formOf builds a
 * form that mirrors an AppSettings value, a test then alters single controls, and
 * settingsWriteBack compares form and record with the help of the probes. applyChanges lays the
 * outcome over a copy of the record, so the tests can compare stored fields with expected ones.
 * Since the form starts out showing the record, a difference in the result traces back to the
 * control that was touched. Answers about the desktop, such as which applications are installed,
 * come from the probes that installed builds.
 */
#include "settings/SettingsWriteBack.h"

#include <set>

#include <gtest/gtest.h>

using namespace nerevo;

namespace {

// The form as the controls show a record right after it was applied.
SettingsFormState formOf(const AppSettings& r) {
    SettingsFormState form;
    form.enablePinyin = r.enablePinyin;
    form.enableNameMatch = r.enableNameMatch;
    const std::vector<SecurityKind> enabled = r.resolvedEnabledKinds();
    for (std::size_t i = 0; i < std::size(kAllSecurityKinds); ++i) {
        // An empty enabledKinds stands for every kind, so all pills are lit. The pill index is the
        // position in kAllSecurityKinds, and the tests below rely on that order: 0 is a, 1 is b, 2
        // is fund, 3 is bond, 4 is hk and 5 is us.
        form.kindPills[i] =
            r.enabledKinds.empty() ||
            std::find(enabled.begin(), enabled.end(), kAllSecurityKinds[i]) != enabled.end();
    }
    form.autoDismissSeconds = r.autoDismissSeconds;
    form.enableCommandCTrigger = r.enableCommandCTrigger;
    form.selectionDelay = r.selectionDelay;
    form.copyFallbackEnabled = r.copyFallbackEnabled;
    form.ocrRegionEnabled = r.ocrRegionEnabled;
    form.ocrClipboardImageEnabled = r.ocrClipboardImageEnabled;
    form.popupKeyboardNav = r.popupKeyboardNav;
    form.hitActionIndex = r.hitAction == HitAction::jumpDirectly ? 1 : 0;
    form.overflowIndex = r.resultCardOverflowMode == ResultCardOverflowMode::scroll ? 1 : 0;
    form.autoSilenceEnabled = r.autoSilenceEnabled;
    // The preferences collapse into four positions: 0 automatic, 1 an application, 2 a web site, 3
    // the paired computer. Which application or site is meant is carried separately by appIndex
    // and siteIndex.
    switch (r.jumpPreference) {
    case JumpPreference::ths:
    case JumpPreference::em:
    case JumpPreference::custom:
        form.jumpIndex = 1;
        break;
    case JumpPreference::xueqiu:
    case JumpPreference::tencent:
        form.jumpIndex = 2;
        break;
    case JumpPreference::peer:
        form.jumpIndex = 3;
        break;
    default:
        form.jumpIndex = 0;
    }
    // These two lists run in parallel and must keep equal lengths. The built-in applications take
    // positions 0 and 1 with an empty custom id, so the record's own applications start at 2.
    form.appChoiceTargets = {JumpPreference::ths, JumpPreference::em};
    form.appChoiceCustomIDs = {"", ""};
    for (const CustomJumpApp& app : r.customApps) {
        if (r.jumpPreference == JumpPreference::custom && r.customTargetBundleID == app.bundleID) {
            // Read before the push below, so the size is the index this entry is about to get: 2
            // for the first custom application, 3 for the second.
            form.appIndex = int(form.appChoiceTargets.size());
        }
        form.appChoiceTargets.push_back(JumpPreference::custom);
        form.appChoiceCustomIDs.push_back(app.bundleID);
    }
    if (r.jumpPreference == JumpPreference::em) {
        form.appIndex = 1;
    }
    // Taken from webSite and not from jumpPreference, so the site choice is filled in even when
    // the record prefers an application or the paired computer.
    form.siteIndex = r.webSite == "tencent" ? 1 : 0;
    form.historyLimit = double(r.historyLimit);
    form.returnHotkey = r.returnHotkey;
    form.notifyOnJump = r.notifyOnJump;
    form.remoteOpenEnabled = r.remoteOpenEnabled;
    // A value other than "light" or "dark" shows as position 0.
    form.appearanceIndex = r.appearance == "light" ? 1 : r.appearance == "dark" ? 2 : 0;
    // The form holds the complete order, even when the record stores only part of it. A record
    // with {"hk", "a"} must therefore be completed before the two are compared, or an untouched
    // form would look edited.
    form.kindOrder = r.resolvedKindPriority();
    return form;
}

// Installed: the ids given; nothing runs.
SettingsWriteProbes installed(std::set<std::string> ids, bool captureAccess = true) {
    SettingsWriteProbes probes;
    // The set is captured by value because the probe is called after this function has returned.
    // It is matched against target.id, so a custom application has to be listed with its prefix,
    // as in "custom:com.example.quote", while the built-in ones are plain "ths" and "em".
    probes.status = [ids](const JumpProbe::Target& target) {
        return JumpProbe::AppStatus{target.title, target.bundleIdentifier, ids.count(target.id) > 0,
                                    false};
    };
    probes.hasCaptureAccess = captureAccess;
    return probes;
}

// The record is taken by value, so the caller's applied record stays as it was and can serve as
// the baseline for a second comparison.
AppSettings applyChanges(AppSettings record, const SettingsWriteBackResult& result) {
    result.changes.applyTo(record);
    return record;
}

TEST(WriteBackTest, AFormShowingTheRecordChangesNothing) {
    AppSettings record;
    record.customApps = {{"com.example.quote", "看盘", "/opt/quote", true, false}};
    record.jumpPreference = JumpPreference::custom;
    record.customTargetBundleID = "com.example.quote";
    record.kindPriority = {"hk", "a"}; // completed with the missing kinds when compared
    // The custom application sits at index 2 of the form's choices and is reported as installed,
    // so the jump choice resolves to the target already stored.
    const SettingsWriteBackResult result =
        settingsWriteBack(formOf(record), record, installed({"custom:com.example.quote"}));
    EXPECT_TRUE(result.changes.empty());
}

TEST(WriteBackTest, EachControlChangesOnlyItsField) {
    const AppSettings applied;
    SettingsFormState form = formOf(applied);
    form.copyFallbackEnabled = !applied.copyFallbackEnabled;
    const AppSettings stored = applyChanges(applied, settingsWriteBack(form, applied, {}));
    // The expected record is a copy with one field flipped, and the whole records are compared. A
    // stray write to another field fails the test just as a missing write does.
    AppSettings expected = applied;
    expected.copyFallbackEnabled = !applied.copyFallbackEnabled;
    EXPECT_EQ(stored, expected);
}

// The history limit is rounded to a whole number with halves going up: 4.5 gives 5 and 12.5 gives
// 13, while 12.49 gives 12. The two durations keep their fractions but are held in range, 0 to 1
// for the delay and 0 to 10 for the dismissal, so 1.3 becomes 1 and -0.2 becomes 0.
TEST(WriteBackTest, SliderValuesAreRoundedAndClamped) {
    struct Case {
        double history, delay, dismiss;
        std::int64_t storedHistory;
        double storedDelay, storedDismiss;
    };
    for (const Case& c : std::vector<Case>{{4.5, 1.3, 10.5, 5, 1, 10},
                                           {20.4, -0.2, -1, 20, 0, 0},
                                           {12.5, 0.25, 0.5, 13, 0.25, 0.5},
                                           {12.49, 0.5, 3, 12, 0.5, 3}}) {
        AppSettings applied;
        // None of these three starting values appears among the expected results, so a slider
        // whose change was not written shows up as a mismatch in every row.
        applied.historyLimit = 8;
        applied.selectionDelay = 0.4;
        applied.autoDismissSeconds = 7;
        SettingsFormState form = formOf(applied);
        form.historyLimit = c.history;
        form.selectionDelay = c.delay;
        form.autoDismissSeconds = c.dismiss;
        const AppSettings stored = applyChanges(applied, settingsWriteBack(form, applied, {}));
        EXPECT_EQ(stored.historyLimit, c.storedHistory) << c.history;
        EXPECT_DOUBLE_EQ(stored.selectionDelay, c.storedDelay) << c.delay;
        EXPECT_DOUBLE_EQ(stored.autoDismissSeconds, c.storedDismiss) << c.dismiss;
    }
}

// Choices the desktop cannot honour keep the stored target; those it can are taken.
TEST(WriteBackTest, JumpTargetFollowsWhatCanBeUsed) {
    const CustomJumpApp quote{"com.example.quote", "看盘", "/opt/quote", true, false};
    struct Case {
        const char* name;
        int jumpIndex;
        int appIndex;
        // When false, the form still offers the custom entry but the record has no application
        // with that id, and the choice is not taken.
        bool withCustomEntry; // the form offers a custom id the record still lists
        std::set<std::string> installedIDs;
        // Empty means that there is no provider to ask, which counts as not usable, just like
        // hidden or disabled.
        std::optional<PeerTargetAvailability> peer;
        bool emptyAppChoice;
        JumpPreference preference;
        // Taking a built-in application clears the stored custom id and taking a custom one
        // replaces it. Automatic, the paired computer and a refused choice leave it alone.
        std::optional<std::string> customID;
    };
    // This id belongs to no application in the record, so finding it afterwards shows that the
    // field was left untouched and not written again from the list.
    const std::optional<std::string> kept = "com.example.old";
    // In the out-of-range row, index 9 points past three choices, so the first one, ths, is used;
    // it is installed and gets stored. In the first row, index 1 is em but only ths is installed,
    // so the stored target stays.
    const std::vector<Case> cases = {
        {"东方财富 not installed", 1, 1, true, {"ths"}, {}, false, JumpPreference::tencent, kept},
        {"东方财富 installed", 1, 1, true, {"em"}, {}, false, JumpPreference::em, std::nullopt},
        {"同花顺 out of range falls back",
         1,
         9,
         true,
         {"ths"},
         {},
         false,
         JumpPreference::ths,
         std::nullopt},
        {"custom installed",
         1,
         2,
         true,
         {"custom:com.example.quote"},
         {},
         false,
         JumpPreference::custom,
         "com.example.quote"},
        {"custom not installed", 1, 2, true, {}, {}, false, JumpPreference::tencent, kept},
        {"custom id no longer listed",
         1,
         2,
         false,
         {"custom:com.example.quote"},
         {},
         false,
         JumpPreference::tencent,
         kept},
        {"nothing to choose (—)",
         1,
         0,
         true,
         {"ths", "em"},
         {},
         true,
         JumpPreference::tencent,
         kept},
        {"peer without provider", 3, 0, true, {}, {}, false, JumpPreference::tencent, kept},
        {"peer hidden",
         3,
         0,
         true,
         {},
         PeerTargetAvailability::hidden(),
         false,
         JumpPreference::tencent,
         kept},
        {"peer disabled",
         3,
         0,
         true,
         {},
         PeerTargetAvailability::disabled("跨设备已关闭"),
         false,
         JumpPreference::tencent,
         kept},
        {"peer enabled",
         3,
         0,
         true,
         {},
         PeerTargetAvailability::enabled(),
         false,
         JumpPreference::peer,
         kept},
        {"automatic", 0, 0, true, {}, {}, false, JumpPreference::auto_, kept},
    };
    for (const Case& c : cases) {
        AppSettings applied;
        // No row picks position 2, the web site, so tencent in a result can only mean that the
        // stored preference was kept.
        applied.jumpPreference = JumpPreference::tencent;
        applied.webSite = "tencent";
        applied.customTargetBundleID = kept;
        // The form is built before customApps is filled, and its choices are replaced by hand
        // below. That lets the form and the record disagree about the custom entry.
        SettingsFormState form = formOf(applied);
        if (c.withCustomEntry) {
            applied.customApps = {quote};
        }
        form.appChoiceTargets = {JumpPreference::ths, JumpPreference::em, JumpPreference::custom};
        form.appChoiceCustomIDs = {"", "", quote.bundleID};
        // Both lists are emptied together to keep them parallel. Index 0 then has no entry behind
        // it, and the stored target must survive.
        if (c.emptyAppChoice) {
            form.appChoiceTargets.clear();
            form.appChoiceCustomIDs.clear();
        }
        form.jumpIndex = c.jumpIndex;
        form.appIndex = c.appIndex;
        SettingsWriteProbes probes = installed(c.installedIDs);
        probes.peer = c.peer;
        const AppSettings stored = applyChanges(applied, settingsWriteBack(form, applied, probes));
        EXPECT_EQ(stored.jumpPreference, c.preference) << c.name;
        EXPECT_EQ(stored.customTargetBundleID, c.customID) << c.name;
    }
}

// The window shows a stored paired computer it does not offer as 自动: another edit keeps the
// stored choice, while a pick of another target replaces it.
TEST(WriteBackTest, AStoredPeerThatIsNotOfferedSurvivesOtherEdits) {
    AppSettings applied;
    applied.jumpPreference = JumpPreference::peer;
    // Two ways of not being offered are covered: no provider at all, and a provider that answers
    // hidden.
    for (const std::optional<PeerTargetAvailability>& peer :
         {std::optional<PeerTargetAvailability>{},
          std::optional(PeerTargetAvailability::hidden())}) {
        SettingsFormState form = formOf(applied);
        // formOf gives 3 for a stored paired computer, so the position has to be set to automatic
        // by hand to match the window.
        form.jumpIndex = 0; // what the window shows
        form.enablePinyin = !applied.enablePinyin;
        SettingsWriteProbes probes = installed({});
        probes.peer = peer;
        const AppSettings stored = applyChanges(applied, settingsWriteBack(form, applied, probes));
        EXPECT_EQ(stored.jumpPreference, JumpPreference::peer) << peer.has_value();
        EXPECT_EQ(stored.enablePinyin, !applied.enablePinyin);

        // Moving from automatic to the web site is a real pick, so the stored paired computer
        // gives way. The site index still has the value from formOf, which selects xueqiu here.
        form.jumpIndex = 2;
        EXPECT_EQ(applyChanges(applied, settingsWriteBack(form, applied, probes)).jumpPreference,
                  JumpPreference::xueqiu);
    }
}

TEST(WriteBackTest, WebSiteFollowsTheSiteChoiceUnderAnyPreference) {
    for (const JumpPreference preference :
         {JumpPreference::auto_, JumpPreference::ths, JumpPreference::em, JumpPreference::peer}) {
        AppSettings applied;
        applied.jumpPreference = preference;
        // The stored site shows as position 0, which makes the switch to 1 below a real edit.
        applied.webSite = "xueqiu";
        SettingsFormState form = formOf(applied);
        form.siteIndex = 1;
        // Both built-in applications are reported as installed, so ths and em resolve to
        // themselves. For the paired computer no availability is given, and the stored preference
        // is kept for that reason.
        const AppSettings stored =
            applyChanges(applied, settingsWriteBack(form, applied, installed({"ths", "em"})));
        EXPECT_EQ(stored.webSite, "tencent");
        EXPECT_EQ(stored.jumpPreference, preference);
    }
}

TEST(WriteBackTest, KindsAreStoredInTheirOwnOrderAndAllMeansAll) {
    const AppSettings applied; // every kind
    SettingsFormState form = formOf(applied);
    form.kindPills = {false, false, true, false, true, true}; // us, hk, fund by click order
    // The pills are plain on/off values and hold no click order, so the result follows
    // kAllSecurityKinds: positions 2, 4 and 5 give fund, hk and us.
    EXPECT_EQ(applyChanges(applied, settingsWriteBack(form, applied, {})).enabledKinds,
              (std::vector<std::string>{"fund", "hk", "us"}));

    // Every pill on again equals the stored "all": nothing to write.
    AppSettings some;
    some.enabledKinds = {"a", "b", "fund", "bond", "hk", "us"};
    // The explicit list of all six kinds means the same as an empty one, so it is not rewritten
    // into the shorter form.
    EXPECT_FALSE(settingsWriteBack(formOf(some), some, {}).changes.enabledKinds);

    // One pill off of "all" stores the five others.
    form = formOf(applied);
    form.kindPills[1] = false;
    EXPECT_EQ(applyChanges(applied, settingsWriteBack(form, applied, {})).enabledKinds,
              (std::vector<std::string>{"a", "fund", "bond", "hk", "us"}));
}

TEST(WriteBackTest, KindOrderIsStoredAsRawValues) {
    const AppSettings applied;
    SettingsFormState form = formOf(applied);
    // Reversing the complete order gives one that differs from the stored order, whatever the
    // default is. The expected strings are derived from the form for the same reason, so the test
    // does not fix the default order.
    std::reverse(form.kindOrder.begin(), form.kindOrder.end());
    std::vector<std::string> expected;
    for (SecurityKind kind : form.kindOrder) {
        expected.emplace_back(toRaw(kind));
    }
    EXPECT_EQ(applyChanges(applied, settingsWriteBack(form, applied, {})).kindPriority, expected);
}

TEST(WriteBackTest, ChoiceIndexesMapToTheirValues) {
    const AppSettings applied;
    SettingsFormState form = formOf(applied);
    form.hitActionIndex = 1;
    form.overflowIndex = 1;
    form.appearanceIndex = 2;
    AppSettings stored = applyChanges(applied, settingsWriteBack(form, applied, {}));
    EXPECT_EQ(stored.hitAction, HitAction::jumpDirectly);
    EXPECT_EQ(stored.resultCardOverflowMode, ResultCardOverflowMode::scroll);
    EXPECT_EQ(stored.appearance, "dark");

    // Out of range: the first case of each, the last appearance.
    form.hitActionIndex = 7;
    form.overflowIndex = -1;
    form.appearanceIndex = 9;
    // The changes are applied to the default record again, not to the previous result, so the
    // second "dark" comes from index 9 and is not left over from index 2.
    stored = applyChanges(applied, settingsWriteBack(form, applied, {}));
    EXPECT_EQ(stored.hitAction, HitAction::showPopup);
    EXPECT_EQ(stored.resultCardOverflowMode, ResultCardOverflowMode::pages);
    EXPECT_EQ(stored.appearance, "dark");
}

// The wait depends on the transition and not on the final state: off to on without access starts
// it, on to off stops it, and every other row leaves it unchanged.
TEST(WriteBackTest, RegionCaptureWaitsForScreenRecordingOnlyWhenSwitchedOnWithoutIt) {
    struct Case {
        const char* name;
        bool before, after, access;
        bool otherEdit;
        ScreenRecordingWait wait;
    };
    for (const Case& c : std::vector<Case>{
             {"on without access", false, true, false, false, ScreenRecordingWait::start},
             {"on with access", false, true, true, false, ScreenRecordingWait::unchanged},
             {"off", true, false, false, false, ScreenRecordingWait::stop},
             {"stays on, other edit", true, true, false, true, ScreenRecordingWait::unchanged},
         }) {
        AppSettings applied;
        applied.ocrRegionEnabled = c.before;
        SettingsFormState form = formOf(applied);
        form.ocrRegionEnabled = c.after;
        // The extra edit gives the last row something to write while the region switch stays on.
        // Missing access alone must not start a wait.
        if (c.otherEdit) {
            form.notifyOnJump = !form.notifyOnJump;
        }
        EXPECT_EQ(settingsWriteBack(form, applied, installed({}, c.access)).wait, c.wait) << c.name;
    }
}

} // namespace
