// Start-up over doubles: its order, what it defers until it has returned, what it logs, the
// first-run window, the notices, and what a second instance does.

#include "ShellFixture.h"
#include "appsettings/AppSettingsStore.h"

#include <gtest/gtest.h>

using namespace nerevo;
using namespace std::chrono_literals;
using test::inOrder;

namespace {

// Stores bytes that do not parse as JSON under the key the settings store reads. Call it before
// shell.make() or shell.start(): the record is read while the delegate is being created, so damage
// done later would miss that read.
void corruptSettings(platform::Preferences& defaults) {
    defaults.setData(AppSettingsStore::kDefaultsKey, "{not json");
}

} // namespace

TEST(StartUpTest, CreatingTheDelegateReadsTheSettingsAndStartsNothing) {
    test::ShellFixture shell;
    corruptSettings(shell.defaults);
    AppDelegate& delegate = shell.make();
    // The damaged record gave way to the defaults at once; the alert waits for start-up.
    EXPECT_EQ(encodeAppSettings(*delegate.settings()), encodeAppSettings(AppSettings()));
    // The load failure has to be kept until start-up, because at this point it has been noticed
    // but not yet shown to the user.
    EXPECT_TRUE(shell.alerts.shown.empty());
    // No timer and no queued task may exist yet. The tests that seed state between make() and
    // applicationDidFinishLaunching() depend on this quiet phase.
    EXPECT_EQ(shell.manualMain.activeTimers(), 0u);
    EXPECT_EQ(shell.manualMain.pendingTasks(), 0u);
    EXPECT_TRUE(shell.fakeHotkeys.registrations().empty());
    EXPECT_FALSE(delegate.copyMonitor().isWatching());
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_FALSE(delegate.recognition().didLoad());
    EXPECT_FALSE(delegate.holdsInstanceLock());
    EXPECT_FALSE(delegate.isPeerPaired());
}

TEST(StartUpTest, BringsTheServicesUpInOrderAndDefersWhatIsShownAfterIt) {
    test::ShellFixture shell;
    corruptSettings(shell.defaults);
    shell.start();
    // This marker splits the timeline. Whatever is listed after it ran from the main queue once
    // start-up had returned, which is how the test proves that the alert and the welcome window
    // are deferred.
    shell.journal.note("start-up returned");
    shell.runMain();
    // Reaches the delay that start-up scheduled as "after 1500ms". The expected list ends with a
    // second hot key registration, which comes later than the welcome window.
    shell.advance(1500ms);

    // Steps that other services take in this sequence go where the comments stand.
    EXPECT_TRUE(inOrder(shell.timeline(), {
                                              "log nv.app.settings.fail",
                                              "log nv.ui.dpi.state",
                                              "log nv.app.migrate.ok",
                                              // the jump history is trimmed and saved
                                              "statusItem.create lock=held",
                                              "statusItem.onClick",
                                              "statusItem.image",
                                              "statusItem.tooltip",
                                              "statusItem.show",
                                              // the notifications' delegate
                                              // the lexicon, then the wiring:
                                              "card.applySettings",
                                              // the card's handlers, the return hot key, the
                                              // selection observer, the copy monitor's and
                                              // the mouse-up fallback's handlers
                                              "hotkey.register 2 lexicon=loaded",
                                              "after 1500ms",
                                              // the selection observer and the mouse-up
                                              // fallback start with the copy monitor
                                              "every 300ms",
                                              "every 5000ms",
                                              "log nv.app.start.ok",
                                              "log nv.update.state",
                                              // the cross-device engine
                                              "start-up returned",
                                              "alert 设置没有读出来",
                                              "welcome.make 1",
                                              "welcome.show",
                                              "hotkey.register 2 lexicon=loaded",
                                          }));
    // ASSERT rather than EXPECT, since the lines below index element 0 and would read past the end
    // of an empty vector.
    ASSERT_EQ(shell.alerts.shown.size(), 1u);
    EXPECT_EQ(shell.alerts.shown[0].informativeText, AppSettingsStore::kLoadNotice);
    EXPECT_EQ(shell.alerts.shown[0].buttons, std::vector<std::string>{"好"});
    EXPECT_EQ(shell.alerts.shown[0].style, platform::Alert::Style::warning);
}

TEST(StartUpTest, TheStartEventSaysWhoRunsAndWithWhichLexicon) {
    test::ShellFixture shell;
    // Must precede start(). It leads both to the copy monitor staying idle and to the access=未授权
    // field in the start event.
    shell.accessibility.setTrusted(false);
    shell.start();
    EXPECT_FALSE(shell.delegate->copyMonitor().isWatching());
    const auto lines = shell.journal.logLines("nv.app.start.ok");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    for (const char* field :
         {"version=0.1.0", "build=7", "access=未授权", "launch_at_login=未启用",
          "display_name=禾鸢", "bundle_name=Nerevo", "bundle_dir=bin", "exe_name=nerevo",
          "running_name=禾鸢", "msg=\"exe /opt/nerevo/bin/nerevo｜显示名 禾鸢 / Nerevo\""}) {
        // Each field is searched for on its own, so the order of fields in the line is not
        // checked. The streamed text names the field that is absent.
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
    const RecognitionService& recognition = shell.delegate->recognition();
    // Unquoted values carry an underscore where the text has a space, so the entry count is
    // expected as "N_条". The quoted msg field keeps its spaces.
    EXPECT_NE(line.find("lexicon=" + recognition.version() + "（" +
                        std::to_string(*recognition.lexiconEntryCount()) + "_条）"),
              std::string::npos)
        << line;
    // The jumps' copy of the names is the loaded lexicon.
    ASSERT_EQ(shell.loadedLexicons.size(), 1u);
    EXPECT_EQ(shell.loadedLexicons[0], recognition.lexicon());
    EXPECT_EQ(shell.journal.logLines("nv.update.state").size(), 1u);
    // Nothing to count: neither count event.
    EXPECT_TRUE(shell.journal.logLines("nv.cap.excluded.count").empty());
    EXPECT_TRUE(shell.journal.logLines("nv.cap.silence.count").empty());
}

TEST(StartUpTest, UnknownFactsAreQuestionMarksAndCountsAreLoggedWhenThereAreSome) {
    test::ShellFixture shell(/*withLexicon=*/false);
    // Clears the facts about the running program before the delegate is created, so the start
    // event has to print a question mark for each one it lacks.
    shell.identity = {};
    // make() creates the delegate without starting it. That leaves room to seed two excluded apps
    // and a silenced one before start-up counts them.
    shell.make().settingsStore().update([](AppSettings& record) {
        record.excludedApps = {{"org.example.a", "A"}, {"org.example.b", "B"}};
    });
    // Repeats failures for one app until recordFailure() returns true, so the test need not know
    // how many that takes. The bound of 100 keeps a call that never returns true from hanging the
    // test.
    for (int i = 0; i < 100 && !shell.delegate->autoSilence().recordFailure("org.example.c"); ++i) {
    }
    shell.delegate->applicationDidFinishLaunching();

    // at(0) throws when the event was not logged, and the test then fails instead of reading past
    // the end.
    const std::string line = shell.journal.logLines("nv.app.start.ok").at(0);
    for (const char* field : {"version=?", "build=?", "display_name=?", "exe_name=?",
                              "lexicon=不可用（找不到_assets/lexicon.json）", "msg=\"exe ?｜"}) {
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
    // The version text falls back to a number of its own, while the log line for the same unknown
    // version keeps the question mark.
    EXPECT_EQ(shell.delegate->appVersionText(), "0.1");
    const auto timeline = shell.timeline();
    // A lexicon that fails to load does not stop start-up: the hot keys are still registered and
    // the start event is still written. The entry reads lexicon=loaded even here, so it shows that
    // loading came first, not that it succeeded.
    EXPECT_TRUE(inOrder(timeline, {"syslog 禾鸢：股票词库加载失败 找不到 assets/lexicon.json",
                                   "hotkey.register 2 lexicon=loaded", "log nv.app.start.ok"}));
    EXPECT_EQ(shell.journal.logLines("nv.cap.excluded.count").size(), 1u);
    EXPECT_NE(shell.journal.logLines("nv.cap.excluded.count")[0].find("count=2"),
              std::string::npos);
    EXPECT_EQ(shell.journal.logLines("nv.cap.silence.count").size(), 1u);
}

TEST(StartUpTest, TheMigrationRunsOnceAndTheWelcomeWindowUntilItWasClosed) {
    test::ShellFixture shell;
    shell.start();
    shell.runMain();
    ASSERT_EQ(shell.windows.made, 1);
    EXPECT_EQ(shell.journal.logLines("nv.app.migrate.ok").size(), 1u);
    // The flag lives in the fixture's defaults, which outlive the delegate. Resetting the delegate
    // and starting again therefore acts as a second launch with the same stored data.
    EXPECT_TRUE(shell.defaults.flag(AppDelegate::kAutoSilenceMigratedKey).value_or(false));

    // The next launch: the migration is done, the window opens again until its close handler
    // has run once.
    shell.delegate.reset();
    shell.start();
    shell.runMain();
    EXPECT_EQ(shell.journal.logLines("nv.app.migrate.ok").size(), 1u);
    ASSERT_EQ(shell.windows.made, 2);
    // Runs the close handler directly, in place of a user closing the window. The handler is what
    // stores the seen flag.
    shell.windows.last->handlers.onClose();
    EXPECT_TRUE(shell.defaults.flag(AppDelegate::kWelcomeSeenKey).value_or(false));

    shell.delegate.reset();
    shell.start();
    shell.runMain();
    // The counter runs across all three launches, so staying at 2 means the third made no window.
    EXPECT_EQ(shell.windows.made, 2);
}

TEST(StartUpTest, QuittingWithTheWelcomeOpenCountsAsSeen) {
    test::ShellFixture shell;
    shell.start();
    shell.runMain();
    ASSERT_EQ(shell.windows.made, 1);
    // The close handler is not run here, so quitting itself has to store the flag.
    shell.delegate->applicationWillTerminate();
    EXPECT_TRUE(shell.defaults.flag(AppDelegate::kWelcomeSeenKey).value_or(false));
}

TEST(StartUpTest, TheWelcomeWindowIsBuiltAnewOnlyForAnotherScale) {
    test::ShellFixture shell;
    // Set before start() to keep start-up from opening a window of its own, which would disturb
    // the count at the end.
    shell.defaults.setFlag(AppDelegate::kWelcomeSeenKey, true);
    AppDelegate& delegate = shell.start();
    shell.journal.clear();
    delegate.showWelcomeWindow();
    delegate.showWelcomeWindow();
    // uiScale is a step, not a factor: step 1 gives the scale 1.1 seen in the second
    // "welcome.make" entry.
    delegate.applySettings([](AppSettings& record) { record.uiScale = 1; });
    delegate.showWelcomeWindow();
    EXPECT_TRUE(inOrder(shell.timeline(), {"welcome.make 1", "welcome.show", "welcome.show",
                                           "welcome.close", "welcome.make 1.1", "welcome.show"}));
    // inOrder() tolerates other entries between the expected ones, so an extra window could slip
    // past it. The exact count rules that out.
    EXPECT_EQ(shell.windows.made, 2);
}

TEST(StartUpTest, TheWelcomeWindowsPermissionButtonRemembersThatItAsked) {
    test::ShellFixture shell;
    shell.accessibility.setTrusted(false);
    shell.start();
    shell.runMain();
    ASSERT_EQ(shell.windows.made, 1);
    shell.windows.last->handlers.onRequestPermission();
    EXPECT_TRUE(shell.defaults.flag(AppDelegate::kAccessibilityAskedKey).value_or(false));
}

TEST(StartUpTest, AStoredRegionBindingEqualToTheReturnBindingIsMovedAndSaved) {
    test::ShellFixture shell;
    AppDelegate& delegate = shell.make();
    // The clash is written after the delegate exists and before start-up, which is the step that
    // resolves it.
    delegate.settingsStore().update([](AppSettings& record) {
        record.returnHotkeyBinding = "Alt+S";
        record.ocrRegionHotkeyBinding = "Alt+S";
    });
    delegate.applicationDidFinishLaunching();
    // The region binding is the one that moves, to the alternate. The checks cover the live
    // settings, the saved record and the binding the region recognition actually uses, since these
    // could drift apart.
    EXPECT_EQ(delegate.settings()->ocrRegionHotkeyBinding, "Ctrl+Alt+Shift+S");
    const auto stored = shell.defaults.data(AppSettingsStore::kDefaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\"ocrRegionHotkeyBinding\":\"Ctrl+Alt+Shift+S\""), std::string::npos);
    EXPECT_EQ(delegate.regionOCR().binding, HotkeyBinding::alternateRegionOCR);
}

TEST(StartUpTest, ARegionHotkeyThatCannotBeRegisteredIsLogged) {
    test::ShellFixture shell;
    const HotkeyBinding region = HotkeyBinding::defaultRegionOCR;
    // The combination has to be taken before start(), because registration happens during
    // start-up.
    shell.fakeHotkeys.holdElsewhere(*region.keyCode(), region.modifiers);
    shell.start();
    const auto lines = shell.journal.logLines("nv.hotkey.fail");
    // Exactly one event: the failed region hot key must not be reported twice, nor bring down the
    // other one.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("code=hotkey_unavailable  kind=ocr  msg=\"框选识别热键不可用："),
              std::string::npos)
        << lines[0];
}

TEST(StartUpTest, WithoutATrayTheProgramRunsOnAndSaysSoOnce) {
    test::ShellFixture shell;
    shell.trayAvailable = false;
    shell.start();
    EXPECT_TRUE(shell.statusItem->shown());
    const auto timeline = shell.timeline();
    // Counts whole entries that equal the message, because an ordered search would not notice it
    // being told twice.
    EXPECT_EQ(std::count(timeline.begin(), timeline.end(),
                         "tell " + std::string(AppDelegate::kNoTrayLine)),
              1);
    EXPECT_EQ(shell.journal.logLines("nv.app.start.ok").size(), 1u);
}

TEST(StartUpTest, QuittingStopsNothingButWritesTheExitEvent) {
    test::ShellFixture shell;
    shell.start();
    // Start-up may save on its own, so the count is taken after it. runMain() is not called, so
    // the deferred welcome window is not open and quitting has no seen flag to store.
    const int saves = shell.defaults.saves();
    shell.delegate->applicationWillTerminate();
    EXPECT_EQ(shell.journal.logLines("nv.app.exit.ok").size(), 1u);
    EXPECT_EQ(shell.defaults.saves(), saves);
}
