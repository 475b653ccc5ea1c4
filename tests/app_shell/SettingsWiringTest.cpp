// The settings window as the shell opens and connects it, the welcome window's buttons, and the
// links to the desktop's settings.

#include "ShellFixture.h"
#include "settings/DetailRows.h"
#include "settings/HotkeyRecorderController.h"
#include "settings/SettingsDetailSheet.h"
#include "settings/SettingsWindow.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QKeyEvent>

namespace nerevo::test {
namespace {

// The constructor starts the shell and drains the main queue, so a test body begins with
// start-up's deferred work behind it. Tests that must prepare a double before start(), such as the
// updater or a hot key held elsewhere, can't use this class and build their own ShellFixture in a
// plain TEST.
class SettingsWiringTest : public ::testing::Test {
protected:
    SettingsWiringTest() {
        f.start();
        f.runMain();
    }
    // Asked of the delegate at each call; the reference is good only while f.delegate lives.
    SettingsWiring& wiring() { return f.delegate->settingsWiring(); }
    ShellFixture f;
};

TEST_F(SettingsWiringTest, OneWindowShowsTheCurrentRecordEachTimeItOpens) {
    wiring().openSettingsWindow();
    SettingsWindowController* first = wiring().window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // A copy of the flag, taken before the record changes, so that line of the record can be
    // compared with its opposite later.
    const bool before = f.delegate->settings()->enableCommandCTrigger;
    // Closing must keep the controller: `first` is compared and read again after the window has
    // been reopened.
    first->closeWindow();

    // A switch flipped in the console meanwhile; another owner's write not pushed yet.
    f.delegate->applySettings(
        [](AppSettings& s) { s.enableCommandCTrigger = !s.enableCommandCTrigger; });
    // Written to the store behind the delegate's back. The main queue isn't run before the window
    // opens again, so opening has to bring the window and the delegate to the same record without
    // the store's queued notice.
    f.delegate->settingsStore().update([](AppSettings& s) { s.notifyOnJump = !s.notifyOnJump; });
    wiring().openSettingsWindow();
    EXPECT_EQ(wiring().window(), first);
    EXPECT_EQ(first->settings().notifyOnJump, f.delegate->settings()->notifyOnJump);
    EXPECT_EQ(first->settings().enableCommandCTrigger, !before);
    first->closeWindow();
}

// The trial has three stages: the call only queues, the worker runs the jump, and the callback
// receives the result. The callback has answered once workers.runAll() returns, with no turn of
// the main queue.
TEST_F(SettingsWiringTest, TheTrialTypesACodeIntoTheApplicationOnAWorker) {
    wiring().openSettingsWindow();
    const auto& tryJump = wiring().window()->services().tryJump;
    ASSERT_TRUE(tryJump);
    // Empty until the callback runs, which keeps "not answered" apart from "answered with a
    // failure".
    std::optional<std::pair<bool, std::string>> answer;
    // The double copies nextJump when the worker runs it, so the outcome may be set at any time
    // before runAll().
    f.nextJump.success = false;
    f.nextJump.problem = "同花顺没有响应";
    tryJump(JumpProbe::thsTarget,
            [&](bool ok, std::string problem) { answer.emplace(ok, std::move(problem)); });
    EXPECT_TRUE(f.jumpedCodes.empty()) << "not on the main thread";
    f.workers.runAll();
    EXPECT_EQ(f.jumpedCodes, std::vector<std::string>{"600519"});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::make_pair(false, std::string("同花顺没有响应")));

    // Without a problem the steps explain the failure, one a line.
    f.nextJump.problem.reset();
    // The two steps are joined by a line break, so the expected problem is "启动同花顺\n窗口没出现".
    f.nextJump.steps = {"启动同花顺", "窗口没出现"};
    tryJump(JumpProbe::thsTarget,
            [&](bool ok, std::string problem) { answer.emplace(ok, std::move(problem)); });
    f.workers.runAll();
    // `answer` held the first problem until now, so the different text also proves that the second
    // trial answered.
    EXPECT_EQ(*answer, std::make_pair(false, std::string("启动同花顺\n窗口没出现")));
    wiring().window()->closeWindow();
}

// The update sheet's check and the launch-at-login switch reach the shell's own update
// service, lexicon updater and login item.
TEST(SettingsWiringServicesTest, TheWindowsUpdateAndLoginActionsReachTheShellsServices) {
    // The update configuration and the updater factory have to be in place before start(), because
    // start-up makes the updater.
    ShellFixture f;
    f.updates.configuration =
        UpdateConfiguration{"https://updates.example.com/appcast.xml", std::string(43, 'A') + "="};
    f.updates.currentVersion = "0.1.0";
    f.updates.currentBuild = "7";
    // Stays null unless the shell calls the factory. The shell owns the updater, and this pointer
    // serves to read its counters.
    platform::fake::FakeAppUpdater* updater = nullptr;
    f.makeUpdater = [&](const UpdateConfiguration&,
                        std::weak_ptr<platform::AppUpdaterDelegate> delegate) {
        auto made = std::make_unique<platform::fake::FakeAppUpdater>(std::move(delegate));
        updater = made.get();
        return made;
    };
    f.start();
    f.runMain();
    SettingsWiring& wiring = f.delegate->settingsWiring();
    wiring.openSettingsWindow();
    SettingsWindow* window = wiring.settingsWindow();
    ASSERT_NE(window, nullptr);

    window->actions.openUpdateDetails();
    SettingsDetailSheet* sheet = wiring.window()->detailSheet();
    ASSERT_NE(sheet, nullptr);
    // The first row of the sheet must be the version row; the cast gives null for another kind of
    // row.
    auto* version = qobject_cast<DetailValueRow*>(sheet->rows().at(0));
    ASSERT_NE(version, nullptr);
    // Put together from currentVersion "0.1.0" and currentBuild "7" set above.
    EXPECT_EQ(qobject_cast<PaperLabel*>(version->valueView())->text(),
              QStringLiteral("0.1.0（构建 7）"));
    PaperLinkButton* check = nullptr;
    // The link is found by its caption, so changing that text means changing it here too.
    for (auto* link : sheet->findChildren<PaperLinkButton*>()) {
        if (link->text() == QStringLiteral("立即检查")) {
            check = link;
        }
    }
    ASSERT_NE(check, nullptr);
    ASSERT_NE(updater, nullptr) << "made at start-up";
    // Start-up may have checked already, so the test counts the increase instead of expecting a
    // total of one.
    const int checks = updater->checkCount();
    f.journal.clear();
    check->performAction();
    EXPECT_EQ(updater->checkCount(), checks + 1);
    // One button starts two things, the program's update check and the lexicon's. logLines() reads
    // the whole log, so this is one lexicon check since the shell started.
    EXPECT_EQ(f.journal.logLines("nv.update.lexicon.start").size(), 1u);
    EXPECT_TRUE(wiring.window()->updateDetailOpen);

    PaperToggleButton* box = window->controls().launchAtLoginBox;
    EXPECT_FALSE(box->isOn());
    box->performAction();
    EXPECT_EQ(f.loginItem.registerCalls, 1);
    EXPECT_TRUE(box->isOn());
    wiring.window()->closeWindow();
}

// Two paths lead to applying a change: the window's onChange callback and the store's notice on
// the main queue. The callback comes first and must leave nothing for the notice to do, or the
// record would be applied twice.
TEST_F(SettingsWiringTest, TheWindowsOwnChangeIsAppliedWithoutReloadingIt) {
    wiring().openSettingsWindow();
    f.journal.clear();
    f.delegate->settingsStore().update([](AppSettings& s) { s.ocrRegionEnabled = true; });
    // Plays the window's part: it has stored its change and now reports it.
    wiring().window()->callbacks().onChange(*f.delegate->settings());
    EXPECT_EQ(f.journal.logLines("nv.ui.settings.apply").size(), 1u);
    f.runMain(); // the store's own notice finds the record pushed already
    EXPECT_EQ(f.journal.logLines("nv.ui.settings.apply").size(), 1u);
    wiring().window()->closeWindow();
}

// Another program held the region hot key and let it go: recording it in the settings, where
// the recorder finds it free, registers it at once instead of at the next retry.
TEST(SettingsWiringHotkeyTest, TheRegionKeyTheRecorderFindsFreeIsRegisteredAtOnce) {
    ShellFixture f;
    const HotkeyBinding& altS = HotkeyBinding::defaultRegionOCR;
    // Held before start(), so the shell's first registration is refused and a retry is left
    // pending.
    f.fakeHotkeys.holdElsewhere(*altS.keyCode(), altS.modifiers);
    f.start();
    RegionOCRController& region = f.delegate->regionOCR();
    ASSERT_FALSE(region.isRegistered());
    ASSERT_TRUE(region.retryPending());
    // From here on the test moves neither the clock nor the main queue, so the pending retry can't
    // be what registers the key.
    f.fakeHotkeys.releaseElsewhere(*altS.keyCode(), altS.modifiers);

    SettingsWiring& wiring = f.delegate->settingsWiring();
    wiring.openSettingsWindow();
    // Pressing the shown hot key starts the recording, after which the window has a recorder.
    wiring.settingsWindow()->controls().regionHotkeyValue->performAction();
    HotkeyRecorderController* recorder = wiring.window()->regionHotkeyRecorder.get();
    ASSERT_TRUE(recorder);
    // sendEvent() delivers before it returns and doesn't take ownership, so the event may live on
    // the stack and the candidate can be read on the next line.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier);
    QCoreApplication::sendEvent(wiring.window()->window(), &press);
    ASSERT_TRUE(recorder->candidate()) << recorder->hintText().toStdString();
    recorder->confirm();
    EXPECT_TRUE(region.isRegistered()) << "no wait for the retry";
    EXPECT_FALSE(region.retryPending());
    wiring.window()->closeWindow();
}

TEST_F(SettingsWiringTest, TheScreenRecordingNoticeNamesTheCurrentRegionHotKey) {
    // A binding other than the default Alt+S, so a notice with the default written into its text
    // would fail.
    f.delegate->applySettings([](AppSettings& s) { s.ocrRegionHotkeyBinding = "Ctrl+Alt+A"; });
    // The expected text goes through the shell's own binding and display functions, which keeps
    // the spelling of the keys out of this test.
    const std::string keys = AppDelegate::regionOCRBinding(*f.delegate->settings()).displayText();
    wiring().handleRegionOCRPermissionNeeded();
    ASSERT_EQ(f.card->notices.size(), 1u);
    const CardNotice& notice = f.card->notices[0];
    EXPECT_EQ(notice.title, "框选识别需要「屏幕录制」权限");
    EXPECT_EQ(notice.message, "打开后按 " + keys +
                                  " 框选一块区域就能识别。也可以到 设置 › 如果它不灵 › "
                                  "屏幕录制 里重新检查。");
    EXPECT_EQ(notice.buttonTitle, "打开系统设置");
    EXPECT_FALSE(notice.secondButtonTitle);
    notice.action();
    EXPECT_EQ(f.timeline().back(), "systemSettings privacy");
}

// The two "打开系统设置" links of the sixth section open the desktop's panels, and are offered
// only for a panel the desktop has.
TEST(SettingsLinksTest, EachLinkOpensItsPanelAndOnlyOneTheDesktopHas) {
    struct Case {
        std::vector<std::string_view> panes;
        bool accessibility;
        bool screenRecording;
    };
    // Both panels, one, then none. The second case shows that the links are decided separately.
    for (const Case& c : {Case{{"universal-access", "privacy"}, true, true},
                          Case{{"universal-access"}, true, false}, Case{{}, false, false}}) {
        SCOPED_TRACE(c.panes.size());
        // A fresh shell for each case, with its panels set before the settings window is made.
        ShellFixture f;
        f.systemSettingsPanes = c.panes;
        f.start();
        f.runMain();
        SettingsWiring& wiring = f.delegate->settingsWiring();
        wiring.openSettingsWindow();
        const SettingsControls& controls = wiring.settingsWindow()->controls();
        const std::pair<PaperLinkButton*, std::pair<bool, std::string>> links[] = {
            {controls.accessibilitySettingsLink, {c.accessibility, "universal-access"}},
            {controls.screenRecordingSettingsLink, {c.screenRecording, "privacy"}},
        };
        for (const auto& [link, expected] : links) {
            ASSERT_NE(link, nullptr);
            // isHidden() tells whether the link itself was hidden, whatever its parents do;
            // isVisible() would also depend on them.
            EXPECT_EQ(!link->isHidden(), expected.first) << expected.second;
            if (expected.first) {
                // Cleared so that the timeline compared below holds this press alone.
                f.journal.clear();
                link->performAction();
                EXPECT_EQ(f.timeline(),
                          std::vector<std::string>{"systemSettings " + expected.second});
            }
        }
        wiring.window()->closeWindow();
    }
}

TEST_F(SettingsWiringTest, TheWelcomeWindowsButtons) {
    f.delegate->showWelcomeWindow();
    ASSERT_NE(f.windows.last, nullptr);
    f.windows.last->handlers.onTryDemo();
    ASSERT_EQ(f.card->shown.size(), 1u);
    // The welcome double's frame is 400 by 300 at the origin, so its centre is (200, 150). Y grows
    // upwards here, and 100 points below gives 150 - 100 = 50.
    EXPECT_EQ(f.card->shown[0].pointer, (platform::Point{200, 50})) << "100 points below centre";
    EXPECT_EQ(f.card->shown[0].hits.size(), 2u);

    f.accessibility.setTrusted(false);
    f.windows.last->handlers.onRequestPermission(); // first time: only noted
    // The second request is the one that opens the panel, so both calls are needed before the
    // timeline is read.
    f.windows.last->handlers.onRequestPermission();
    EXPECT_EQ(f.timeline().back(), "systemSettings universal-access");

    f.windows.last->handlers.onOpenSettings();
    ASSERT_NE(wiring().window(), nullptr);
    EXPECT_TRUE(wiring().window()->window()->isVisible());
    wiring().window()->closeWindow();
}

} // namespace
} // namespace nerevo::test
