/*
 * Drives a real settings window with the mouse and checks that each click reaches the store, the
 * controls and the settings file on disk. SetUp builds the preferences and the store, open()
 * builds a window on that store, expand() unfolds a section by number and click() presses a
 * control; the tests call them in that order. The store and its file last for a whole test, so a
 * value stored through one window is still there in the next. The last two tests also save
 * screenshots for review.
 */
#include "appsettings/AppSettingsStore.h"
#include "core/LogFile.h"
#include "platform/Preferences.h"
#include "platform/fake/FakePlatform.h"
#include "settings/SettingsSectionView.h"
#include "settings/SettingsWindow.h"
#include "support/DesktopTest.h"
#include "support/SettingsCallbacks.h"
#include "ui/PaperChoiceButton.h"
#include "ui/PaperRowView.h"
#include "ui/PaperTextControl.h"
#include "ui/PaperWindow.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <memory>

using namespace nerevo;
using nerevo::test::waitUntil;

namespace {

class SettingsContentDesktopTest : public test::DesktopTest {
protected:
    void SetUp() override {
        test::DesktopTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be asked
        // for again here. After a skip the pointers below stay null, and TearDown still runs on
        // them.
        if (IsSkipped()) {
            return;
        }
        defaults = platform::Preferences::openFile(file);
        store = std::make_unique<AppSettingsStore>(*defaults, log);
    }
    void TearDown() override {
        // The window is built on the store, so it goes first, while the store and the preferences
        // are still alive.
        window.reset();
        test::DesktopTest::TearDown();
    }

    // A paired computer offered as a target, with its name and state, or none.
    struct Peer {
        // Name first, then state: the row is expected to join them as "name · state".
        PeerTargetAvailability availability;
        std::pair<std::string, std::string> summary;
    };
    // The scale is passed as an index, not as a factor: 0 stands for 1.0 and 5 for 2.0 in the
    // review sheets below. A failed ASSERT in here leaves only this helper; the test that called
    // it runs on.
    void open(std::int64_t scaleIndex = 0, std::optional<Peer> peer = std::nullopt) {
        store->update([scaleIndex](AppSettings& r) { r.uiScale = scaleIndex; });
        SettingsWindowServices services;
        // Just the target with the id of thsTarget gets true for the last two fields, so the rows
        // look the same whatever is installed on the machine running the test.
        services.appStatus = [](const JumpProbe::Target& target) {
            const bool ths = target.id == JumpProbe::thsTarget.id;
            return JumpProbe::AppStatus{target.title, target.bundleIdentifier, ths, ths};
        };
        window = std::make_unique<SettingsWindow>(*store, test::settingsCallbacks(), services);
        // The providers are set before applySettings, so they are in place when the record is
        // first applied. Each lambda keeps its own copy of the peer, because it is called after
        // open() has returned.
        if (peer) {
            window->controller().peerTargetAvailabilityProvider = [peer] {
                return peer->availability;
            };
            window->controller().peerSummaryProvider = [peer] {
                return std::optional(peer->summary);
            };
        }
        window->applySettings(store->current());
        window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->controller().window()));
    }
    // Sections are numbered from 1: section 3 is index 2.
    SettingsSectionView* section(int number) const {
        return window->controller().sections().at(std::size_t(number - 1));
    }
    // Opens the section and scrolls the page to its top.
    // Opened as a click on its header opens it: the window brings it into view itself.
    void expand(int number) {
        // This is a toggle, so calling expand() for a section that is already open would close it.
        // The wait lets the event loop lay out and scroll the page before anything is clicked or
        // grabbed.
        section(number)->onToggle();
        QTest::qWait(100);
    }
    void click(QWidget* control) {
        // isVisible() is also true for a control scrolled out of sight, so the section has to be
        // expanded first. Each step is asserted, because a press after a failed move would hit
        // whatever lies under the pointer.
        ASSERT_TRUE(control->isVisible());
        ASSERT_EQ(pointAt(control, control->rect().center()), 0);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
    }
    // The record as the settings file on disk holds it now.
    AppSettings recordOnDisk() {
        // A second Preferences object reads the file again, so a value held only in the memory of
        // the store under test would not show up here.
        const std::unique_ptr<platform::Preferences> fresh = platform::Preferences::openFile(file);
        return AppSettingsStore(*fresh, log).current();
    }

    platform::fake::TemporaryDirectory folder;
    // Initialised from folder, as is the log, so folder has to stay declared above them.
    std::filesystem::path file = folder.path() / "preferences.json";
    LogFile log{folder.path() / "log.txt"};
    std::unique_ptr<platform::Preferences> defaults;
    std::unique_ptr<AppSettingsStore> store;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsContentDesktopTest, ClickingASwitchStoresExactlyThatField) {
    open();
    expand(1);
    // Taken after open(), which has itself stored the scale. Whole records are compared, so a
    // click that altered a second field fails the test too.
    const AppSettings before = recordOnDisk();
    click(window->controls().copyFallbackBox);
    AppSettings expected = before;
    expected.copyFallbackEnabled = !before.copyFallbackEnabled;
    EXPECT_TRUE(waitUntil([&] { return store->current() == expected; }));
    // There is no wait here: once the store shows the new value, the file must already hold it.
    EXPECT_EQ(recordOnDisk(), expected);
    EXPECT_EQ(window->controls().copyFallbackBox->isOn(), expected.copyFallbackEnabled);
}

// A console chip and a mark from a card while the window is open: both show in it and neither
// is undone by the window's next edit.
TEST_F(SettingsContentDesktopTest, OtherHoldersChangesShowAndSurviveTheNextClick) {
    open();
    expand(1);
    FalsePositiveMark mark;
    mark.text = "茅台";
    mark.code = "600519";
    // Goes straight to the store, past the window, as another holder of the settings would. The
    // window has to pick it up by itself.
    store->update([&](AppSettings& r) {
        r.hitAction = HitAction::jumpDirectly;
        r.falsePositiveMarks.push_back(mark);
    });
    EXPECT_TRUE(waitUntil([&] {
        return window->controls().hitActionChoice->selectedIndex() == 1 &&
               window->controls().misfireLabel->text() == QStringLiteral("1 条");
    }));

    const bool navigation = store->current().popupKeyboardNav;
    // The next edit made in the window has to start from the current record. Started from a copy
    // taken when the window opened, it would write back the old hit action and an empty list of
    // marks.
    click(window->controls().keyboardNavBox);
    EXPECT_TRUE(waitUntil([&] { return store->current().popupKeyboardNav != navigation; }));
    const AppSettings stored = recordOnDisk();
    EXPECT_NE(stored.popupKeyboardNav, navigation);
    EXPECT_EQ(stored.hitAction, HitAction::jumpDirectly);
    ASSERT_EQ(stored.falsePositiveMarks.size(), 1u);
    EXPECT_EQ(stored.falsePositiveMarks[0].code, "600519");
}

TEST_F(SettingsContentDesktopTest, ChoosingAnOptionStoresIt) {
    open();
    expand(3);
    PaperChoiceGroup* jump = window->controls().jumpChoice;
    // The browser option stores a site as the preference: index 2 gives xueqiu here. The row of
    // sites must be showing before one of its buttons can be clicked.
    click(jump->buttons().at(2)); // 浏览器
    EXPECT_TRUE(
        waitUntil([&] { return store->current().jumpPreference == JumpPreference::xueqiu; }));
    EXPECT_TRUE(waitUntil([&] { return window->controls().browserTargetRow->isVisible(); }));
    click(window->controls().siteChoice->buttons().at(1)); // 腾讯自选股
    EXPECT_TRUE(
        waitUntil([&] { return recordOnDisk().jumpPreference == JumpPreference::tencent; }));
    // The site is kept twice, as the preference and as a string, and one click has to change both.
    EXPECT_EQ(recordOnDisk().webSite, "tencent");
}

// The paired computer offered as a fourth target and picked with the mouse: its row names it
// and its state. Review shots of the third section, light and dark, with it enabled and with
// cross-device use switched off.
TEST_F(SettingsContentDesktopTest, ThePairedComputerIsOfferedPickedAndShown) {
    QDir().mkpath(screenshotFolder());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        AppAppearance::shared().setApplicationAppearance(appearance);
        const QString tone =
            appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The last round left peer in the store, and the wait after the click would then succeed
        // without the click having done anything.
        store->update([](AppSettings& r) { r.jumpPreference = JumpPreference::auto_; });
        ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0); // off the option the last round clicked
        open(0, Peer{PeerTargetAvailability::enabled(), {"书房的电脑", "在线"}});
        expand(3);
        PaperChoiceGroup* jump = window->controls().jumpChoice;
        // The three usual targets plus the paired computer, which is index 3.
        ASSERT_EQ(jump->titles().size(), 4);
        click(jump->buttons().at(3)); // 另一台
        EXPECT_TRUE(
            waitUntil([&] { return recordOnDisk().jumpPreference == JumpPreference::peer; }));
        EXPECT_TRUE(waitUntil([&] { return window->controls().peerTargetRow->isVisible(); }));
        EXPECT_EQ(window->controls().peerTargetLabel->text(), QStringLiteral("书房的电脑 · 在线"));
        QTest::qWait(80);
        EXPECT_TRUE(window->controller().window()->grab().save(
            screenshotFolder() + QStringLiteral("/settings-peer-%1.png").arg(tone)));
        // open() builds the new window before the assignment drops the old one, so without this
        // the two would exist side by side for a moment.
        window.reset();

        // The record still says peer from the click above, so this shot shows a chosen target that
        // cannot be used.
        open(0, Peer{PeerTargetAvailability::disabled("跨设备已关闭"), {"书房的电脑", "未连接"}});
        expand(3);
        QTest::qWait(80);
        EXPECT_TRUE(window->controller().window()->grab().save(
            screenshotFolder() + QStringLiteral("/settings-peer-off-%1.png").arg(tone)));
        window.reset();
    }
}

// The review sheets: each of the six sections opened in turn, light and dark, at 1.0 and 2.0.
TEST_F(SettingsContentDesktopTest, ReviewScreenshots) {
    QDir().mkpath(screenshotFolder());
    struct Step {
        std::int64_t index;
        const char* label;
    };
    // The label only goes into the file name; the index is what sets the scale.
    for (const Step step : {Step{0, "1.0"}, Step{5, "2.0"}}) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            AppAppearance::shared().setApplicationAppearance(appearance);
            ASSERT_EQ(xdotool({"mousemove", "1", "1"}), 0); // no header lit
            open(step.index);
            std::vector<QImage> shots;
            for (int number = 1; number <= 6; ++number) {
                expand(number);
                shots.push_back(window->controller().window()->grab().toImage());
            }
            const int gap = 16;
            const QSize one = shots[0].size();
            // Three columns and two rows with a gap around each shot, hence four gaps across and
            // three down. The first shot sets the cell size for all six.
            QImage page(3 * one.width() + 4 * gap, 2 * one.height() + 3 * gap,
                        QImage::Format_ARGB32);
            page.fill(appearance == Appearance::dark ? QColor(0x10, 0x10, 0x10)
                                                     : QColor(0xd8, 0xd8, 0xd8));
            QPainter painter(&page);
            // Shot 4, for example, lands in column 1 of row 1, at x = 16 + width + 16 and y = 16 +
            // height + 16.
            for (std::size_t i = 0; i < shots.size(); ++i) {
                painter.drawImage(gap + int(i % 3) * (one.width() + gap),
                                  gap + int(i / 3) * (one.height() + gap), shots[i]);
            }
            painter.end();
            const QString name = QStringLiteral("/settings-sections-%1-%2x.png")
                                     .arg(appearance == Appearance::dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light"))
                                     .arg(QString::fromLatin1(step.label));
            EXPECT_TRUE(page.save(screenshotFolder() + name)) << name.toStdString();
            window.reset();
        }
    }
}

} // namespace
